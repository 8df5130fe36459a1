#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Error.hpp"
#include "platform/net/HttpClient.hpp"

namespace platform {

struct DownloadRequest {
    std::string url;
    // Idle time-out: the download fails when no byte arrives for this long;
    // a long download that keeps moving never times out.
    double timeoutSeconds = 60;
    HttpHeaders headers;
    // Bounds on the file (see download::Transfer::Config); past one the
    // download fails and its partial data is removed.
    std::int64_t maxBytes = -1;
    std::int64_t maxBytesWithoutLength = -1;
    std::int64_t keepFreeBytes = 0;
};

// A resumable GET of one file (libcurl, on the downloads' network thread).
// The body streams into partial data kept per target path outside the
// target's folder; a resumed run asks for the rest with "Range: bytes=N-".
// A 206 that continues at N appends, a 200 starts over with its first body
// byte, a 416 drops the partial data and starts over once. Any other status
// (a 204 or another 2xx too), a body in a Content-Encoding (none is asked
// for), a body cut short or a time-out is a failure, and the partial data
// stays as it was before that reply, for a later resume. Proxy replies to
// CONNECT are never taken for the server's.
// On success the complete file is renamed into place before the callbacks
// run. Only http and https, also across redirects.
//
// Main thread only. Callbacks run on the main loop, never inside the call
// that caused them. The owner keeps the operation alive while it runs:
// dropping the last reference stops the transfer (partial data kept) and
// calls nothing.
class DownloadOperation : public std::enable_shared_from_this<DownloadOperation> {
public:
    using Success = std::function<void(DownloadOperation& operation, const HttpHeaders& replyHeaders)>;
    using Failure = std::function<void(DownloadOperation& operation, const Error& error)>;
    // Bytes of the file so far (earlier runs included) and the expected
    // total (-1 when the reply did not say); about 20 calls a second at most.
    using Progress = std::function<void(std::int64_t bytesSoFar, std::int64_t expectedTotal)>;
    using EndObserver = std::function<void(DownloadOperation& operation)>;

    enum class State { Ready, Running, Paused, Succeeded, Failed, Cancelled };

    static std::shared_ptr<DownloadOperation> create(DownloadRequest request, std::filesystem::path targetPath,
                                                     bool shouldResume);
    ~DownloadOperation();
    DownloadOperation(const DownloadOperation&) = delete;
    DownloadOperation& operator=(const DownloadOperation&) = delete;

    // On (the default): a file already at the target path is replaced;
    // off: the download fails rather than replace it.
    void setShouldOverwrite(bool overwrite) { overwrite_ = overwrite; }
    void setCompletion(Success success, Failure failure);
    void setProgress(Progress progress) { progress_ = std::move(progress); }
    // Runs once when the operation ends (either way), after its own
    // callbacks, on the main loop. For the batch facility.
    void addEndObserver(EndObserver observer);

    // From Ready or Paused; anything else is ignored.
    void start();
    // Stops the transfer and keeps the partial data; calls nothing. An
    // operation whose transfer has already completed is not paused: its
    // result is delivered as usual.
    void pause();
    // Stops for good; neither callback runs afterwards. Keeps the partial data.
    void cancel();
    // Removes the partial data (a running transfer is cancelled first).
    bool deletePartialData();

    State state() const { return state_; }
    bool isRunning() const { return state_ == State::Running; }
    bool isPaused() const { return state_ == State::Paused; }
    bool isCancelled() const { return state_ == State::Cancelled; }
    // Ended, successfully or not (a cancelled operation does not end).
    bool isFinished() const { return state_ == State::Succeeded || state_ == State::Failed; }

    const DownloadRequest& request() const { return request_; }
    const std::filesystem::path& targetPath() const { return target_; }
    const std::filesystem::path& partialDataPath() const { return partial_; }
    bool shouldResume() const { return resume_; }
    // The final reply (status, headers, address after redirects); empty
    // until the operation has ended.
    const HttpResponse& response() const { return response_; }
    const Error& error() const { return error_; }
    std::int64_t totalBytesRead() const { return bytesRead_; }
    std::int64_t totalBytesExpected() const { return bytesExpected_; }

private:
    DownloadOperation(DownloadRequest request, std::filesystem::path target, bool resume);
    void stopTransfer();
    void deliverProgress(std::uint64_t run, std::int64_t bytes, std::int64_t expected);
    void deliverEnd(std::uint64_t run, bool succeeded, HttpResponse response, Error error, std::int64_t bytes,
                    std::int64_t expected);
    void failSoon(Error error);

    DownloadRequest request_;
    std::filesystem::path target_;
    std::filesystem::path partial_;
    bool resume_;
    bool overwrite_ = true;
    Success success_;
    Failure failure_;
    Progress progress_;
    std::vector<EndObserver> endObservers_;

    State state_ = State::Ready;
    std::uint64_t run_ = 0;       // events of an earlier run are stale
    std::uint64_t transferId_ = 0; // 0: none on the network thread
    HttpResponse response_;
    Error error_;
    std::int64_t bytesRead_ = 0;
    std::int64_t bytesExpected_ = -1;
};

}  // namespace platform
