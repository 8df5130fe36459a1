#pragma once
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/store/UserModel.hpp"
#include "core/util/Tools.hpp"
#include "core/util/VideoDetailPage.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Storyboard.hpp"
#include "platform/ui/Toast.hpp"
#include "platform/ui/Window.hpp"
#include "screens/downloads/DownLoadViewController.hpp"
#include "screens/personal/MeViewController.hpp"
#include "tests/support/AppHome.hpp"
#include "tests/support/ScriptedOrigin.hpp"

namespace personaltest {

using nlohmann::json;
using testsupport::RecordedRequest;
using testsupport::ScriptedResponse;

// A video record as the server sends one in the recommended and bonus lists.
inline json video(const std::string& id, const std::string& duration = "95") {
    return json{{"id", id},
                {"match_id", "0"},
                {"b_id", "1"},
                {"cat_id", "1"},
                {"type", "1"},
                {"rank", "1"},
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
                {"create_time", "2024-05-0" + id.substr(id.size() - 1)}};
}

inline json videos(int from, int count) {
    json list = json::array();
    for (int i = 0; i < count; ++i) list.push_back(video(std::to_string(from + i)));
    return list;
}

// A watch-later entry: ids and counts as numbers.
inline json entry(long id, long matchId = 0) {
    json v = video(std::to_string(id));
    for (const char* key : {"b_id", "cat_id", "comment_count", "like_count", "open_way", "rank", "type"}) v[key] = 7;
    v["id"] = id;
    v["match_id"] = matchId;
    return v;
}

inline json entries(long from, int count) {
    json list = json::array();
    for (int i = 0; i < count; ++i) list.push_back(entry(from + i));
    return list;
}

inline ScriptedResponse reply(json data, const std::string& status = "200") {
    return ScriptedResponse::json(json{{"status", status}, {"data", std::move(data)}}.dump());
}

inline bool toastSaid(const std::string& text) {
    for (const auto& t : platform::ui::Toast::all())
        for (const auto& said : t->textHistory())
            if (said == text) return true;
    return false;
}

// Stands for the sign-in screen.
class LoginStub : public platform::ui::ViewController {};

// A fresh app home whose API server is a scripted origin: every "index.php"
// request, GET or POST, goes to the one handler the test sets. The personal
// tab's scenes are registered.
class PersonalTest : public testsupport::AppHomeTest {
protected:
    using Handler = std::function<ScriptedResponse(const RecordedRequest&)>;

    void SetUp() override {
        AppHomeTest::SetUp();
        env().apiBaseUrl = origin.baseUrl();
        MeViewController::registerScene(Tools::mainStoryboard());
        DownLoadViewController::registerScene(Tools::mainStoryboard());
        Tools::mainStoryboard().registerScene(Tools::kLoginStoryboardIdentifier,
                                              [] { return std::make_shared<LoginStub>(); });
        for (const char* method : {"GET", "POST"}) {
            origin.on(method, "/index.php", [this](const RecordedRequest& r) {
                Handler h;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    h = handler;
                }
                return h ? h(r) : reply(json::array());
            });
        }
    }

    void answer(Handler h) {
        std::lock_guard<std::mutex> lock(mutex);
        handler = std::move(h);
    }
    std::vector<RecordedRequest> requests(const std::string& action) {
        std::vector<RecordedRequest> out;
        for (auto& r : origin.requestsTo("/index.php"))
            if (r.param("a") == action) out.push_back(r);
        return out;
    }
    // A page inside a parent screen at the root of a navigation stack in the
    // key window, as the personal tab holds its pages.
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
    // Lets real replies arrive for a while, the clock moving with them.
    void idle(double seconds = 0.3) {
        for (int i = 0; i < 6; ++i) {
            platform::RunLoop::main().runUntil([] { return false; }, seconds / 6);
            platform::RunLoop::main().advance(0.05);
        }
    }
    static void signIn(const std::string& avatar = "http://127.0.0.1/img/avatar.png") {
        signInAs("800001", avatar);
    }
    static void signInAs(const std::string& uid, const std::string& avatar = "http://127.0.0.1/img/avatar.png") {
        UserModel::sharedUser().setUserInfoWithAttributes(platform::Dictionary{
            {"uid", uid}, {"nickname", "演示球迷"}, {"avatar", avatar}, {"level", "0"}, {"credits", "0"}});
        platform::NotificationCenter::defaultCenter().post(UserModel::kLoginStateNotification);
    }
    static void signOutLocally() {
        UserModel::sharedUser().setUserInfoWithAttributes(platform::Dictionary{{"level", "0"}});
        platform::NotificationCenter::defaultCenter().post(UserModel::kLoginStateNotification);
    }
    static std::shared_ptr<VideoDetailPage> topVideoPage(const std::shared_ptr<platform::ui::NavigationController>& nav) {
        return std::dynamic_pointer_cast<VideoDetailPage>(nav->topViewController());
    }
    // The sign-in screen, in its own stack, presented over the key window's screens.
    static bool loginPresented() {
        auto vc = platform::ui::Application::shared().ensureKeyWindow()->rootViewController();
        for (; vc; vc = vc->presentedViewController()) {
            auto nav = std::dynamic_pointer_cast<platform::ui::NavigationController>(vc);
            if (nav && !nav->viewControllers().empty() &&
                std::dynamic_pointer_cast<LoginStub>(nav->viewControllers().front()))
                return true;
        }
        return false;
    }

    testsupport::ScriptedOrigin origin;
    std::shared_ptr<platform::ui::ViewController> parent;
    std::mutex mutex;
    Handler handler;
};

}  // namespace personaltest
