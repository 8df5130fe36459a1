#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/net/HttpClient.hpp"

// The one client of the API server: the base address of the environment,
// a 30-second time-out, and "version" (the app's short version) added to
// every request, replacing a caller's own.
class APIClient : public platform::HttpClient {
public:
    static constexpr double kTimeoutSeconds = 30;

    static APIClient& sharedClient();

    std::shared_ptr<platform::RequestOperation> GET(const std::string& path, const platform::Dictionary& params,
                                                    Success success, Failure failure);
    std::shared_ptr<platform::RequestOperation> POST(const std::string& path, const platform::Dictionary& params,
                                                     Success success, Failure failure);
    std::shared_ptr<platform::RequestOperation> POST(const std::string& path, const platform::Dictionary& params,
                                                     BodyBuilder body, Success success, Failure failure);

    platform::Dictionary& addArgs(platform::Dictionary& params) const;

    // Told once when requests start failing without reaching the server
    // (refused, unknown host, timed out, ...), with the base address and
    // the first such error; told again only after a request got through.
    using UnreachableListener = std::function<void(const std::string& baseUrl, const platform::Error& error)>;
    void setUnreachableListener(UnreachableListener listener) { unreachableListener_ = std::move(listener); }
    // Whether the error is one of not reaching the server at all.
    static bool isUnreachable(const platform::Error& error);

private:
    APIClient(std::string baseUrl, std::string version);
    Success watched(Success success);
    Failure watched(Failure failure);

    std::string version_;
    UnreachableListener unreachableListener_;
    bool unreachable_ = false;
};
