#pragma once
// The running app for the targets whose bytes go to the app delegate: a
// window with a tab of a navigation stack, the delegate with its routes,
// and an API origin on 127.0.0.1 answering the match and video look-ups
// the routes make.
#include <memory>

#include "app/AppDelegate.hpp"
#include "platform/ui/NavigationController.hpp"

namespace fuzzsupport {

class AppStage {
public:
    static AppStage& shared();

    AppDelegate& delegate() { return *delegate_; }
    // Runs the main loop until no request is out (or a limit), then lets
    // the timers of one second fire.
    void settle(double seconds = 2);
    // Back to the home screen, nothing presented.
    void reset();

private:
    AppStage();
    std::shared_ptr<platform::ui::NavigationController> nav_;
    std::shared_ptr<AppDelegate> delegate_;
};

}  // namespace fuzzsupport
