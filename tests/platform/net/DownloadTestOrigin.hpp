#pragma once
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

// A file origin on 127.0.0.1 for download tests, with the misbehaviours a
// resumable download must survive. Ranges are validated here (416 past the
// end) and sliced by cpp-httplib from a full-length content provider.
class DownloadTestOrigin {
public:
    enum class Mode {
        Ranged,       // 200, or 206 for "Range: bytes=N-"
        IgnoreRange,  // always 200 with the whole body
        Drop,         // announces the full length, sends half, closes
        Stall,        // sends stallAfter bytes, then nothing until release()
        Hold,         // sends stallAfter bytes, waits for release(), then the rest
        Status,       // the given status with a short text body
        Raw,          // exactly the given status, headers and body (no range handling)
        Throttle,     // like Ranged, sent in pieces of `piece` bytes with `pieceDelayMs` between them
    };
    struct Route {
        std::string body;
        Mode mode = Mode::Ranged;
        int status = 200;
        std::size_t stallAfter = 0;
        std::vector<std::pair<std::string, std::string>> headers;
        std::size_t piece = 16 * 1024;
        int pieceDelayMs = 0;
    };

    DownloadTestOrigin() {
        server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::yield();
    }
    ~DownloadTestOrigin() {
        release();
        server_.stop();
        thread_.join();
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    void route(const std::string& path, Route route) {
        std::lock_guard lock(mutex_);
        routes_[path] = std::move(route);
    }
    // The "Range" header of each request to the path ("" when none), in order.
    std::vector<std::string> ranges(const std::string& path) const {
        std::lock_guard lock(mutex_);
        auto it = seen_.find(path);
        return it == seen_.end() ? std::vector<std::string>{} : it->second;
    }
    // Replies that have ended, sent whole or not.
    int repliesEnded() const {
        std::lock_guard lock(mutex_);
        return ended_;
    }
    // Lets stalled replies go on (they then close the connection).
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        cv_.notify_all();
    }

private:
    void answer(const httplib::Request& req, httplib::Response& res) {
        Route r;
        {
            std::lock_guard lock(mutex_);
            seen_[req.path].push_back(req.get_header_value("Range"));
            auto it = routes_.find(req.path);
            if (it == routes_.end()) {
                res.status = 404;
                return;
            }
            r = it->second;
        }
        for (auto& [name, value] : r.headers) res.set_header(name, value);
        res.set_header("Connection", "close");  // nothing lingers to hold up stop()
        auto body = std::make_shared<std::string>(std::move(r.body));
        if (r.mode == Mode::Raw) {
            res.status = r.status;
            res.body = *body;
            countEnd();
            return;
        }
        if (r.mode == Mode::Status) {
            res.status = r.status;
            res.set_content("status " + std::to_string(r.status), "text/plain");
            return;
        }
        if (r.mode == Mode::IgnoreRange) {
            // Chunked, so cpp-httplib does not slice it by the request's range.
            res.status = 200;
            res.set_chunked_content_provider("application/octet-stream", [body](std::size_t, httplib::DataSink& sink) {
                sink.write(body->data(), body->size());
                sink.done();
                return true;
            });
            return;
        }
        if (req.ranges.size() == 1 && req.ranges[0].first >= std::int64_t(body->size())) {
            res.status = 416;
            res.set_header("Content-Range", "bytes */" + std::to_string(body->size()));
            return;
        }
        res.set_header("Accept-Ranges", "bytes");
        Mode mode = r.mode;
        std::size_t stallAfter = r.stallAfter;
        std::size_t piece = std::max<std::size_t>(r.piece, 1);
        auto pieceDelay = std::chrono::milliseconds(r.pieceDelayMs);
        res.set_content_provider(body->size(), "application/octet-stream",
                                 [this, body, mode, stallAfter, piece, pieceDelay](
                                     std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                     if (mode == Mode::Throttle) {
                                         // One piece per call; cpp-httplib asks again for the rest.
                                         std::size_t n = std::min(piece, length);
                                         if (!sink.write(body->data() + offset, n)) return false;
                                         if (n == length) {
                                             countEnd();
                                             return true;
                                         }
                                         // A released origin (it is being destroyed) stops waiting.
                                         std::unique_lock lock(mutex_);
                                         cv_.wait_for(lock, pieceDelay, [this] { return released_; });
                                         return true;
                                     }
                                     if (mode == Mode::Drop) {
                                         sink.write(body->data() + offset, length / 2);
                                         return false;
                                     }
                                     if (mode == Mode::Stall || mode == Mode::Hold) {
                                         std::size_t first = std::min(stallAfter, length);
                                         sink.write(body->data() + offset, first);
                                         {
                                             std::unique_lock lock(mutex_);
                                             cv_.wait(lock, [this] { return released_; });
                                         }
                                         if (mode == Mode::Hold) sink.write(body->data() + offset + first, length - first);
                                         countEnd();
                                         return mode == Mode::Hold;
                                     }
                                     sink.write(body->data() + offset, length);
                                     countEnd();
                                     return true;
                                 });
    }

    void countEnd() {
        std::lock_guard lock(mutex_);
        ++ended_;
    }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool released_ = false;
    int ended_ = 0;
    std::map<std::string, Route> routes_;
    std::map<std::string, std::vector<std::string>> seen_;
};

}  // namespace testsupport
