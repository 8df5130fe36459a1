/*
 * Drives the in-app browser screen: loadView builds the web view and toolbar, viewDidLoad picks
 * address or HTML-file mode and starts the load, and the web view callbacks keep the network
 * indicator, title and toolbar buttons in step with loading. In address mode a progress tracker
 * sits between the web view and this controller, forwarding delegate calls and reporting progress
 * to a bar laid on the navigation controller's view while the screen shows. The page-action sheet
 * dispatches by button title to copy, mail or open the address outside. A memory warning while off
 * screen drops the view so both load steps run again.
 */
#include "screens/WebViewController.hpp"

#include "core/util/Tools.hpp"
#include "platform/foundation/Environment.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/services/Pasteboard.hpp"
#include "platform/services/SystemUrlOpener.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Control.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Storyboard.hpp"
#include "platform/web/Url.hpp"
#include "screens/WebProgressView.hpp"

using platform::ui::BarButtonItem;
using platform::ui::Button;
using platform::ui::Color;
using platform::ui::Control;
using platform::ui::ControlEvent;
using platform::ui::Image;
using platform::ui::Rect;
using platform::ui::View;

namespace {

constexpr double kStatusBarHeight = 20;  // the navigation bar sits below it
constexpr int kFormSheetPresentation = 2;
constexpr const char* kTitleScript = "document.title";
constexpr const char* kChromeProbe = "googlechrome://";

}  // namespace

void WebViewController::registerScene(platform::ui::Storyboard& storyboard) {
    storyboard.registerScene(kStoryboardIdentifier, [] { return std::make_shared<WebViewController>(); });
}

// The parameters are ignored; the screen comes from the main storyboard like any other instance.
std::shared_ptr<WebViewController> WebViewController::allocWithRouterParams(const platform::Dictionary&) {
    return Tools::mainStoryboard().instantiate<WebViewController>(kStoryboardIdentifier);
}

// Built directly with only URL set; with htmlPath left empty, viewDidLoad always picks address
// mode.
std::shared_ptr<WebViewController> WebViewController::initWithURL(const std::string& url) {
    auto controller = std::make_shared<WebViewController>();
    controller->URL = url;
    return controller;
}

std::shared_ptr<WebViewController> WebViewController::self() {
    return std::static_pointer_cast<WebViewController>(shared_from_this());
}

// What the scene lays out: the web view above a toolbar of four buttons,
// both following the screen's size (the navigation bar takes its top).
void WebViewController::loadView() {
    UniversalViewController::loadView();
    auto root = view();
    auto bounds = root->bounds();
    const double toolbarHeight = platform::ui::Toolbar::kHeight;
    webView_ = platform::WebView::create();
    // The web view takes all the height but the toolbar's; the resizing masks let it follow size
    // changes while the toolbar keeps its height on the bottom edge.
    webView_->setFrame({0, 0, bounds.width, bounds.height - toolbarHeight});
    webView_->autoresizingMask = View::FlexibleWidth | View::FlexibleHeight;
    webView_->backgroundColor = Color::white();
    root->addSubview(webView_);
    toolbar_ = View::make<platform::ui::Toolbar>(Rect{0, bounds.height - toolbarHeight, bounds.width, toolbarHeight});
    toolbar_->autoresizingMask = View::FlexibleWidth | View::FlexibleTopMargin;
    toolbar_->backgroundColor = Color{0.97f, 0.97f, 0.97f, 1};
    root->addSubview(toolbar_);

    std::weak_ptr<WebViewController> weak = self();
    // Each button's action keeps only a weak reference and calls the given member function, so the
    // toolbar items do not keep the controller alive.
    auto item = [&](const char* image, void (WebViewController::*action)()) {
        auto button = std::make_shared<BarButtonItem>();
        button->image = Image::named(image);
        button->action = [weak, action] {
            if (auto me = weak.lock()) ((*me).*action)();
        };
        return button;
    };
    backButton_ = item(kBackWebImage, &WebViewController::backWebView);
    forwardButton_ = item(kForwardWebImage, &WebViewController::forwardWebView);
    refreshButton_ = item(kRefreshImage, &WebViewController::refreshWebView);
    moreButton_ = item(kMoreImage, &WebViewController::moreAction);
    // Back and forward stay disabled until updateToolbarItems reads the web view's history.
    backButton_->enabled = false;
    forwardButton_->enabled = false;
    toolbar_->setItems({backButton_, forwardButton_, refreshButton_, moreButton_});
}

