#include "platform/net/HttpClient.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/foundation/Json.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/foundation/Strings.hpp"
#include "platform/net/CookieStore.hpp"
#include "platform/net/HttpEngine.hpp"
#include "platform/net/HttpReply.hpp"
#include "platform/net/NetworkActivityIndicator.hpp"

namespace platform {

// A large reply's values with their share of the build budget, which
// outlives them.
struct BudgetedReply {
    json::BuildShare share;
    nlohmann::json value;
};

// What a request shares between its operation and the main-loop delivery.
// Main thread only.
struct RequestState {
    HttpClient::Success success;
    HttpClient::Failure failure;
    HttpEngine::TransferId transfer = 0;
    std::uint64_t generation = 0;
    bool cancelled = false;
    bool counted = false;  // holds one count of the activity indicator

    void endActivity() {
        if (counted) NetworkActivityIndicator::shared().decrementActivityCount();
        counted = false;
    }
    void dropCallbacks() {
        success = nullptr;
        failure = nullptr;
    }
};

bool CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) < std::tolower(y);
    });
}

void MultipartForm::appendPart(std::string name, std::string data, std::string fileName, std::string mimeType) {
    parts_.push_back(Part{std::move(name), std::move(data), std::move(fileName), std::move(mimeType)});
}

void RequestOperation::cancel() {
    if (!state_ || state_->cancelled || finished_) return;
    state_->cancelled = true;
    // Release what the callbacks hold here, on the main thread.
    state_->dropCallbacks();
    if (state_->generation == HttpEngine::generation()) {
        HttpEngine::shared().cancel(state_->transfer);
        state_->endActivity();
    }
}

bool RequestOperation::isCancelled() const { return state_ && state_->cancelled; }

// One request on the network thread: collects the reply, judges it there
// and posts the outcome to the main loop.
class HttpRequestTransfer : public HttpTransfer {
public:
    HttpRequestTransfer(std::shared_ptr<RequestOperation> op, std::shared_ptr<RequestState> state,
                        std::vector<std::string> acceptable)
        : op_(std::move(op)), state_(std::move(state)), acceptable_(std::move(acceptable)) {
        errorBuffer_[0] = '\0';
    }
    ~HttpRequestTransfer() override {
        // Dropped before its reply was posted and not cancelled: the engine
        // was shut down, on this same thread. Callbacks that hold the
        // operation would otherwise keep it alive for ever.
        if (op_ && !state_->cancelled) state_->dropCallbacks();
        // curl must let go of the header list and the form before they are freed.
        releaseEasy();
        curl_slist_free_all(headers_);
        curl_mime_free(mime_);
    }

