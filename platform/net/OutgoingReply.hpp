#pragma once
#include <sys/types.h>

#include <cstddef>
#include <deque>
#include <memory>
#include <string>

namespace platform {

// A reply's bytes that wait to go out on a connection, in order: text the
// reply wrote (kept here), bytes held elsewhere and ranges of open files
// (both only pointed at, kept alive by their owner). Sent from a
// non-blocking socket as far as it takes them, so nothing ever waits on a
// slow reader; a large body costs no memory here.
class OutgoingReply {
public:
    // Keeps borrowed bytes or an open file alive while they wait; may be
    // empty for what outlives the server.
    using Owner = std::shared_ptr<const void>;

    void addText(const char* bytes, std::size_t length);
    void addBytes(Owner owner, const char* bytes, std::size_t length);
    void addFile(Owner owner, int fd, off_t offset, std::size_t length);

    bool empty() const { return pieces_.empty(); }

    enum class Result {
        Done,     // every byte left
        Blocked,  // the socket takes no more for now
        Failed,   // the peer is gone, or a file ended early
    };
    // Sends what the socket takes now, without waiting; `progressed` is set
    // when any byte left.
    Result send(int socket, bool& progressed);

private:
    struct Piece {
        std::string text;              // the piece's own bytes, unless `bytes` points elsewhere
        const char* bytes = nullptr;
        int fd = -1;                   // a file range instead of bytes
        off_t offset = 0;
        std::size_t length = 0;
        Owner owner;
    };

    std::deque<Piece> pieces_;
    std::size_t sentOfFront_ = 0;
};

}  // namespace platform
