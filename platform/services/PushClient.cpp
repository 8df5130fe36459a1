#include "platform/services/PushClient.hpp"

#include <algorithm>

#include "platform/foundation/SharedInstance.hpp"

namespace platform {

PushClient& PushClient::shared() { return sharedInstance<PushClient>(); }

void PushClient::setupChannel(const Dictionary&) { setUp_ = true; }
void PushClient::handleNotification(const Dictionary& payload) { handled_.push_back(payload); }
void PushClient::registerDeviceToken(const Data& token) { token_ = token; }
void PushClient::bindChannel() { ++bindCount_; }
void PushClient::setTags(const std::vector<std::string>& tags) { tags_ = tags; }

void PushClient::delTags(const std::vector<std::string>& tags) {
    std::erase_if(tags_, [&](const std::string& t) { return std::find(tags.begin(), tags.end(), t) != tags.end(); });
}

void PushClient::respond(const std::string& method, const Dictionary& response) {
    if (auto d = delegate_.lock()) d->onMethod(method, response);
}

}  // namespace platform
