#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/net/HttpClient.hpp"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace testsupport {

// A request as the origin received it.
struct RecordedRequest {
    struct Part {
        std::string name;
        std::string content;
        std::string fileName;
        std::string contentType;
    };
    std::string method;
    std::string path;   // without the query
    std::string query;  // the raw text after "?", "" when there is none
    platform::HttpHeaders headers;  // repeated headers joined with ", "
    std::string body;               // empty for multipart bodies (see parts)
    std::multimap<std::string, std::string> params;  // decoded query and form fields
    std::vector<Part> parts;                         // multipart form-data, in order

    std::string header(const std::string& name) const;
    std::string param(const std::string& name) const;  // first value, "" when absent
};

// What the origin answers.
struct ScriptedResponse {
    int status = 200;
    std::string contentType = "application/json";  // empty: no Content-Type header
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // extra ones, e.g. Set-Cookie
    double delaySeconds = 0;         // real time; cut short when the origin stops
    bool dropConnection = false;     // declares the whole length, sends part of the body, closes
    std::size_t dropAfterBytes = std::string::npos;  // how much a dropped reply sends (npos: half)
    bool omitContentLength = false;  // chunked, so no Content-Length header
    // A slow or stalled peer: declares the whole length, then sends the body
    // at this many bytes a second (0: at once), and stops sending after
    // holdAfterBytes, keeping the connection open until the origin stops.
    double bytesPerSecond = 0;
    std::size_t holdAfterBytes = std::string::npos;

    static ScriptedResponse json(std::string body, int status = 200);
    static ScriptedResponse text(std::string body, std::string contentType = "text/plain", int status = 200);
    // A byte string served as a static file honouring one "Range: bytes=N-",
    // "bytes=N-M" or "bytes=-N": 206 with Content-Range, 416 past the end;
    // with ignoreRange the whole body with 200 whatever the request asks.
    static ScriptedResponse bytes(const RecordedRequest& request, const std::string& bytes,
                                  std::string contentType = "application/octet-stream", bool ignoreRange = false);
};

// A scripted HTTP origin on 127.0.0.1 with a port chosen by the system,
// served on its own threads from construction to destruction. Tests script
// answers per method and path and read back every request it got.
// Unscripted paths answer 404. Up to 24 connections are served at once.
class ScriptedOrigin {
public:
    using Handler = std::function<ScriptedResponse(const RecordedRequest&)>;

    ScriptedOrigin();
    ~ScriptedOrigin();
    ScriptedOrigin(const ScriptedOrigin&) = delete;
    ScriptedOrigin& operator=(const ScriptedOrigin&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT/"
    std::string baseUrl() const;
    // baseUrl() joined with a path ("/a?b=c" or "a?b=c").
    std::string url(const std::string& path) const;

    // method "GET" also answers HEAD. A later script replaces an earlier one.
    void on(const std::string& method, const std::string& path, ScriptedResponse response);
    void on(const std::string& method, const std::string& path, Handler handler);
    // GET/HEAD of path: ScriptedResponse::bytes for each request.
    void serveBytes(const std::string& path, std::string bytes, std::string contentType = "application/octet-stream",
                    bool ignoreRange = false);

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requestsTo(const std::string& path) const;
    std::size_t requestCount() const;
    void clearRequests();

    // A loopback port nobody listens on (bound once, then closed).
    static int unusedPort();

private:
    void dispatch(const httplib::Request& req, httplib::Response& res, RecordedRequest recorded);
    void answer(ScriptedResponse response, httplib::Response& res);

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::atomic<bool> listenEnded_{false};
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::map<std::pair<std::string, std::string>, Handler> routes_;
    std::vector<RecordedRequest> requests_;
};

}  // namespace testsupport