    bool configure(double timeoutSeconds, const MultipartForm* multipart, const Dictionary& params) {
        CURL* h = easy();
        if (!h) return false;
        setUrl(op_->url());
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075500
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
        curl_easy_setopt(h, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, 16L);
        long ms = static_cast<long>(std::ceil(std::clamp(timeoutSeconds, 0.001, 1e6) * 1000));
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, ms);
        curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer_);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &HttpRequestTransfer::onBody);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &HttpRequestTransfer::onHeader);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
        cookies_ = CookieStore::shared().attach(h);

        headers_ = curl_slist_append(headers_, "Accept: application/json, text/json, text/javascript");
        headers_ = curl_slist_append(headers_, "Expect:");  // no 100-continue round trip
        for (auto& [name, value] : op_->requestHeaders()) {
            if (strings::toLower(name) == "cookie") {
                // Merged by curl with the store's own cookies into one header.
                // curl would send it on every hop, so a redirect may not
                // leave the address's own origin (see onPrerequest).
                curl_easy_setopt(h, CURLOPT_COOKIE, value.c_str());
                origin_ = originOf(op_->url());
                curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &HttpRequestTransfer::onPrerequest);
                curl_easy_setopt(h, CURLOPT_PREREQDATA, this);
            } else {
                headers_ = curl_slist_append(headers_, (name + ": " + value).c_str());
            }
        }
        if (op_->method() == "POST" && multipart) {
            mime_ = curl_mime_init(h);
            for (auto& [key, value] : params) {
                curl_mimepart* part = curl_mime_addpart(mime_);
                curl_mime_name(part, key.c_str());
                std::string text = HttpClient::parameterText(value);
                curl_mime_data(part, text.data(), text.size());
            }
            for (auto& p : multipart->parts()) {
                curl_mimepart* part = curl_mime_addpart(mime_);
                curl_mime_name(part, p.name.c_str());
                curl_mime_data(part, p.data.data(), p.data.size());
                if (!p.fileName.empty()) curl_mime_filename(part, p.fileName.c_str());
                if (!p.mimeType.empty()) curl_mime_type(part, p.mimeType.c_str());
            }
            curl_easy_setopt(h, CURLOPT_MIMEPOST, mime_);
        } else if (op_->method() == "POST") {
            headers_ = curl_slist_append(headers_, "Content-Type: application/x-www-form-urlencoded");
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(op_->requestBody().size()));
            curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, op_->requestBody().c_str());
        }
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers_);
        return true;
    }

    void finished(CURLcode result) override {
        long status = 0;
        char* finalUrl = nullptr;
        if (easy()) {
            curl_easy_getinfo(easy(), CURLINFO_RESPONSE_CODE, &status);
            curl_easy_getinfo(easy(), CURLINFO_EFFECTIVE_URL, &finalUrl);
        }
        response_.status = status;
        response_.url = finalUrl ? finalUrl : op_->url();
        std::optional<Error> error;
        if (tooLarge_) {
            error = Error{kURLErrorDomain, kURLErrorDataLengthExceedsMaximum,
                          http::urlErrorDescription(kURLErrorDataLengthExceedsMaximum)};
            http::logLoadFailure(url(), *error,
                                 "the reply is larger than " + std::to_string(HttpClient::kMaxReplyBytes) + " bytes");
            response_.body.clear();
        } else if (result != CURLE_OK) {
            error = http::transportError(result, errorBuffer_, url());
        }
        // A reply is parsed on the thread that frees it: a small one on the
        // main loop, where the caller reads it; a large one on the network
        // thread, off the main loop, and handed back there to be freed.
        if (!error && response_.body.size() > HttpClient::kMainLoopParseBytes) {
            auto large = std::make_shared<LargeReply>();
            large->op = std::move(op_);
            large->state = state_;
            large->response = std::move(response_);
            large->acceptable = std::move(acceptable_);
            HttpEngine::runOnNetworkThread([large] {
                auto reply = std::make_shared<BudgetedReply>();
                auto error = http::readJsonObject(large->response, reply->value, large->acceptable, &reply->share);
                post(std::move(large->op), std::move(large->response), std::move(error), std::move(reply), {});
            });
            return;
        }
        post(std::move(op_), std::move(response_), std::move(error), nullptr, std::move(acceptable_));
    }

