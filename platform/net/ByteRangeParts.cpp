/*
 * Lays out the body as an ordered list of pieces, each with its start offset in the body. Part
 * heads and the closing line are held as text, while file spans keep only their file offset. write
 * finds the piece that holds an offset by binary search and writes no further than that piece's
 * end, so one call never crosses pieces.
 */
#include "platform/net/ByteRangeParts.hpp"

#include <algorithm>

namespace platform {

ByteRangeParts::ByteRangeParts(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& ranges,
                               std::uint64_t fileSize, const std::string& partType, std::string boundary)
    : boundary_(std::move(boundary)) {
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const auto [first, last] = ranges[i];
        // Only the first delimiter lacks a leading CRLF; later ones carry the CRLF that ends the
        // previous part's bytes.
        addText((i == 0 ? "--" : "\r\n--") + boundary_ + "\r\nContent-Type: " + partType + "\r\nContent-Range: bytes " +
                std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(fileSize) + "\r\n\r\n");
        Piece file;
        file.at = size_;
        // The range is inclusive: bytes 0-3 make a piece of 4.
        file.length = std::size_t(last - first + 1);
        file.fileOffset = first;
        size_ += file.length;
        pieces_.push_back(std::move(file));
    }
    addText("\r\n--" + boundary_ + "--\r\n");
}

void ByteRangeParts::addText(std::string text) {
    Piece piece;
    piece.at = size_;
    piece.length = text.size();
    piece.text = std::move(text);
    size_ += piece.length;
    pieces_.push_back(std::move(piece));
}

bool ByteRangeParts::write(std::size_t offset, std::size_t length, httplib::DataSink& sink, const Source& source) const {
    // This finds the first piece that starts after the offset, and the piece before it holds the
    // offset. With a head at 0 of length 80 and a file piece at 80 of length 4, offset 82 steps
    // back to the piece at 80: within is 2, and n is at most 2.
    auto it = std::upper_bound(pieces_.begin(), pieces_.end(), offset,
                               [](std::size_t at, const Piece& p) { return at < p.at; });
    if (it == pieces_.begin()) return false;
    const Piece& piece = *--it;
    const std::size_t within = offset - piece.at;
    const std::size_t n = std::min(length, piece.length - within);
    if (!piece.text.empty()) return sink.write(piece.text.data() + within, n);
    return source(piece.fileOffset + within, n, sink);
}

}  // namespace platform
