#pragma once
#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.hpp"
#include "platform/foundation/Value.hpp"

namespace platform {

// Header names compare case-insensitively.
struct CaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const;
};
using HttpHeaders = std::map<std::string, std::string, CaseInsensitiveLess>;

struct HttpResponse {
    long status = 0;
    HttpHeaders headers;
    std::string body;
    std::string url;  // the final address, after redirects
};

// One request in flight or ended. Its callbacks run on the main loop,
// exactly one of success/failure, never inside the call that started it.
class RequestOperation {
public:
    const std::string& method() const { return method_; }
    const std::string& url() const { return url_; }
    const std::string& requestBody() const { return requestBody_; }
    // Headers the caller added to this request (see HttpClient::GET with headers).
    const HttpHeaders& requestHeaders() const { return requestHeaders_; }
    const HttpResponse& response() const { return response_; }
    bool isFinished() const { return finished_; }
    // After cancel() neither callback runs.
    void cancel();
    bool isCancelled() const;

private:
    friend class HttpClient;
    friend class HttpEngine;
    std::string method_;
    std::string url_;
    std::string requestBody_;
    HttpHeaders requestHeaders_;
    HttpResponse response_;
    bool finished_ = false;
    std::shared_ptr<struct RequestState> state_;
};

// The body of a multipart POST, filled by the caller's body callback.
class MultipartForm {
public:
    struct Part {
        std::string name;
        std::string data;
        std::string fileName;  // empty: a plain form field
        std::string mimeType;
    };
    void appendPart(std::string name, std::string data, std::string fileName = {}, std::string mimeType = {});
    const std::vector<Part>& parts() const { return parts_; }

private:
    std::vector<Part> parts_;
};

// A JSON client bound to a base address (libcurl on one network thread).
// Success needs HTTP 2xx, an acceptable content type (by default the JSON
// ones: application/json, text/json, text/javascript) and a body that
// parses as a JSON object; anything else is a failure with an Error. Cookies go through the shared
// CookieStore; running requests are counted by NetworkActivityIndicator.
class HttpClient {
public:
    using Success = std::function<void(const RequestOperation&, const nlohmann::json& reply)>;
    using Failure = std::function<void(const RequestOperation&, const Error&)>;
    using BodyBuilder = std::function<void(MultipartForm&)>;

    // A reply body beyond this fails the request (kURLErrorDataLengthExceedsMaximum)
    // rather than growing without bound.
    static constexpr std::size_t kMaxReplyBytes = 32 * 1024 * 1024;
    // Replies up to this size are parsed on the main loop (a few tenths of
    // a millisecond at most); larger ones on the network thread.
    static constexpr std::size_t kMainLoopParseBytes = 64 * 1024;

    explicit HttpClient(std::string baseUrl, double timeoutSeconds = 60);
    virtual ~HttpClient();

    // Parameters: text or number values; a GET appends them after the
    // path's own query with "&" (or "?"), POST sends them form-encoded.
    std::shared_ptr<RequestOperation> GET(const std::string& path, const Dictionary& params, Success success,
                                          Failure failure);
    // A GET with headers of the caller's own. A "Cookie" header is sent
    // together with the cookie store's cookies for the address (one header),
    // and only to the address's own origin: such a request fails rather
    // than follow a redirect to another scheme, host or port.
    std::shared_ptr<RequestOperation> GET(const std::string& path, const Dictionary& params,
                                          const HttpHeaders& headers, Success success, Failure failure);
    std::shared_ptr<RequestOperation> POST(const std::string& path, const Dictionary& params, Success success,
                                           Failure failure);
    std::shared_ptr<RequestOperation> POST(const std::string& path, const Dictionary& params, BodyBuilder body,
                                           Success success, Failure failure);

    // The media types (lower-case, without parameters) a reply may come
    // as; a peer that serves JSON under another type has it added here, so
    // its replies are taken, not refused (and logged as refused).
    const std::vector<std::string>& acceptableContentTypes() const { return acceptableContentTypes_; }
    void setAcceptableContentTypes(std::vector<std::string> types) { acceptableContentTypes_ = std::move(types); }

    const std::string& baseUrl() const { return baseUrl_; }
    double timeout() const { return timeout_; }
    void setTimeout(double seconds) { timeout_ = seconds; }
    // base address joined with a relative path ("index.php?c=..."); an
    // absolute http(s) address is used as it is.
    std::string urlFor(const std::string& path) const;

    // "k=v&k2=v2", keys in the dictionary's (sorted) order, values
    // percent-encoded, numbers as their decimal text.
    static std::string encodeParameters(const Dictionary& params);
    static std::string percentEncode(const std::string& text);
    // A parameter's text: integers as digits, reals as their shortest
    // decimal text, booleans "1"/"0"; arrays and dictionaries as "".
    static std::string parameterText(const Value& value);

private:
    friend class HttpRequestTransfer;
    // Hands the operation to the network thread; `multipart` is null for
    // GET and form POST (whose body is the operation's requestBody()).
    std::shared_ptr<RequestOperation> start(std::shared_ptr<RequestOperation> op, const MultipartForm* multipart,
                                            const Dictionary& params, Success success, Failure failure);
    // On the main loop: the one callback of a request, unless it was
    // cancelled or the network was reset since it started.
    static void deliver(const std::shared_ptr<RequestOperation>& op, HttpResponse response,
                        std::optional<Error> error, const nlohmann::json& reply);
    std::string baseUrl_;
    double timeout_;
    std::vector<std::string> acceptableContentTypes_{"application/json", "text/json", "text/javascript"};
};

}  // namespace platform