private:
    // A large reply on its way to the network thread's parse.
    struct LargeReply {
        std::shared_ptr<RequestOperation> op;  // null once posted
        std::shared_ptr<RequestState> state;
        HttpResponse response;
        std::vector<std::string> acceptable;
        // Dropped unparsed (the engine was shut down, on this thread): as
        // for a transfer dropped, the callbacks go, or those holding the
        // operation would keep it alive for ever.
        ~LargeReply() {
            if (op && !state->cancelled) state->dropCallbacks();
        }
    };

    // Hands the outcome to the main loop; without `reply` (and `error`) the
    // reply is parsed there.
    static void post(std::shared_ptr<RequestOperation> op, HttpResponse response, std::optional<Error> error,
                     std::shared_ptr<BudgetedReply> reply, std::vector<std::string> acceptable) {
        RunLoop::main().post([op = std::move(op), response = std::move(response), error = std::move(error),
                              reply = std::move(reply), acceptable = std::move(acceptable)]() mutable {
            nlohmann::json parsed;
            if (!reply && !error && !op->isCancelled()) error = http::readJsonObject(response, parsed, acceptable);
            HttpClient::deliver(op, std::move(response), std::move(error), reply ? reply->value : parsed);
            if (reply) HttpEngine::releaseOnNetworkThread(std::move(reply));
        });
    }

    // "scheme://host:port" of an address (default ports filled in), or ""
    // when it does not parse.
    static std::string originOf(const char* url) {
        std::string out;
        CURLU* u = curl_url();
        if (u && curl_url_set(u, CURLUPART_URL, url, 0) == CURLUE_OK) {
            char *scheme = nullptr, *host = nullptr, *port = nullptr;
            if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
                curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
                curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
                out = strings::toLower(scheme) + "://" + strings::toLower(host) + ":" + port;
            }
            curl_free(scheme);
            curl_free(host);
            curl_free(port);
        }
        curl_url_cleanup(u);
        return out;
    }
    static std::string originOf(const std::string& url) { return originOf(url.c_str()); }

    // Before each request of the transfer, the first and every redirect:
    // the caller's cookies are for the origin it addressed, so a hop to
    // another scheme, host or port ends the transfer before it is sent.
    static int onPrerequest(void* self, char*, char*, int, int) {
        auto* t = static_cast<HttpRequestTransfer*>(self);
        char* url = nullptr;
        curl_easy_getinfo(t->easy(), CURLINFO_EFFECTIVE_URL, &url);
        bool sameOrigin = url && !t->origin_.empty() && originOf(url) == t->origin_;
        return sameOrigin ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
    }

    static size_t onBody(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<HttpRequestTransfer*>(self);
        if (t->response_.body.size() + size * count > HttpClient::kMaxReplyBytes) {
            t->tooLarge_ = true;
            return 0;  // ends the transfer
        }
        // Room past the end spares the JSON reader a copy of the reply.
        std::string& body = t->response_.body;
        std::size_t wanted = body.size() + size * count + json::kPadding;
        if (body.capacity() < wanted) body.reserve(std::max(wanted, body.capacity() * 2));
        body.append(data, size * count);
        return size * count;
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* self) {
        auto& headers = static_cast<HttpRequestTransfer*>(self)->response_.headers;
        std::string_view line(data, size * count);
        if (line.starts_with("HTTP/")) {
            headers.clear();  // a new response (after a redirect or a 1xx)
        } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
            std::string name = strings::trim(line.substr(0, colon));
            std::string value = strings::trim(line.substr(colon + 1));
            auto [it, inserted] = headers.emplace(name, value);
            if (!inserted) it->second += ", " + value;
        }
        return size * count;
    }

    std::shared_ptr<RequestOperation> op_;  // null once the reply is posted
    std::shared_ptr<RequestState> state_;
    std::vector<std::string> acceptable_;  // the client's acceptable content types
    HttpResponse response_;
    curl_slist* headers_ = nullptr;
    curl_mime* mime_ = nullptr;
    std::shared_ptr<void> cookies_;
    std::string origin_;  // set when the caller sends cookies of its own
    bool tooLarge_ = false;
    char errorBuffer_[CURL_ERROR_SIZE];
};

HttpClient::HttpClient(std::string baseUrl, double timeoutSeconds)
    : baseUrl_(std::move(baseUrl)), timeout_(timeoutSeconds) {}

HttpClient::~HttpClient() = default;

std::string HttpClient::urlFor(const std::string& path) const {
    if (strings::isWebAddress(path) || baseUrl_.empty()) return path;
    bool baseSlash = baseUrl_.back() == '/';
    bool pathSlash = !path.empty() && path.front() == '/';
    if (baseSlash && pathSlash) return baseUrl_ + path.substr(1);
    if (!baseSlash && !pathSlash && !path.empty()) return baseUrl_ + "/" + path;
    return baseUrl_ + path;
}

