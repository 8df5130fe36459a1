#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Value.hpp"

namespace platform {

// The push service's client. The service answers bindChannel(), setTags()
// and delTags() by itself at a later run-loop turn, through the delegate's
// onMethod(name, response): "bind" with the app, user and channel ids of
// this device and error code 0, "set_tag" and "del_tag" with 0. It fails
// its next answers (error code kFailureCode) after failNextAnswers(); a
// test may also script the next answer to a method with scriptAnswer(),
// or deliver one at once with respond().
class PushClientDelegate {
public:
    virtual ~PushClientDelegate() = default;
    virtual void onMethod(const std::string& method, const Dictionary& response) = 0;
};

class PushClient {
public:
    static PushClient& shared();

    void setupChannel(const Dictionary& launchOptions);
    void setDelegate(std::weak_ptr<PushClientDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<PushClientDelegate> delegate() const { return delegate_.lock(); }

    void handleNotification(const Dictionary& payload);
    void registerDeviceToken(const Data& token);
    void bindChannel();
    void setTags(const std::vector<std::string>& tags);
    void delTags(const std::vector<std::string>& tags);

    // Delivers an answer of the push service to the delegate (tests).
    void respond(const std::string& method, const Dictionary& response);
    // Queues the service's answer to the next call of that method ("bind"
    // answers bindChannel(), "set_tag" setTags(), "del_tag" delTags()).
    void scriptAnswer(const std::string& method, Dictionary response);
    // The service fails its next `count` answers, as when it is unreachable.
    static constexpr std::int64_t kFailureCode = 30607;
    void failNextAnswers(int count) { failuresAhead_ = count < 0 ? 0 : count; }
    int failuresAhead() const { return failuresAhead_; }
    // This app's id with the service (the "bind" answer's "app_id").
    static constexpr const char* kServiceAppId = "1000001";

    bool isSetUp() const { return setUp_; }
    int bindCount() const { return bindCount_; }
    // The run loop's clock at each bindChannel(), in order.
    const std::vector<double>& bindTimes() const { return bindTimes_; }
    const std::vector<Dictionary>& handledPayloads() const { return handled_; }
    const std::vector<std::string>& tags() const { return tags_; }
    const Data& deviceToken() const { return token_; }

private:
    void answerLater(const std::string& method);
    Dictionary ownAnswer(const std::string& method);

    std::weak_ptr<PushClientDelegate> delegate_;
    std::vector<std::pair<std::string, Dictionary>> scripted_;
    std::vector<double> bindTimes_;
    bool setUp_ = false;
    int bindCount_ = 0;
    int failuresAhead_ = 0;
    std::vector<Dictionary> handled_;
    std::vector<std::string> tags_;
    Data token_;
};

}  // namespace platform
