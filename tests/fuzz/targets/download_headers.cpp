// The header lines of a download's reply, as the transfer collects them:
// the range a partial reply carries ("Content-Range") and the size the
// media server announces ("X-Filesize").
#include <cstdlib>

#include "platform/foundation/Strings.hpp"
#include "platform/net/DownloadHeaders.hpp"
#include "tests/fuzz/FuzzHome.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string block = fuzzsupport::text(data, size);
    platform::HttpHeaders headers;
    std::size_t start = 0;
    while (start <= block.size()) {
        std::size_t end = block.find('\n', start);
        std::string line = block.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (auto colon = line.find(':'); colon != std::string::npos) {
            headers[platform::strings::trim(line.substr(0, colon))] = platform::strings::trim(line.substr(colon + 1));
        }
        // Every line also as a range by itself.
        std::int64_t first = 0, last = 0, total = 0;
        (void)platform::download::parseContentRange(line, first, last, total);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    std::int64_t first = -1, last = -1, total = -2;
    if (auto it = headers.find("Content-Range"); it != headers.end()) {
        if (platform::download::parseContentRange(it->second, first, last, total)) {
            // What the transfer relies on: a range that starts at a byte and does not run backwards.
            if (first < 0 || last < first || total < -1) std::abort();
        }
    }
    (void)platform::download::fileSizeHeader(headers);
    return 0;
}
