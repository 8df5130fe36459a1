// The page parse held to its cost bound. The page is the input's tail
// repeated as often as its first byte says (up to 256 KiB), so that small
// inputs reach the sizes where a parse's cost shows: whatever the bytes,
// the page is read or refused within the parse's time bound (with room for
// a loaded machine), and gumbo never holds more than its memory bound.
// Fuzz with -rss_limit_mb=1024 so that the process as a whole is held too.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/web/BoundedGumboParse.hpp"
#include "platform/web/HtmlDocument.hpp"
#include "tests/fuzz/FuzzHome.hpp"

namespace {

constexpr std::size_t kMaxPageBytes = 256 << 10;

[[noreturn]] void costPassed(const char* what, double measured) {
    std::fprintf(stderr, "page parse past its cost bound: %s %.3f\n", what, measured);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string unit = fuzzsupport::text(data + 1, size - 1);
    const std::size_t times = std::min<std::size_t>(1 + std::size_t(data[0]) * 64, kMaxPageBytes / unit.size());
    std::string page;
    page.reserve(unit.size() * times);
    for (std::size_t i = 0; i < times; ++i) page += unit;

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto doc = platform::HtmlDocument::parse(page);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (seconds > 3 * platform::HtmlDocument::kMaxParseSeconds) costPassed("seconds", seconds);
    (void)doc.firstElement("video");

    platform::BoundedGumboParse gumbo(platform::HtmlDocument::kMaxParseBytes,
                                      std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(platform::HtmlDocument::kMaxParseSeconds)));
    (void)gumbo.parse(page.substr(0, platform::HtmlDocument::readableLength(page)));
    if (gumbo.peakBytes() > platform::HtmlDocument::kMaxParseBytes) costPassed("MiB", double(gumbo.peakBytes()) / (1 << 20));
    return 0;
}
