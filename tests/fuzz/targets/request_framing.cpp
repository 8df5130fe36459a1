// Raw bytes as a request on a connection to one of our servers, read by
// our own framing (where a request ends, what is refused unread) and by the
// request parser that answers it. The two must agree: a request counted
// whole is whole on its own bytes and no fewer, its body is what the parser
// reads for a route, and a refusal stays one whatever follows.
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/net/RequestFraming.hpp"
#include "tests/fuzz/FuzzHome.hpp"

namespace {

using platform::RequestFraming;

constexpr std::size_t kMaxBody = 64;

// One request's bytes from memory, the end after them; replies are dropped.
class MemoryStream : public httplib::Stream {
public:
    explicit MemoryStream(std::string bytes) : bytes_(std::move(bytes)) {}
    bool is_readable() const override { return at_ < bytes_.size(); }
    bool is_writable() const override { return true; }
    ssize_t read(char* ptr, size_t size) override {
        const std::size_t n = std::min(size, bytes_.size() - at_);
        bytes_.copy(ptr, n, at_);
        at_ += n;
        return ssize_t(n);
    }
    ssize_t write(const char*, size_t size) override { return ssize_t(size); }
    void get_remote_ip_and_port(std::string& ip, int& port) const override { ip = "127.0.0.1", port = 1; }
    void get_local_ip_and_port(std::string& ip, int& port) const override { ip = "127.0.0.1", port = 2; }
    int socket() const override { return 0; }

private:
    std::string bytes_;
    std::size_t at_ = 0;
};

// The parser with a route that takes a body, as the sample server's forms.
class Parser : public httplib::Server {
public:
    Parser() {
        Post("/echo", [this](const httplib::Request& req, httplib::Response&) {
            routed = true;
            bodySize = req.body.size();
        });
    }
    void parse(const std::string& request) {
        routed = false;
        MemoryStream stream(request);
        bool closed = false;
        process_request(stream, true, closed, nullptr);
    }
    bool routed = false;
    std::size_t bodySize = 0;
};

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Parser* parser = new Parser();
    const std::string received = fuzzsupport::text(data, size);
    const auto framing = RequestFraming::scan(received, kMaxBody);
    if (framing.refused()) {
        if (RequestFraming::scan(received + "\r\n\r\n" + std::string(100, 'x'), kMaxBody).verdict != framing.verdict) {
            fail("a refusal changed with the bytes that followed it");
        }
        return 0;
    }
    if (framing.verdict != RequestFraming::Verdict::Whole) return 0;
    if (framing.length > received.size() || framing.body > kMaxBody || framing.length - framing.body > RequestFraming::kHeadLimit) {
        fail("a whole request past its bounds");
    }
    const std::string request = received.substr(0, framing.length);
    const auto alone = RequestFraming::scan(request, kMaxBody);
    if (alone.verdict != RequestFraming::Verdict::Whole || alone.length != framing.length) {
        fail("a request is not whole on its own bytes");
    }
    if (RequestFraming::scan(request.substr(0, request.size() - 1), kMaxBody).verdict != RequestFraming::Verdict::Partial) {
        fail("a request was whole before its last byte");
    }
    parser->parse(request);
    if (parser->routed && parser->bodySize != framing.body) fail("the parser read another body than the framing counted");
    return 0;
}
