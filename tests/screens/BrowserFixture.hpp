#pragma once
#include <memory>
#include <string>

#include "core/util/Tools.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Storyboard.hpp"
#include "platform/ui/Window.hpp"
#include "screens/ScannerViewController.hpp"
#include "screens/WebProgressView.hpp"
#include "screens/WebViewController.hpp"
#include "tests/support/AppHome.hpp"

namespace screentest {

// A fresh app home with the two screens registered and a plain screen at
// the root of the key window to present from.
class ScreenTest : public testsupport::AppHomeTest {
protected:
    void SetUp() override {
        AppHomeTest::SetUp();
        WebViewController::registerScene(Tools::mainStoryboard());
        ScannerViewController::registerScene(Tools::mainStoryboard());
        host = std::make_shared<platform::ui::ViewController>();
        platform::ui::Application::shared().ensureKeyWindow()->setRootViewController(host);
    }

    // Plays a whole animated transition on the clock.
    static void finishTransition() { platform::RunLoop::main().advance(platform::ui::kTransitionDuration); }

    std::shared_ptr<platform::ui::ViewController> host;
};

}  // namespace screentest
