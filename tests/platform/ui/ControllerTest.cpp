/*
 * Tests view controllers in containers and the window. Push, pop, present and dismiss must run the
 * appearance callbacks in a fixed order, and completions and did-events wait for the transition on
 * the main run loop. Child controllers appear and disappear with their views, memory warnings
 * unload only views off the window, and touches and status bar taps reach the right receiver.
 * Screen logs each life-cycle event as name:event into a log shared with the fixture. onScreen
 * puts a navigation controller in the key window and clears that log, so each expectation lists
 * only the events the test's own steps cause.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/Storyboard.hpp"
#include "platform/ui/TabBarController.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/Window.hpp"
#include "tests/support/AppHome.hpp"

using namespace platform::ui;

namespace {

// Records its life cycle into a shared log as "name:event".
class Screen : public ViewController {
public:
    // The log is shared, so all screens of one test write into one ordered list.
    Screen(std::string name, std::shared_ptr<std::vector<std::string>> log) : name_(std::move(name)), log_(std::move(log)) {}
    void viewDidLoad() override { log_->push_back(name_ + ":load"); }
    void viewWillAppear(bool) override {
        log_->push_back(name_ + ":willAppear");
        // The hook runs after the log entry, which lets a test add children while this screen is
        // appearing.
        if (onWillAppear) onWillAppear(*this);
    }
    void viewDidAppear(bool) override { log_->push_back(name_ + ":didAppear"); }
    void viewWillDisappear(bool) override { log_->push_back(name_ + ":willDisappear"); }
    void viewDidDisappear(bool) override {
        log_->push_back(name_ + ":didDisappear");
        // Also runs after logging, so a test can act on a screen that has just disappeared.
        if (onDidDisappear) onDidDisappear(*this);
    }
    void viewDidUnload() override { log_->push_back(name_ + ":unload"); }
    void willMoveToParentViewController(const std::shared_ptr<ViewController>& p) override {
        // Containment moves are logged only when asked for, keeping other tests' expected logs
        // short; a null parent logs as (none).
        if (logContainment) log_->push_back(name_ + (p ? ":willMove" : ":willMove(none)"));
    }
    void didMoveToParentViewController(const std::shared_ptr<ViewController>& p) override {
        if (logContainment) log_->push_back(name_ + (p ? ":didMove" : ":didMove(none)"));
    }

    bool logContainment = false;
    std::function<void(Screen&)> onWillAppear, onDidDisappear;

private:
    std::string name_;
    std::shared_ptr<std::vector<std::string>> log_;
};

// Records each controller the navigation delegate reports as shown, as a raw pointer for
// comparison.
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
        // Cleared after the window takes the controller, so the root's own loading and appearing
        // are in no expectation.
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
    // An animated push logs the new screen's load, then both will-events, at once.
    EXPECT_EQ(*log, (Log{"B:load", "A:willDisappear", "B:willAppear"}));
    EXPECT_TRUE(delegate->shown.empty()) << "did-show waits for the animation";
    // Advancing by one transition finishes it: the did-events run, then the delegate's did-show.
    platform::RunLoop::main().advance(kTransitionDuration);
    EXPECT_EQ(*log, (Log{"B:load", "A:willDisappear", "B:willAppear", "A:didDisappear", "B:didAppear"}));
    EXPECT_EQ(delegate->shown, (std::vector<ViewController*>{b.get()}));
    EXPECT_EQ(b->navigationController(), nav);
    // The covered screen's view leaves the window.
    EXPECT_FALSE(a->view()->window()) << "only the top screen's view is on screen";

    log->clear();
    EXPECT_EQ(nav->popViewController(false), b);
    // A non-animated pop runs all four events at once: the will-events before the did-events, and
    // the leaving screen first in each pair.
    EXPECT_EQ(*log, (Log{"B:willDisappear", "A:willAppear", "B:didDisappear", "A:didAppear"}));
    EXPECT_FALSE(b->parentViewController());
    // Popping with only the root left returns null and keeps the root.
    EXPECT_EQ(nav->popViewController(false), nullptr) << "the root stays";
}

TEST_F(ControllerTest, APoppedPageHasLeftTheStackAndItsNavigationControllerWhenItDisappears) {
    for (bool animated : {false, true}) {
        SCOPED_TRACE(animated ? "animated" : "not animated");
        auto home = screen("H"), list = screen("L"), video = screen("V");
        auto nav = onScreen(home);
        nav->pushViewController(list, false);
        nav->pushViewController(video, false);
        video->logContainment = true;
        bool hadNavigation = true;
        // A page that closes "the top page" when it finds itself gone.
        video->onDidDisappear = [&](Screen& s) {
            // If the popped page still saw its navigation controller here, its own pop would
            // remove L as well; the test expects it to see none.
            auto n = s.navigationController();
            hadNavigation = n != nullptr;
            if (n) n->popViewController(false);
        };
        log->clear();
        // Runs for both animated and non-animated pops; advancing by one transition finishes the
        // animated one.
        nav->popViewController(animated);  // one tap on back
        platform::RunLoop::main().advance(kTransitionDuration);
        EXPECT_EQ(nav->viewControllers(), (std::vector<std::shared_ptr<ViewController>>{home, list}));
        EXPECT_FALSE(hadNavigation);
        // The page is detached (willMove and didMove with no parent) before each of its disappear
        // events, which is why didDisappear finds no navigation controller.
        EXPECT_EQ(*log, (Log{"V:willMove(none)", "V:willDisappear", "L:willAppear", "V:didMove(none)",
                             "V:didDisappear", "L:didAppear"}));
    }
}

TEST_F(ControllerTest, PushingTheSameScreenTwiceIsRefused) {
    auto a = screen("A");
    auto nav = onScreen(a);
    // Pushing a screen already on the stack returns false and adds nothing.
    EXPECT_FALSE(nav->pushViewController(a, false));
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(ControllerTest, PopToRootReturnsWhatWasPoppedBottomFirst) {
    auto a = screen("A"), b = screen("B"), c = screen("C");
    auto nav = onScreen(a);
    nav->pushViewController(b, false);
    nav->pushViewController(c, false);
    log->clear();
    // The popped list is bottom first: B, then C.
    auto popped = nav->popToRootViewController(false);
    ASSERT_EQ(popped.size(), 2u);
    EXPECT_EQ(popped[0], b);
    EXPECT_EQ(popped[1], c);
    // Only the top screen and the root get appearance events; B, covered the whole time, gets
    // none.
    EXPECT_EQ(*log, (Log{"C:willDisappear", "A:willAppear", "C:didDisappear", "A:didAppear"}));
}

TEST_F(ControllerTest, PresentAndDismissRunCompletionsAfterTheTransition) {
    auto a = screen("A");
    auto nav = onScreen(a);
    auto modal = screen("M");
    bool presented = false, dismissed = false;
    ASSERT_TRUE(a->presentViewController(modal, true, [&] { presented = true; }));
    // The navigation controller, not A, becomes the presenter, because A sits inside it.
    EXPECT_EQ(modal->presentingViewController(), nav) << "the container presents";
    EXPECT_FALSE(presented);
    platform::RunLoop::main().advance(kTransitionDuration);
    EXPECT_TRUE(presented);
    // The modal's will-event and did-event each come before the covered screen's matching event.
    EXPECT_EQ(*log, (Log{"M:load", "M:willAppear", "A:willDisappear", "M:didAppear", "A:didDisappear"}));
    // A second present while one is already shown is refused.
    EXPECT_FALSE(a->presentViewController(screen("X"), false)) << "already presenting";

    log->clear();
    modal->dismissViewController(false, [&] { dismissed = true; });
    // A non-animated dismiss runs its completion before returning.
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(*log, (Log{"M:willDisappear", "A:willAppear", "M:didDisappear", "A:didAppear"}));
    EXPECT_FALSE(nav->presentedViewController());
    EXPECT_TRUE(a->view()->window());
}

TEST_F(ControllerTest, DismissingFromTheBottomOfAStackOfModalsRemovesTheOnesBetweenQuietly) {
    auto a = screen("A"), b = screen("B"), c = screen("C");
    auto nav = onScreen(a);
    ASSERT_TRUE(a->presentViewController(b, false));
    ASSERT_TRUE(b->presentViewController(c, false));
    log->clear();
    bool done = false;
    a->dismissViewController(true, [&] { done = true; });
    // Only the top modal C and the uncovered A get events; B gets none.
    EXPECT_EQ(*log, (Log{"C:willDisappear", "A:willAppear"}));
    // C stays on the window while it animates away, and B is taken off at once.
    EXPECT_TRUE(c->view()->window()) << "the top one is what is animated away";
    EXPECT_FALSE(b->view()->window());
    platform::RunLoop::main().advance(kTransitionDuration);
    EXPECT_TRUE(done);
    EXPECT_EQ(*log, (Log{"C:willDisappear", "A:willAppear", "C:didDisappear", "A:didAppear"}));
    EXPECT_FALSE(nav->presentedViewController());
    // After the transition every presenting link in the chain is cleared.
    EXPECT_FALSE(b->presentingViewController());
    EXPECT_FALSE(b->presentedViewController());
    EXPECT_FALSE(c->presentingViewController());
    EXPECT_FALSE(c->view()->window());
    EXPECT_TRUE(a->view()->window());
    // B ends up Disappeared even though it logged no events.
    EXPECT_EQ(b->appearance(), ViewController::Appearance::Disappeared);
}

TEST_F(ControllerTest, AChildControllerAppearsAndDisappearsWithItsViewUnderAShownParent) {
    auto parent = screen("P");
    auto nav = onScreen(parent);
    // Order matters: add the child, add its view, then call didMove with the parent.
    auto contain = [&](const std::shared_ptr<ViewController>& p, const std::shared_ptr<ViewController>& child) {
        p->addChildViewController(child);
        p->view()->addSubview(child->view());
        child->didMoveToParentViewController(p);
    };
    // A pager adding its pages while shown.
    auto page = screen("C");
    contain(parent, page);
    // Under a shown parent, adding the view loads the child and runs both appear events at once.
    EXPECT_EQ(*log, (Log{"C:load", "C:willAppear", "C:didAppear"}));
    log->clear();
    // Removing the view runs both disappear events.
    page->view()->removeFromSuperview();
    EXPECT_EQ(*log, (Log{"C:willDisappear", "C:didDisappear"}));

    // Added under a covered parent: nothing until the parent comes back, then once.
    nav->pushViewController(screen("X"), false);
    // X now covers P, so D, added next, only loads.
    auto later = screen("D");
    log->clear();
    contain(parent, later);
    EXPECT_EQ(*log, (Log{"D:load"}));
    nav->popViewController(false);
    // On the pop, D appears with P, each of D's events right after P's matching one.
    EXPECT_EQ(*log, (Log{"D:load", "X:willDisappear", "P:willAppear", "D:willAppear", "X:didDisappear",
                         "P:didAppear", "D:didAppear"}));

    // Added while the parent is appearing: it appears with the parent, after the animation.
    auto pushed = screen("Q");
    auto inner = screen("E");
    // E is added inside Q's willAppear; the parent check keeps it from being added twice if
    // willAppear runs again.
    pushed->onWillAppear = [&](Screen& q) {
        if (!inner->parentViewController()) contain(q.shared_from_this(), inner);
    };
    log->clear();
    nav->pushViewController(pushed, true);
    // E loads and runs willAppear inside Q's willAppear, while the push is still animating.
    EXPECT_EQ(*log, (Log{"Q:load", "P:willDisappear", "D:willDisappear", "Q:willAppear", "E:load",
                         "E:willAppear"}));
    platform::RunLoop::main().advance(kTransitionDuration);
    // E's didAppear comes once, last in the log, after the transition.
    EXPECT_EQ(log->back(), "E:didAppear");
    EXPECT_EQ(std::count(log->begin(), log->end(), "E:didAppear"), 1);
    EXPECT_EQ(inner->appearance(), ViewController::Appearance::Appeared);
}

TEST_F(ControllerTest, AFieldBeingEditedResignsAndLowersTheKeyboardWhenItsScreenLeaves) {
    struct Case {
        const char* name;
        std::function<void(NavigationController&, const std::shared_ptr<ViewController>&)> show, leave;
    };
    // Each case shows the form one way and removes it, animated, the matching way.
    const std::vector<Case> cases{
        {"popped", [](NavigationController& n, auto& s) { n.pushViewController(s, false); },
         [](NavigationController& n, auto&) { n.popViewController(true); }},
        {"dismissed", [](NavigationController& n, auto& s) { n.presentViewController(s, false); },
         [](NavigationController&, auto& s) { s->dismissViewController(true); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto nav = onScreen(screen("A"));
        auto form = screen("F");
        auto field = View::make<TextField>(Rect{10, 10, 300, 40});
        form->view()->addSubview(field);
        c.show(*nav, form);
        ASSERT_TRUE(field->becomeFirstResponder());
        auto& center = platform::NotificationCenter::defaultCenter();
        // Taken as a baseline, because the count includes every earlier post.
        auto hidesBefore = center.countPosted(Keyboard::WillHide);
        c.leave(*nav, form);
        platform::RunLoop::main().advance(kTransitionDuration);
        EXPECT_FALSE(field->window());
        EXPECT_FALSE(field->isFirstResponder());
        EXPECT_FALSE(Keyboard::isShown());
        // Exactly one will-hide post for the one departure.
        EXPECT_EQ(center.countPosted(Keyboard::WillHide), hidesBefore + 1);
    }
}

TEST_F(ControllerTest, AScreenCoveredByAModalComesBackAfterAMemoryWarning) {
    auto a = screen("A");
    auto nav = onScreen(a);
    auto modal = screen("M");
    nav->presentViewController(modal, false);
    Application::shared().simulateMemoryWarning();
    // The modal covers nav, so nav's whole view is off the window and the warning unloads it.
    EXPECT_FALSE(nav->isViewLoaded()) << "covered by the modal, off the window";
    // Dismissing loads nav's view and A's view again and puts them back on the window, with A
    // appeared.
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
    // Only A, off the window under B, is unloaded; B, on screen, keeps its view.
    EXPECT_EQ(*log, (Log{"A:unload"}));
    EXPECT_FALSE(a->isViewLoaded());
    EXPECT_TRUE(b->isViewLoaded());
    // The warning is also posted once as a notification.
    EXPECT_EQ(platform::NotificationCenter::defaultCenter().countPosted(
                  "UIApplicationDidReceiveMemoryWarningNotification"),
              1u);
    log->clear();
    nav->popViewController(false);
    // Popping loads A again first, then runs the usual pop events.
    EXPECT_EQ(*log, (Log{"A:load", "B:willDisappear", "A:willAppear", "B:didDisappear", "A:didAppear"}))
        << "reloaded when shown again";
}

TEST_F(ControllerTest, TabSelectionIsObservableAndSwapsTheVisibleChild) {
    auto tabs = std::make_shared<TabBarController>();
    auto a = screen("A"), b = screen("B");
    tabs->setViewControllers({a, b});
    Application::shared().ensureKeyWindow()->setRootViewController(tabs);
    std::vector<long> seen;
    // The observer receives the new and the old index; only the new one is kept.
    tabs->observeSelectedIndex([&](const long& now, const long&) { seen.push_back(now); });
    log->clear();
    // Tapping tab 1 notifies the observer once and swaps the visible child with the full
    // appearance sequence.
    EXPECT_TRUE(tabs->tapTab(1));
    EXPECT_EQ(seen, (std::vector<long>{1}));
    EXPECT_EQ(*log, (Log{"B:load", "A:willDisappear", "B:willAppear", "A:didDisappear", "B:didAppear"}));
    EXPECT_EQ(b->tabBarController(), tabs);
    // An index outside the two tabs is ignored, and the selection stays at 1.
    tabs->setSelectedIndex(7);
    EXPECT_EQ(tabs->selectedIndex(), 1);
}

TEST_F(ControllerTest, StoryboardMakesAFreshScreenPerCallAndNoneForUnknownNames) {
    int awoken = 0;
    // Counts its awakeFromNib calls through a pointer into the test.
    struct Scene : ViewController {
        int* counter;
        explicit Scene(int* c) : counter(c) {}
        void awakeFromNib() override { ++*counter; }
    };
    auto& board = Storyboard::named("TestBoard");
    // The factory builds a new Scene on every call, so the two results differ.
    board.registerScene("LoginViewController", [&] { return std::make_shared<Scene>(&awoken); });
    auto one = board.instantiateViewController("LoginViewController");
    auto two = board.instantiate<Scene>("LoginViewController");
    ASSERT_TRUE(one && two);
    EXPECT_NE(one, two);
    EXPECT_EQ(one->storyboardIdentifier, "LoginViewController");
    // awakeFromNib runs once per instance, two times in all.
    EXPECT_EQ(awoken, 2);
    EXPECT_FALSE(board.instantiateViewController("Nope"));
    // Removes the scene so that the board looked up by name does not keep it after this test.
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
    // Two views on screen scroll to top, so the tap scrolls neither and returns false.
    EXPECT_FALSE(Application::shared().tapStatusBar()) << "two candidates: the phone scrolls none";
    s2->scrollsToTop = false;
    // With s2 opted out, s1 is the only candidate and returns to offset 0.
    EXPECT_TRUE(Application::shared().tapStatusBar());
    EXPECT_EQ(s1->contentOffset(), (Point{0, 0}));
}

}  // namespace

namespace {
// Records the touches that reach it; with `handles` off it passes them on.
class TouchedScreen : public Screen {
public:
    using Screen::Screen;
    // Each touch is counted. When handles is false the touch also goes to the ViewController base,
    // which the test below shows reaching the parent.
    void touchesBegan() override {
        ++began;
        if (!handles) ViewController::touchesBegan();
    }
    void touchesEnded() override {
        ++ended;
        if (!handles) ViewController::touchesEnded();
    }
    bool handles = true;
    int began = 0;
    int ended = 0;
};
}  // namespace

// The window hands a touch to what is at the point: a control, a tap
// recogniser or a list takes it; anything else goes to the controller whose
// view holds the point, and from a child that passes it on to its parent.
TEST_F(ControllerTest, ATouchNoControlTakesReachesTheControllerUnderIt) {
    auto parent = std::make_shared<TouchedScreen>("parent", log);
    auto child = std::make_shared<TouchedScreen>("child", log);
    onScreen(parent);
    auto root = parent->view();
    parent->addChildViewController(child);
    // The child's view covers y 300 to 500 of the parent's view.
    child->view()->setFrame({0, 300, 320, 200});
    root->addSubview(child->view());
    auto button = View::make<Button>(Rect{10, 100, 100, 40});
    int pressed = 0;
    button->addTarget([&](Control&) { ++pressed; }, ControlEvent::TouchUpInside);
    root->addSubview(button);
    auto label = View::make<View>(Rect{0, 0, 50, 20});
    button->addSubview(label);  // a touch on the button's title is the button's
    auto list = View::make<ScrollView>(Rect{200, 100, 100, 100});
    root->addSubview(list);
    auto cover = View::make<View>(Rect{0, 0, 320, 568});
    cover->userInteractionEnabled = false;  // an overlay that lets touches through
    root->addSubview(cover);
    auto window = Application::shared().keyWindow();
    // A point inside a view, in window coordinates.
    const auto at = [](const std::shared_ptr<View>& v, double x = 5, double y = 5) {
        // Passing nullptr gives window coordinates; x and y are offsets from the view's top-left
        // corner, 5 by default.
        const Rect r = v->convertRect(v->bounds(), nullptr);
        return Point{r.x + x, r.y + y};
    };

    ASSERT_TRUE(window->touch(at(label)));
    // The point (150, 50) in the parent's view misses the button (x 10 to 110, y 100 to 140), the
    // list (x 200 to 300, y 100 to 200) and the child (from y 300). Only the non-interactive cover
    // is there, so the parent gets the touch.
    ASSERT_TRUE(window->touch(at(root, 150, 50)));
    ASSERT_TRUE(window->touch(at(list)));
    // Only the label touch presses the button, and the list keeps its own touch. A touch that
    // reaches a controller gives it one began and one ended.
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(parent->began, 1) << "only the touch beside the controls";
    EXPECT_EQ(parent->ended, 1);

    ASSERT_TRUE(window->touch(at(child->view())));
    EXPECT_EQ(child->began, 1);
    EXPECT_EQ(parent->began, 1) << "the child handled it";
    child->handles = false;
    ASSERT_TRUE(window->touch(at(child->view())));
    EXPECT_EQ(child->began, 2);
    EXPECT_EQ(parent->began, 2) << "passed on to the parent";
    EXPECT_EQ(parent->ended, 2);

    button->hidden = true;
    // The hidden button is skipped, so the touch falls to the parent.
    ASSERT_TRUE(window->touch(at(button)));
    EXPECT_EQ(pressed, 1) << "a hidden button takes nothing";
    EXPECT_EQ(parent->began, 3);
    // touch returns false for a point outside the window.
    EXPECT_FALSE(window->touch({-5, 10})) << "outside the window";
}
