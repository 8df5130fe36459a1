#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Error.hpp"

namespace platform {

class ConnectionServer;

// What a server would announce over Bonjour. Nothing is announced on the
// network: the stand-in only records it while the server runs.
struct BonjourService {
    std::string type;    // "_http._tcp."
    std::string domain;  // "local."
    std::string name;    // "" : the default name
    std::uint16_t port = 0;
    bool operator==(const BonjourService&) const = default;
};

// A static-file server (cpp-httplib with our connection layer) for the
// app's own player. It listens on 127.0.0.1 only, answers GET and HEAD with
// files under its document root (byte ranges, sent from disk with
// sendfile, many kept-alive connections at once), lists no folders and
// serves nothing outside the root, also not through symbolic links.
// Main thread only; the server's threads touch nothing but the files.
class HttpServer {
public:
    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    void setDocumentRoot(std::filesystem::path root) { documentRoot_ = std::move(root); }
    const std::filesystem::path& documentRoot() const { return documentRoot_; }
    // 0 (the default): the system picks a free port.
    void setPort(std::uint16_t port) { port_ = port; }
    std::uint16_t port() const { return port_; }
    void setType(std::string type) { type_ = std::move(type); }
    const std::string& type() const { return type_; }
    void setDomain(std::string domain) { domain_ = std::move(domain); }
    void setName(std::string name) { name_ = std::move(name); }

    bool start(Error* error = nullptr);
    // Stops listening and joins the server's threads.
    void stop();
    bool isRunning() const { return running_; }
    // The port it listens on while running, else 0.
    std::uint16_t listeningPort() const { return listeningPort_; }
    static const char* listeningAddress() { return "127.0.0.1"; }

    // The announcement this server would make while running (it has a type).
    std::optional<BonjourService> announcedService() const;
    // Every running server's announcement, in start order.
    static std::vector<BonjourService> announcedServices();

    static std::string contentTypeForPath(const std::filesystem::path& path);

private:
    std::filesystem::path documentRoot_;
    std::uint16_t port_ = 0;
    std::string type_;
    std::string domain_ = "local.";
    std::string name_;
    std::unique_ptr<ConnectionServer> server_;
    std::thread thread_;
    bool running_ = false;
    std::uint16_t listeningPort_ = 0;
};

}  // namespace platform
