#pragma once
#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/util/VideoDetailPage.hpp"
#include "platform/foundation/Environment.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Window.hpp"
#include "screens/shell/RefreshListViewController.hpp"
#include "tests/support/AppHome.hpp"
#include "tests/support/ScriptedOrigin.hpp"

namespace testsupport {

// A fresh app home whose API server is a scripted origin on 127.0.0.1:
// every "index.php" request of the methods `apiMethods()` names goes to the
// one handler the test sets with `answer`; before that, to `unanswered`.
class ScriptedApiTest : public AppHomeTest {
protected:
    using Handler = std::function<ScriptedResponse(const RecordedRequest&)>;

    void SetUp() override {
        AppHomeTest::SetUp();
        env().apiBaseUrl = origin.baseUrl();
        for (const auto& method : apiMethods()) {
            origin.on(method, "/index.php", [this](const RecordedRequest& r) {
                Handler h;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    h = handler_;
                }
                return h ? h(r) : unanswered(r);
            });
        }
    }

    virtual std::vector<std::string> apiMethods() const { return {"GET"}; }
    // What the server says while the test has set no handler.
    virtual ScriptedResponse unanswered(const RecordedRequest&) {
        return ScriptedResponse::json(R"({"status":"200","data":[]})");
    }

    void answer(Handler h) {
        std::lock_guard<std::mutex> lock(mutex_);
        handler_ = std::move(h);
    }
    // The "index.php" requests whose parameter `name` was `value`.
    std::vector<RecordedRequest> requestsWhere(const std::string& name, const std::string& value) {
        std::vector<RecordedRequest> out;
        for (auto& r : origin.requestsTo("/index.php"))
            if (r.param(name) == value) out.push_back(r);
        return out;
    }
    // A page inside a parent screen at the root of a navigation stack in the
    // key window, as a tab holds its pages.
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

    // Waits for a list's reload under way to end.
    bool reloaded(const std::shared_ptr<RefreshListViewController>& list) {
        return settle([&] { return !list->refreshControl()->isRefreshing(); });
    }
    // Scrolls a list to its end and waits for the load-more to end.
    bool scrollToEnd(const std::shared_ptr<RefreshListViewController>& list) {
        auto table = list->tableView();
        table->reloadIfNeeded();
        table->dragTo({0, std::max(0.0, table->contentSize.height - table->frame().height)});
        return settle([&] { return !list->isLoadMore(); });
    }
    // The video page on top of a navigation stack, if that is what is there.
    static std::shared_ptr<VideoDetailPage> topVideoPage(const std::shared_ptr<platform::ui::NavigationController>& nav) {
        return std::dynamic_pointer_cast<VideoDetailPage>(nav->topViewController());
    }

private:
    // Declared before the origin, so the origin's threads stop before these go.
    std::mutex mutex_;
    Handler handler_;

protected:
    ScriptedOrigin origin;
    std::shared_ptr<platform::ui::ViewController> parent;
};

}  // namespace testsupport
