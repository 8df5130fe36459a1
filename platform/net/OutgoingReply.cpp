/*
 * Queues a reply as pieces (its own text, borrowed bytes, file ranges), and send() drains them
 * front to back on a non-blocking socket. sentOfFront_ records how far into the front piece it
 * got, so a later call resumes there. Text goes out through send, files through sendfile.
 */
#include "platform/net/OutgoingReply.hpp"

#include <sys/sendfile.h>
#include <sys/socket.h>

#include <cerrno>

namespace platform {

void OutgoingReply::addText(const char* bytes, std::size_t length) {
    if (length == 0) return;
    // Text written in small steps (a head's lines) goes out as one piece.
    if (pieces_.empty() || pieces_.back().bytes || pieces_.back().fd >= 0) {
        pieces_.emplace_back();
    }
    pieces_.back().text.append(bytes, length);
    pieces_.back().length += length;
}

void OutgoingReply::addBytes(Owner owner, const char* bytes, std::size_t length) {
    if (length == 0) return;
    Piece piece;
    piece.bytes = bytes;
    piece.length = length;
    piece.owner = std::move(owner);
    pieces_.push_back(std::move(piece));
}

void OutgoingReply::addFile(Owner owner, int fd, off_t offset, std::size_t length) {
    if (length == 0) return;
    Piece piece;
    piece.fd = fd;
    piece.offset = offset;
    piece.length = length;
    piece.owner = std::move(owner);
    pieces_.push_back(std::move(piece));
}

OutgoingReply::Result OutgoingReply::send(int socket, bool& progressed) {
    while (!pieces_.empty()) {
        Piece& piece = pieces_.front();
        const std::size_t left = piece.length - sentOfFront_;
        ssize_t n = 0;
        if (piece.fd >= 0) {
            // The offset is rebuilt from piece.offset plus what was sent; sendfile moves only this
            // local copy, never the file's own position.
            off_t offset = piece.offset + off_t(sentOfFront_);
            n = ::sendfile(socket, piece.fd, &offset, left);
            // Zero with bytes still due means the file ended before the range did.
            if (n == 0) return Result::Failed;  // the file shrank
        } else {
            const char* from = piece.bytes ? piece.bytes : piece.text.data();
            // A head waits for its body's first bytes, as with TCP_CORK.
            const int more = pieces_.size() > 1 ? MSG_MORE : 0;
            n = ::send(socket, from + sentOfFront_, left, MSG_NOSIGNAL | MSG_DONTWAIT | more);
        }
        if (n < 0) {
            // An interrupted call is retried.
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK ? Result::Blocked : Result::Failed;
        }
        progressed = true;
        sentOfFront_ += std::size_t(n);
        // Example: a 100-byte piece of which 60 went out before Blocked keeps sentOfFront_ at 60.
        // The next call sends the remaining 40 from there, then pops the piece.
        if (sentOfFront_ == piece.length) {
            pieces_.pop_front();
            sentOfFront_ = 0;
        }
    }
    return Result::Done;
}

}  // namespace platform
