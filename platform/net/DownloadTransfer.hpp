#pragma once
#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Error.hpp"
#include "platform/net/HttpClient.hpp"

namespace platform::download {

// How a transfer ended, as the network thread saw it.
struct Outcome {
    bool succeeded = false;
    long status = 0;
    HttpHeaders headers;
    std::string finalUrl;
    Error error;
    std::int64_t bytes = 0;     // bytes of the file, earlier runs included
    std::int64_t expected = -1; // -1: unknown
};

// One resumable GET streamed into its partial-data file. Built on the main
// thread, then owned and driven by the DownloadEngine's thread; its sinks
// run on that thread.
class Transfer {
public:
    struct Config {
        std::string url;
        double idleTimeoutSeconds = 3600;
        HttpHeaders headers;
        std::filesystem::path partialPath;
        std::filesystem::path targetPath;
        bool resume = true;
        bool overwrite = true;
        // Bounds on what one file may take of the disk (-1, 0: none). Past
        // one the transfer fails and its partial data is removed: an
        // endless body must neither fill the disk nor be resumed.
        std::int64_t maxBytes = -1;              // the file, whatever the reply announces
        std::int64_t maxBytesWithoutLength = -1;  // the file, when the reply announces no length
        std::int64_t keepFreeBytes = 0;          // the disk keeps this much free
    };
    using ProgressSink = std::function<void(std::int64_t bytes, std::int64_t expected)>;
    using EndSink = std::function<void(Outcome)>;

    Transfer(Config config, ProgressSink progress, EndSink end);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    CURL* easy() const { return easy_; }
    const std::filesystem::path& partialPath() const { return config_.partialPath; }
    const std::string& url() const { return config_.url; }

    // Opens the partial file and asks for the rest of it; false (and the
    // end sink called) when that fails.
    bool begin();
    // curl is done with the handle. True: start again from nothing (a 416
    // to our Range, once); the caller re-adds the handle after begin().
    bool finish(CURLcode result);
    // Stopped from outside: close the file, keep the bytes, call nothing.
    void abandon();
    // Ends without curl having run (e.g. a conflicting transfer).
    void fail(Error error);

private:
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static size_t onBody(char* data, size_t size, size_t count, void* self);
    static int onTick(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    bool acceptReply();
    bool reject(std::string description);
    void reportProgress(bool force);
    void closeFile();
    bool moveIntoPlace(Error& error);
    // False (and the failure noted) when n more bytes pass a bound of Config.
    bool withinBounds(std::size_t n);
    void end(Outcome outcome);

    Config config_;
    ProgressSink progress_;
    EndSink endSink_;
    CURL* easy_ = nullptr;
    std::shared_ptr<void> cookieToken_;
    curl_slist* headerList_ = nullptr;
    int fd_ = -1;

    // State of the current attempt.
    long status_ = 0;
    HttpHeaders headers_;
    bool accepted_ = false;
    bool rejected_ = false;  // a reply we do not take (status or range)
    bool restartWanted_ = false;
    bool restarted_ = false;
    bool startOver_ = false;  // a 200 to a resume: truncate at its first body byte
    Error rejection_;
    Error fileError_;
    bool fileFailed_ = false;
    bool overBound_ = false;  // past a bound of Config: the partial data goes
    std::int64_t sinceSpaceCheck_ = 0;
    std::int64_t offset_ = 0;    // bytes already in the partial file at the reply
    std::int64_t received_ = 0;  // body bytes of this attempt
    std::int64_t expected_ = -1;
    std::chrono::steady_clock::time_point lastProgress_{};
    std::int64_t reportedBytes_ = -1;
    bool ended_ = false;
};

}  // namespace platform::download
