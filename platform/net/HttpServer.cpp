/*
 * Serves the files under one document root to the app's own player over loopback HTTP. start()
 * resolves the root once and builds a ConnectionServer whose GET route goes to serveFile, while
 * the other methods get 405. It then binds, runs the accept loop on thread_ and waits until that
 * loop runs before it keeps the server and records the port with NetworkGate and in the
 * running-server list; stop() undoes all of this. serveFile refuses "..", resolves links, checks
 * that the result is still under the root, then hands the file size and a sendfile callback to
 * ByteRangeReply.
 */
#include "platform/net/HttpServer.hpp"

#include <fcntl.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>

#include "platform/foundation/Strings.hpp"
#include "platform/net/ByteRangeReply.hpp"
#include "platform/net/ConnectionServer.hpp"
#include "platform/net/NetworkGate.hpp"

namespace platform {

namespace fs = std::filesystem;

namespace {

// Running servers in the order their start() succeeded; stop() removes an entry. The class is
// main-thread only, so the list has no lock. announcedServices() reads it.
std::vector<const HttpServer*>& runningServers() {
    static std::vector<const HttpServer*> servers;
    return servers;
}

// Shared with the send callback through a shared_ptr, so the descriptor stays open until the last
// pending send is done, well after serveFile has returned.
struct OpenFile {
    int fd = -1;
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
};

// A plain prefix test on canonical paths; the added "/" keeps siblings out. Example: root "/a/b"
// and path "/a/bc" give the prefix "/a/b/", which does not match, so the path is refused.
bool isWithin(const fs::path& path, const fs::path& root) {
    const std::string& p = path.native();
    const std::string& r = root.native();
    if (p == r) return true;
    std::string prefix = strings::endsWith(r, "/") ? r : r + "/";
    return strings::startsWith(p, prefix);
}

void refuse(httplib::Response& res, int status) {
    res.status = status;
    res.set_content("", "text/plain");
}

void serveFile(const fs::path& root, const httplib::Request& req, httplib::Response& res) {
    const std::string& path = req.path;  // already percent-decoded
    // Requires an absolute path. A NUL byte would make the C string given to open() shorter than
    // the string checked here.
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return refuse(res, 400);
    fs::path relative;
    bool namesFolder = true;  // "/", "/a/" or "/a/.": only a folder answers to it
    // namesFolder ends up holding the last segment's state: "/a/" ends on an empty segment (true),
    // "/a" ends on "a" (false). Empty and "." segments add nothing, so "//a" resolves like "/a".
    for (auto& segment : strings::split(path.substr(1), '/')) {
        namesFolder = segment.empty() || segment == ".";
        if (namesFolder) continue;
        // ".." is refused outright instead of resolved, so no request climbs out of the root by
        // its text alone; links are checked after canonical.
        if (segment == "..") return refuse(res, 403);
        relative /= segment;
    }
    std::error_code ec;
    // canonical fails when any part is missing, which gives 404. It also follows every symbolic
    // link.
    fs::path real = fs::canonical(root / relative, ec);
    if (ec) return refuse(res, 404);
    // Resolved through every symbolic link: it must still be under the root.
    if (!isWithin(real, root)) return refuse(res, 403);
    // A regular file asked for with a trailing slash is also 404.
    if (namesFolder || !fs::is_regular_file(real, ec)) return refuse(res, 404);  // folders are not listed

    auto file = std::make_shared<OpenFile>();
    // real is already canonical. O_NOFOLLOW makes open fail if a link was swapped into the last
    // component after the check. fstat then tests the opened descriptor itself.
    file->fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    struct stat st{};
    if (file->fd < 0 || ::fstat(file->fd, &st) != 0 || !S_ISREG(st.st_mode)) return refuse(res, 404);

    // st_size is the full length; ByteRangeReply picks the range and status from the request and
    // calls the lambda with byte offsets and lengths into the file.
    ByteRangeReply::answer(req, res, std::uint64_t(st.st_size), HttpServer::contentTypeForPath(real),
                           [file](std::uint64_t offset, std::size_t length, httplib::DataSink& sink) {
                               // A file that shrank or a reader that left ends the connection.
                               return ConnectionServer::sendFile(sink, file, file->fd, std::size_t(offset), length);
                           },
                           {});
}

void methodNotAllowed(const httplib::Request&, httplib::Response& res) {
    res.status = 405;
    res.set_header("Allow", "GET, HEAD");
    res.set_content("", "text/plain");
}

}  // namespace

HttpServer::HttpServer() = default;

// Stopping here joins the accept thread; a std::thread that is still joinable when destroyed would
// end the program.
HttpServer::~HttpServer() { stop(); }

std::string HttpServer::contentTypeForPath(const fs::path& path) {
    static const std::map<std::string, std::string> types = {
        {".m3u8", "application/vnd.apple.mpegurl"},
        {".ts", "video/mp2t"},
        {".mp4", "video/mp4"},
        {".m4v", "video/x-m4v"},
        {".m4a", "audio/mp4"},
        {".aac", "audio/aac"},
        {".mp3", "audio/mpeg"},
        {".key", "application/octet-stream"},
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".txt", "text/plain; charset=utf-8"},
        {".css", "text/css"},
        {".js", "application/javascript"},
        {".json", "application/json"},
        {".xml", "application/xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
    };
    // The extension is lower-cased, so "clip.M3U8" finds the ".m3u8" entry. An unknown extension
    // or none gives application/octet-stream.
    auto it = types.find(strings::toLower(path.extension().string()));
    return it != types.end() ? it->second : "application/octet-stream";
}

bool HttpServer::start(Error* error) {
    // Calling it again while running does nothing and reports success.
    if (running_) return true;
    std::error_code ec;
    // The root is resolved once, so isWithin compares canonical paths with a canonical root.
    fs::path root = fs::canonical(documentRoot_, ec);
    if (ec || !fs::is_directory(root, ec)) {
        if (error) *error = Error{kPosixErrorDomain, ENOENT, "the document root is not a folder"};
        return false;
    }
    auto server = std::make_unique<ConnectionServer>();
    server->set_keep_alive_max_count(1000);  // a player fetches many segments over one connection
    // A player paused on a video stops reading for as long as it likes;
    // its reply waits without holding a thread, and stop() ends it at once.
    server->setSendTimeout(std::chrono::seconds(60));
    // It takes no request body: the connection layer refuses one (413) unread.
    server->setMaxBodySize(0);
    // The root is captured by value: a later setDocumentRoot takes effect only at the next start.
    server->Get(".*", [root](const httplib::Request& req, httplib::Response& res) { serveFile(root, req, res); });
    server->Post(".*", methodNotAllowed);
    server->Put(".*", methodNotAllowed);
    server->Patch(".*", methodNotAllowed);
    server->Delete(".*", methodNotAllowed);
    server->Options(".*", methodNotAllowed);

    // Loopback only: the one client is the app's own player.
    int port = server->bindAndListen(listeningAddress(), port_);
    // With port_ 0 the system picks the port, and bindAndListen returns the one in use. Any
    // non-positive result is reported as EADDRINUSE, whatever its cause.
    if (port <= 0) {
        if (error) *error = Error{kPosixErrorDomain, EADDRINUSE, "cannot listen on 127.0.0.1"};
        return false;
    }
    httplib::Server* raw = server.get();
    // raw stays valid: server moves into server_ only on success, and on failure the thread is
    // joined before server is destroyed at return.
    thread_ = std::thread([raw] { raw->listen_after_bind(); });
    // stop() only works once the accept loop runs; it starts at once.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Polls every 200 microseconds for up to 5 seconds.
    while (!raw->is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // On time-out it stops and joins, so the thread cannot outlive the server object freed at
    // return.
    if (!raw->is_running()) {
        raw->stop();
        thread_.join();
        if (error) *error = Error{kPosixErrorDomain, EIO, "the server did not start"};
        return false;
    }
    server_ = std::move(server);
    listeningPort_ = std::uint16_t(port);
    running_ = true;
    runningServers().push_back(this);
    // While the network switch is off, the registered port is what lets requests to this server
    // through.
    NetworkGate::addOwnPort(listeningPort_);
    return true;
}

void HttpServer::stop() {
    if (!running_) return;
    server_->stop();
    if (thread_.joinable()) thread_.join();  // the pool's threads end with the accept loop
    server_.reset();
    running_ = false;
    // Removes one entry for this port; listeningPort_ goes back to 0 as the header promises.
    NetworkGate::removeOwnPort(listeningPort_);
    listeningPort_ = 0;
    auto& servers = runningServers();
    servers.erase(std::remove(servers.begin(), servers.end(), this), servers.end());
}

std::optional<BonjourService> HttpServer::announcedService() const {
    // Nothing while stopped or while no type is set.
    if (!running_ || type_.empty()) return std::nullopt;
    return BonjourService{type_, domain_, name_, listeningPort_};
}

std::vector<BonjourService> HttpServer::announcedServices() {
    std::vector<BonjourService> services;
    // Start order, since the list is appended to on each successful start.
    for (auto* server : runningServers()) {
        if (auto service = server->announcedService()) services.push_back(*service);
    }
    return services;
}

}  // namespace platform
