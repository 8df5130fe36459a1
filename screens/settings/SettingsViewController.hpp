#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/util/UniversalViewController.hpp"
#include "platform/net/HttpClient.hpp"
#include "platform/services/MailComposer.hpp"
#include "platform/ui/AlertView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/SmallControls.hpp"
#include "platform/ui/TableView.hpp"

namespace platform::ui {
class Storyboard;
}

// The settings table the personal tab pushes: sharing and push settings,
// the two playback switches, the store's version check, feedback mail,
// clearing the image and URL caches, the review page and, while a user is
// signed in, sign-out. Main thread only. A store reply that arrives after
// the screen is gone is dropped.
class SettingsViewController : public UniversalViewController,
                               public platform::ui::TableViewDataSource,
                               public platform::ui::TableViewDelegate,
                               public platform::ui::AlertViewDelegate,
                               public platform::ui::ActionSheetDelegate,
                               public platform::MailComposeDelegate {
public:
    static constexpr const char* kStoryboardIdentifier = "SettingsViewController";
    static constexpr const char* kDetailCellIdentifier = "ToDetailCell";
    static constexpr const char* kSettingCellIdentifier = "SettingCell";
    static constexpr int kStoreIdentifier = 604118297;
    static constexpr const char* kCellBackground = "fcfafa";

    static constexpr const char* kShareSettingsTitle = "分享设置";
    static constexpr const char* kPushSettingsTitle = "推送设置";
    static constexpr const char* kWifiOnlyTitle = "视频仅Wifi播放";
    static constexpr const char* kAutoPlayTitle = "视频自动播放";
    static constexpr const char* kCheckVersionFormat = "检查版本(当前版本%@)";
    static constexpr const char* kFeedbackTitle = "反馈建议";
    static constexpr const char* kClearCacheTitle = "清除缓存";
    static constexpr const char* kRateTitle = "评价我们";
    static constexpr const char* kSignOutTitle = "退出";
    static constexpr const char* kUserNumberFormat = "扎沃号:%@";

    static constexpr int kWifiOnlySwitchTag = 2;
    static constexpr int kAutoPlaySwitchTag = 3;
    static constexpr int kUpdateAlertTag = 300;
    static constexpr int kSignOutAlertTag = 400;

    static constexpr const char* kUpdateAlertTitle = "版本更新";
    static constexpr const char* kUpdateAlertMessage = "有新版本了";
    static constexpr const char* kUpdateLaterTitle = "不更新";
    static constexpr const char* kUpdateGoTitle = "前往AppStore更新";
    static constexpr const char* kUpToDateText = "已经是最新版本";
    static constexpr const char* kLookupFailedText = "后区更新信息失败";
    static constexpr const char* kNoMailText = "邮箱未配置";
    static constexpr const char* kFeedbackSubjectFormat = "%@ for iPhone v%@ 反馈建议";
    static constexpr const char* kCacheClearedText = "图片缓存清除完成";
    static constexpr const char* kRateButtonTitle = "果断前往App Store评分";
    static constexpr const char* kCancelTitle = "取消";
    static constexpr const char* kConfirmTitle = "确定";
    static constexpr const char* kSignOutAlertTitle = "退出登录";
    static constexpr const char* kSignOutAlertMessage = "请确认是否要退出登陆？";
    static constexpr const char* kNoComment3GKey = "noComment3G";

    // The maker's feedback address; a configuration value.
    static std::string feedbackAddress;

    // The scene: the screen with its table, two cell prototypes and left bar button.
    static void registerScene(platform::ui::Storyboard& storyboard);
    // A new screen from the main storyboard (how the personal tab opens it).
    static std::shared_ptr<SettingsViewController> instantiate();

    // Outlets and state (valid while the view is loaded).
    const std::shared_ptr<platform::ui::TableView>& tableView() const { return tableView_; }
    const std::vector<std::vector<std::string>>& titles() const { return titles_; }
    // The user-number label; none while nobody is signed in.
    const std::shared_ptr<platform::ui::Label>& userInfo() const { return userInfo_; }
    // The version check's overlay while the lookup runs.
    const std::shared_ptr<platform::ui::View>& lookupOverlay() const { return overlay_; }
    const std::shared_ptr<platform::ui::ActivityIndicator>& lookupIndicator() const { return indicator_; }
    const std::shared_ptr<platform::ui::ActionSheet>& clearCacheSheet() const { return clearCacheSheet_; }
    const std::shared_ptr<platform::ui::ActionSheet>& rateSheet() const { return rateSheet_; }

    // Actions.
    void pop();
    void setdata();
    void refreshLoginInfo();
    void videoPlaySettings(platform::ui::Switch& sender);
    void shouldUpdate(std::shared_ptr<platform::ui::View> overlay,
                      std::shared_ptr<platform::ui::ActivityIndicator> indicator);
    void openInAppStore();
    void displayMailPicker();
    void loginOut();

    // Life cycle.
    ~SettingsViewController() override;
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Table.
    long numberOfSections(platform::ui::TableView&) override;
    long numberOfRows(platform::ui::TableView&, long section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                            platform::ui::IndexPath ip) override;
    std::optional<double> heightForFooter(platform::ui::TableView&, long section) override;
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath ip) override;

    // Alerts, sheets and the mail composer.
    void clickedButtonAtIndex(platform::ui::AlertView& alert, long index) override;
    void clickedButtonAtIndex(platform::ui::ActionSheet& sheet, long index) override;
    void mailComposeControllerDidFinish(platform::MailComposer& composer, platform::MailComposeResult result,
                                        const std::optional<platform::Error>& error) override;

private:
    std::shared_ptr<SettingsViewController> self();
    void checkVersion();
    void endLookup();
    void showClearCacheSheet();
    void showRateSheet();
    void clearCaches();

    std::shared_ptr<platform::ui::TableView> tableView_;
    std::vector<std::vector<std::string>> titles_;
    std::shared_ptr<platform::ui::Label> userInfo_;
    std::shared_ptr<platform::ui::View> overlay_;
    std::shared_ptr<platform::ui::ActivityIndicator> indicator_;
    std::shared_ptr<platform::ui::ActionSheet> clearCacheSheet_;
    std::shared_ptr<platform::ui::ActionSheet> rateSheet_;
    std::unique_ptr<platform::HttpClient> lookupClient_;
    std::shared_ptr<platform::RequestOperation> lookup_;
    std::uint64_t loginObserver_ = 0;
};
