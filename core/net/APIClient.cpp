#include "core/net/APIClient.hpp"

#include "platform/foundation/SharedInstance.hpp"

APIClient& APIClient::sharedClient() {
    return platform::sharedInstance<APIClient>([] {
        auto& env = platform::Environment::current();
        return std::unique_ptr<APIClient>(new APIClient(env.apiBaseUrl, env.shortVersion()));
    });
}

APIClient::APIClient(std::string baseUrl, std::string version)
    : platform::HttpClient(std::move(baseUrl), kTimeoutSeconds), version_(std::move(version)) {}

platform::Dictionary& APIClient::addArgs(platform::Dictionary& params) const {
    params["version"] = version_;
    return params;
}

std::shared_ptr<platform::RequestOperation> APIClient::GET(const std::string& path,
                                                           const platform::Dictionary& params, Success success,
                                                           Failure failure) {
    platform::Dictionary args = params;
    return HttpClient::GET(path, addArgs(args), std::move(success), std::move(failure));
}

std::shared_ptr<platform::RequestOperation> APIClient::POST(const std::string& path,
                                                            const platform::Dictionary& params, Success success,
                                                            Failure failure) {
    platform::Dictionary args = params;
    return HttpClient::POST(path, addArgs(args), std::move(success), std::move(failure));
}

std::shared_ptr<platform::RequestOperation> APIClient::POST(const std::string& path,
                                                            const platform::Dictionary& params, BodyBuilder body,
                                                            Success success, Failure failure) {
    platform::Dictionary args = params;
    return HttpClient::POST(path, addArgs(args), std::move(body), std::move(success), std::move(failure));
}
