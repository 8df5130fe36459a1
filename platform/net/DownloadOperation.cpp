/*
 * Drives one download from the main thread. start() builds a transfer configuration, hands it to
 * the shared DownloadEngine and keeps its id; the engine's progress and end events are posted back
 * to the main run loop. Each event carries the run number current when it was made, and each
 * start(), pause() and cancel() bumps run_, so events of an abandoned run are dropped. Callbacks
 * hold only a weak pointer, so a destroyed operation receives nothing. deliverEnd sets the final
 * state, runs the completion callback and the end observers, then persists cookies.
 */
#include "platform/net/DownloadOperation.hpp"

#include "platform/foundation/RunLoop.hpp"
#include "platform/foundation/Strings.hpp"
#include "platform/net/CookieStore.hpp"
#include "platform/net/DownloadEngine.hpp"
#include "platform/net/DownloadPartialData.hpp"
#include "platform/net/HttpReply.hpp"

namespace platform {

std::shared_ptr<DownloadOperation> DownloadOperation::create(DownloadRequest request, std::filesystem::path targetPath,
                                                             bool shouldResume) {
    return std::shared_ptr<DownloadOperation>(
        new DownloadOperation(std::move(request), std::move(targetPath), shouldResume));
}

DownloadOperation::DownloadOperation(DownloadRequest request, std::filesystem::path target, bool resume)
    : request_(std::move(request)),
      target_(std::move(target)),
      partial_(download::partialDataPath(target_)),
      resume_(resume) {}

DownloadOperation::~DownloadOperation() { stopTransfer(); }

void DownloadOperation::setCompletion(Success success, Failure failure) {
    success_ = std::move(success);
    failure_ = std::move(failure);
}

void DownloadOperation::addEndObserver(EndObserver observer) { endObservers_.push_back(std::move(observer)); }

void DownloadOperation::start() {
    if (state_ != State::Ready && state_ != State::Paused) return;
    // A start from Paused resumes this operation's own bytes.
    bool resuming = state_ == State::Paused;
    state_ = State::Running;
    std::uint64_t run = ++run_;
    // An unsupported address still fails asynchronously through failSoon, never inside start();
    // the state stays Running until that failure arrives.
    if (!strings::isWebAddress(request_.url)) {
        failSoon(Error{kURLErrorDomain, kURLErrorUnsupportedURL, http::urlErrorDescription(kURLErrorUnsupportedURL)});
        return;
    }
    download::Transfer::Config config;
    config.url = request_.url;
    config.idleTimeoutSeconds = request_.timeoutSeconds;
    config.headers = request_.headers;
    config.maxBytes = request_.maxBytes;
    config.maxBytesWithoutLength = request_.maxBytesWithoutLength;
    config.keepFreeBytes = request_.keepFreeBytes;
    config.partialPath = partial_;
    config.targetPath = target_;
    // A paused operation continues its own bytes even when asked not to
    // resume earlier ones.
    config.resume = resume_ || resuming;
    config.overwrite = overwrite_;

    // Both callbacks run on the network thread; they only post to the main loop, where the weak
    // pointer decides whether the operation still exists.
    std::weak_ptr<DownloadOperation> weak = weak_from_this();
    auto onProgress = [weak, run](std::int64_t bytes, std::int64_t expected) {
        RunLoop::main().post([weak, run, bytes, expected] {
            if (auto self = weak.lock()) self->deliverProgress(run, bytes, expected);
        });
    };
    auto onEnd = [weak, run](download::Outcome outcome) {
        RunLoop::main().post([weak, run, outcome = std::move(outcome)]() mutable {
            auto self = weak.lock();
            if (!self) return;
            HttpResponse response;
            response.status = outcome.status;
            response.headers = std::move(outcome.headers);
            response.url = std::move(outcome.finalUrl);
            self->deliverEnd(run, outcome.succeeded, std::move(response), std::move(outcome.error), outcome.bytes,
                             outcome.expected);
        });
    };
    transferId_ = download::DownloadEngine::shared().add(
        std::make_unique<download::Transfer>(std::move(config), std::move(onProgress), std::move(onEnd)));
}

// Takes the current run number, so a pause or cancel before the posted task runs drops the
// failure. Bytes 0 and expected -1 leave the counters as they were.
void DownloadOperation::failSoon(Error error) {
    std::weak_ptr<DownloadOperation> weak = weak_from_this();
    std::uint64_t run = run_;
    RunLoop::main().post([weak, run, error = std::move(error)]() mutable {
        if (auto self = weak.lock()) self->deliverEnd(run, false, HttpResponse{}, std::move(error), 0, -1);
    });
}

// transferId_ is cleared before the stop so the transfer is stopped only once; stop() blocks until
// the network thread lets go.
void DownloadOperation::stopTransfer() {
    if (transferId_ == 0) return;
    auto id = transferId_;
    transferId_ = 0;
    download::DownloadEngine::shared().stop(id);
}

void DownloadOperation::pause() {
    // A Ready operation becomes Paused without a transfer, so a later start() counts as a resume.
    if (state_ == State::Ready) {
        state_ = State::Paused;
        return;
    }
    if (state_ != State::Running) return;
    if (transferId_ != 0) {
        auto id = transferId_;
        if (!download::DownloadEngine::shared().stop(id)) return;  // already complete: let it end
        transferId_ = 0;
    }
    // Bumping run_ drops progress still queued on the main loop from the stopped run.
    ++run_;
    state_ = State::Paused;
}

void DownloadOperation::cancel() {
    // A cancelled or finished operation is left unchanged; otherwise the transfer stops and run_
    // moves on, so no callback of that run arrives.
    if (state_ == State::Cancelled || isFinished()) return;
    stopTransfer();
    ++run_;
    state_ = State::Cancelled;
}

// Counters are reset only for a paused operation. The result is true only when a file was removed
// without error.
bool DownloadOperation::deletePartialData() {
    if (state_ == State::Running) cancel();
    std::error_code ec;
    bool removed = std::filesystem::remove(partial_, ec);
    if (state_ == State::Paused) {
        bytesRead_ = 0;
        bytesExpected_ = -1;
    }
    return removed && !ec;
}

void DownloadOperation::deliverProgress(std::uint64_t run, std::int64_t bytes, std::int64_t expected) {
    if (run != run_ || state_ != State::Running) return;
    bytesRead_ = bytes;
    bytesExpected_ = expected;
    if (progress_) progress_(bytes, expected);
}

void DownloadOperation::deliverEnd(std::uint64_t run, bool succeeded, HttpResponse response, Error error,
                                   std::int64_t bytes, std::int64_t expected) {
    if (run != run_ || state_ != State::Running) return;
    auto keepAlive = shared_from_this();  // a callback may drop the owner's reference
    // State and results are set before any callback runs, so callbacks see the ended operation,
    // and a start() called from them is ignored.
    transferId_ = 0;
    state_ = succeeded ? State::Succeeded : State::Failed;
    response_ = std::move(response);
    error_ = std::move(error);
    if (bytes > 0) bytesRead_ = bytes;
    if (expected >= 0) bytesExpected_ = expected;
    if (succeeded) {
        if (success_) success_(*this, response_.headers);
    } else {
        if (failure_) failure_(*this, error_);
    }
    // Observers are moved out first, so each of them runs only once.
    auto observers = std::move(endObservers_);
    endObservers_.clear();
    for (auto& observer : observers) observer(*this);
    // Writes the shared cookie store's file if its cookies changed.
    CookieStore::shared().persist();
}

}  // namespace platform
