#pragma once
#include <httplib.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/net/ByteRangeParts.hpp"

namespace platform {

// A GET or HEAD reply over a body of a known size, as its Range header
// asks: the whole body, one range (206), the parts of several
// (multipart/byteranges, streamed by ByteRangeParts), or 416 with
// "bytes */SIZE" when a range starts past the end. Open ends, suffixes and
// ends past the body are resolved against its size. The bytes always go
// out through a content provider, so a reply never gathers its body.
class ByteRangeReply {
public:
    struct Policy {
        // Ranges that overlap or touch become one part, in the body's order.
        bool coalesce = false;
        // More parts than this (after coalescing): the whole body, 200.
        std::size_t maxParts = std::numeric_limits<std::size_t>::max();
    };

    static void answer(const httplib::Request& req, httplib::Response& res, std::uint64_t size,
                       const std::string& type, ByteRangeParts::Source source, Policy policy);
};

}  // namespace platform
