#include "tests/support/ScriptedOrigin.hpp"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "platform/foundation/Strings.hpp"

namespace testsupport {

namespace {

constexpr std::size_t kWorkers = 24;

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes one form-encoded component. '+' becomes a space and %XX with two hex digits becomes that
// byte. A '%' without two hex digits after it is kept, so "a+b%2Fc%zz" gives "a b/c%zz".
std::string formDecode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Pairs are split on '&' and empty pairs are skipped. A pair without '=' gets an empty value. The
// target is a multimap, so a repeated key keeps every value.
void addFormFields(std::string_view text, std::multimap<std::string, std::string>& into) {
    for (auto& pair : platform::strings::split(text, '&')) {
        if (pair.empty()) continue;
        auto eq = pair.find('=');
        std::string key = formDecode(std::string_view(pair).substr(0, eq));
        std::string value = eq == std::string::npos ? "" : formDecode(std::string_view(pair).substr(eq + 1));
        into.emplace(std::move(key), std::move(value));
    }
}

// The query is taken from the raw target after '?'. Params here hold only query fields; body
// fields are added by the constructor's body handler.
RecordedRequest record(const httplib::Request& req) {
    RecordedRequest r;
    r.method = req.method;
    r.path = req.path;
    if (auto q = req.target.find('?'); q != std::string::npos) r.query = req.target.substr(q + 1);
    for (auto& [name, value] : req.headers) {
        auto [it, inserted] = r.headers.emplace(name, value);
        // A header sent more than once becomes one value, so two Accept lines "a" and "b" give "a,
        // b".
        if (!inserted) it->second += ", " + value;
    }
    addFormFields(r.query, r.params);
    return r;
}

}  // namespace

// Returns an empty string when the header is absent, so a missing header and an empty one look
// alike.
std::string RecordedRequest::header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
}

// Returns an empty string when the name is absent. When a name repeats, find returns one of its
// values.
std::string RecordedRequest::param(const std::string& name) const {
    auto it = params.find(name);
    return it == params.end() ? "" : it->second;
}

ScriptedResponse ScriptedResponse::json(std::string body, int status) {
    ScriptedResponse r;
    r.body = std::move(body);
    r.status = status;
    return r;
}

ScriptedResponse ScriptedResponse::text(std::string body, std::string contentType, int status) {
    ScriptedResponse r;
    r.body = std::move(body);
    r.contentType = std::move(contentType);
    r.status = status;
    return r;
}

// Serves the bytes with support for a single byte range. ignoreRange answers with the whole body
// and no Accept-Ranges header.
ScriptedResponse ScriptedResponse::bytes(const RecordedRequest& request, const std::string& bytes,
                                         std::string contentType, bool ignoreRange) {
    ScriptedResponse r = text(bytes, std::move(contentType));
    if (ignoreRange) return r;
    r.headers.emplace_back("Accept-Ranges", "bytes");
    std::string range = request.header("Range");
    // No Range header, another unit or several ranges all get the whole body with the default
    // status.
    if (!platform::strings::startsWith(range, "bytes=") || range.find(',') != std::string::npos) return r;
    std::string spec = range.substr(6);
    auto dash = spec.find('-');
    if (dash == std::string::npos) return r;
    std::string first = spec.substr(0, dash), last = spec.substr(dash + 1);
    auto isDigits = [](const std::string& s) {
        return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
    };
    const std::uint64_t size = bytes.size();
    // `to` starts at the last byte; for an empty body it is 0.
    std::uint64_t from = 0, to = size ? size - 1 : 0;
    if (first.empty()) {
        if (!isDigits(last)) return r;
        std::uint64_t suffix = std::stoull(last);
        // A suffix range with size 10: "bytes=-3" gives from 7, to 9, and "bytes=-20" gives from
        // 0, the whole body.
        from = suffix >= size ? 0 : size - suffix;
    } else {
        if (!isDigits(first) || (!last.empty() && !isDigits(last))) return r;
        from = std::stoull(first);
        // The end is clamped to the body, so "bytes=2-100" with size 10 serves 2-9.
        if (!last.empty()) to = std::min<std::uint64_t>(std::stoull(last), to);
        // A reversed range such as "5-3" is ignored and the whole body is served.
        if (!last.empty() && std::stoull(last) < from) return r;
    }
    if (from >= size) {
        r.status = 416;
        r.body.clear();
        r.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
        return r;
    }
    r.status = 206;
    // Bounds are inclusive, so 7-9 serves 3 bytes with "bytes 7-9/10".
    r.body = bytes.substr(from, to - from + 1);
    r.headers.emplace_back("Content-Range",
                           "bytes " + std::to_string(from) + "-" + std::to_string(to) + "/" + std::to_string(size));
    return r;
}

