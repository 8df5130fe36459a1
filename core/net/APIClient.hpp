#pragma once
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

private:
    APIClient(std::string baseUrl, std::string version);
    std::string version_;
};
