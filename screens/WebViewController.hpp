#pragma once
#include <memory>
#include <optional>
#include <string>

#include "core/util/InAppBrowserParams.hpp"
#include "core/util/UniversalViewController.hpp"
#include "platform/foundation/Value.hpp"
#include "platform/services/MailComposer.hpp"
#include "platform/ui/AlertView.hpp"
#include "platform/ui/BarItems.hpp"
#include "platform/ui/Toolbar.hpp"
#include "platform/web/LoadProgressTracker.hpp"
#include "platform/web/WebView.hpp"

namespace platform::ui {
class Storyboard;
}
class WebProgressView;

// The in-app browser. Address mode (URL set) loads a web address with a
// progress bar under the navigation bar; HTML-file mode (only htmlPath set)
// shows a page of the app bundle. The web view fills the screen above a
// toolbar of back, forward, reload (stop while a page loads) and the page
// actions (copy, mail, open outside).
class WebViewController : public UniversalViewController,
                          public platform::WebViewDelegate,
                          public platform::LoadProgressDelegate,
                          public platform::ui::ActionSheetDelegate,
                          public platform::MailComposeDelegate,
                          public InAppBrowserParams {
public:
    static constexpr const char* kStoryboardIdentifier = "WebViewController";
    static constexpr double kProgressBarHeight = 2.5;

    // Page-action titles, in the sheet's order.
    static constexpr const char* kCopyAddressTitle = "复制地址";
    static constexpr const char* kMailTitle = "邮件分享";
    static constexpr const char* kSafariTitle = "在Safari中浏览";
    static constexpr const char* kChromeTitle = "在Chrome中浏览";
    static constexpr const char* kCancelTitle = "取消";
    static constexpr const char* kCloseTitle = "关闭";
    static constexpr const char* kBackImage = "btn_R";
    static constexpr const char* kStopImage = "iconWebStop";
    static constexpr const char* kRefreshImage = "iconWebRefresh";
    static constexpr const char* kBackWebImage = "iconWebBack";
    static constexpr const char* kForwardWebImage = "iconWebForward";
    static constexpr const char* kMoreImage = "iconWebMore";

    // The scene: the screen with its web view, toolbar and buttons wired.
    static void registerScene(platform::ui::Storyboard& storyboard);
    // A new screen from the main storyboard; the parameters are not read.
    static std::shared_ptr<WebViewController> allocWithRouterParams(const platform::Dictionary& params = {});
    // A plain screen for an address (not from the storyboard).
    static std::shared_ptr<WebViewController> initWithURL(const std::string& url);

    // Set by the opener before the view loads (and the address, URL, of InAppBrowserParams).
    std::string htmlPath;  // a bundle file without its "html" extension
    bool isScanner = false;

    // Outlets (valid while the view is loaded).
    const std::shared_ptr<platform::WebView>& webView() const { return webView_; }
    const std::shared_ptr<platform::ui::Toolbar>& toolbar() const { return toolbar_; }
    const std::shared_ptr<platform::ui::BarButtonItem>& backButton() const { return backButton_; }
    const std::shared_ptr<platform::ui::BarButtonItem>& forwardButton() const { return forwardButton_; }
    const std::shared_ptr<platform::ui::BarButtonItem>& refreshButton() const { return refreshButton_; }
    const std::shared_ptr<platform::ui::BarButtonItem>& moreButton() const { return moreButton_; }
    const std::shared_ptr<platform::ui::ActionSheet>& pageActionSheet() const { return pageActionSheet_; }
    // Address mode only.
    const std::shared_ptr<WebProgressView>& progressView() const { return progressView_; }
    const std::shared_ptr<platform::LoadProgressTracker>& progressTracker() const { return progressTracker_; }
    bool isHtmlFileMode() const { return htmlMode_; }

    // Actions.
    void dismissSettingViewController();
    void backWebView();
    void forwardWebView();
    void refreshWebView();
    void moreAction();
    void updateToolbarItems();

    // Life cycle.
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;

    // Web view and progress events.
    void webViewDidStartLoad(platform::WebView& webView) override;
    void webViewDidFinishLoad(platform::WebView& webView) override;
    void webViewDidFailLoadWithError(platform::WebView& webView, const platform::Error& error) override;
    void webViewProgress(platform::LoadProgressTracker& tracker, float progress) override;

    // Page actions.
    void clickedButtonAtIndex(platform::ui::ActionSheet& sheet, long index) override;
    void mailComposeControllerDidFinish(platform::MailComposer& composer, platform::MailComposeResult result,
                                        const std::optional<platform::Error>& error) override;

private:
    std::shared_ptr<WebViewController> self();
    void loadBundleFile();
    std::shared_ptr<platform::ui::BarButtonItem> makeDismissButton(bool back);
    void buildPageActionSheet();
    // The shown page's address, or none before anything loaded.
    std::optional<std::string> currentAddress() const;
    void copyAddress(const std::string& address);
    void mailAddress(const std::string& address);
    void openInChrome(const std::string& address);
    void setNetworkActivityIndicatorVisible(bool visible);

    std::shared_ptr<platform::WebView> webView_;
    std::shared_ptr<platform::ui::Toolbar> toolbar_;
    std::shared_ptr<platform::ui::BarButtonItem> backButton_;
    std::shared_ptr<platform::ui::BarButtonItem> forwardButton_;
    std::shared_ptr<platform::ui::BarButtonItem> refreshButton_;
    std::shared_ptr<platform::ui::BarButtonItem> moreButton_;
    std::shared_ptr<platform::ui::ActionSheet> pageActionSheet_;
    std::shared_ptr<WebProgressView> progressView_;
    std::shared_ptr<platform::LoadProgressTracker> progressTracker_;
    bool htmlMode_ = false;
};
