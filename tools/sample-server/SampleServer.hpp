#pragma once

#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/sample-server/AccountBook.hpp"
#include "tools/sample-server/CommentBook.hpp"
#include "tools/sample-server/MatchCalendar.hpp"
#include "tools/sample-server/MediaLibrary.hpp"
#include "tools/sample-server/SampleData.hpp"
#include "tools/sample-server/StateFile.hpp"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace platform {
class ConnectionServer;
}

namespace sampleserver {

// The API server of the sample data set: every action of the app's API at
// "/index.php?c=<controller>&a=<action>", the videos' web pages, their media
// (mp4 and HLS) and images. Listens on 127.0.0.1 only.
class SampleServer {
public:
    struct Options {
        std::function<std::time_t()> clock;             // default: the system clock
        std::function<void(const std::string&)> log;    // one line per answered request
        // Where accounts, sessions, comments, watch-later lists and the day's
        // anchor are kept across restarts; empty: in memory only.
        std::string stateFile;
    };

    // nullptr with a reason when the data folder cannot be used.
    static std::unique_ptr<SampleServer> create(const std::string& dataDir, Options options, std::string& error);
    ~SampleServer();

    // Binds 127.0.0.1:port (0 = any free port); the port bound, or -1 with
    // the reason in bindError() (a port another server holds is refused).
    int bind(int port);
    const std::string& bindError() const { return bindError_; }
    // "http://127.0.0.1:PORT/" once bound.
    std::string baseUrl() const;
    // Serves until stop(); false when not bound.
    bool run();
    void stop();

private:
    using Handler = void (SampleServer::*)(const httplib::Request&, httplib::Response&);
    struct Action {
        std::string controller;
        Handler handler;
        // Its reply depends on nothing but the data set, the address and the
        // clock, so dispatch() may answer it from replyCache_.
        bool cacheable = false;
    };
    static constexpr std::size_t kCachedReplies = 1024;

    // Seconds an idle kept-alive connection stays open.
    static constexpr int kKeepAliveSeconds = 30;
    // The largest request body taken: the app's forms (sign-in, a comment of
    // 20 characters, an outside profile) need well under this.
    static constexpr std::size_t kMaxBody = 8 * 1024;

    SampleServer(SampleData data, MatchCalendar calendar, MediaLibrary media, AccountBook accounts, Options options);
    // Takes back a saved state (and anchors the day); false with a reason
    // when the state file cannot be read or written.
    bool restoreState(std::string& error);
    // Saves what clients changed, when a state file is set; a failure is logged.
    void saveState();
    nlohmann::json stateNow();
    void configureConnections();
    void installRoutes();
    std::time_t now() const;
    std::string withBase(std::string text) const;
    // Moved into the reply, not copied: a list reply runs to megabytes.
    static void setJsonBody(httplib::Response& res, std::string text);
    void sendJson(httplib::Response& res, const nlohmann::json& body) const;
    void reply(httplib::Response& res, const std::string& status, nlohmann::json data) const;
    std::string sessionToken(const httplib::Request& req) const;
    std::optional<nlohmann::json> signedInUser(const httplib::Request& req) const;
    nlohmann::json videoList(const std::vector<std::string>& ids) const;
    nlohmann::json listPage(const nlohmann::json& ids, const httplib::Request& req, bool byCursor) const;
    nlohmann::json commentUser(const std::string& uid) const;

    void dispatch(const httplib::Request& req, httplib::Response& res);
    void indexVideo(const httplib::Request& req, httplib::Response& res);
    void activity(const httplib::Request& req, httplib::Response& res);
    void matchOne(const httplib::Request& req, httplib::Response& res);
    void videoOne(const httplib::Request& req, httplib::Response& res);
    void matchList(const httplib::Request& req, httplib::Response& res);
    void relatedVideo(const httplib::Request& req, httplib::Response& res);
    void matchVideo(const httplib::Request& req, httplib::Response& res);
    void logVideo(const httplib::Request& req, httplib::Response& res);
    void videoComment(const httplib::Request& req, httplib::Response& res);
    void addVideoComment(const httplib::Request& req, httplib::Response& res);
    void accepted(const httplib::Request& req, httplib::Response& res);
    void addWatchLater(const httplib::Request& req, httplib::Response& res);
    void watchLater(const httplib::Request& req, httplib::Response& res);
    void delWatchLater(const httplib::Request& req, httplib::Response& res);
    void recommendVideo(const httplib::Request& req, httplib::Response& res);
    void fuliVideo(const httplib::Request& req, httplib::Response& res);
    void isSaleing(const httplib::Request& req, httplib::Response& res);
    void login(const httplib::Request& req, httplib::Response& res);
    void registerAccount(const httplib::Request& req, httplib::Response& res);
    void loginForOther(const httplib::Request& req, httplib::Response& res);
    void userInfo(const httplib::Request& req, httplib::Response& res);
    void loginOut(const httplib::Request& req, httplib::Response& res);
    void parseM3u8(const httplib::Request& req, httplib::Response& res);

    void videoPage(const httplib::Request& req, httplib::Response& res);
    void mp4File(const httplib::Request& req, httplib::Response& res);
    void hlsPlaylist(const httplib::Request& req, httplib::Response& res);
    void hlsSegment(const httplib::Request& req, httplib::Response& res);
    void storeLookup(const httplib::Request& req, httplib::Response& res);
    void image(const httplib::Request& req, httplib::Response& res);

    SampleData data_;
    MatchCalendar calendar_;
    MediaLibrary media_;
    AccountBook accounts_;
    Options options_;
    std::map<std::string, Action> actions_;
    std::unique_ptr<platform::ConnectionServer> http_;
    int port_ = -1;
    std::string bindError_;

    // What the app changes while the server runs.
    std::unique_ptr<StateFile> state_;
    std::time_t anchor_ = 0;
    std::mutex saveMutex_;
    std::condition_variable saveDone_;
    std::uint64_t changes_ = 0;       // changes made, counted as they ask to be saved
    std::uint64_t savedChanges_ = 0;  // of those, the ones a finished save holds
    bool saving_ = false;

    CommentBook comments_;
    mutable std::mutex mutex_;
    std::map<std::string, std::vector<std::string>> watchLater_;  // uid -> video ids, newest first

    // Reply texts by second and address (GET only); emptied when full.
    std::mutex cacheMutex_;
    std::unordered_map<std::string, std::string> replyCache_;
};

}  // namespace sampleserver
