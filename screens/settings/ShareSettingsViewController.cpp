/*
 * Binds and unbinds the Sina Weibo sharing account through one switch. On appearing, the switch
 * shows the sharing kit's authorisation state. Turning it off cancels authorisation at once.
 * Turning it on flips it back off, and it turns on again only when the kit reports success.
 * Success and failure messages go both to console_ and to standard error.
 */
#include "screens/settings/ShareSettingsViewController.hpp"

#include <cstdio>

#include "core/store/UserModel.hpp"
#include "core/util/Tools.hpp"
#include "platform/services/SharingKit.hpp"
#include "platform/ui/Storyboard.hpp"

using platform::SharingKit;
using platform::ui::Switch;

void ShareSettingsViewController::registerScene(platform::ui::Storyboard& storyboard) {
    storyboard.registerScene(kStoryboardIdentifier, [] { return std::make_shared<ShareSettingsViewController>(); });
}

std::shared_ptr<ShareSettingsViewController> ShareSettingsViewController::instantiate() {
    return Tools::mainStoryboard().instantiate<ShareSettingsViewController>(kStoryboardIdentifier);
}

void ShareSettingsViewController::viewWillAppear(bool animated) {
    SwitchRowSettingsViewController::viewWillAppear(animated);
    // Refreshed on every appearance, so authorisation changed elsewhere is shown.
    sw_->setOn(SharingKit::shared().hasAuthorized(SharingKit::kPlatformSinaWeibo));
}

void ShareSettingsViewController::sina(Switch& sender) {
    auto& kit = SharingKit::shared();
    if (!sender.isOn()) {
        // Unbinds sharing only: the record a Weibo sign-in kept is the
        // sign-in's, and goes with the sign-out.
        kit.cancelAuthorize(SharingKit::kPlatformSinaWeibo);
        return;
    }
    // The switch stays off until the kit reports success, so a failed or abandoned authorisation
    // leaves it off.
    sender.setOn(false);
    std::weak_ptr<ShareSettingsViewController> weak =
        std::static_pointer_cast<ShareSettingsViewController>(shared_from_this());
    kit.authorize(SharingKit::kPlatformSinaWeibo, [weak](int state) {
        auto self = weak.lock();
        // A result that arrives after the screen is gone is ignored.
        if (!self) return;
        if (state == SharingKit::AuthSuccess) {
            self->log(kSuccessMessage);
            if (self->sw_) self->sw_->setOn(true);
        } else if (state == SharingKit::AuthFail) {
            self->log(kFailureMessage);
        }
    });
}

// When a request finishes, the stored Weibo sign-in record is removed.
void ShareSettingsViewController::requestDidFinishLoading() { UserModel::removeWeiboInfoPlist(); }

// A console message: on standard error, like the app's other ones, and kept in order.
void ShareSettingsViewController::log(const std::string& message) {
    // Messages are also kept in console_, in the order they arrive.
    console_.push_back(message);
    std::fprintf(stderr, "%s\n", message.c_str());
}
