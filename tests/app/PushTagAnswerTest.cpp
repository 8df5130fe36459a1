// The push client's answers about the push tag rewrite the push setting.
#include <gtest/gtest.h>

#include "app/AppDelegate.hpp"
#include "core/store/AppConfig.hpp"
#include "platform/services/PushClient.hpp"
#include "tests/support/AppHome.hpp"

namespace {

class PushTagAnswerTest : public testsupport::AppHomeTest {};

TEST_F(PushTagAnswerTest, TagAnswersSetThePushSettingAndFailedDeletesLeaveIt) {
    struct Case {
        const char* before;
        const char* method;
        platform::Dictionary response;
        const char* after;
    };
    // set_tag enables pushing when error_code is zero or absent, and a nonzero code disables it.
    // del_tag disables only on a zero code, given here as the string "0"; a code of 5 leaves the
    // setting as it was. unbind disables, and list_tag changes nothing.
    const std::vector<Case> cases = {
        {"Push-Disable", "set_tag", {{"error_code", platform::Value(std::int64_t{0})}}, "Push-able"},
        {"Push-Disable", "set_tag", {}, "Push-able"},
        {"Push-able", "set_tag", {{"error_code", platform::Value(std::int64_t{30607})}}, "Push-Disable"},
        {"Push-able", "del_tag", {{"error_code", platform::Value("0")}}, "Push-Disable"},
        {"Push-able", "del_tag", {{"error_code", platform::Value(std::int64_t{5})}}, "Push-able"},
        {"Push-able", "unbind", {}, "Push-Disable"},
        {"Push-able", "list_tag", {}, "Push-able"},
    };
    auto app = std::make_shared<AppDelegate>();
    // The delegate is set once, so every respond in the loop reaches the same AppDelegate.
    platform::PushClient::shared().setDelegate(app);
    for (const auto& c : cases) {
        // Each case stores its own starting tag, so no case depends on the one before it.
        AppConfig::sharedInstance().setValue(platform::Value(c.before), "BPushTag");
        platform::PushClient::shared().respond(c.method, c.response);
        EXPECT_EQ(AppConfig::sharedInstance().valueForKey("BPushTag")->stringValue(), c.after) << c.method;
    }
}

}  // namespace
