#include "platform/net/DownloadTransfer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/foundation/Strings.hpp"
#include "platform/net/CookieStore.hpp"
#include "platform/net/DownloadHeaders.hpp"
#include "platform/net/HttpReply.hpp"
#include "platform/net/DownloadTestSeam.hpp"
#include "platform/foundation/KillPoint.hpp"

namespace platform::download {

namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(50);  // about 20 reports a second
constexpr long kBufferSize = 256 * 1024;
// The disk's free space is read again after this many bytes written.
constexpr std::int64_t kSpaceCheckBytes = 16 * 1024 * 1024;

// The phone's error for the code; the detail goes to the log line.
Error urlError(long code, const std::string& detail, const std::string& url) {
    Error error{kURLErrorDomain, code, http::urlErrorDescription(code)};
    http::logLoadFailure(url, error, detail);
    return error;
}

Error posixError(int err, const std::string& what) {
    return Error{kPosixErrorDomain, err, what + ": " + std::strerror(err)};
}

}  // namespace

Transfer::Transfer(Config config, ProgressSink progress, EndSink end)
    : config_(std::move(config)), progress_(std::move(progress)), endSink_(std::move(end)) {
    easy_ = curl_easy_init();
    curl_easy_setopt(easy_, CURLOPT_URL, config_.url.c_str());
    curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, 10L);
    // Only web addresses, also where a redirect points.
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    // A proxy's answer to CONNECT ("200 Connection established") is not
    // the server's reply: it never reaches onHeader, so it can neither
    // start the file over nor count as the download's status.
    curl_easy_setopt(easy_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, kBufferSize);
    // The time-out is for silence, not for a long download: fail only when
    // fewer than 1 byte per second arrives for that long.
    long idle = std::max(1L, long(config_.idleTimeoutSeconds + 0.5));
    curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME, idle);
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT, idle);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &Transfer::onTick);
    curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, this);
    for (auto& [name, value] : config_.headers) {
        headerList_ = curl_slist_append(headerList_, (name + ": " + value).c_str());
    }
    if (headerList_) curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headerList_);
    cookieToken_ = CookieStore::shared().attach(easy_);
}

Transfer::~Transfer() {
    closeFile();
    curl_easy_cleanup(easy_);
    curl_slist_free_all(headerList_);
    cookieToken_.reset();  // only after the handle is gone
}

bool Transfer::begin() {
    status_ = 0;
    headers_.clear();
    accepted_ = rejected_ = restartWanted_ = startOver_ = overBound_ = false;
    received_ = 0;
    sinceSpaceCheck_ = kSpaceCheckBytes;  // read at the first body bytes
    expected_ = -1;
    reportedBytes_ = -1;

    std::error_code ec;
    std::filesystem::create_directories(config_.partialPath.parent_path(), ec);
    if (!config_.resume && !restarted_) std::filesystem::remove(config_.partialPath, ec);
    closeFile();
    // Appending keeps every write at the end, also after a truncate.
    fd_ = ::open(config_.partialPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        fail(posixError(errno, "cannot open the partial data"));
        return false;
    }
    struct stat st{};
    offset_ = ::fstat(fd_, &st) == 0 ? std::int64_t(st.st_size) : 0;
    if (offset_ > 0) {
        std::string range = std::to_string(offset_) + "-";
        curl_easy_setopt(easy_, CURLOPT_RANGE, range.c_str());  // curl copies it
    } else {
        curl_easy_setopt(easy_, CURLOPT_RANGE, nullptr);
    }
    lastProgress_ = std::chrono::steady_clock::now();
    return true;
}

size_t Transfer::onHeader(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    size_t n = size * count;
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (strings::startsWith(line, "HTTP/")) {
        // A new reply (after a redirect or a 100): its own headers only.
        auto space = line.find(' ');
        t->status_ = space == std::string::npos ? 0 : long(strings::integerValue(line.substr(space + 1)));
        t->headers_.clear();
        return n;
    }
    if (line.empty()) {
        bool interim = t->status_ >= 100 && t->status_ < 200;
        bool redirect = t->status_ >= 300 && t->status_ < 400 && t->headers_.count("Location");
        if (interim || redirect) return n;
        return t->acceptReply() ? n : 0;
    }
    auto colon = line.find(':');
    if (colon != std::string::npos) {
        t->headers_[strings::trim(line.substr(0, colon))] = strings::trim(line.substr(colon + 1));
    }
    return n;
}

