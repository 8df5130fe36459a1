#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Where a request received on a connection ends, read by our own code
// before the request parser sees a byte of it, so a head or body past its
// bound is refused unread and a worker is handed only whole requests:
// - the head ends at its first empty CRLF line, as the parser reads it (it
//   skips lines ended by a bare LF, so "\n\n" ends nothing), within
//   kHeadLimit bytes;
// - the body is Content-Length bytes, at most the server's body limit; a
//   body of unknown length (Transfer-Encoding) is not taken.
class RequestFraming {
public:
    enum class Verdict {
        Partial,         // more bytes are needed
        Whole,           // `length` bytes hold the request, head and body
        HeadTooLarge,    // 431
        BodyTooLarge,    // 413: more than the server takes, or any body where it takes none
        LengthRequired,  // 411: a chunked body
        BadLength,       // 400: a Content-Length that is not one plain number
        BadField,        // 400: whitespace between a field name and its colon
    };
    static constexpr std::size_t kHeadLimit = 16 * 1024;

    // `maxBody`: the largest body the server takes (0: none).
    static RequestFraming scan(std::string_view received, std::size_t maxBody);

    Verdict verdict = Verdict::Partial;
    std::size_t length = 0;  // head and body, when whole
    std::size_t body = 0;    // of which the body
    // The head is whole, asks for "100 Continue" before its body, and none
    // of the body came yet: our own code sends it, as the parser only
    // would once the body is here.
    bool awaitsContinue = false;

    bool refused() const { return verdict != Verdict::Partial && verdict != Verdict::Whole; }
    // The whole reply our own code sends for a refusal, the connection closing after it.
    static std::string_view refusal(Verdict verdict);
    // Writes a Connection header's "keep-alive" or "close", in whatever
    // case, as the parser compares it ("Keep-Alive", "close"), in place in
    // the whole head `request`: header values compare without case.
    static void normaliseConnection(std::string& request);
    static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
};

}  // namespace platform
