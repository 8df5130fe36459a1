#pragma once
#include <memory>
#include <string>
#include <thread>

#include "tools/sample-server/SampleServer.hpp"

namespace testsupport {

// The project's sample API server with its sample data, on 127.0.0.1 on a
// port of its own, serving from a thread of its own until stopped (at the
// latest when this goes). Only for test programs that link the sample server.
class RunningSampleServer {
public:
    RunningSampleServer() = default;
    RunningSampleServer(const RunningSampleServer&) = delete;
    RunningSampleServer& operator=(const RunningSampleServer&) = delete;
    ~RunningSampleServer() { stop(); }

    // Starts it; empty on success, else why it did not start.
    std::string start(sampleserver::SampleServer::Options options = {}) {
        std::string error;
        server_ = sampleserver::SampleServer::create(MATCHDAY_SAMPLE_DATA_DIR, std::move(options), error);
        if (!server_) return error.empty() ? "the sample server was not created" : error;
        port_ = server_->bind(0);
        if (port_ <= 0) return "the sample server could not bind a port";
        serving_ = std::thread([s = server_.get()] { s->run(); });
        return {};
    }
    void stop() {
        if (server_) server_->stop();
        if (serving_.joinable()) serving_.join();
    }

    int port() const { return port_; }
    sampleserver::SampleServer* operator->() const { return server_.get(); }
    explicit operator bool() const { return server_ != nullptr; }

private:
    std::unique_ptr<sampleserver::SampleServer> server_;
    std::thread serving_;
    int port_ = -1;
};

}  // namespace testsupport
