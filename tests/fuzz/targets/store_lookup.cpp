// The store's lookup reply: the latest version, compared with the running one.
#include "core/util/StoreLookupReply.hpp"
#include "core/util/VersionCompare.hpp"
#include "tests/fuzz/FuzzHome.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto latest = StoreLookupReply::latestVersion(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const char* running : {"1.0", "2.3.1", ""}) (void)version::isLatest(latest, running);
    if (latest) (void)version::compareParts(*latest, *latest);
    return 0;
}
