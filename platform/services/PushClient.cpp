/*
 * Records what the app asks of the push service and answers bindChannel, setTags and delTags on a
 * later main-loop turn. Each of those calls goes through answerLater. answerLater takes the
 * earliest answer scripted for that method name, or else builds one with ownAnswer. It then posts
 * the answer to the delegate held at the time of the call.
 */
#include "platform/services/PushClient.hpp"

#include <algorithm>

#include "platform/foundation/Digest.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/foundation/SharedInstance.hpp"

namespace platform {

PushClient& PushClient::shared() { return sharedInstance<PushClient>(); }

void PushClient::setupChannel(const Dictionary&) { setUp_ = true; }
void PushClient::handleNotification(const Dictionary& payload) { handled_.push_back(payload); }
void PushClient::registerDeviceToken(const Data& token) { token_ = token; }
void PushClient::bindChannel() {
    ++bindCount_;
    // The time is taken when bindChannel is called, not when its answer arrives.
    bindTimes_.push_back(RunLoop::main().now());
    answerLater("bind");
}

void PushClient::setTags(const std::vector<std::string>& tags) {
    tags_ = tags;
    answerLater("set_tag");
}

void PushClient::delTags(const std::vector<std::string>& tags) {
    // Every held tag equal to any given one is removed, duplicates included; names not held are
    // ignored.
    std::erase_if(tags_, [&](const std::string& t) { return std::find(tags.begin(), tags.end(), t) != tags.end(); });
    answerLater("del_tag");
}

void PushClient::scriptAnswer(const std::string& method, Dictionary response) {
    scripted_.emplace_back(method, std::move(response));
}

Dictionary PushClient::ownAnswer(const std::string& method) {
    // Scripted answers never reach here, so they neither use up the failure count nor wait behind
    // it.
    if (failuresAhead_ > 0) {
        --failuresAhead_;
        return {{"error_code", kFailureCode}};
    }
    Dictionary answer{{"error_code", std::int64_t{0}}};
    if (method == "bind") {
        // The ids the service gives this device: its own, from the token.
        std::string hex = md5Hex(std::string(token_.begin(), token_.end()));
        // The channel id is the first 15 hex digits read as a number, and the user id is the
        // digits from index 16 on, so one token always gives the same ids.
        std::uint64_t channel = std::stoull(hex.substr(0, 15), nullptr, 16);
        answer["app_id"] = kServiceAppId;
        answer["user_id"] = hex.substr(16);
        answer["channel_id"] = std::to_string(channel);
    }
    return answer;
}

void PushClient::answerLater(const std::string& method) {
    Dictionary response;
    auto it = std::find_if(scripted_.begin(), scripted_.end(), [&](const auto& a) { return a.first == method; });
    if (it != scripted_.end()) {
        response = std::move(it->second);
        scripted_.erase(it);
    } else {
        response = ownAnswer(method);
    }
    // The service answers later, never inside the call; a client reset
    // meanwhile (between tests) drops the answer with the delegate it had.
    std::weak_ptr<PushClientDelegate> delegate = delegate_;
    RunLoop::main().post([delegate, method, response] {
        if (auto d = delegate.lock()) d->onMethod(method, response);
    });
}

void PushClient::respond(const std::string& method, const Dictionary& response) {
    if (auto d = delegate_.lock()) d->onMethod(method, response);
}

}  // namespace platform
