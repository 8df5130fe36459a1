/*
 * The shared application object: one instance, made on first use, that moves between active,
 * inactive and background states and posts the matching notifications. It also answers and records
 * URL opens by scheme and finds the scroll view that a status-bar tap acts on. The scheme sets
 * openable_ and closed_ are written only by setCanOpenScheme and read by canOpenURL, which openURL
 * consults before it records anything. reset is hooked to the shared reset when the instance is
 * created, and it drops observers, values, recorded URLs and the key window together.
 */
#include "platform/ui/Application.hpp"

#include <functional>

#include "platform/foundation/Environment.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/Window.hpp"

namespace platform::ui {
namespace {
std::string schemeOf(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return "";
    std::string s = url.substr(0, colon);
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

Application& Application::shared() {
    // Made once and never freed; the reset hook is registered inside the same one-time
    // initializer, so it is registered just once however often shared() is called.
    static Application* app = [] {
        auto* a = new Application();
        platform::shared::onReset([a] { a->reset(); });
        return a;
    }();
    return *app;
}

void Application::reset() {
    // Each observer list is cleared before its value is set back, so observers registered before
    // the reset are gone when the default is written.
    applicationState.removeAllObservers();
    applicationState.set(ApplicationState::Active);
    iconBadgeNumber.removeAllObservers();
    iconBadgeNumber.set(0);
    statusBarStyle.removeAllObservers();
    statusBarStyle.set(StatusBarStyle::Default);
    statusBarHidden.removeAllObservers();
    statusBarHidden.set(false);
    networkActivityIndicatorVisible.removeAllObservers();
    networkActivityIndicatorVisible.set(false);
    idleTimerDisabled = false;
    statusBarOrientation = Portrait;
    opened_.clear();
    openable_.clear();
    closed_.clear();
    // Dropped without appearance calls: screens must not run while everything resets.
    keyWindow_.reset();
}

void Application::setState(ApplicationState s) {
    auto before = applicationState.get();
    // A move to the state already held posts nothing.
    if (before == s) return;
    // The new state is stored before any notification goes out, so handlers of those notifications
    // read the new state.
    applicationState.set(s);
    auto& nc = NotificationCenter::defaultCenter();
    if (s == ApplicationState::Active) {
        // Active from Background posts will-enter-foreground, then did-become-active; Active from
        // Inactive posts only did-become-active.
        if (before == ApplicationState::Background) nc.post("UIApplicationWillEnterForegroundNotification");
        nc.post("UIApplicationDidBecomeActiveNotification");
    } else if (s == ApplicationState::Inactive) {
        // From the background (a tap on a notification) the app comes to
        // the front first; from the front it only resigns.
        nc.post(before == ApplicationState::Background ? "UIApplicationWillEnterForegroundNotification"
                                                       : "UIApplicationWillResignActiveNotification");
    } else {
        // From Inactive, only did-enter-background is posted.
        if (before == ApplicationState::Active) nc.post("UIApplicationWillResignActiveNotification");
        nc.post("UIApplicationDidEnterBackgroundNotification");
    }
}

Rect Application::applicationFrame() const {
    auto screen = Environment::current().screenSize;
    // The bar is 20 points tall: on a 320 x 568 screen the frame is {0, 20, 320, 548}, and with
    // the bar hidden it is {0, 0, 320, 568}.
    double bar = statusBarHidden.get() ? 0 : 20;
    return {0, bar, screen.width, screen.height - bar};
}

bool Application::canOpenURL(const std::string& url) const {
    auto s = schemeOf(url);
    // A scheme closed by setCanOpenScheme is refused even when it is built in, because closed_ is
    // checked first.
    if (s.empty() || closed_.count(s)) return false;
    // Web addresses and the apps every phone has (store, mail, phone,
    // messages) always open; other apps' schemes only when a test installs them.
    static const std::set<std::string> builtIn{"http", "https", "itms-apps", "itms", "mailto", "tel", "sms"};
    return builtIn.count(s) > 0 || openable_.count(s) > 0;
}

bool Application::openURL(const std::string& url) {
    if (!canOpenURL(url)) return false;
    opened_.push_back(url);
    return true;
}

void Application::setCanOpenScheme(const std::string& scheme, bool can) {
    // Appending the colon makes schemeOf read the whole name, lowered, so "MyApp" and "myapp"
    // share one entry; each call moves the scheme from one set to the other, so the last call
    // wins.
    auto s = schemeOf(scheme + ":");
    if (can) {
        openable_.insert(s);
        closed_.erase(s);
    } else {
        openable_.erase(s);
        closed_.insert(s);
    }
}

std::shared_ptr<Window> Application::ensureKeyWindow() {
    if (!keyWindow_) keyWindow_ = Window::make();
    return keyWindow_;
}

bool Application::tapStatusBar() {
    if (!keyWindow_) return false;
    std::vector<std::shared_ptr<ScrollView>> found;
    std::function<void(const std::shared_ptr<View>&)> walk = [&](const std::shared_ptr<View>& v) {
        // A hidden view hides its whole subtree, so nothing under it is searched.
        if (v->hidden) return;
        if (auto s = std::dynamic_pointer_cast<ScrollView>(v); s && s->scrollsToTop && s->isVisibleOnScreen())
            found.push_back(s);
        for (auto& c : v->subviews()) walk(c);
    };
    walk(keyWindow_);
    // Zero matches, or two (nested or side by side), leave the tap unhandled.
    if (found.size() != 1) return false;
    return found.front()->scrollToTop();
}

void Application::simulateMemoryWarning() {
    // The notification goes out before the controllers are warned.
    NotificationCenter::defaultCenter().post("UIApplicationDidReceiveMemoryWarningNotification");
    ViewController::sendMemoryWarningToAll();
}

}  // namespace platform::ui
