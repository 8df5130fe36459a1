#pragma once
#include <httplib.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// The body of a "multipart/byteranges" reply over a file or a text held in
// memory: each part names its own range and the whole size ("bytes
// 0-3/13160"). Its bytes go out through a content provider, part by part,
// never gathered.
class ByteRangeParts {
public:
    // Writes at most `length` bytes (at least one) of the whole from
    // `offset` into the sink; false when the peer is gone.
    using Source = std::function<bool(std::uint64_t offset, std::size_t length, httplib::DataSink& sink)>;

    // `ranges`: first and last byte of each part, within a file of `fileSize` bytes.
    ByteRangeParts(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& ranges, std::uint64_t fileSize,
                   const std::string& partType, std::string boundary);

    std::string contentType() const { return "multipart/byteranges; boundary=" + boundary_; }
    std::size_t size() const { return size_; }

    // Writes the body's bytes from `offset` (at most `length`, at least one)
    // into `sink`, the parts' bytes from `source`. False when the peer is gone.
    bool write(std::size_t offset, std::size_t length, httplib::DataSink& sink, const Source& source) const;

private:
    struct Piece {
        std::size_t at = 0;      // where it starts in the body
        std::size_t length = 0;
        std::string text;        // a part's head or the closing line; empty: file bytes
        std::uint64_t fileOffset = 0;
    };
    void addText(std::string text);

    std::string boundary_;
    std::vector<Piece> pieces_;
    std::size_t size_ = 0;
};

}  // namespace platform
