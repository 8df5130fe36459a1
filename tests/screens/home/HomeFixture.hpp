#pragma once
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/util/Tools.hpp"
#include "core/util/VideoDetailPage.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Storyboard.hpp"
#include "platform/ui/Window.hpp"
#include "screens/ScannerViewController.hpp"
#include "screens/WebViewController.hpp"
#include "screens/home/IndexViewController.hpp"
#include "tests/support/AppHome.hpp"
#include "tests/support/ScriptedOrigin.hpp"

namespace hometest {

using nlohmann::json;

// A video record as the server sends one.
inline json video(const std::string& id, const std::string& duration = "95") {
    return json{{"id", id},
                {"video_url", "http://127.0.0.1/pages/video/" + id + ".html"},
                {"video_title", "title " + id},
                {"video_thumbimg", "http://127.0.0.1/img/" + id + ".jpg"},
                {"view_count", "1" + id},
                {"comment_count", "2" + id},
                {"duration", duration},
                {"tags", "tag" + id},
                {"video_ios", ""},
                {"open_way", "1"},
                {"like_count", "0"},
                {"create_time", "1700000000"}};
}

inline json videos(int from, int count) {
    json list = json::array();
    for (int i = 0; i < count; ++i) list.push_back(video(std::to_string(from + i)));
    return list;
}

inline testsupport::ScriptedResponse reply(json data, const std::string& status = "200") {
    return testsupport::ScriptedResponse::json(json{{"status", status}, {"data", std::move(data)}}.dump());
}

// A fresh app home whose API server is a scripted origin answering
// "index.php" through one handler the test sets; the home scenes are registered.
class HomeTest : public testsupport::AppHomeTest {
protected:
    void SetUp() override {
        AppHomeTest::SetUp();
        env().apiBaseUrl = origin.baseUrl();
        auto& storyboard = Tools::mainStoryboard();
        WebViewController::registerScene(storyboard);
        ScannerViewController::registerScene(storyboard);
        IndexViewController::registerScene(storyboard);
        origin.on("GET", "/index.php", [this](const testsupport::RecordedRequest& r) {
            std::function<testsupport::ScriptedResponse(const testsupport::RecordedRequest&)> h;
            {
                std::lock_guard<std::mutex> lock(mutex);
                h = handler;
            }
            return h ? h(r) : reply(json::array());
        });
    }

    void answer(std::function<testsupport::ScriptedResponse(const testsupport::RecordedRequest&)> h) {
        std::lock_guard<std::mutex> lock(mutex);
        handler = std::move(h);
    }
    std::vector<testsupport::RecordedRequest> requests(const std::string& type) {
        std::vector<testsupport::RecordedRequest> out;
        for (auto& r : origin.requestsTo("/index.php"))
            if (r.param("type") == type) out.push_back(r);
        return out;
    }
    // A screen inside a navigation stack in the key window, as a tab's page.
    std::shared_ptr<platform::ui::NavigationController> host(const std::shared_ptr<platform::ui::ViewController>& page) {
        parent = std::make_shared<platform::ui::ViewController>();
        parent->addChildViewController(page);
        parent->view()->addSubview(page->view());
        auto nav = platform::ui::NavigationController::withRoot(parent);
        platform::ui::Application::shared().ensureKeyWindow()->setRootViewController(nav);
        return nav;
    }
    // Moves the clock in small steps until pred holds, turning the loop for real I/O.
    bool settle(const std::function<bool()>& pred, double seconds = kWaitLimit) {
        return waitFor([&] {
            platform::RunLoop::main().advance(0.05);
            return pred();
        }, seconds);
    }
    static std::shared_ptr<VideoDetailPage> topVideoPage(const std::shared_ptr<platform::ui::NavigationController>& nav) {
        return std::dynamic_pointer_cast<VideoDetailPage>(nav->topViewController());
    }

    testsupport::ScriptedOrigin origin;
    std::shared_ptr<platform::ui::ViewController> parent;
    std::mutex mutex;
    std::function<testsupport::ScriptedResponse(const testsupport::RecordedRequest&)> handler;
};

}  // namespace hometest
