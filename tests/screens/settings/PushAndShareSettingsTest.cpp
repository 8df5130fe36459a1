/*
 * Tests the push and share settings screens, both opened from the settings screen's first section:
 * share at row 0, push at row 1. PushSettingsTest sets the system permission through
 * RemoteNotifications, the stored choice through AppConfig's BPushTag key and the tags through
 * PushClient, then reads the switch and the footer hint. ShareSettingsTest toggles the switch to
 * start an authorisation in SharingKit, finishes it with finishAuthorize and turns the run loop so
 * the screen's handler runs before anything is checked. Each case opens a fresh screen and pops
 * back to the root before the next.
 */
#include <gtest/gtest.h>

#include "core/store/AppConfig.hpp"
#include "platform/services/PushClient.hpp"
#include "platform/services/RemoteNotifications.hpp"
#include "platform/services/SharingKit.hpp"
#include "tests/screens/settings/SettingsFixture.hpp"

using platform::SharingKit;

namespace settingstest {
namespace {

class PushSettingsTest : public SettingsTest {
protected:
    // Taps row {0, 1} and advances one transition so the push lands; the cast yields null if
    // anything other than the push screen is on top.
    std::shared_ptr<PushSettingsViewController> openPush() {
        auto settings = openSettings();
        settings->tableView()->tapRow({0, 1});
        RunLoopTurn();
        return top<PushSettingsViewController>();
    }
    static void RunLoopTurn() { platform::RunLoop::main().advance(platform::ui::kTransitionDuration); }
    // Registers only when allowed, and nothing unregisters, so once a case allows push every later
    // case stays registered; the case table is ordered around this.
    static void allowPush(bool allowed) {
        auto& remote = platform::RemoteNotifications::shared();
        if (allowed) remote.registerForRemoteNotifications();
        // The enabled types are set nonzero when allowed and to 0 otherwise, overwriting whatever
        // an earlier case left.
        remote.setEnabledRemoteNotificationTypes(allowed ? 7 : 0);
    }
    static void storeTag(const char* tag) {
        // A null tag removes BPushTag entirely, so the "no stored choice" case differs from any
        // stored string.
        AppConfig::sharedInstance().setValue(tag ? std::optional(platform::Value(tag)) : std::nullopt, "BPushTag");
    }
    static std::string storedTag() {
        auto v = AppConfig::sharedInstance().valueForKey("BPushTag");
        return v ? v->stringValue() : "<none>";
    }
};

TEST_F(PushSettingsTest, TheSwitchShowsTheStoredChoiceAndTheSystemPermission) {
    // One case: the permission, the stored tag, and the expected switch state, enabled state and
    // presence of the hint footer.
    struct Case {
        bool allowed;
        const char* tag;
        bool on;
        bool enabled;
        bool hint;
    };
    // Taken together: without permission the switch is off, disabled and hinted whatever the tag;
    // with permission it is on only for Push-able, and a missing tag reads as off.
    const Case cases[] = {
        // Not registered first: a registration is not taken back.
        {false, "Push-able", false, false, true},
        {false, "Push-Disable", false, false, true},
        {true, "Push-able", true, true, false},
        {true, "Push-Disable", false, true, false},
        {true, nullptr, false, true, false},
    };
    for (const auto& c : cases) {
        allowPush(c.allowed);
        storeTag(c.tag);
        auto push = openPush();
        ASSERT_TRUE(push);
        EXPECT_EQ(push->sw()->isOn(), c.on) << c.allowed << " " << (c.tag ? c.tag : "none");
        EXPECT_EQ(push->sw()->enabled(), c.enabled);
        auto footer = std::dynamic_pointer_cast<platform::ui::Label>(push->tableView()->tableFooterView());
        // The hint counts only when the footer is a Label with exactly that text; no footer or
        // another view counts as no hint.
        EXPECT_EQ(footer && footer->text == "   请在设置中开启推送", c.hint);
        // Popped without animation so the next openPush starts again from the root.
        nav->popToRootViewController(false);
    }
    // Registered but with no types enabled: up to 8.0 itself the types
    // decide, after it the registration.
    for (const char* system : {"8.0", "8.1"}) {
        // Both runs stay registered and set the types to 0, so only the system version differs
        // between them.
        env().systemVersion = system;
        platform::RemoteNotifications::shared().registerForRemoteNotifications();
        platform::RemoteNotifications::shared().setEnabledRemoteNotificationTypes(0);
        auto push = openPush();
        ASSERT_TRUE(push);
        EXPECT_EQ(push->sw()->enabled(), std::string(system) == "8.1") << system;
        nav->popToRootViewController(false);
    }
}

TEST_F(PushSettingsTest, TurningPushOffAndOnStoresTheChoiceAtOnceAndAsksThePushClient) {
    allowPush(true);
    storeTag("Push-able");
    // The client starts with the choice tag and a version tag, to show which tags each toggle
    // keeps.
    platform::PushClient::shared().setTags({"Push-able", "v2.3.1"});
    auto push = openPush();
    ASSERT_TRUE(push && push->sw()->isOn());

    // Turning off stores Push-Disable at once and drops only the Push-able tag, leaving the
    // version tag.
    push->sw()->toggle();
    EXPECT_EQ(storedTag(), "Push-Disable");
    EXPECT_EQ(platform::PushClient::shared().tags(), std::vector<std::string>{"v2.3.1"});

    push->sw()->toggle();
    EXPECT_EQ(storedTag(), "Push-able");
    // Turning on leaves Push-able as the only tag; the version tag is not put back.
    EXPECT_EQ(platform::PushClient::shared().tags(), std::vector<std::string>{"Push-able"});
}

class ShareSettingsTest : public SettingsTest {
protected:
    std::shared_ptr<ShareSettingsViewController> openShare() {
        auto settings = openSettings();
        settings->tableView()->tapRow({0, 0});
        platform::RunLoop::main().advance(platform::ui::kTransitionDuration);
        return top<ShareSettingsViewController>();
    }
};

TEST_F(ShareSettingsTest, BindingFollowsTheKitsAnswer) {
    auto share = openShare();
    ASSERT_TRUE(share);
    EXPECT_FALSE(share->sw()->isOn());
    auto& kit = SharingKit::shared();
    // Standard error is captured so the screen's console output can be compared at the end.
    testing::internal::CaptureStderr();

    // The toggle alone starts an authorisation; the switch stays off until the kit answers.
    share->sw()->toggle();  // cancelled by the user
    EXPECT_FALSE(share->sw()->isOn());
    kit.finishAuthorize(SharingKit::AuthCancel);
    // advance(0) delivers the kit's queued answer without moving the clock.
    turn();
    EXPECT_FALSE(share->sw()->isOn());
    // A cancel shows no message at all.
    EXPECT_TRUE(share->consoleMessages().empty());

    share->sw()->toggle();
    kit.finishAuthorize(SharingKit::AuthFail);
    turn();
    EXPECT_FALSE(share->sw()->isOn());
    EXPECT_EQ(share->consoleMessages(), std::vector<std::string>{"失败"});

    share->sw()->toggle();
    kit.finishAuthorize(SharingKit::AuthSuccess);
    turn();
    EXPECT_TRUE(share->sw()->isOn());
    EXPECT_EQ(share->consoleMessages().back(), "成功");
    // Both reach the console (standard error), like the app's other console messages.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "失败\n成功\n");

    // Shown again on the next appearance.
    nav->popToRootViewController(false);
    // A newly opened screen reads the binding from the kit, not from the old screen.
    EXPECT_TRUE(openShare()->sw()->isOn());
}

TEST_F(ShareSettingsTest, UnbindingWeiboCancelsTheKitsAuthorisationAndKeepsTheSignInsRecord) {
    // A sign-in record with uid 12345 exists before the binding, so unbinding can be shown to
    // leave it.
    UserModel::saveWeiboInfoPlist(AuthInfoRecord{"12345", "token", platform::Date{}});
    auto share = openShare();
    share->sw()->toggle();
    SharingKit::shared().finishAuthorize(SharingKit::AuthSuccess);
    turn();
    ASSERT_TRUE(share->sw()->isOn());
    ASSERT_TRUE(UserModel::readWeiboInfoPlist());

    share->sw()->toggle();
    EXPECT_FALSE(share->sw()->isOn());
    // Unbinding revokes the kit's authorisation for kPlatformSinaWeibo at once, with no answer to
    // wait for.
    EXPECT_FALSE(SharingKit::shared().hasAuthorized(SharingKit::kPlatformSinaWeibo));
    auto kept = UserModel::readWeiboInfoPlist();
    ASSERT_TRUE(kept) << "the sign-in's record goes only with the sign-out";
    ASSERT_TRUE(kept->asDictionary());
    EXPECT_EQ(kept->asDictionary()->at("uid"), platform::Value("12345"));
}

TEST_F(ShareSettingsTest, AnAnswerAfterTheScreenIsGoneIsDropped) {
    auto share = openShare();
    share->sw()->toggle();
    // The weak pointer proves the screen is destroyed before the kit answers.
    std::weak_ptr<ShareSettingsViewController> weak = share;
    nav->popToRootViewController(false);
    platform::RunLoop::main().advance(platform::ui::kTransitionDuration);
    share.reset();
    EXPECT_TRUE(weak.expired());
    // The answer arrives with no screen; the kit still records the authorisation.
    SharingKit::shared().finishAuthorize(SharingKit::AuthSuccess);
    turn();  // nothing to tell; the binding itself is the kit's
    EXPECT_TRUE(SharingKit::shared().hasAuthorized(SharingKit::kPlatformSinaWeibo));
}

}  // namespace
}  // namespace settingstest
