#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/Storyboard.hpp"
#include "platform/ui/TabBarController.hpp"
#include "platform/ui/Window.hpp"
#include "tests/support/AppHome.hpp"

using namespace platform::ui;

namespace {

// Records its life cycle into a shared log as "name:event".
class Screen : public ViewController {
public:
    Screen(std::string name, std::shared_ptr<std::vector<std::string>> log) : name_(std::move(name)), log_(std::move(log)) {}
    void viewDidLoad() override { log_->push_back(name_ + ":load"); }
    void viewWillAppear(bool) override { log_->push_back(name_ + ":willAppear"); }
    void viewDidAppear(bool) override { log_->push_back(name_ + ":didAppear"); }
    void viewWillDisappear(bool) override { log_->push_back(name_ + ":willDisappear"); }
    void viewDidDisappear(bool) override { log_->push_back(name_ + ":didDisappear"); }
    void viewDidUnload() override { log_->push_back(name_ + ":unload"); }

private:
    std::string name_;
    std::shared_ptr<std::vector<std::string>> log_;
};

struct ShowLog : NavigationControllerDelegate {
    std::vector<ViewController*> shown;
    void didShowViewController(NavigationController&, const std::shared_ptr<ViewController>& vc, bool) override {
        shown.push_back(vc.get());
    }
};

class ControllerTest : public testsupport::AppHomeTest {
protected:
    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<Screen> screen(const std::string& n) { return std::make_shared<Screen>(n, log); }
    std::shared_ptr<NavigationController> onScreen(std::shared_ptr<ViewController> root) {
        auto nav = NavigationController::withRoot(root);
        auto window = Application::shared().ensureKeyWindow();
        window->setRootViewController(nav);
        log->clear();
        return nav;
    }
    using Log = std::vector<std::string>;
};

TEST_F(ControllerTest, PushAndPopRunTheLifeCycleInThePhonesOrder) {
    auto a = screen("A");
    auto nav = onScreen(a);
    auto delegate = std::make_shared<ShowLog>();
    nav->delegate = delegate;
    auto b = screen("B");

    nav->pushViewController(b, true);
    EXPECT_EQ(*log, (Log{"B:load", "A:willDisappear", "B:willAppear"}));
    EXPECT_TRUE(delegate->shown.empty()) << "did-show waits for the animation";
    platform::RunLoop::main().advance(kTransitionDuration);
    EXPECT_EQ(*log, (Log{"B:load", "A:willDisappear", "B:willAppear", "A:didDisappear", "B:didAppear"}));
    EXPECT_EQ(delegate->shown, (std::vector<ViewController*>{b.get()}));
    EXPECT_EQ(b->navigationController(), nav);
    EXPECT_FALSE(a->view()->window()) << "only the top screen's view is on screen";

    log->clear();
    EXPECT_EQ(nav->popViewController(false), b);
    EXPECT_EQ(*log, (Log{"B:willDisappear", "A:willAppear", "B:didDisappear", "A:didAppear"}));
    EXPECT_FALSE(b->parentViewController());
    EXPECT_EQ(nav->popViewController(false), nullptr) << "the root stays";
}

TEST_F(ControllerTest, PushingTheSameScreenTwiceIsRefused) {
    auto a = screen("A");
    auto nav = onScreen(a);
    EXPECT_FALSE(nav->pushViewController(a, false));
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(ControllerTest, PopToRootReturnsWhatWasPoppedBottomFirst) {
    auto a = screen("A"), b = screen("B"), c = screen("C");
    auto nav = onScreen(a);
    nav->pushViewController(b, false);
    nav->pushViewController(c, false);
    log->clear();
    auto popped = nav->popToRootViewController(false);
    ASSERT_EQ(popped.size(), 2u);
    EXPECT_EQ(popped[0], b);
    EXPECT_EQ(popped[1], c);
    EXPECT_EQ(*log, (Log{"C:willDisappear", "A:willAppear", "C:didDisappear", "A:didAppear"}));
}

TEST_F(ControllerTest, PresentAndDismissRunCompletionsAfterTheTransition) {
    auto a = screen("A");
    auto nav = onScreen(a);
    auto modal = screen("M");
    bool presented = false, dismissed = false;
    ASSERT_TRUE(a->presentViewController(modal, true, [&] { presented = true; }));
    EXPECT_EQ(modal->presentingViewController(), nav) << "the container presents";
    EXPECT_FALSE(presented);
    platform::RunLoop::main().advance(kTransitionDuration);
    EXPECT_TRUE(presented);
    EXPECT_EQ(*log, (Log{"M:load", "M:willAppear", "A:willDisappear", "M:didAppear", "A:didDisappear"}));
    EXPECT_FALSE(a->presentViewController(screen("X"), false)) << "already presenting";

    log->clear();
    modal->dismissViewController(false, [&] { dismissed = true; });
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(*log, (Log{"M:willDisappear", "A:willAppear", "M:didDisappear", "A:didAppear"}));
    EXPECT_FALSE(nav->presentedViewController());
    EXPECT_TRUE(a->view()->window());
}

TEST_F(ControllerTest, AScreenCoveredByAModalComesBackAfterAMemoryWarning) {
    auto a = screen("A");
    auto nav = onScreen(a);
    auto modal = screen("M");
    nav->presentViewController(modal, false);
    Application::shared().simulateMemoryWarning();
    EXPECT_FALSE(nav->isViewLoaded()) << "covered by the modal, off the window";
    modal->dismissViewController(false);
    EXPECT_TRUE(nav->view()->window());
    EXPECT_TRUE(a->view()->window());
    EXPECT_EQ(a->appearance(), ViewController::Appearance::Appeared);
}

TEST_F(ControllerTest, MemoryWarningUnloadsOnlyViewsOffScreen) {
    auto a = screen("A"), b = screen("B");
    auto nav = onScreen(a);
    nav->pushViewController(b, false);
    log->clear();
    Application::shared().simulateMemoryWarning();
    EXPECT_EQ(*log, (Log{"A:unload"}));
    EXPECT_FALSE(a->isViewLoaded());
    EXPECT_TRUE(b->isViewLoaded());
    EXPECT_EQ(platform::NotificationCenter::defaultCenter().countPosted(
                  "UIApplicationDidReceiveMemoryWarningNotification"),
              1u);
    log->clear();
    nav->popViewController(false);
    EXPECT_EQ(*log, (Log{"A:load", "B:willDisappear", "A:willAppear", "B:didDisappear", "A:didAppear"}))
        << "reloaded when shown again";
}

TEST_F(ControllerTest, TabSelectionIsObservableAndSwapsTheVisibleChild) {
    auto tabs = std::make_shared<TabBarController>();
    auto a = screen("A"), b = screen("B");
    tabs->setViewControllers({a, b});
    Application::shared().ensureKeyWindow()->setRootViewController(tabs);
    std::vector<long> seen;
    tabs->observeSelectedIndex([&](const long& now, const long&) { seen.push_back(now); });
    log->clear();
    EXPECT_TRUE(tabs->tapTab(1));
    EXPECT_EQ(seen, (std::vector<long>{1}));
    EXPECT_EQ(*log, (Log{"B:load", "A:willDisappear", "B:willAppear", "A:didDisappear", "B:didAppear"}));
    EXPECT_EQ(b->tabBarController(), tabs);
    tabs->setSelectedIndex(7);
    EXPECT_EQ(tabs->selectedIndex(), 1);
}

TEST_F(ControllerTest, StoryboardMakesAFreshScreenPerCallAndNoneForUnknownNames) {
    int awoken = 0;
    struct Scene : ViewController {
        int* counter;
        explicit Scene(int* c) : counter(c) {}
        void awakeFromNib() override { ++*counter; }
    };
    auto& board = Storyboard::named("TestBoard");
    board.registerScene("LoginViewController", [&] { return std::make_shared<Scene>(&awoken); });
    auto one = board.instantiateViewController("LoginViewController");
    auto two = board.instantiate<Scene>("LoginViewController");
    ASSERT_TRUE(one && two);
    EXPECT_NE(one, two);
    EXPECT_EQ(one->storyboardIdentifier, "LoginViewController");
    EXPECT_EQ(awoken, 2);
    EXPECT_FALSE(board.instantiateViewController("Nope"));
    board.unregister("LoginViewController");
}

TEST_F(ControllerTest, StatusBarTapScrollsTheOneVisibleScrollsToTopView) {
    auto a = screen("A");
    onScreen(a);
    auto s1 = View::make<ScrollView>(Rect{0, 0, 320, 400});
    auto s2 = View::make<ScrollView>(Rect{0, 0, 320, 400});
    s1->contentSize = s2->contentSize = {320, 2000};
    a->view()->addSubview(s1);
    a->view()->addSubview(s2);
    s1->setContentOffset({0, 500});
    EXPECT_FALSE(Application::shared().tapStatusBar()) << "two candidates: the phone scrolls none";
    s2->scrollsToTop = false;
    EXPECT_TRUE(Application::shared().tapStatusBar());
    EXPECT_EQ(s1->contentOffset(), (Point{0, 0}));
}

}  // namespace
