/*
 * Tests the UI toolkit one behaviour at a time: view-tree order and re-parenting, observable
 * values, control targets and states, swipe cells, alerts, toasts, the keyboard, scrolling,
 * collection layout, small controls, image loading, animation, URL opening and text measurement.
 * Each test builds its own views inside the AppHomeTest fixture. Time moves only through
 * RunLoop::main().advance, so delayed hides and animation completions run exactly when a test
 * advances the clock. Tests that replace a process-wide hook (the image loader, the fatal-error
 * handler) put the previous one back at their end.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/ui/UI.hpp"
#include "tests/support/AppHome.hpp"

using namespace platform::ui;

namespace {

// Adds nothing to AppHomeTest; it exists only to give these tests their own fixture name.
class ControlsTest : public testsupport::AppHomeTest {};

TEST_F(ControlsTest, SubviewOrderingAndTagLookup) {
    // Only the root gets a frame; the children keep the default frame from make, which this test
    // never relies on.
    auto root = View::make<View>(Rect{0, 0, 100, 100});
    auto a = View::make<View>(), b = View::make<View>(), c = View::make<View>();
    b->tag = 7;
    root->addSubview(a);
    root->addSubview(b);
    root->insertSubviewBelow(c, a);
    // insertSubviewBelow places c just under a, at index 0, so the order runs from back to front
    // as c, a, b.
    EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<View>>{c, a, b}));
    root->bringSubviewToFront(c);
    root->sendSubviewToBack(b);
    // Trace: bringSubviewToFront(c) turns {c, a, b} into {a, b, c}, then sendSubviewToBack(b)
    // gives {b, a, c}.
    EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<View>>{b, a, c}));
    // viewWithTag searches the root's subtree and returns the view whose tag is 7.
    EXPECT_EQ(root->viewWithTag(7), b);
    // Adding b to a must also detach it from root, so a view never sits in two subview lists at
    // once.
    a->addSubview(b);  // moving re-parents
    EXPECT_EQ(root->subviews().size(), 2u);
    EXPECT_EQ(b->superview(), a);
    // Both calls must be refused without changing the tree; had the second one worked, root would
    // have gained a superview, which the next line rules out.
    root->addSubview(root);  // a view cannot hold itself
    a->addSubview(root);     // nor its ancestor
    EXPECT_FALSE(root->superview());
    // The center set here is thrown away by setFrame; center is then read back from the new frame,
    // so {0, 0, 20, 10} yields {10, 5}.
    b->setCenter({50, 50});
    b->setFrame({0, 0, 20, 10});
    EXPECT_EQ(b->center(), (Point{10, 5}));
}

TEST_F(ControlsTest, AddingAViewNamedByItsOldParentsListMovesThatView) {
    auto from = View::make<View>(), to = View::make<View>();
    auto x = View::make<View>(), y = View::make<View>(), z = View::make<View>();
    // The three children go in as x, y, z, so index 0 is x.
    for (auto& v : {x, y, z}) from->addSubview(v);
    // x is taken from the same list it is removed from while it moves; the expectations check that
    // x, and not y sliding into its slot, ends up in `to`.
    to->addSubview(from->subviews()[0]);  // a reference into the list the view leaves
    EXPECT_EQ(to->subviews(), (std::vector<std::shared_ptr<View>>{x}));
    EXPECT_EQ(from->subviews(), (std::vector<std::shared_ptr<View>>{y, z}));
    EXPECT_EQ(x->superview(), to);
    EXPECT_EQ(y->superview(), from);
    // y sits at index 1 of {y, z}, so after the previous step this actually moves z; moving it to
    // index 0 inside the same parent gives {z, y}.
    from->insertSubview(from->subviews()[1], 0);  // within one parent too
    EXPECT_EQ(from->subviews(), (std::vector<std::shared_ptr<View>>{z, y}));
}

TEST_F(ControlsTest, ARemovedObserverIsReleasedAtOnce) {
    Observable<int> value(0);
    // After the reset below, the lambda's capture holds the only strong reference, so the weak
    // pointer shows exactly when the handler itself is destroyed.
    auto captured = std::make_shared<int>(0);
    std::weak_ptr<int> watch = captured;
    auto id = value.observe([captured](const int& now, const int&) { *captured = now; });
    captured.reset();
    // Calling the handler once proves it was live before it is removed.
    value.set(1);
    value.removeObserver(id);
    EXPECT_TRUE(watch.expired()) << "the handler and what it captured go with the removal";
    EXPECT_EQ(value.observerCount(), 0u);

    // A handler that removes itself while it runs finishes safely and is not told again.
    int calls = 0;
    // self is captured by reference, so the lambda reads the id assigned just below even though
    // the id does not exist yet when the lambda is built.
    Observable<int>::Id self = 0;
    self = value.observe([&](const int&, const int&) {
        ++calls;
        value.removeObserver(self);
    });
    // The first set runs the handler, which removes itself while the observer list is being
    // notified; the second set then finds no observers, which leaves calls at 1.
    value.set(2);
    value.set(3);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(value.observerCount(), 0u);
}

TEST_F(ControlsTest, ButtonTapRunsActionsOnlyWhileTheTargetLivesAndTheButtonIsEnabled) {
    auto button = View::make<Button>();
    int taps = 0;
    auto owner = std::make_shared<int>(0);
    // Passing owner ties the action's life to that object: once owner is gone the action is
    // skipped while tap still reports success.
    button->addTarget([&](Control&) { ++taps; }, ControlEvent::TouchUpInside, owner);
    EXPECT_TRUE(button->tap());
    // A disabled button makes tap return false and runs no action.
    button->setEnabled(false);
    EXPECT_FALSE(button->tap());
    button->setEnabled(true);
    owner.reset();
    // tap returns true because the button is enabled, but taps stays at 1 because the target's
    // owner was released on the line before.
    EXPECT_TRUE(button->tap());
    EXPECT_EQ(taps, 1);

    button->setTitle("关注");
    // Only the normal and Selected titles are set; the lookups below show which stored title each
    // other state resolves to.
    button->setTitle("已关注", Selected);
    button->setSelected(true);
    EXPECT_EQ(button->currentTitle(), "已关注");
    // Selected | Highlighted has no title of its own and resolves to the Selected title, while
    // Disabled, never set, falls back to the normal title.
    EXPECT_EQ(button->titleForState(Selected | Highlighted), "已关注");
    EXPECT_EQ(button->titleForState(Disabled), "关注");
}

TEST_F(ControlsTest, SwipeCellRefusesAStateItsDelegateForbids) {
    // The delegate records right-button presses and forbids only the Left state, so the test can
    // see one refusal and one allowed swipe.
    struct OnlyRight : SwipeableTableViewCellDelegate {
        std::vector<long> pressed;
        bool shouldHideUtilityButtonsOnSwipe(SwipeableTableViewCell&) override { return true; }
        bool canSwipeToState(SwipeableTableViewCell&, SwipeCellState s) override { return s != SwipeCellState::Left; }
        void didTriggerRightUtilityButtonWithIndex(SwipeableTableViewCell&, long i) override { pressed.push_back(i); }
    };
    auto d = std::make_shared<OnlyRight>();
    auto cell = View::make<SwipeableTableViewCell>("Cell");
    std::vector<std::shared_ptr<Button>> left, right;
    // addUtilityButton appends a new button with the given colour and title to the vector it is
    // given; the vectors are then handed to the cell.
    SwipeableTableViewCell::addUtilityButton(left, Color::gray(), "L");
    SwipeableTableViewCell::addUtilityButton(right, Color::rgb255(239, 13, 0), "删除");
    cell->setLeftUtilityButtons(left);
    cell->setRightUtilityButtons(right);
    cell->delegate = d;

    // The delegate vetoes Left, so swipeTo returns false and the cell stays in Center.
    EXPECT_FALSE(cell->swipeTo(SwipeCellState::Left));
    EXPECT_EQ(cell->cellState(), SwipeCellState::Center);
    EXPECT_TRUE(cell->swipeTo(SwipeCellState::Right));
    // With the row open to the right, button 0 can be pressed and its index reaches the delegate.
    EXPECT_TRUE(cell->pressRightUtilityButton(0));
    EXPECT_EQ(d->pressed, (std::vector<long>{0}));
    // beginSwipe on an open row snaps it back to Center before any new swipe, which hides the
    // utility buttons again.
    cell->beginSwipe();
    EXPECT_EQ(cell->cellState(), SwipeCellState::Center) << "starting to swipe an open row closes it";
    EXPECT_FALSE(cell->pressRightUtilityButton(0)) << "closed buttons cannot be pressed";
}

TEST_F(ControlsTest, AlertPressedByTitleTellsDelegateAndCallbackThenGoesAway) {
    // Records the click and dismissal indexes separately, so the test can check that both are
    // reported for one press.
    struct Recorder : AlertViewDelegate {
        std::vector<long> clicked, dismissed;
        void clickedButtonAtIndex(AlertView&, long i) override { clicked.push_back(i); }
        void didDismissWithButtonIndex(AlertView&, long i) override { dismissed.push_back(i); }
    };
    auto rec = std::make_shared<Recorder>();
    // The cancel title is listed apart from the others; the index checks below show that it takes
    // index 0 and the other titles follow from 1.
    auto alert = AlertView::make("发现新版本", "", rec, "取消", {"更新"});
    alert->tag = 300;
    long viaCallback = -1;
    // onButton is a second channel beside the delegate; both must receive the same index.
    alert->onButton = [&](ButtonPrompt&, long i) { viaCallback = i; };
    alert->show();
    ASSERT_EQ(AlertView::visibleAlerts().size(), 1u);
    // latest() returns the most recently shown alert, the same one the test holds.
    EXPECT_EQ(AlertView::latest()->tag, 300);
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
    // Pressing by title finds the button's index (1 for the single other button), tells the
    // delegate and the callback, then dismisses the alert.
    EXPECT_TRUE(AlertView::latest()->pressButton("更新"));
    EXPECT_EQ(rec->clicked, (std::vector<long>{1}));
    EXPECT_EQ(rec->dismissed, (std::vector<long>{1}));
    EXPECT_EQ(viaCallback, 1);
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    EXPECT_FALSE(alert->pressButton("更新")) << "a dismissed alert takes no presses";

    // In an action sheet the cancel button goes after the two other buttons, so its index is 2
    // rather than the alert's 0.
    auto sheet = ActionSheet::make("", {}, "取消", "", {"微信", "微博"});
    sheet->showInView(View::make<View>());
    EXPECT_EQ(sheet->buttonTitleAtIndex(2), "取消");
    EXPECT_EQ(sheet->cancelButtonIndex(), 2);
}

TEST_F(ControlsTest, AnAlertDismissedFromItsOwnButtonCallbackReportsItsDismissalOnce) {
    struct Recorder : AlertViewDelegate {
        std::vector<std::string> events;
        // Dismisses the alert from inside its own click callback, the case where pressButton's own
        // dismissal must not report a second time.
        void clickedButtonAtIndex(AlertView& a, long i) override {
            events.push_back("clicked " + std::to_string(i));
            a.dismissWithClickedButtonIndex(i, true);
        }
        void willDismissWithButtonIndex(AlertView&, long i) override {
            events.push_back("willDismiss " + std::to_string(i));
        }
        void didDismissWithButtonIndex(AlertView&, long i) override {
            events.push_back("didDismiss " + std::to_string(i));
        }
    };
    auto rec = std::make_shared<Recorder>();
    auto alert = AlertView::make("提示", "", rec, "知道了", {"查看"});
    alert->show();
    EXPECT_TRUE(alert->pressButton("查看"));
    // willDismiss and didDismiss each appear once, in that order, after the click, though both the
    // delegate and pressButton set off a dismissal.
    EXPECT_EQ(rec->events, (std::vector<std::string>{"clicked 1", "willDismiss 1", "didDismiss 1"}));
    EXPECT_FALSE(alert->isVisible());
}

TEST_F(ControlsTest, ToastsNeverHiddenAreReleasedWithTheirHostAndTheRecordsStayBounded) {
    auto host = View::make<View>(Rect{0, 0, 320, 480});
    // The int is shared by both completions; the weak pointer shows when the last toast holding a
    // completion lets go of it.
    auto captured = std::make_shared<int>(0);
    std::weak_ptr<int> watch = captured;
    auto kept = Toast::show(host);  // hidden later: its completion must still run
    kept->completion = [captured] { ++*captured; };
    kept->hide(true, 1.0);
    // Only a weak reference is kept, so the host and the toast registry are the only things that
    // could keep this toast alive.
    std::weak_ptr<Toast> forgotten = Toast::show(host);
    forgotten.lock()->completion = [captured] {};
    captured.reset();
    // Dropping the last reference to the host must also free the toast that was never hidden,
    // taking its completion and captures with it.
    host.reset();  // the screen goes without hiding its progress toast
    EXPECT_TRUE(forgotten.expired()) << "released with what its completion captured";
    // The registry keeps only the toast whose hide is still pending.
    EXPECT_EQ(Toast::all(), (std::vector<std::shared_ptr<Toast>>{kept}));
    EXPECT_FALSE(watch.expired()) << "the toast with a hide pending still holds its completion";
    // The pending hide was scheduled 1.0 ahead, so advancing by 1.0 runs it; its completion runs
    // and is then released, which frees the shared int.
    platform::RunLoop::main().advance(1.0);
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(kept->isShowing());

    auto screen = View::make<View>(Rect{0, 0, 320, 480});
    // Each toast here stays showing because none is hidden, and all 600 are shown on the same
    // screen.
    for (int i = 0; i < 600; ++i) Toast::show(screen)->setLabelText(std::to_string(i));
    // The registry keeps at most 500 records, dropping the oldest first, so the newest, labelled
    // 599, is still there.
    EXPECT_EQ(Toast::all().size(), 500u) << "the limit holds for toasts still showing too";
    EXPECT_EQ(Toast::latest()->labelText, "599");
}

TEST_F(ControlsTest, ToastsStackAndEachHidesAfterItsDelayOnTheClock) {
    auto host = View::make<View>(Rect{0, 0, 320, 480});
    auto first = Toast::show(host);
    first->mode = Toast::Mode::Text;
    first->setDetailsLabelText("网络不给力");
    // Hides after 1.5 seconds of clock time; a different delay is given to the second toast so the
    // two hides can be told apart.
    first->hide(true, 1.5);
    auto second = Toast::show(host);
    // Every label text set is kept in order, which textHistory returns below.
    second->setLabelText("下载中 10%");
    second->setLabelText("下载中 50%");
    second->hide(true, 3);
    EXPECT_EQ(Toast::showing().size(), 2u);
    EXPECT_EQ(host->subviews().size(), 2u);

    // 1.49 is just short of the first toast's 1.5 delay; the next advance of 0.02 takes the clock
    // to 1.51, past it.
    platform::RunLoop::main().advance(1.49);
    EXPECT_TRUE(first->isShowing());
    platform::RunLoop::main().advance(0.02);
    EXPECT_FALSE(first->isShowing());
    EXPECT_EQ(Toast::showing(), (std::vector<std::shared_ptr<Toast>>{second}));
    EXPECT_EQ(Toast::latest()->textHistory(), (std::vector<std::string>{"下载中 10%", "下载中 50%"}));
    EXPECT_EQ(first->detailsLabelText, "网络不给力");
    EXPECT_DOUBLE_EQ(first->hideDelay(), 1.5);
    // The clock reaches 3.51, past the second toast's delay of 3, so both toasts are gone and
    // their views have left the host.
    platform::RunLoop::main().advance(2);
    EXPECT_TRUE(Toast::showing().empty());
    EXPECT_TRUE(host->subviews().empty());
}

TEST_F(ControlsTest, TextFieldRaisesAndLowersTheKeyboardWithItsNotifications) {
    auto& nc = platform::NotificationCenter::defaultCenter();
    double shownHeight = 0;
    // Reads the keyboard's height from the nested frame dictionary under FrameEndKey in the
    // notification's userInfo.
    nc.addObserver(Keyboard::WillShow, [&](const platform::Notification& n) {
        auto* frame = platform::find(n.userInfo, Keyboard::FrameEndKey);
        ASSERT_TRUE(frame && frame->asDictionary());
        shownHeight = platform::find(*frame->asDictionary(), "height")->doubleValue();
    });
    auto a = View::make<TextField>(Rect{0, 0, 300, 40});
    auto b = View::make<TextField>(Rect{0, 50, 300, 40});
    EXPECT_TRUE(a->becomeFirstResponder());
    // The keyboard reports a height of 216 when it first comes up.
    EXPECT_DOUBLE_EQ(shownHeight, 216);
    // Focus passes straight from a to b without the keyboard hiding, so only one WillShow is
    // posted for the whole test.
    EXPECT_TRUE(b->becomeFirstResponder());  // moving focus keeps the keyboard up
    EXPECT_EQ(Keyboard::firstResponder(), b);
    EXPECT_TRUE(b->typeText("abc"));
    EXPECT_EQ(b->text(), "abc");
    // Resigning the last responder hides the keyboard and posts WillHide once.
    EXPECT_TRUE(b->resignFirstResponder());
    EXPECT_FALSE(Keyboard::isShown());
    EXPECT_EQ(nc.countPosted(Keyboard::WillShow), 1u);
    EXPECT_EQ(nc.countPosted(Keyboard::WillHide), 1u);
}

TEST_F(ControlsTest, ScrollViewSwipeComesToRestOnAPageAndTellsTheDelegate) {
    // Records only drag start, scroll and end-of-deceleration so the order of delegate calls can
    // be compared exactly.
    struct Rec : ScrollViewDelegate {
        std::vector<std::string> events;
        void scrollViewDidScroll(ScrollView&) override { events.push_back("scroll"); }
        void scrollViewWillBeginDragging(ScrollView&) override { events.push_back("drag"); }
        void scrollViewDidEndDecelerating(ScrollView&) override { events.push_back("rest"); }
    };
    auto rec = std::make_shared<Rec>();
    auto pane = View::make<ScrollView>(Rect{0, 0, 320, 400});
    pane->pagingEnabled = true;
    // With a 320-point-wide pane and 960 points of content there are three pages, at offsets 0,
    // 320 and 640, and 640 is the largest offset.
    pane->contentSize = {960, 400};
    pane->setScrollDelegate(rec);
    std::vector<double> observed;
    pane->observeContentOffset([&](const Point& now, const Point&) { observed.push_back(now.x); });
    // 500 / 320 is about 1.56, and the swipe comes to rest on page 2 at 640.
    pane->swipeTo({500, 0});
    EXPECT_EQ(pane->contentOffset(), (Point{640, 0}));
    // 5000 lies far past the end, so the offset is clamped to the last page, 640.
    pane->swipeTo({5000, 0});
    EXPECT_EQ(pane->contentOffset(), (Point{640, 0})) << "clamped to the last page";
    EXPECT_EQ(rec->events, (std::vector<std::string>{"drag", "scroll", "rest", "drag", "scroll", "rest"}));
    // The offset observer fires for both swipes, including the second one, whose value stays 640.
    EXPECT_EQ(observed, (std::vector<double>{640, 640}));
    // dragTo, unlike swipeTo, neither pages nor clamps, so the offset can go below zero.
    pane->dragTo({-80, 0});
    EXPECT_EQ(pane->contentOffset().x, -80) << "a drag may pull past the edge";
}

TEST_F(ControlsTest, CollectionAsksForSupplementaryViewsOnlyWithNonZeroSizes) {
    // One object serves as data source and delegate: two sections of five 100 by 50 items, and a
    // header only for section 0.
    struct Src : CollectionViewDataSource, CollectionViewDelegate {
        long numberOfSections(CollectionView&) override { return 2; }
        long numberOfItems(CollectionView&, long) override { return 5; }
        std::shared_ptr<CollectionViewCell> cellForItem(CollectionView& cv, IndexPath ip) override {
            return cv.dequeueReusableCell("Cell", ip);
        }
        std::shared_ptr<CollectionReusableView> viewForSupplementaryElement(CollectionView& cv, const std::string& kind,
                                                                            IndexPath ip) override {
            return cv.dequeueReusableSupplementaryView(kind, "Head", ip);
        }
        std::optional<Size> referenceSizeForHeader(CollectionView&, long s) override {
            // A zero header size for section 1 means the collection never asks for that section's
            // header view.
            return s == 0 ? Size{320, 30} : Size{0, 0};
        }
        std::optional<Size> sizeForItem(CollectionView&, IndexPath) override { return Size{100, 50}; }
    };
    auto src = std::make_shared<Src>();
    FlowLayout layout;
    layout.minimumInteritemSpacing = 10;
    layout.minimumLineSpacing = 5;
    auto cv = View::make<CollectionView>(Rect{0, 0, 320, 1000}, layout);
    cv->registerCell("Cell", [] { return View::make<CollectionViewCell>(); });
    cv->registerSupplementaryView(kCollectionElementKindSectionHeader, "Head",
                                  [] { return View::make<CollectionReusableView>(); });
    cv->setDataSource(src);
    cv->setDelegate(src);
    EXPECT_EQ(cv->numberOfItems(1), 5);
    // Only one supplementary view was requested, for section 0's header.
    EXPECT_EQ(cv->supplementaryRequests(), 1u);
    EXPECT_TRUE(cv->supplementaryView(kCollectionElementKindSectionHeader, 0));
    EXPECT_FALSE(cv->supplementaryView(kCollectionElementKindSectionHeader, 1));
    // Three 100-pt items fit in a 320-pt line; the fourth wraps.
    EXPECT_EQ(cv->frameForItem({0, 2}), (Rect{220, 30, 100, 50}));
    // The next line starts at y = 30 + 50 + 5 = 85: header, item height, then the line spacing.
    EXPECT_EQ(cv->frameForItem({0, 3}), (Rect{0, 85, 100, 50}));
    // All ten items across both sections fit in the 1000-point-high view, so all are visible.
    EXPECT_EQ(cv->visibleCells().size(), 10u);
}

TEST_F(ControlsTest, SmallControlsKeepTheirValuesInRangeAndReportUserChanges) {
    auto refresh = View::make<RefreshControl>();
    int pulls = 0;
    refresh->addTarget([&](Control&) { ++pulls; }, ControlEvent::ValueChanged);
    // A pull starts refreshing and sends ValueChanged; a second pull while refreshing is refused
    // and sends nothing.
    EXPECT_TRUE(refresh->pull());
    EXPECT_FALSE(refresh->pull()) << "already refreshing";
    refresh->endRefreshing();
    EXPECT_TRUE(refresh->pull());
    EXPECT_EQ(pulls, 2);

    auto pages = View::make<PageControl>();
    pages->setNumberOfPages(3);
    // Page 5 is out of range for 3 pages and is clamped to the last page, index 2.
    pages->setCurrentPage(5);
    EXPECT_EQ(pages->currentPage(), 2);
    // With no pages the current page falls back to 0.
    pages->setNumberOfPages(0);
    EXPECT_EQ(pages->currentPage(), 0);

    auto sw = View::make<Switch>();
    bool changed = false;
    // The handler reads the switch's state at the time ValueChanged is sent, so the event comes
    // after the value has changed.
    sw->addTarget([&](Control& c) { changed = static_cast<Switch&>(c).isOn(); }, ControlEvent::ValueChanged);
    sw->setOn(false);
    // toggle flips off to on, returns true and sends ValueChanged.
    EXPECT_TRUE(sw->toggle());
    EXPECT_TRUE(changed);

    auto progress = View::make<ProgressView>();
    // Progress is clamped into [0, 1], so 1.5 becomes 1.0.
    progress->setProgress(1.5f);
    EXPECT_EQ(progress->progress(), 1.0f);
    // A NaN progress is stored as 0.
    progress->setProgress(std::nanf(""));
    EXPECT_EQ(progress->progress(), 0.0f);

    // A new activity indicator starts hidden and shows itself only when it starts animating.
    auto spinner = View::make<ActivityIndicator>(ActivityIndicator::Gray);
    EXPECT_TRUE(spinner->hidden);
    spinner->startAnimating();
    EXPECT_FALSE(spinner->hidden);
}

TEST_F(ControlsTest, ImageViewShowsThePlaceholderUntilItsOwnLoadEnds) {
    std::vector<std::string> asked;
    // Replaces the loader for the whole process with one that only records the URLs; the previous
    // loader is put back at the end.
    auto previous = ImageView::setLoader(
        [&](const std::shared_ptr<ImageView>&, const std::string& url) { asked.push_back(url); });
    auto view = View::make<ImageView>();
    int completions = 0;
    // This request and its completion are replaced by the next call before any load finishes.
    view->setImageWithURL("http://127.0.0.1/a.jpg", Image::named("placeholder"), [&](auto&, auto&) { ++completions; });
    view->setImageWithURL("http://127.0.0.1/b.jpg", Image::named("placeholder"));
    EXPECT_EQ(view->image->name, "placeholder");
    // The result for the replaced URL is dropped because it is no longer the view's current
    // request.
    view->finishImageLoad("http://127.0.0.1/a.jpg", Image::named("a"));  // a stale load
    EXPECT_EQ(view->image->name, "placeholder");
    // A failed load (nullopt) for the current URL ends the load but keeps the placeholder.
    view->finishImageLoad("http://127.0.0.1/b.jpg", std::nullopt);  // failed: the placeholder stays
    EXPECT_EQ(view->image->name, "placeholder");
    EXPECT_FALSE(view->isLoadingImage());
    // Each setImageWithURL call asks the loader once, for two in all.
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(completions, 0) << "the replaced request's completion never runs";
    ImageView::setLoader(previous);
}

TEST_F(ControlsTest, CollectionBatchUpdatesAreCheckedLikeTheTables) {
    // The item count is changed by the test between updates so the collection's checks can compare
    // it with the inserts made.
    struct Items : CollectionViewDataSource {
        long count = 2;
        long numberOfItems(CollectionView&, long) override { return count; }
        std::shared_ptr<CollectionViewCell> cellForItem(CollectionView& cv, IndexPath ip) override {
            return cv.dequeueReusableCell("Cell", ip);
        }
    };
    std::vector<std::string> errors;
    // Fatal errors are collected instead of ending the process, so the test can count them; the
    // previous handler is put back at the end.
    auto previous = setFatalErrorHandler([&](const std::string& m) { errors.push_back(m); });
    auto items = std::make_shared<Items>();
    auto cv = View::make<CollectionView>(Rect{0, 0, 320, 480});
    cv->registerCell("Cell", [] { return View::make<CollectionViewCell>(); });
    cv->setDataSource(items);
    ASSERT_EQ(cv->numberOfItems(0), 2);
    items->count = 3;
    // The batch inserts one item while the count goes from 2 to 3, so the numbers agree and no
    // error is raised.
    cv->performBatchUpdates([&] { cv->insertItems({{0, 2}}); });
    EXPECT_TRUE(errors.empty());
    items->count = 5;
    // One item is inserted while the count jumps from 3 to 5, so the check fails and one error is
    // reported.
    cv->insertItems({{0, 3}});
    EXPECT_EQ(errors.size(), 1u);
    // Even after the failed check the collection reports the data source's count of 5.
    EXPECT_EQ(cv->numberOfItems(0), 5);
    // Dequeuing an identifier that was never registered reports a second fatal error.
    cv->dequeueReusableCell("Unregistered", {0, 0});
    EXPECT_EQ(errors.size(), 2u);
    setFatalErrorHandler(previous);
}

TEST_F(ControlsTest, AnimationAppliesAtOnceAndCompletesAfterItsDuration) {
    auto v = View::make<View>(Rect{0, 0, 10, 10});
    bool done = false;
    // The animation block runs at once, so alpha is 0 right away; the completion waits for the
    // duration and gets finished = true.
    Animation::animate(0.3, [&] { v->alpha = 0; }, [&](bool finished) { done = finished; });
    EXPECT_EQ(v->alpha, 0);
    EXPECT_FALSE(done);
    platform::RunLoop::main().advance(0.3);
    EXPECT_TRUE(done);
    // Each animate call is recorded in history with its duration.
    ASSERT_EQ(Animation::history().size(), 1u);
    EXPECT_DOUBLE_EQ(Animation::history()[0].duration, 0.3);
}

TEST_F(ControlsTest, ApplicationOpensOnlySchemesItCanAndForgetsOnReset) {
    auto& app = Application::shared();
    EXPECT_TRUE(app.openURL("https://example.com/"));
    // A scheme the app has not been told it can open is refused and not recorded.
    EXPECT_FALSE(app.openURL("weixin://x"));
    app.setCanOpenScheme("weixin", true);
    // Schemes are matched without regard to case, so WEIXIN opens once weixin is allowed; the URL
    // is recorded as written.
    EXPECT_TRUE(app.openURL("WEIXIN://x"));
    EXPECT_FALSE(app.openURL("no-scheme"));
    // Only the two URLs that opened are recorded.
    EXPECT_EQ(app.openedURLs(), (std::vector<std::string>{"https://example.com/", "WEIXIN://x"}));
    int badgeChanges = 0;
    // The observer is never removed; resetAll below clears the application state.
    app.iconBadgeNumber.observe([&](const long&, const long&) { ++badgeChanges; });
    app.iconBadgeNumber.set(3);
    app.iconBadgeNumber.set(3);
    EXPECT_EQ(badgeChanges, 2) << "observation fires on every set";
    // Clears the opened URLs, the allowed schemes and the badge number of the shared Application.
    platform::shared::resetAll();
    EXPECT_TRUE(app.openedURLs().empty());
    EXPECT_EQ(app.iconBadgeNumber.get(), 0);
    EXPECT_FALSE(app.canOpenURL("weixin://x"));
    // The apps every phone has open without being installed by a test.
    EXPECT_TRUE(app.canOpenURL("itms-apps://itunes.apple.com/app/id1"));
    EXPECT_TRUE(app.canOpenURL("mailto:a@example.com"));
}

TEST_F(ControlsTest, TextMetricIsHalfAnEmForAsciiAndOneEmOtherwise) {
    Font f = Font::system(10);
    // At size 10 each ASCII character is half an em, 5 points, so four characters give 20; a line
    // is 12 points tall.
    EXPECT_EQ(measureText("abcd", f), (Size{20, 12}));
    // Each non-ASCII character is a full em, so two give 20.
    EXPECT_EQ(measureText("中文", f), (Size{20, 12}));
    EXPECT_EQ(measureText("abcdef", f, 20), (Size{20, 24}));  // wraps after four
    // The width is that of the widest line, "bb" at 10, and the two lines make the height 24.
    EXPECT_EQ(measureText("a\nbb", f), (Size{10, 24}));
    EXPECT_EQ(measureText("", f), (Size{0, 0}));
    // A 10-point width fits two characters per line; eight need four lines, but the limit of 2
    // caps the height at 24.
    EXPECT_EQ(measureText("abcdefgh", f, 10, 2), (Size{10, 24}));
    // The invalid byte 0xff still counts as one code point, so 'a', 中 and that byte make 3.
    EXPECT_EQ(codePointCount("a中\xff"), 3u);
    auto label = View::make<Label>(Rect{0, 0, 100, 0});
    label->font = f;
    label->text = "中文中文";
    // Four full-width characters measure 40 by 12, which fits in the 100-point width, so the label
    // shrinks to one line.
    label->sizeToFit();
    EXPECT_EQ(label->frame().size(), (Size{40, 12}));
}

}  // namespace
