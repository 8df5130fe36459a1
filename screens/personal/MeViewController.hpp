#pragma once
#include <memory>

#include "platform/ui/BarItems.hpp"
#include "platform/ui/Control.hpp"
#include "platform/ui/ImageView.hpp"
#include "screens/shell/UniversalNavigationController.hpp"

namespace platform::ui {
class Storyboard;
}

// The personal tab's root: a header with the signed-in user's picture and
// nickname (or "登录", which presents the sign-in screen), a settings
// button, and a pager of four pages: recommended, watch later, downloads
// and bonus. The header follows the sign-in notification. Main thread only.
class MeViewController : public UniversalNavigationController {
public:
    static constexpr const char* kStoryboardIdentifier = "MeViewController";
    // The settings screen, registered by its own area; without it the
    // settings button opens nothing.
    static constexpr const char* kSettingsStoryboardIdentifier = "SettingsViewController";
    static constexpr const char* kShowLoginNotification = "showLoginView";
    static constexpr const char* kLoginTitle = "登录";
    static constexpr const char* kDefaultAvatar = "btn_me";
    static constexpr const char* kSelectedTabImage = "btn_me_pressed";
    static constexpr const char* kSettingsImage = "btn_setting";
    static constexpr const char* kBackdropColor = "ef0d00";
    static constexpr const char* kDownloadsTitle = "已下载";
    static constexpr double kBackdropHeight = 55;

    // Registers this scene and those of its pages (the downloads page registers itself).
    static void registerScene(platform::ui::Storyboard& storyboard);

    // Outlets: the header's buttons (valid once the view is loaded).
    const std::shared_ptr<platform::ui::Button>& iconBtn() const { return iconBtn_; }
    const std::shared_ptr<platform::ui::Button>& nickNameBtn() const { return nickNameBtn_; }
    const std::shared_ptr<platform::ui::BarButtonItem>& settingsButton() const { return settingsButton_; }
    const std::shared_ptr<platform::ui::View>& backdrop() const { return backdrop_; }
    // The image cache's request for the avatar: it ends by setting the
    // avatar button's picture (a test finishes it).
    const std::shared_ptr<platform::ui::ImageView>& avatarLoader() const { return avatarLoader_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // The pager's configuration, before it is built.
    void navigationSettings();
    // The header from the sign-in state.
    void refreshLoginInfo();
    // The sign-in screen, from the tab, only while no user is signed in.
    void showLoginView();
    // The settings screen, pushed onto the tab's stack.
    void showSettingsView();

private:
    std::shared_ptr<MeViewController> self();
    void makeHeader();

    std::shared_ptr<platform::ui::Button> iconBtn_;
    std::shared_ptr<platform::ui::Button> nickNameBtn_;
    std::shared_ptr<platform::ui::BarButtonItem> settingsButton_;
    std::shared_ptr<platform::ui::View> backdrop_;
    std::shared_ptr<platform::ui::ImageView> avatarLoader_;
};
