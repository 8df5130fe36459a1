/*
 * Checks that a LoadProgressTracker set as a web view's delegate passes start, finish and fail on
 * to the delegate behind it while it reports progress to its progress delegate and its progress
 * block. Both targets write to one shared Log, so each test can compare the exact interleaving of
 * forwarded events and progress reports.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/RunLoop.hpp"
#include "platform/web/LoadProgressTracker.hpp"
#include "tests/support/AppHome.hpp"
#include "tests/support/ScriptedOrigin.hpp"

using platform::LoadProgressTracker;
using platform::WebView;

namespace {

// One log for the forwarded events and the progress reports, to see their order.
struct Log {
    std::vector<std::string> lines;
};

class ForwardTarget : public platform::WebViewDelegate {
public:
    explicit ForwardTarget(Log& log) : log_(log) {}
    void webViewDidStartLoad(WebView&) override { log_.lines.push_back("start"); }
    void webViewDidFinishLoad(WebView& w) override {
        // The title is read back through the view, so a line such as "finish Live" shows that the
        // forwarded finish arrives once the page content is available.
        log_.lines.push_back("finish " + w.stringByEvaluatingJavaScriptFromString("document.title"));
    }
    void webViewDidFailLoadWithError(WebView&, const platform::Error& e) override {
        log_.lines.push_back("fail " + std::to_string(e.code));
    }

private:
    Log& log_;
};

class ProgressTarget : public platform::LoadProgressDelegate {
public:
    explicit ProgressTarget(Log& log) : log_(log) {}
    void webViewProgress(LoadProgressTracker&, float p) override {
        // std::to_string gives six decimals, so 0.1f becomes "0.100000" and 1.0f becomes
        // "1.000000"; keeping three characters logs "0.1" and "1.0".
        log_.lines.push_back("progress " + std::to_string(p).substr(0, 3));
    }

private:
    Log& log_;
};

class LoadProgressTrackerTest : public testsupport::AppHomeTest {
protected:
    void SetUp() override {
        AppHomeTest::SetUp();
        tracker->setWebViewProxyDelegate(next);
        tracker->setProgressDelegate(progress);
        web->setDelegate(tracker);
    }
    // Declared before the targets so that it is constructed first and the references they bind to
    // it are valid.
    Log log;
    std::shared_ptr<ForwardTarget> next = std::make_shared<ForwardTarget>(log);
    std::shared_ptr<ProgressTarget> progress = std::make_shared<ProgressTarget>(log);
    std::shared_ptr<LoadProgressTracker> tracker = std::make_shared<LoadProgressTracker>();
    std::shared_ptr<WebView> web = WebView::create();
};

}  // namespace

TEST_F(LoadProgressTrackerTest, ForwardsEventsAndReportsFromFirstFractionToOne) {
    testsupport::ScriptedOrigin origin;
    origin.on("GET", "/page", testsupport::ScriptedResponse::text("<title>Live</title>", "text/html"));
    std::vector<float> fractions;
    tracker->setProgressBlock([&](float p) { fractions.push_back(p); });

    web->loadRequest(platform::URLRequest{origin.url("/page")});
    // waitFor runs the loop until four lines exist; ASSERT stops the test here if they never come.
    ASSERT_TRUE(waitFor([&] { return log.lines.size() >= 4; }));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"start", "progress 0.1", "finish Live", "progress 1.0"}));
    // The block sees the same two values as the delegate, with nothing reported between them for
    // this one-resource page.
    EXPECT_EQ(fractions, (std::vector<float>{LoadProgressTracker::kInitialProgress, 1.0f}));
    EXPECT_FLOAT_EQ(tracker->progress(), 1.0f);
}

TEST_F(LoadProgressTrackerTest, AFailedLoadCompletesTheBar) {
    web->loadRequest(platform::URLRequest{"http://127.0.0.1:" +
                                          std::to_string(testsupport::ScriptedOrigin::unusedPort()) + "/"});
    ASSERT_TRUE(waitFor([&] { return log.lines.size() >= 4; }));
    // The load to an unused port ends in the fail event, and the tracker still reports 1.0 after
    // forwarding it.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"start", "progress 0.1", "fail -1004", "progress 1.0"}));
}

TEST_F(LoadProgressTrackerTest, WorksWithoutANextDelegate) {
    next.reset();
    web->loadHTMLString("<title>x</title>", "");
    // advance(0) runs pending main-loop work without waiting; the expected log holds no forwarded
    // events, so nothing may reach the forward target after the reset.
    platform::RunLoop::main().advance(0);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"progress 0.1", "progress 1.0"}));
}
