#pragma once
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/util/Tools.hpp"
#include "core/util/VideoDetailPage.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/foundation/Strings.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Storyboard.hpp"
#include "platform/ui/Window.hpp"
#include "screens/matches/MatchListViewController.hpp"
#include "screens/matches/MatchViewController.hpp"
#include "tests/support/ScriptedApiTest.hpp"

namespace matchtest {

using nlohmann::json;

// A match record as the server sends one; `kickoff` is Unix seconds.
inline json match(const std::string& id, int status, double kickoff, const std::string& date = "2027-01-15") {
    return json{{"id", id},
                {"league", "epl"},
                {"league_name", "英超"},
                {"number", "12"},
                {"date", date},
                {"time", "20:00"},
                {"home", "home" + id},
                {"away", "away" + id},
                {"home_logo", "http://127.0.0.1/logo/h" + id + ".png"},
                {"away_logo", "http://127.0.0.1/logo/a" + id + ".png"},
                {"home_scores", status == -1 ? "-1" : "2"},
                {"away_scores", status == -1 ? "-1" : "1"},
                {"wc_group", ""},
                {"has_video", "0"},
                {"has_live", "0"},
                {"match_status", status},
                {"liveArr", json::array()},
                {"strtotime", std::to_string(static_cast<long long>(kickoff))}};
}

inline testsupport::ScriptedResponse reply(json data, const std::string& status = "200") {
    return testsupport::ScriptedResponse::json(
        json{{"status", status}, {"data", std::move(data)}, {"row", 0}, {"section", 0}}.dump());
}

// Unix seconds of a local wall-clock time.
inline double localTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return static_cast<double>(std::mktime(&tm));
}

// Sets the device's time zone for the life of the object.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        if (old_) ::setenv("TZ", old_->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> old_;
};

// A fresh app home whose API server is a scripted origin answering
// "index.php" through one handler the test sets; the match scenes are registered.
class MatchTest : public testsupport::ScriptedApiTest {
protected:
    void SetUp() override {
        ScriptedApiTest::SetUp();
        MatchViewController::registerScene(Tools::mainStoryboard());
    }
    testsupport::ScriptedResponse unanswered(const testsupport::RecordedRequest&) override { return reply(json::array()); }

    // The same days for every request.
    void answerDays(json days) {
        answer([days](const testsupport::RecordedRequest&) { return reply(days); });
    }
    std::vector<testsupport::RecordedRequest> requests(const std::string& type) { return requestsWhere("type", type); }
    // A list page of the type inside a navigation stack in the key window, as a tab's page.
    std::shared_ptr<MatchListViewController> page(ScreenType type) {
        auto p = Tools::mainStoryboard().instantiate<MatchListViewController>(
            MatchListViewController::kStoryboardIdentifier);
        p->setType(type);
        nav = host(p);
        return p;
    }
    // The whole tab in a navigation stack in the key window.
    std::shared_ptr<MatchViewController> tab() {
        auto root = Tools::mainStoryboard().instantiate<MatchViewController>(MatchViewController::kStoryboardIdentifier);
        nav = platform::ui::NavigationController::withRoot(root);
        platform::ui::Application::shared().ensureKeyWindow()->setRootViewController(nav);
        root->loadViewIfNeeded();
        return root;
    }
    bool loaded(const std::shared_ptr<MatchListViewController>& p) { return reloaded(p); }
    std::shared_ptr<MatchCell> cell(const std::shared_ptr<MatchListViewController>& p, platform::ui::IndexPath ip) {
        auto table = p->tableView();
        table->scrollToRow(ip, platform::ui::TableView::ScrollPosition::Top, false);
        return std::dynamic_pointer_cast<MatchCell>(table->cellForRow(ip));
    }
    static double now() { return platform::RunLoop::main().now(); }

    std::shared_ptr<platform::ui::NavigationController> nav;
};

}  // namespace matchtest
