/*
 * Finds where the next request in a connection's raw bytes ends, refuses heads and bodies past
 * their bounds, rewrites Connection header values in place, and supplies the fixed replies for
 * refusals. scan() keeps no state between calls and reads the whole buffer from its start each
 * time. It returns Partial until both the head and its Content-Length body are present. It stops
 * at the first field that makes the framing ambiguous.
 */
#include "platform/net/RequestFraming.hpp"

#include <strings.h>

#include <charconv>
#include <optional>

namespace platform {

namespace {

// Strips only spaces and tabs at both ends; a trailing CR is left for the caller to remove.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Whole-name match without case: "content-length" matches "Content-Length", but "Content-Lengthx"
// does not.
bool named(std::string_view field, const char* name) {
    const std::size_t n = std::char_traits<char>::length(name);
    return field.size() == n && ::strncasecmp(field.data(), name, n) == 0;
}

}  // namespace

RequestFraming RequestFraming::scan(std::string_view received, std::size_t maxBody) {
    RequestFraming framing;
    // The empty CRLF line that ends the head follows the request line or a header line.
    const std::size_t end = received.find("\n\r\n");
    // While there is no head end yet, the verdict stays Partial until kHeadLimit bytes are held,
    // then becomes HeadTooLarge. A head end found past the limit means more than kHeadLimit bytes
    // are already held, so it is refused.
    if (end == std::string_view::npos || end + 3 > kHeadLimit) {
        if (received.size() >= kHeadLimit) framing.verdict = Verdict::HeadTooLarge;
        return framing;
    }
    // headLength includes the closing CRLF of the empty line; the body starts right after it.
    const std::size_t headLength = end + 3;
    std::optional<std::size_t> bodyLength;
    bool chunked = false;
    bool expectsContinue = false;
    // Header lines after the request line; like the parser, only those ended by CRLF count.
    std::size_t at = received.find('\n') + 1;
    while (at < headLength - 2) {
        const std::size_t next = received.find('\n', at);
        std::string_view line = received.substr(at, next - at);
        at = next + 1;
        // A line ended by a bare LF is skipped and never parsed as a field.
        if (line.empty() || line.back() != '\r') continue;
        line.remove_suffix(1);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view field = line.substr(0, colon);
        // "Name : value" is no header the parser and this scan read alike.
        if (!field.empty() && (field.back() == ' ' || field.back() == '\t')) {
            framing.verdict = Verdict::BadField;
            return framing;
        }
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (named(field, "Expect")) {
            // Only the token 100-continue, in any case, sets this, and a later Expect line
            // overrides an earlier one.
            expectsContinue = value.size() == 12 && ::strncasecmp(value.data(), "100-continue", 12) == 0;
        } else if (named(field, "Transfer-Encoding")) {
            // Any Transfer-Encoding value, not only chunked, marks the body as of unknown length.
            chunked = true;
        } else if (named(field, "Content-Length")) {
            std::size_t n = 0;
            auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
            // One plain decimal number; a second one that differs is ambiguous.
            if (value.empty() || ec != std::errc() || ptr != value.data() + value.size() || (bodyLength && *bodyLength != n)) {
                framing.verdict = Verdict::BadLength;
                return framing;
            }
            bodyLength = n;
        }
    }
    if (chunked) {
        // With maxBody 0 no body is taken at all, so 413; otherwise a body could be taken but its
        // length is needed, so 411.
        framing.verdict = maxBody == 0 ? Verdict::BodyTooLarge : Verdict::LengthRequired;
        return framing;
    }
    // No Content-Length means no body.
    const std::size_t body = bodyLength.value_or(0);
    if (body > maxBody) {
        framing.verdict = Verdict::BodyTooLarge;
        return framing;
    }
    // Example: a 100-byte head with Content-Length 20 becomes Whole, with length 120, once 120
    // bytes are held; any bytes beyond that stay in the buffer, outside length.
    if (received.size() - headLength >= body) {
        framing.verdict = Verdict::Whole;
        framing.length = headLength + body;
        framing.body = body;
    } else {
        // True only while the buffer ends exactly at the head; once any body byte has come, no 100
        // Continue is asked for.
        framing.awaitsContinue = expectsContinue && received.size() == headLength;
    }
    return framing;
}

// Walks every line before the head's empty line, or the whole string when there is none
// (headLength is then npos). Each canonical form has the same length as the value it replaces, so
// the positions of later lines stay valid.
void RequestFraming::normaliseConnection(std::string& request) {
    const std::size_t headLength = request.find("\n\r\n");
    std::size_t at = request.find('\n');
    while (at != std::string::npos && at < headLength) {
        const std::size_t start = at + 1;
        at = request.find('\n', start);
        const std::string_view line(request.data() + start, (at == std::string::npos ? request.size() : at) - start);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || !named(line.substr(0, colon), "Connection")) continue;
        std::string_view value = trimmed(line.substr(colon + 1));
        // The line still carries its CR here, so it is cut off before the value is compared.
        if (!value.empty() && value.back() == '\r') value = trimmed(value.substr(0, value.size() - 1));
        const char* canonical = named(value, "keep-alive") ? "Keep-Alive" : named(value, "close") ? "close" : nullptr;
        if (canonical) request.replace(std::size_t(value.data() - request.data()), value.size(), canonical);
    }
}

// Each refusal has an empty body and closes the connection; Partial and Whole are not refusals and
// give an empty view.
std::string_view RequestFraming::refusal(Verdict verdict) {
    switch (verdict) {
        case Verdict::HeadTooLarge:
            return "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        case Verdict::BodyTooLarge:
            return "HTTP/1.1 413 Payload Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        case Verdict::LengthRequired:
            return "HTTP/1.1 411 Length Required\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        case Verdict::BadLength:
        case Verdict::BadField:
            return "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        case Verdict::Partial:
        case Verdict::Whole:
            break;
    }
    return {};
}

}  // namespace platform