bool Transfer::reject(std::string description) {
    rejected_ = true;
    rejection_ = urlError(-1011, "Request failed: " + std::move(description), config_.url);
    return false;
}

// Judged once the final reply's headers are in, before a byte of its body:
// a reply that is refused leaves the partial data exactly as it was.
bool Transfer::acceptReply() {
    // We ask for no coding, so a coded body is not the file's bytes.
    if (auto it = headers_.find("Content-Encoding"); it != headers_.end()) {
        std::string coding = strings::toLower(strings::trim(it->second));
        if (!coding.empty() && coding != "identity") return reject("the reply is encoded (" + it->second + ")");
    }
    if (status_ == 206) {
        std::int64_t first = 0, last = 0, total = -1;
        auto it = headers_.find("Content-Range");
        if (it == headers_.end() || !parseContentRange(it->second, first, last, total) || first != offset_) {
            return reject("the partial reply does not continue the partial data");
        }
        expected_ = total >= 0 ? total : last + 1;
    } else if (status_ == 200) {
        auto it = headers_.find("Content-Length");
        expected_ = it != headers_.end() ? strings::integerValue(it->second) : -1;
        if (offset_ > 0) {
            // The whole file again: it starts over with the first byte of
            // this body (see onBody); a reply without one changes nothing.
            if (expected_ == 0) return reject("the reply to a resumed download is empty");
            startOver_ = true;
            offset_ = 0;
        }
    } else if (status_ == 416 && offset_ > 0 && !restarted_) {
        restartWanted_ = true;  // our partial data does not fit the file: drop it, once
        return false;
    } else {
        // Any other status, a 204 or another 2xx included.
        return reject("HTTP status " + std::to_string(status_));
    }
    accepted_ = true;
    return true;
}

size_t Transfer::onBody(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    size_t n = size * count;
    if (!t->accepted_) return 0;
    if (!t->withinBounds(n)) return 0;
    if (t->startOver_) {
        if (::ftruncate(t->fd_, 0) != 0) {
            t->fileFailed_ = true;
            t->fileError_ = posixError(errno, "cannot reset the partial data");
            return 0;
        }
        t->startOver_ = false;
    }
    size_t done = 0;
    while (done < n) {
        ssize_t w = ::write(t->fd_, data + done, n - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            t->fileFailed_ = true;
            t->fileError_ = posixError(errno, "cannot write the partial data");
            return 0;
        }
        done += size_t(w);
    }
    t->received_ += std::int64_t(n);
    t->reportProgress(false);
    return n;
}

bool Transfer::withinBounds(std::size_t n) {
    // A reply that starts over replaces what the partial file holds.
    const std::int64_t after = (startOver_ ? 0 : offset_) + received_ + std::int64_t(n);
    std::int64_t limit = config_.maxBytes;
    if (limit < 0 && expected_ < 0) limit = config_.maxBytesWithoutLength;
    if (limit >= 0 && after > limit) {
        overBound_ = true;
        fileFailed_ = true;
        fileError_ = urlError(kURLErrorDataLengthExceedsMaximum,
                              "the file would pass " + std::to_string(limit) + " bytes", config_.url);
        return false;
    }
    if (config_.keepFreeBytes > 0 && (sinceSpaceCheck_ += std::int64_t(n)) >= kSpaceCheckBytes) {
        sinceSpaceCheck_ = 0;
        struct statvfs fs{};
        if (::fstatvfs(fd_, &fs) == 0 &&
            std::int64_t(fs.f_bavail) * std::int64_t(fs.f_frsize) - std::int64_t(n) < config_.keepFreeBytes) {
            overBound_ = true;
            fileFailed_ = true;
            fileError_ = posixError(ENOSPC, "the disk keeps its last " + std::to_string(config_.keepFreeBytes) +
                                                " bytes free");
            http::logLoadFailure(config_.url, fileError_, "");
            return false;
        }
    }
    return true;
}

int Transfer::onTick(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // Also called while nothing arrives, so the last bytes before a pause
    // in the stream still get reported.
    static_cast<Transfer*>(self)->reportProgress(false);
    return 0;
}

