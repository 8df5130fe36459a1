/*
 * Fetches one picture's bytes on the shared HTTP engine and answers on the main loop. start
 * creates a State holding done, shared by the handle and the ImageTransfer, so the transfer can
 * still post after the handle is gone. The transfer collects the body up to the cap, builds a
 * Result in finished and posts it. There done runs once, unless cancel has set cancelled and
 * dropped it. cancel tells the engine only while the transfer may still be running on the engine
 * generation it started on.
 */
#include "platform/services/ImageFetch.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>

#include "platform/foundation/RunLoop.hpp"
#include "platform/net/HttpEngine.hpp"
#include "platform/net/HttpReply.hpp"
#include "platform/services/ImageDecoder.hpp"
#include "platform/net/WebOnlyTransfer.hpp"

namespace platform {

struct ImageFetch::State {
    bool cancelled = false;  // main thread only
    bool answered = false;   // main thread only
    Done done;
};

namespace {

class ImageTransfer : public HttpTransfer {
public:
    ImageTransfer(const std::string& url, std::shared_ptr<ImageFetch::State> state, double deadlineSeconds)
        : state_(std::move(state)) {
        CURL* h = easy();
        // Emptied first, so an error that curl reports without a message reads as an empty string.
        errorBuffer_[0] = '\0';
        setUrl(url);
        restrictToWeb(h, 10);
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer_);
        // A declared length over the cap is refused before any byte is read.
        curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(ImageLimits::kMaxBytes));
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ImageFetch::kTimeoutSeconds * 1000));
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // Together these fail a transfer that moves under one byte a second for 15 seconds.
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::ceil(ImageFetch::kTimeoutSeconds)));
        // A trickle keeps the low-speed check happy: the whole fetch has a deadline too.
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max(1.0, deadlineSeconds * 1000)));
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &ImageTransfer::write);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    }

    void finished(CURLcode rc) override {
        ImageFetch::Result result;
        long status = 0;
        curl_easy_getinfo(easy(), CURLINFO_RESPONSE_CODE, &status);
        // Tested before rc because write returning 0 makes curl report a write error. The cap is
        // therefore reported as too many bytes, not as a transport failure.
        if (tooLarge_ || rc == CURLE_FILESIZE_EXCEEDED) {
            result.error = Error{kImageDecodeErrorDomain, kImageTooManyBytes, "picture larger than the cap"};
        } else if (rc != CURLE_OK) {
            result.error = http::transportError(rc, errorBuffer_, url());
        } else if (status < 200 || status > 299) {
            // The HTTP status itself becomes the error code.
            result.error = Error{kHttpErrorDomain, status, "HTTP status " + std::to_string(status)};
        } else {
            result.ok = true;
            result.bytes = std::move(body_);
        }
        RunLoop::main().post([state = state_, result = std::move(result)]() mutable {
            // A cancelled fetch, or one already answered, ignores the posted result.
            if (state->cancelled || !state->done) return;
            state->answered = true;
            // done is moved out and cleared before it runs, so a cancel or destruction from inside
            // it finds nothing left to call.
            auto done = std::move(state->done);
            state->done = nullptr;
            done(std::move(result));
        });
    }

private:
    static size_t write(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<ImageTransfer*>(self);
        size_t n = size * count;
        // Refuses the chunk that would pass the cap. With 100 bytes of room, a 200-byte chunk sets
        // tooLarge_ and ends the transfer.
        if (t->body_.size() + n > ImageLimits::kMaxBytes) {
            t->tooLarge_ = true;
            return 0;
        }
        t->body_.append(data, n);
        return n;
    }

    std::shared_ptr<ImageFetch::State> state_;
    std::string body_;
    bool tooLarge_ = false;
    char errorBuffer_[CURL_ERROR_SIZE];
};

}  // namespace

std::shared_ptr<ImageFetch> ImageFetch::start(const std::string& url, Done done, double deadlineSeconds) {
    auto fetch = std::shared_ptr<ImageFetch>(new ImageFetch());
    fetch->state_ = std::make_shared<State>();
    fetch->state_->done = std::move(done);
    // Recorded so cancel can tell whether the engine has been reset since.
    fetch->engineGeneration_ = HttpEngine::generation();
    fetch->transferId_ = HttpEngine::shared().startOnMainLoop(std::make_unique<ImageTransfer>(url, fetch->state_, deadlineSeconds));
    return fetch;
}

void ImageFetch::cancel() {
    // A second cancel, or the destructor after a cancel, does nothing.
    if (!state_ || state_->cancelled) return;
    // Answered already: the transfer is over, and the network thread need
    // not be woken to look for it.
    const bool answered = state_->answered;
    state_->cancelled = true;
    state_->done = nullptr;
    // A reset engine has already dropped the transfer.
    if (!answered && engineGeneration_ == HttpEngine::generation()) HttpEngine::shared().cancel(transferId_);
}

// Dropping the last handle cancels, so done never runs for an abandoned fetch.
ImageFetch::~ImageFetch() { cancel(); }

}  // namespace platform
