#include "platform/web/PageFetch.hpp"

#include <atomic>

#include <curl/curl.h>

#include <cmath>

#include "platform/foundation/DispatchQueue.hpp"
#include "platform/foundation/Environment.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/net/CookieStore.hpp"
#include "platform/net/HttpEngine.hpp"
#include "platform/net/HttpReply.hpp"
#include "platform/net/WebOnlyTransfer.hpp"

namespace platform {

struct PageFetch::State {
    // Set on the main thread; read by the page queue too, to skip parsing a
    // page nobody waits for.
    std::atomic<bool> cancelled{false};
    Done done;
};

namespace {

// The serial queue pages are decoded and parsed on; lives for the process
// (stopped, never destroyed, at exit).
DispatchQueue& pageQueue() {
    static DispatchQueue* queue = new DispatchQueue("web.page-parse");
    return *queue;
}

void deliver(std::shared_ptr<PageFetch::State> state, PageFetchResult result) {
    RunLoop::main().post([state = std::move(state), result = std::move(result)]() mutable {
        CookieStore::shared().persist();
        if (state->cancelled || !state->done) return;
        auto done = std::move(state->done);
        state->done = nullptr;
        done(std::move(result));
    });
}

class PageTransfer : public HttpTransfer {
public:
    PageTransfer(const URLRequest& request, std::shared_ptr<PageFetch::State> state, const std::string& userAgent)
        : state_(std::move(state)) {
        CURL* h = easy();
        errorBuffer_[0] = '\0';
        setUrl(request.url);
        restrictToWeb(h, 20);
        curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(h, CURLOPT_USERAGENT, userAgent.c_str());
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer_);
        // The request's time-out is an idle limit, as on the phone.
        double timeout = request.timeoutInterval > 0 ? request.timeoutInterval : 60;
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout * 1000));
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::ceil(timeout)));
        headers_ = curl_slist_append(nullptr, "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers_);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &PageTransfer::write);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
        cookies_ = CookieStore::shared().attach(h);
    }

    ~PageTransfer() override {
        // Leave the cookie share before its token goes; the base class
        // cleans the handle up after our members are gone.
        curl_easy_setopt(easy(), CURLOPT_SHARE, nullptr);
        curl_easy_setopt(easy(), CURLOPT_HTTPHEADER, nullptr);
        curl_slist_free_all(headers_);
    }

    void finished(CURLcode rc) override {
        PageFetchResult result;
        CURL* h = easy();
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.status);
        char* effective = nullptr;
        curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective);
        if (effective) result.finalUrl = effective;
        if (rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && truncated_)) {
            char* type = nullptr;
            curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type);
            result.ok = true;
            // Decoding and parsing a page can take long: it happens on the
            // page queue, so the network thread keeps serving every other
            // request and download meanwhile.
            pageQueue().async([state = state_, result = std::move(result), body = std::move(body_),
                               type = std::string(type ? type : "")]() mutable {
                if (state->cancelled) return;
                std::string html = HtmlDocument::decodeToUtf8(std::move(body), type);
                auto document = std::make_shared<const HtmlDocument>(HtmlDocument::parse(html));
                if (!document->refusal().empty()) {
                    // Past what a page may cost: it fails as one that cannot be read.
                    result.ok = false;
                    result.error = unreadablePage(result.finalUrl, document->refusal());
                } else {
                    result.document = std::move(document);
                }
                deliver(std::move(state), std::move(result));
            });
            return;
        }
        result.error = http::transportError(rc, errorBuffer_, url());
        deliver(state_, std::move(result));
    }

private:
    static size_t write(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<PageTransfer*>(self);
        size_t n = size * count;
        if (t->body_.size() + n > PageFetch::kMaxBodyBytes) {
            t->body_.append(data, PageFetch::kMaxBodyBytes - t->body_.size());
            t->truncated_ = true;
            return 0;
        }
        t->body_.append(data, n);
        return n;
    }

    std::shared_ptr<PageFetch::State> state_;
    std::string body_;
    bool truncated_ = false;
    curl_slist* headers_ = nullptr;
    std::shared_ptr<void> cookies_;
    char errorBuffer_[CURL_ERROR_SIZE];
};

std::string userAgent() {
    // Pages serve their mobile (video element) version to a phone.
    std::string version = Environment::current().systemVersion;
    for (char& c : version)
        if (c == '.') c = '_';
    return "Mozilla/5.0 (iPhone; CPU iPhone OS " + version +
           " like Mac OS X) AppleWebKit/600.1.4 (KHTML, like Gecko) Mobile/12B411";
}

}  // namespace

std::shared_ptr<PageFetch> PageFetch::start(const URLRequest& request, Done done) {
    auto fetch = std::shared_ptr<PageFetch>(new PageFetch());
    fetch->state_ = std::make_shared<State>();
    fetch->state_->done = std::move(done);
    fetch->engineGeneration_ = HttpEngine::generation();
    fetch->transferId_ =
        HttpEngine::shared().start(std::make_unique<PageTransfer>(request, fetch->state_, userAgent()));
    return fetch;
}

void PageFetch::cancel() {
    if (!state_ || state_->cancelled) return;
    state_->cancelled = true;
    state_->done = nullptr;
    // A reset engine has already dropped the transfer.
    if (engineGeneration_ == HttpEngine::generation()) HttpEngine::shared().cancel(transferId_);
}

PageFetch::~PageFetch() { cancel(); }

void PageFetch::stopParsing() {
    // A page being parsed is given up at once rather than waited for.
    HtmlDocument::stopParsing(true);
    pageQueue().stop();
    HtmlDocument::stopParsing(false);
}

Error unreadablePage(const std::string& url, const std::string& refusal) {
    Error error{kURLErrorDomain, kURLErrorCannotDecodeContentData, http::urlErrorDescription(kURLErrorCannotDecodeContentData)};
    http::logLoadFailure(url, error, refusal);
    return error;
}

}  // namespace platform
