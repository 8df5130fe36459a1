// The cookie file as the app reads it at a start, then writes it back.
#include <fstream>

#include "platform/net/CookieStore.hpp"
#include "tests/fuzz/FuzzHome.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::appHome();
    return 0;
}

// Restarts the app, overwrites the cookie file at the path the store reports with the raw input,
// and restarts again so the store starts from those bytes. It then queries the cookies and
// persists them, so both the read and the write-back run on the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::restartApp();
    const std::filesystem::path file = platform::CookieStore::shared().file();
    // The folder is created first because it may not exist yet.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                   std::streamsize(size));
    fuzzsupport::restartApp();
    auto& jar = platform::CookieStore::shared();
    (void)jar.cookies();
    (void)jar.cookiesForUrl("http://127.0.0.1/index.php");
    jar.persist();
    return 0;
}
