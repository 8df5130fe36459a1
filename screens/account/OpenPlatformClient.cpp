#include "screens/account/OpenPlatformClient.hpp"

#include <algorithm>

#include "platform/foundation/Json.hpp"
#include "platform/foundation/Strings.hpp"

namespace {

std::string mediaType(const platform::HttpHeaders& headers) {
    auto it = headers.find("Content-Type");
    if (it == headers.end()) return "";
    std::string type = it->second.substr(0, it->second.find(';'));
    type.erase(0, type.find_first_not_of(" \t"));
    type.erase(type.find_last_not_of(" \t") + 1);
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    return type;
}

}  // namespace

OpenPlatformClient::OpenPlatformClient(std::string baseUrl) : http_(std::move(baseUrl), 30) {}

OpenPlatformClient::~OpenPlatformClient() {
    for (auto& op : running_) op->cancel();
}

void OpenPlatformClient::GET(const std::string& path, const platform::Dictionary& query, Success success,
                             Failure failure) {
    std::erase_if(running_, [](const auto& op) { return op->isFinished() || op->isCancelled(); });
    auto op = http_.GET(
        path, query, [success](const platform::RequestOperation&, const nlohmann::json& reply) { success(reply); },
        [success, failure](const platform::RequestOperation& op, const platform::Error& error) {
            const auto& response = op.response();
            // The HTTP client takes only the JSON types; a JSON object sent
            // as plain text is a reply all the same.
            if (response.status >= 200 && response.status <= 299 && mediaType(response.headers) == "text/plain") {
                auto parsed = platform::json::parse(response.body, response.body.capacity());
                if (parsed.is_object()) return success(parsed);
            }
            failure(error, response.status != 0);
        });
    running_.push_back(op);
}
