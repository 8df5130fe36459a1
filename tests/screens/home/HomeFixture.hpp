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
#include "tests/support/ScriptedApiTest.hpp"
#include "tests/support/VideoRecords.hpp"

namespace hometest {

using nlohmann::json;

// A video record as the server sends one.
inline json video(const std::string& id, const std::string& duration = "95") {
    return testsupport::videoRecord(id, duration);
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
class HomeTest : public testsupport::ScriptedApiTest {
protected:
    void SetUp() override {
        ScriptedApiTest::SetUp();
        auto& storyboard = Tools::mainStoryboard();
        WebViewController::registerScene(storyboard);
        ScannerViewController::registerScene(storyboard);
        IndexViewController::registerScene(storyboard);
    }
    std::vector<testsupport::RecordedRequest> requests(const std::string& type) { return requestsWhere("type", type); }
};

}  // namespace hometest