ScriptedOrigin::ScriptedOrigin() : server_(std::make_unique<httplib::Server>()) {
    // GET and OPTIONS requests are recorded without reading a body.
    auto plain = [this](const httplib::Request& req, httplib::Response& res) { dispatch(req, res, record(req)); };
    auto withBody = [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
        RecordedRequest r = record(req);
        if (req.is_multipart_form_data()) {
            // The first callback opens a part with empty content, and the second appends data to
            // the latest part.
            reader(
                [&](const httplib::MultipartFormData& part) {
                    r.parts.push_back({part.name, "", part.filename, part.content_type});
                    return true;
                },
                [&](const char* data, std::size_t length) {
                    if (!r.parts.empty()) r.parts.back().content.append(data, length);
                    return true;
                });
            for (auto& p : r.parts) {
                // Parts without a file name become params, next to the query's.
                if (p.fileName.empty()) r.params.emplace(p.name, p.content);
            }
        } else {
            reader([&](const char* data, std::size_t length) {
                r.body.append(data, length);
                return true;
            });
            // The media type is compared lowercased and by prefix, so a charset parameter still
            // matches.
            if (platform::strings::startsWith(platform::strings::toLower(req.get_header_value("Content-Type")),
                                              "application/x-www-form-urlencoded")) {
                addFormFields(r.body, r.params);
            }
        }
        dispatch(req, res, std::move(r));
    };
    // Each connection holds a worker while the client keeps it alive, so
    // give tests that run many requests at once enough workers, and let
    // idle connections go soon.
    server_->new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    server_->set_keep_alive_timeout(1);
    // Every path goes to dispatch, which matches exact paths itself. This library also sends HEAD
    // requests to the Get handler.
    const std::string any = ".*";
    server_->Get(any, plain);
    server_->Options(any, plain);
    server_->Post(any, withBody);
    server_->Put(any, withBody);
    server_->Patch(any, withBody);
    server_->Delete(any, withBody);

    // The port is chosen and stored before the listening thread starts, so baseUrl() is valid once
    // the constructor returns.
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] {
        server_->listen_after_bind();
        // This is set whenever listening returns, whether the server was stopped or failed, so the
        // wait below cannot spin forever.
        listenEnded_ = true;
    });
    // stop() only works on a running server: wait for the accept loop (on
    // a busy machine it may take long), unless listening failed outright.
    while (!server_->is_running() && !listenEnded_) std::this_thread::yield();
}

