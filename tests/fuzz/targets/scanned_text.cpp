// Texts the scanner reads from a code: the app opens those that are web
// addresses.
#include "platform/foundation/Strings.hpp"
#include "platform/web/Url.hpp"
#include "tests/fuzz/FuzzHome.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = fuzzsupport::text(data, size);
    if (auto address = platform::url::fromString(text)) {
        (void)platform::url::isHttpOrHttps(*address);
        (void)platform::url::scheme(*address);
        (void)platform::url::resolve("http://127.0.0.1/", *address);
    }
    (void)platform::strings::isWebAddress(text);
    return 0;
}