void WebViewController::viewDidLoad() {
    UniversalViewController::viewDidLoad();
    auto me = self();
    // HTML-file mode only when no address is set and a file is named; when both are set the
    // address wins.
    htmlMode_ = URL.empty() && !htmlPath.empty();
    // This delegate serves HTML mode; address mode replaces it below with the tracker, which
    // forwards web view calls back here.
    webView_->setDelegate(std::weak_ptr<platform::WebViewDelegate>(me));

    if (!htmlMode_) {
        // The bar lies along the bottom edge of the navigation bar.
        double barWidth = platform::Environment::current().screenSize.width;
        double barHeight = 44;
        if (auto nav = navigationController()) {
            barWidth = nav->view()->bounds().width;
            barHeight = nav->navigationBar().height;
        }
        progressView_ = WebProgressView::create(
            Rect{0, kStatusBarHeight + barHeight - kProgressBarHeight, barWidth, kProgressBarHeight});
        progressView_->progressBarView()->backgroundColor = Color::white();

        progressTracker_ = std::make_shared<platform::LoadProgressTracker>();
        progressTracker_->setWebViewProxyDelegate(std::weak_ptr<platform::WebViewDelegate>(me));
        progressTracker_->setProgressDelegate(std::weak_ptr<platform::LoadProgressDelegate>(me));
        webView_->setDelegate(progressTracker_);
        // No address (a scanned text that made none): nothing to load.
        webView_->loadRequest(platform::URLRequest{URL});
    } else {
        loadBundleFile();
    }

    // Screens that are pushed (an HTML file, or opened by the scanner) get a mirrored back image
    // on the left; others get a close title on the right.
    if (htmlMode_ || isScanner) {
        navigationItem().setLeftBarButtonItem(makeDismissButton(true));
    } else {
        navigationItem().setRightBarButtonItem(makeDismissButton(false));
    }

    buildPageActionSheet();
    updateToolbarItems();
}

std::shared_ptr<BarButtonItem> WebViewController::makeDismissButton(bool back) {
    std::shared_ptr<Button> button;
    if (back) {
        button = View::make<Button>(Rect{16, 11, 10, 22});
        button->setImage(Image::named(kBackImage));
        // The image points the other way; mirrored it reads as "back".
        button->setTransform(platform::ui::Transform::scale(-1, 1));
    } else {
        button = View::make<Button>(Rect{10, 5, 50, 34});
        button->setTitle(kCloseTitle);
        button->setTitleColor(Color::white());
    }
    std::weak_ptr<WebViewController> weak = self();
    button->addTarget(
        [weak](Control&) {
            if (auto me = weak.lock()) me->dismissSettingViewController();
        },
        ControlEvent::TouchUpInside, weak);
    return std::make_shared<BarButtonItem>(button);
}

void WebViewController::loadBundleFile() {
    if (!webView_) return;
    auto path = platform::Environment::current().pathForResource(htmlPath, "html");
    if (path.empty()) return;  // a missing page leaves the view blank
    auto html = platform::files::readAll(path);
    if (!html) return;
    // The file's own path is the base address, so relative references in the page resolve next to
    // the file.
    webView_->loadHTMLString(*html, "file://" + path.string());
}

void WebViewController::buildPageActionSheet() {
    std::vector<std::string> others{kCopyAddressTitle, kMailTitle, kSafariTitle};
    // The Chrome entry goes last and only when its scheme can be opened; the handler matches by
    // title, so its absence changes no other action.
    if (platform::SystemUrlOpener::shared().canOpenURL(kChromeProbe)) others.push_back(kChromeTitle);
    pageActionSheet_ = platform::ui::ActionSheet::make(webView_->request().absoluteString(),
                                                       std::weak_ptr<platform::ui::ActionSheetDelegate>(self()),
                                                       kCancelTitle, "", others);
}

void WebViewController::viewWillAppear(bool animated) {
    UniversalViewController::viewWillAppear(animated);
    if (!progressView_) return;
    // Added to the navigation controller's view so the bar lies over the navigation bar, and
    // removed on leaving so it does not linger over other screens.
    if (auto nav = navigationController()) nav->view()->addSubview(progressView_);
}

void WebViewController::viewWillDisappear(bool animated) {
    UniversalViewController::viewWillDisappear(animated);
    if (progressView_) progressView_->removeFromSuperview();
}

void WebViewController::dismissSettingViewController() {
    // An HTML-file screen is popped without stopping its load; otherwise loading stops, then a
    // scanner-opened screen is popped and any other is dismissed.
    if (htmlMode_) {
        if (auto nav = navigationController()) nav->popViewController(true);
        return;
    }
    if (webView_) webView_->stopLoading();
    if (isScanner) {
        if (auto nav = navigationController()) nav->popViewController(true);
    } else {
        dismissViewController(true);
    }
}

void WebViewController::backWebView() {
    if (webView_) webView_->goBack();
}

void WebViewController::forwardWebView() {
    if (webView_) webView_->goForward();
}

void WebViewController::refreshWebView() {
    if (!webView_ || !refreshButton_) return;
    // One button, two roles: while loading it stops and clears the network indicator; otherwise
    // HTML mode re-reads the bundle file and address mode reloads.
    if (webView_->isLoading()) {
        webView_->stopLoading();
        setNetworkActivityIndicatorVisible(false);
    } else if (htmlMode_) {
        loadBundleFile();
    } else {
        webView_->reload();
    }
    updateToolbarItems();
}

void WebViewController::moreAction() {
    if (pageActionSheet_) pageActionSheet_->showInView(toolbar_);
}

