#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.hpp"

namespace platform {

// The push service's client. Its answers arrive later through the
// delegate's onMethod(name, response); tests deliver them with respond().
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

    bool isSetUp() const { return setUp_; }
    int bindCount() const { return bindCount_; }
    const std::vector<Dictionary>& handledPayloads() const { return handled_; }
    const std::vector<std::string>& tags() const { return tags_; }
    const Data& deviceToken() const { return token_; }

private:
    std::weak_ptr<PushClientDelegate> delegate_;
    bool setUp_ = false;
    int bindCount_ = 0;
    std::vector<Dictionary> handled_;
    std::vector<std::string> tags_;
    Data token_;
};

}  // namespace platform
