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
#include "tests/support/ScriptedApiTest.hpp"
#include "tests/support/VideoRecords.hpp"

namespace personaltest {

using nlohmann::json;
using testsupport::RecordedRequest;
using testsupport::ScriptedResponse;

// A video record as the server sends one in the recommended and bonus lists.
inline json video(const std::string& id, const std::string& duration = "95") {
    json v = testsupport::videoRecord(id, duration);
    v.update({{"match_id", "0"}, {"b_id", "1"}, {"cat_id", "1"}, {"type", "1"}, {"rank", "1"},
              {"create_time", "2024-05-0" + id.substr(id.size() - 1)}});
    return v;
}

// The ids from..from+count-1 as texts, as a list shows them.
inline std::vector<std::string> idRange(int from, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(std::to_string(from + i));
    return out;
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
class PersonalTest : public testsupport::ScriptedApiTest {
protected:
    void SetUp() override {
        ScriptedApiTest::SetUp();
        MeViewController::registerScene(Tools::mainStoryboard());
        DownLoadViewController::registerScene(Tools::mainStoryboard());
        Tools::mainStoryboard().registerScene(Tools::kLoginStoryboardIdentifier,
                                              [] { return std::make_shared<LoginStub>(); });
    }
    std::vector<std::string> apiMethods() const override { return {"GET", "POST"}; }
    std::vector<RecordedRequest> requests(const std::string& action) { return requestsWhere("a", action); }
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
};

}  // namespace personaltest