std::string HttpClient::percentEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string HttpClient::parameterText(const Value& value) {
    if (auto s = value.asString()) return *s;
    if (value.isInteger()) return std::to_string(value.integerValue());
    if (value.isReal()) return strings::formatNumber(value.doubleValue());
    if (value.isBool()) return value.boolValue() ? "1" : "0";
    if (auto d = value.asData()) return std::string(d->begin(), d->end());
    if (auto date = value.asDate()) return strings::formatNumber(date->seconds);
    return "";
}

std::string HttpClient::encodeParameters(const Dictionary& params) {
    std::string out;
    for (auto& [key, value] : params) {
        if (!out.empty()) out += '&';
        out += percentEncode(key) + "=" + percentEncode(parameterText(value));
    }
    return out;
}

std::shared_ptr<RequestOperation> HttpClient::GET(const std::string& path, const Dictionary& params,
                                                  Success success, Failure failure) {
    return GET(path, params, HttpHeaders{}, std::move(success), std::move(failure));
}

std::shared_ptr<RequestOperation> HttpClient::GET(const std::string& path, const Dictionary& params,
                                                  const HttpHeaders& headers, Success success, Failure failure) {
    auto op = std::make_shared<RequestOperation>();
    op->method_ = "GET";
    op->url_ = urlFor(path);
    op->requestHeaders_ = headers;
    if (!params.empty()) {
        op->url_ += op->url_.find('?') == std::string::npos ? '?' : '&';
        op->url_ += encodeParameters(params);
    }
    return start(op, nullptr, params, std::move(success), std::move(failure));
}

std::shared_ptr<RequestOperation> HttpClient::POST(const std::string& path, const Dictionary& params,
                                                   Success success, Failure failure) {
    auto op = std::make_shared<RequestOperation>();
    op->method_ = "POST";
    op->url_ = urlFor(path);
    op->requestBody_ = encodeParameters(params);
    return start(op, nullptr, params, std::move(success), std::move(failure));
}

std::shared_ptr<RequestOperation> HttpClient::POST(const std::string& path, const Dictionary& params,
                                                   BodyBuilder body, Success success, Failure failure) {
    auto op = std::make_shared<RequestOperation>();
    op->method_ = "POST";
    op->url_ = urlFor(path);
    MultipartForm form;
    if (body) body(form);
    return start(op, &form, params, std::move(success), std::move(failure));
}

std::shared_ptr<RequestOperation> HttpClient::start(std::shared_ptr<RequestOperation> op,
                                                    const MultipartForm* multipart, const Dictionary& params,
                                                    Success success, Failure failure) {
    auto& engine = HttpEngine::shared();
    auto state = std::make_shared<RequestState>();
    state->success = std::move(success);
    state->failure = std::move(failure);
    state->generation = HttpEngine::generation();
    op->state_ = state;

    NetworkActivityIndicator::shared().incrementActivityCount();
    state->counted = true;

    auto transfer = std::make_unique<HttpRequestTransfer>(op, state, acceptableContentTypes_);
    if (!transfer->configure(timeout_, multipart, params)) {
        transfer->finished(CURLE_FAILED_INIT);  // still delivered later, on the main loop
        return op;
    }
    state->transfer = engine.startOnMainLoop(std::move(transfer));
    return op;
}

void HttpClient::deliver(const std::shared_ptr<RequestOperation>& op, HttpResponse response,
                         std::optional<Error> error, const nlohmann::json& reply) {
    auto state = op->state_;
    if (!state || state->cancelled || state->generation != HttpEngine::generation()) return;
    op->response_ = std::move(response);
    op->finished_ = true;
    state->endActivity();
    CookieStore::shared().persist();
    auto success = std::move(state->success);
    auto failure = std::move(state->failure);
    state->dropCallbacks();
    if (error) {
        if (failure) failure(*op, *error);
    } else if (success) {
        success(*op, reply);
    }
}

}  // namespace platform
