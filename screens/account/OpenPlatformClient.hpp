#pragma once
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Error.hpp"
#include "platform/foundation/Value.hpp"
#include "platform/net/HttpClient.hpp"

// A JSON client of an outside open platform (the WeChat API): plain GETs
// against a base address that is a setting. It takes JSON objects served
// as application/json, text/json, text/javascript or text/plain (WeChat
// answers with the last). Callbacks come on the main loop, never inside
// the call; nothing runs after the client is destroyed.
class OpenPlatformClient {
public:
    using Success = std::function<void(const nlohmann::json& reply)>;
    // `replied`: the platform answered, but not with a JSON object.
    using Failure = std::function<void(const platform::Error& error, bool replied)>;

    explicit OpenPlatformClient(std::string baseUrl);
    ~OpenPlatformClient();
    OpenPlatformClient(const OpenPlatformClient&) = delete;
    OpenPlatformClient& operator=(const OpenPlatformClient&) = delete;

    void GET(const std::string& path, const platform::Dictionary& query, Success success, Failure failure);

private:
    platform::HttpClient http_;
    std::vector<std::shared_ptr<platform::RequestOperation>> running_;
};