ScriptedOrigin::~ScriptedOrigin() {
    {
        std::lock_guard lock(mutex_);
        // stopping_ is set under the lock, so a waiter cannot miss it between its check and its
        // wait.
        stopping_ = true;
    }
    // Waking delayed and paced answers first lets their workers finish instead of waiting up to an
    // hour, so stop() and the join can complete.
    stopped_.notify_all();
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string ScriptedOrigin::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

std::string ScriptedOrigin::url(const std::string& path) const {
    // url("/a") and url("a") both give the base URL followed by "a".
    return baseUrl() + (platform::strings::startsWith(path, "/") ? path.substr(1) : path);
}

void ScriptedOrigin::on(const std::string& method, const std::string& path, ScriptedResponse response) {
    // Every matching request gets a copy of the same response.
    on(method, path, [response](const RecordedRequest&) { return response; });
}

void ScriptedOrigin::on(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    // Setting the same method and path again replaces the handler, even while requests are served.
    routes_[{method, path}] = std::move(handler);
}

void ScriptedOrigin::serveBytes(const std::string& path, std::string bytes, std::string contentType,
                                bool ignoreRange) {
    // The bytes are moved into the handler once, and each request gets an answer that respects its
    // Range.
    on("GET", path, [bytes = std::move(bytes), contentType, ignoreRange](const RecordedRequest& r) {
        return ScriptedResponse::bytes(r, bytes, contentType, ignoreRange);
    });
}

void ScriptedOrigin::dispatch(const httplib::Request& req, httplib::Response& res, RecordedRequest recorded) {
    // The origin answers Range requests itself (or on purpose does not);
    // without this the library would cut every body down on its own.
    const_cast<httplib::Request&>(req).ranges.clear();

    Handler handler;
    {
        std::lock_guard lock(mutex_);
        // Requests are recorded before the route lookup, so unmatched requests are counted too.
        requests_.push_back(recorded);
        // A HEAD request uses the GET route.
        std::string method = recorded.method == "HEAD" ? "GET" : recorded.method;
        if (auto it = routes_.find({method, recorded.path}); it != routes_.end()) handler = it->second;
    }
    // The handler was copied under the lock and runs after it is released. A handler that blocks
    // therefore stalls neither other requests nor recording, and replacing the route meanwhile
    // does not affect this call.
    if (!handler) {
        answer(ScriptedResponse::text("no route for " + recorded.method + " " + recorded.path, "text/plain", 404),
               res);
        return;
    }
    answer(handler(recorded), res);
}

void ScriptedOrigin::answer(ScriptedResponse response, httplib::Response& res) {
    if (response.delaySeconds > 0) {
        std::unique_lock lock(mutex_);
        // The delay ends early when the origin stops, and the lock is released while waiting.
        stopped_.wait_for(lock, std::chrono::duration<double>(response.delaySeconds), [this] { return stopping_; });
    }
    res.status = response.status;
    for (auto& [name, value] : response.headers) res.set_header(name, value);
    auto body = std::make_shared<std::string>(std::move(response.body));
    if (response.dropConnection) {
        // By default half the body is sent: a 1000-byte body sends 500 bytes and then closes. The
        // announced length stays the full size, so the client sees a short body.
        std::size_t sent = response.dropAfterBytes == std::string::npos ? body->size() / 2
                                                                       : std::min(response.dropAfterBytes, body->size());
        res.set_content_provider(body->size(), response.contentType,
                                 [body, sent](std::size_t, std::size_t, httplib::DataSink& sink) {
                                     sink.write(body->data(), sent);
                                     return false;  // the connection is closed mid-body
                                 });
    } else if (response.bytesPerSecond > 0 || response.holdAfterBytes != std::string::npos) {
        const double rate = response.bytesPerSecond;
        // A hold point past the end, such as npos, becomes the body size, so a rate alone paces
        // the whole body.
        const std::size_t hold = std::min(response.holdAfterBytes, body->size());
        res.set_content_provider(body->size(), response.contentType,
                                 [this, body, rate, hold](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     if (offset < hold) {
                                         // With a rate, one byte is sent per call. Without one,
                                         // everything up to the hold point is sent at once and
                                         // true is returned, so the library calls again at offset
                                         // hold.
                                         const std::size_t n = rate > 0 ? 1 : hold - offset;
                                         if (!sink.write(body->data() + offset, n)) return false;
                                         if (rate <= 0) return true;
                                     }
                                     // Paced (or held) until the origin stops.
                                     std::unique_lock lock(mutex_);
                                     // At rate 4 this waits 0.25 s per byte; past the hold point
                                     // it waits up to an hour. The predicate returns true on stop,
                                     // so the provider returns false and the connection ends. On a
                                     // time-out the library asks for the next byte.
                                     const double wait = offset < hold ? 1.0 / rate : 3600.0;
                                     return !stopped_.wait_for(lock, std::chrono::duration<double>(wait),
                                                               [this] { return stopping_; });
                                 });
    } else if (response.omitContentLength) {
        // The body goes out as one chunk with no Content-Length, and done() ends the chunked
        // stream.
        res.set_chunked_content_provider(response.contentType, [body](std::size_t, httplib::DataSink& sink) {
            sink.write(body->data(), body->size());
            sink.done();
            return true;
        });
    } else {
        if (!response.contentType.empty()) res.set_header("Content-Type", response.contentType);
        res.body = std::move(*body);
    }
}

std::vector<RecordedRequest> ScriptedOrigin::requests() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so the caller can iterate while workers keep recording.
    return requests_;
}

std::vector<RecordedRequest> ScriptedOrigin::requestsTo(const std::string& path) const {
    std::lock_guard lock(mutex_);
    std::vector<RecordedRequest> out;
    for (auto& r : requests_) {
        if (r.path == path) out.push_back(r);
    }
    return out;
}

std::size_t ScriptedOrigin::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

void ScriptedOrigin::clearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

int ScriptedOrigin::unusedPort() {
    // Binding port 0 on the loopback address lets the system pick a free port, which is read back
    // before the socket is closed. The result is 0 on any failure, and nothing keeps the port
    // reserved after return.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        port = ntohs(addr.sin_port);
    }
    ::close(fd);
    return port;
}

}  // namespace testsupport