void WebViewController::updateToolbarItems() {
    if (!webView_ || !backButton_) return;
    bool loading = webView_->isLoading();
    backButton_->enabled = webView_->canGoBack();
    forwardButton_->enabled = webView_->canGoForward();
    // Page actions need a settled address, so they are off while loading and in HTML mode.
    moreButton_->enabled = !loading && !htmlMode_;
    // While a page loads the reload button stops it, so a slow page can be given up.
    refreshButton_->enabled = true;
    refreshButton_->image = Image::named(loading ? kStopImage : kRefreshImage);
    if (toolbar_) toolbar_->updateItems();
}

void WebViewController::setNetworkActivityIndicatorVisible(bool visible) {
    // The indicator is shared across the application; each start sets it, and each finish, failure
    // or stop clears it.
    platform::ui::Application::shared().networkActivityIndicatorVisible.set(visible);
}

void WebViewController::webViewDidStartLoad(platform::WebView&) {
    setNetworkActivityIndicatorVisible(true);
    updateToolbarItems();
}

void WebViewController::webViewDidFinishLoad(platform::WebView& webView) {
    setNetworkActivityIndicatorVisible(false);
    if (htmlMode_) {
        // Only HTML mode takes the title here, and only a non-empty one; address mode sets it on
        // each progress report instead.
        auto title = webView.stringByEvaluatingJavaScriptFromString(kTitleScript);
        if (!title.empty()) setTitle(title);
    }
    updateToolbarItems();
}

void WebViewController::webViewDidFailLoadWithError(platform::WebView&, const platform::Error&) {
    setNetworkActivityIndicatorVisible(false);
    updateToolbarItems();
}

void WebViewController::webViewProgress(platform::LoadProgressTracker&, float progress) {
    if (progressView_) progressView_->setProgress(progress, true);
    if (webView_) setTitle(webView_->stringByEvaluatingJavaScriptFromString(kTitleScript));
}

std::optional<std::string> WebViewController::currentAddress() const {
    // No web view or an empty request gives none, so the page actions do nothing before a page is
    // requested.
    if (!webView_ || webView_->request().empty()) return std::nullopt;
    return webView_->request().absoluteString();
}

void WebViewController::clickedButtonAtIndex(platform::ui::ActionSheet& sheet, long index) {
    // Negative indices and Cancel are ignored; the rest are matched by title, not position, since
    // the Chrome entry may be absent.
    if (index < 0 || index == sheet.cancelButtonIndex()) return;
    // Nothing on show yet: there is no address to copy, mail or open.
    auto address = currentAddress();
    if (!address) return;
    auto title = sheet.buttonTitleAtIndex(index);
    if (title == kCopyAddressTitle) {
        copyAddress(*address);
    } else if (title == kMailTitle) {
        mailAddress(*address);
    } else if (title == kSafariTitle) {
        platform::SystemUrlOpener::shared().openURL(*address);
    } else if (title == kChromeTitle) {
        openInChrome(*address);
    }
}

void WebViewController::copyAddress(const std::string& address) { platform::Pasteboard::general().setString(address); }

void WebViewController::mailAddress(const std::string& address) {
    // When mail cannot be sent the action does nothing.
    if (!platform::MailComposer::canSendMail()) return;
    auto composer = platform::MailComposer::create();
    composer->setMailComposeDelegate(std::weak_ptr<platform::MailComposeDelegate>(self()));
    // The subject is the page's document.title and the body the address as plain text.
    composer->setSubject(webView_->stringByEvaluatingJavaScriptFromString(kTitleScript));
    composer->setMessageBody(address, false);
    composer->setModalPresentationStyle(kFormSheetPresentation);
    presentViewController(composer, true);
}

void WebViewController::openInChrome(const std::string& address) {
    auto scheme = platform::url::scheme(address);
    std::string chromeScheme;
    if (scheme == "http") {
        chromeScheme = "googlechrome";
    } else if (scheme == "https") {
        chromeScheme = "googlechromes";
    } else {
        return;
    }
    platform::SystemUrlOpener::shared().openURL(chromeScheme + address.substr(address.find(':')));
}

void WebViewController::mailComposeControllerDidFinish(platform::MailComposer& composer, platform::MailComposeResult,
                                                       const std::optional<platform::Error>&) {
    // The composer asks whoever presented it to take it away.
    composer.dismissViewController(true);
}

void WebViewController::didReceiveMemoryWarning() {
    // Read before the base handler runs; only a loaded view that is not in a window counts as off
    // screen.
    bool offScreen = isViewLoaded() && !view()->window();
    UniversalViewController::didReceiveMemoryWarning();
    if (!offScreen) return;
    // Built again, page and all, when the screen is next shown.
    if (webView_) {
        // A page still loading had turned the shared indicator on; it is turned off before the web
        // view is dropped.
        if (webView_->isLoading()) setNetworkActivityIndicatorVisible(false);
        webView_->stopLoading();
        webView_->removeFromSuperview();
        webView_.reset();
    }
    if (progressView_) progressView_->removeFromSuperview();
    progressView_.reset();
    progressTracker_.reset();
    if (isViewLoaded()) setView(nullptr);
}
