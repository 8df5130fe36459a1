/*
 * Shows the push switch and keeps it in step with two things: the system's notification permission
 * and the stored "BPushTag" choice. Each time the screen appears, the permission decides first. If
 * permission is denied, the switch is disabled and turned off, and a footer hint is shown. The
 * stored choice is applied next: it can turn the switch off, or turn it on only while notification
 * types are enabled. Toggling writes the choice and sets or deletes the push tag.
 */
#include "screens/settings/PushSettingsViewController.hpp"

#include "core/store/AppConfig.hpp"
#include "core/util/StringExtensions.hpp"
#include "core/util/Tools.hpp"
#include "platform/foundation/Environment.hpp"
#include "platform/services/PushClient.hpp"
#include "platform/services/RemoteNotifications.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/Storyboard.hpp"

using platform::ui::Color;
using platform::ui::Rect;
using platform::ui::Switch;
using platform::ui::View;

void PushSettingsViewController::registerScene(platform::ui::Storyboard& storyboard) {
    storyboard.registerScene(kStoryboardIdentifier, [] { return std::make_shared<PushSettingsViewController>(); });
}

std::shared_ptr<PushSettingsViewController> PushSettingsViewController::instantiate() {
    return Tools::mainStoryboard().instantiate<PushSettingsViewController>(kStoryboardIdentifier);
}

void PushSettingsViewController::loadView() {
    SwitchRowSettingsViewController::loadView();
    // The switch starts on, and viewWillAppear corrects it before the screen shows.
    sw_->setOn(true);
}

void PushSettingsViewController::viewWillAppear(bool animated) {
    SwitchRowSettingsViewController::viewWillAppear(animated);
    auto& remote = platform::RemoteNotifications::shared();
    const auto& system = platform::Environment::current().systemVersion;
    // Non-zero means at least one notification type is enabled. On systems up to and including
    // 8.0, this is also the registration test.
    bool enabledTypes = remote.enabledRemoteNotificationTypes() != 0;
    // From 8.0 on (8.0 itself excluded) the registration is asked directly.
    bool registered = StringExtensions::compareNumeric(system, "8.0") > 0 ? remote.isRegisteredForRemoteNotifications() : enabledTypes;
    if (registered) {
        tableView_->setTableFooterView(nullptr);
        sw_->setEnabled(true);
    } else {
        auto hint = View::make<platform::ui::Label>(
            Rect{0, 0, platform::Environment::current().screenSize.width, 15});
        hint->textAlignment = platform::ui::TextAlignment::Left;
        hint->font = platform::ui::Font::system(15);
        hint->textColor = Color::gray();
        hint->setText(kPermissionHint);
        tableView_->setTableFooterView(hint);
        // With permission denied, the switch is disabled and cleared, so it cannot be turned on
        // from this screen.
        sw_->setEnabled(false);
        sw_->setOn(false);
    }
    auto tag = AppConfig::sharedInstance().valueForKey(kSettingKey);
    // A missing key, a value that is not a string, or any string other than kPushOn all count as
    // not wanted.
    bool wanted = tag && tag->asString() && *tag->asString() == kPushOn;
    if (!wanted) {
        sw_->setOn(false);
    } else if (enabledTypes) {
        sw_->setOn(true);
    }
}

void PushSettingsViewController::changePushSettins(Switch& sender) {
    auto& push = platform::PushClient::shared();
    // The choice is stored at once under kSettingKey, before the push client is asked, whatever
    // the client later answers.
    if (sender.isOn()) {
        AppConfig::sharedInstance().setValue(platform::Value(kPushOn), kSettingKey);
        push.setTags({kPushTag});
    } else {
        AppConfig::sharedInstance().setValue(platform::Value(kPushOff), kSettingKey);
        push.delTags({kPushTag});
    }
}
