#include "platform/net/ByteRangeReply.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace platform {

namespace {

using Range = std::pair<std::uint64_t, std::uint64_t>;  // first and last byte

// A multipart boundary no body's bytes are likely to hold.
std::string partBoundary() {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char text[40];
    std::snprintf(text, sizeof text, "%016llx%016llx", (unsigned long long)random(), (unsigned long long)random());
    return text;
}

// Every requested range resolved against the body; false: answer 416.
bool resolve(const httplib::Ranges& asked, std::uint64_t size, std::vector<Range>& ranges) {
    for (auto [first, last] : asked) {
        if (first < 0) {  // "-N": the last N bytes
            if (last <= 0 || size == 0) return false;
            const auto n = std::uint64_t(last);
            ranges.emplace_back(n < size ? size - n : 0, size - 1);
            continue;
        }
        if (std::uint64_t(first) >= size || (last >= 0 && last < first)) return false;
        // A range may run past the end ("bytes=0-99999" of a 10-byte body): it ends at the last byte.
        ranges.emplace_back(std::uint64_t(first), last < 0 || std::uint64_t(last) >= size ? size - 1 : std::uint64_t(last));
    }
    return true;
}

std::vector<Range> coalesced(std::vector<Range> ranges) {
    std::sort(ranges.begin(), ranges.end());
    std::vector<Range> out;
    for (const auto& r : ranges) {
        if (!out.empty() && r.first <= out.back().second + 1) {
            out.back().second = std::max(out.back().second, r.second);
        } else {
            out.push_back(r);
        }
    }
    return out;
}

}  // namespace

void ByteRangeReply::answer(const httplib::Request& req, httplib::Response& res, std::uint64_t size,
                            const std::string& type, ByteRangeParts::Source source, Policy policy) {
    // cpp-httplib sizes the reply (Content-Length, Content-Range, the
    // provider's slices) from req.ranges after the handler returns, so they
    // are set here to what is answered; the request is its own non-const
    // object, handed to handlers as const.
    auto& asked = const_cast<httplib::Ranges&>(req.ranges);
    std::vector<Range> ranges;
    res.set_header("Accept-Ranges", "bytes");
    if (!resolve(asked, size, ranges)) {
        asked.clear();
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(size));
        res.set_content("", "text/plain");
        return;
    }
    if (policy.coalesce) ranges = coalesced(std::move(ranges));
    asked.clear();
    if (ranges.size() > policy.maxParts) ranges.clear();
    if (ranges.size() > 1) {
        // The library sizes each part of a provider's multi-range reply as if
        // the body were empty: the parts are made here, and the library sees
        // a plain 206 reply.
        auto body = std::make_shared<ByteRangeParts>(ranges, size, type, partBoundary());
        res.status = 206;
        res.set_content_provider(
            body->size(), body->contentType(),
            [body, source](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                return body->write(offset, length, sink, source);
            },
            [body, source](bool) {});
        return;
    }
    if (ranges.size() == 1) asked.emplace_back(std::int64_t(ranges[0].first), std::int64_t(ranges[0].second));
    res.set_content_provider(
        std::size_t(size), type,
        [source](std::size_t offset, std::size_t length, httplib::DataSink& sink) { return source(offset, length, sink); },
        [source](bool) {});
}

}  // namespace platform
