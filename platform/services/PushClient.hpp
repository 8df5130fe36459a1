#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Value.hpp"

namespace platform {

// The push service's client. Its answers arrive later through the
// delegate's onMethod(name, response): a test either delivers one with
// respond(), or scripts the service's next answers with scriptAnswer(),
// which bindChannel() and setTags() then deliver at the next run-loop turn.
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

    bool isSetUp() const { return setUp_; }
    int bindCount() const { return bindCount_; }
    // The run loop's clock at each bindChannel(), in order.
    const std::vector<double>& bindTimes() const { return bindTimes_; }
    const std::vector<Dictionary>& handledPayloads() const { return handled_; }
    const std::vector<std::string>& tags() const { return tags_; }
    const Data& deviceToken() const { return token_; }

private:
    void answerLater(const std::string& method);

    std::weak_ptr<PushClientDelegate> delegate_;
    std::vector<std::pair<std::string, Dictionary>> scripted_;
    std::vector<double> bindTimes_;
    bool setUp_ = false;
    int bindCount_ = 0;
    std::vector<Dictionary> handled_;
    std::vector<std::string> tags_;
    Data token_;
};

}  // namespace platform
