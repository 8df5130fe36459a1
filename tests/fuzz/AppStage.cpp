/*
 * Builds the one app instance shared by the fuzz targets that feed the delegate. It sets up a
 * loopback HTTP origin for the API look-ups, makes a tab bar holding a navigation stack the key
 * window's root, and installs the app delegate's routes before setting it as push delegate. settle
 * pumps the main run loop until network activity drops to zero, and reset dismisses and pops back
 * to the home screen between inputs.
 */
#include "tests/fuzz/AppStage.hpp"

#include <httplib.h>

#include <thread>

#include "platform/foundation/Environment.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/net/NetworkActivityIndicator.hpp"
#include "platform/services/PushClient.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/TabBarController.hpp"
#include "platform/ui/Window.hpp"
#include "tests/fuzz/FuzzHome.hpp"

namespace fuzzsupport {
namespace {

// Lives as long as the process: the fuzzer never returns to tear it down.
struct Origin {
    httplib::Server server;
    int port = -1;
    std::thread thread;

    Origin() {
        server.Get("/index.php", [](const httplib::Request& request, httplib::Response& response) {
            // Any action other than matchOne gets the video reply, so every GET gets a 200 answer.
            const std::string action = request.get_param_value("a");
            if (action == "matchOne") {
                response.set_content(R"({"status":"200","data":{"id":"7","home_team":"A","away_team":"B"}})",
                                     "application/json");
            } else {
                response.set_content(R"({"status":"200","data":{"id":"5","video_url":"http://127.0.0.1/v.html"}})",
                                     "application/json");
            }
        });
        server.Post("/index.php", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"({"status":"200","data":""})", "application/json");
        });
        // Binds loopback to a free port the system chooses. Listening then runs on its own
        // detached thread, since the object is never destroyed and nothing joins it.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        thread.detach();
    }
};

}  // namespace

AppStage& AppStage::shared() {
    static AppStage* stage = new AppStage();  // never destroyed: see Origin
    return *stage;
}

AppStage::AppStage() {
    appHome();
    // The origin must exist before apiBaseUrl is set, because the URL carries its port.
    static Origin* origin = new Origin();
    platform::Environment::current().apiBaseUrl = "http://127.0.0.1:" + std::to_string(origin->port) + "/";
    auto home = std::make_shared<platform::ui::ViewController>();
    nav_ = platform::ui::NavigationController::withRoot(home);
    auto tabs = std::make_shared<platform::ui::TabBarController>();
    tabs->setViewControllers({nav_});
    platform::ui::Application::shared().ensureKeyWindow()->setRootViewController(tabs);
    delegate_ = std::make_shared<AppDelegate>();
    delegate_->addRoute();
    platform::PushClient::shared().setDelegate(delegate_);
}

void AppStage::settle(double seconds) {
    platform::RunLoop::main().runUntil(
        [] { return platform::NetworkActivityIndicator::shared().activityCount() == 0; }, seconds);
    platform::RunLoop::main().advance(1);
}

void AppStage::reset() {
    auto window = platform::ui::Application::shared().keyWindow();
    // A missing window or root is skipped, so reset also works before anything is shown.
    if (auto root = window ? window->rootViewController() : nullptr) {
        if (root->presentedViewController()) root->dismissViewController(false, nullptr);
    }
    if (nav_->viewControllers().size() > 1) nav_->popToRootViewController(false);
    platform::RunLoop::main().advance(1);
}

}  // namespace fuzzsupport
