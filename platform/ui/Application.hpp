#pragma once
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/Geometry.hpp"
#include "platform/ui/Observable.hpp"
#include "platform/ui/ViewController.hpp"

namespace platform::ui {

class Window;

enum class ApplicationState { Active = 0, Inactive = 1, Background = 2 };

// The application object stand-in: state, badge, status bar, network
// activity flag, the URLs it was asked to open. Everything recorded is
// cleared when shared instances reset.
class Application {
public:
    static Application& shared();

    Observable<ApplicationState> applicationState{ApplicationState::Active};
    // Moves to a state and posts the platform's notification for the move
    // ("UIApplicationDidBecomeActiveNotification", "...WillResignActive...",
    // "...DidEnterBackground...", "...WillEnterForeground...").
    void setState(ApplicationState s);

    Observable<long> iconBadgeNumber{0};
    Observable<StatusBarStyle> statusBarStyle{StatusBarStyle::Default};
    Observable<bool> statusBarHidden{false};
    Observable<bool> networkActivityIndicatorVisible{false};
    bool idleTimerDisabled = false;
    void setStatusBarHidden(bool hidden, bool animated = false) {
        (void)animated;
        statusBarHidden.set(hidden);
    }
    void setStatusBarStyle(StatusBarStyle s, bool animated = false) {
        (void)animated;
        statusBarStyle.set(s);
    }

    // Opening URLs: only schemes that can be opened are recorded and
    // answered yes. http(s) and the built-in apps' schemes (itms-apps, itms,
    // mailto, tel, sms) can always be opened.
    bool canOpenURL(const std::string& url) const;
    bool openURL(const std::string& url);
    void setCanOpenScheme(const std::string& scheme, bool can);
    const std::vector<std::string>& openedURLs() const { return opened_; }

    std::shared_ptr<Window> keyWindow() const { return keyWindow_; }
    void setKeyWindow(std::shared_ptr<Window> w) { keyWindow_ = std::move(w); }
    // A key window is made on first use when none was set.
    std::shared_ptr<Window> ensureKeyWindow();

    // The home button: the app resigns active and enters the background.
    void pressHome() { setState(ApplicationState::Background); }
    // A tap on the app's icon: it enters the foreground and becomes active.
    void tapIcon() { setState(ApplicationState::Active); }

    // Test drivers. A status-bar tap scrolls to its top the one scroll view
    // on screen whose scrolls-to-top is on; with none or several, nothing.
    bool tapStatusBar();
    // Posts "UIApplicationDidReceiveMemoryWarningNotification" and warns every controller.
    void simulateMemoryWarning();

    // The screen less the status bar when it shows (320 x 548 on a 320 x 568 screen).
    Rect applicationFrame() const;

    // Screen interface orientation as last set.
    InterfaceOrientation statusBarOrientation = Portrait;

    void reset();

private:
    Application() = default;
    std::vector<std::string> opened_;
    std::set<std::string> openable_;
    std::set<std::string> closed_;
    std::shared_ptr<Window> keyWindow_;
};

}  // namespace platform::ui