void Transfer::reportProgress(bool force) {
    if (!accepted_ || !progress_) return;
    std::int64_t bytes = offset_ + received_;
    if (bytes == reportedBytes_) return;
    auto now = std::chrono::steady_clock::now();
    if (!force && now - lastProgress_ < kProgressInterval) return;
    lastProgress_ = now;
    reportedBytes_ = bytes;
    progress_(bytes, expected_);
}

void Transfer::closeFile() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool Transfer::moveIntoPlace(Error& error) {
    std::error_code ec;
    if (!config_.overwrite && std::filesystem::exists(config_.targetPath, ec)) {
        error = posixError(EEXIST, "the target file exists");
        return false;
    }
    killPoint("rename.before");
    if (::rename(config_.partialPath.c_str(), config_.targetPath.c_str()) == 0) return true;
    if (errno != EXDEV) {
        error = posixError(errno, "cannot move the download into place");
        return false;
    }
    // Another file system: copy beside the target, then rename there.
    auto temp = config_.targetPath;
    temp += ".download-tmp";
    std::filesystem::copy_file(config_.partialPath, temp, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec || ::rename(temp.c_str(), config_.targetPath.c_str()) != 0) {
        int err = ec ? ec.value() : errno;
        std::filesystem::remove(temp, ec);
        error = posixError(err, "cannot move the download into place");
        return false;
    }
    std::filesystem::remove(config_.partialPath, ec);
    return true;
}

namespace {
std::mutex gSeamMutex;
TestSeam::AfterRename gAfterRename;
}  // namespace

void TestSeam::setAfterRename(AfterRename hook) {
    std::lock_guard lock(gSeamMutex);
    gAfterRename = std::move(hook);
}

void TestSeam::afterRename(const std::filesystem::path& target) {
    AfterRename hook;
    {
        std::lock_guard lock(gSeamMutex);
        hook = gAfterRename;
    }
    if (hook) hook(target);
}

bool Transfer::finish(CURLcode result) {
    if (restartWanted_) {
        restarted_ = true;
        if (::ftruncate(fd_, 0) != 0) {
            fail(posixError(errno, "cannot reset the partial data"));
            return false;
        }
        return true;
    }
    Outcome outcome;
    outcome.status = status_;
    outcome.headers = headers_;
    char* finalUrl = nullptr;
    if (curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &finalUrl) == CURLE_OK && finalUrl) outcome.finalUrl = finalUrl;
    outcome.bytes = offset_ + received_;
    outcome.expected = expected_;

    if (overBound_) {
        outcome.error = fileError_;
        outcome.bytes = 0;
        closeFile();
        std::error_code ec;
        std::filesystem::remove(config_.partialPath, ec);
    } else if (fileFailed_) {
        outcome.error = fileError_;
    } else if (rejected_) {
        outcome.error = rejection_;
    } else if (result != CURLE_OK) {
        outcome.error = http::transportError(result, "", config_.url);
    } else if (!accepted_) {
        // A final reply without a usable status (e.g. a redirect with no target).
        outcome.error = urlError(-1011, "Request failed: HTTP status " + std::to_string(status_), config_.url);
    } else if (startOver_) {
        // A 200 to a resume whose body never came: the partial data stays.
        outcome.error = urlError(-1011, "Request failed: the reply to a resumed download is empty", config_.url);
    } else if (expected_ >= 0 && outcome.bytes != expected_) {
        outcome.error = urlError(-1005, "body shorter than announced", config_.url);
    } else {
        closeFile();
        if (moveIntoPlace(outcome.error)) {
            killPoint("rename.after");
            TestSeam::afterRename(config_.targetPath);
            reportProgress(true);
            outcome.succeeded = true;
        }
    }
    closeFile();
    end(std::move(outcome));
    return false;
}

void Transfer::abandon() {
    ended_ = true;
    closeFile();
}

void Transfer::fail(Error error) {
    Outcome outcome;
    outcome.error = std::move(error);
    closeFile();
    end(std::move(outcome));
}

void Transfer::end(Outcome outcome) {
    if (ended_) return;
    ended_ = true;
    if (endSink_) endSink_(std::move(outcome));
}

}  // namespace platform::download
