// The screen as text and as a picture, read from a real view tree.
#include <gtest/gtest.h>

#include "platform/foundation/PreferredLanguages.hpp"

#include "platform/foundation/RunLoop.hpp"
#include "platform/ui/AlertView.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/CollectionView.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/ScreenOutline.hpp"
#include "platform/ui/ScreenSnapshot.hpp"
#include "platform/ui/SmallControls.hpp"
#include "platform/ui/SwipeableTableViewCell.hpp"
#include "platform/ui/TabBarController.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/Toast.hpp"
#include "platform/ui/Window.hpp"
#include "tests/support/AppHome.hpp"
#include "tests/support/SnapshotPixels.hpp"

using namespace platform::ui;

namespace {

// A list of two swipeable rows.
class Rows : public TableViewDataSource {
public:
    long numberOfRows(TableView&, long) override { return 2; }
    // Builds a new cell on every call; row 0 gets Chinese text and row 1 ASCII, and each gets one
    // red right utility button titled Delete, which the swipe test looks for.
    std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath ip) override {
        auto cell = View::make<SwipeableTableViewCell>("row");
        cell->textLabel()->text = ip.row == 0 ? "第一行" : "second row";
        std::vector<std::shared_ptr<Button>> buttons;
        SwipeableTableViewCell::addUtilityButton(buttons, Color{1, 0, 0, 1}, "Delete");
        cell->setRightUtilityButtons(buttons);
        return cell;
    }
};

// A list of two dated sections, each headed by its date.
class DatedRows : public TableViewDataSource, public TableViewDelegate {
public:
    // Both sections have two rows of height 40 under a 20-point header, so each header and its
    // rows stay together in the table.
    long numberOfSections(TableView&) override { return 2; }
    long numberOfRows(TableView&, long) override { return 2; }
    std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath ip) override {
        auto cell = View::make<TableViewCell>("row");
        cell->textLabel()->text = "比赛 " + std::to_string(ip.section) + "." + std::to_string(ip.row);
        return cell;
    }
    std::optional<double> heightForRow(TableView&, IndexPath) override { return 40; }
    std::optional<double> heightForHeader(TableView&, long) override { return 20; }
    // Each header is a plain Label, so the outline lists it as a label, by its date.
    std::shared_ptr<View> viewForHeader(TableView&, long section) override {
        auto date = View::make<Label>(Rect{0, 0, 320, 20});
        date->text = section == 0 ? "12月15日" : "12月16日";
        return date;
    }
};

// Two videos in a collection, each cell a title and a duration padded for its picture.
class Videos : public CollectionViewDataSource {
public:
    long numberOfItems(CollectionView&, long) override { return 2; }
    // Each cell holds three labels in its content view; only the title and the duration should be
    // read.
    std::shared_ptr<CollectionViewCell> cellForItem(CollectionView& c, IndexPath ip) override {
        auto cell = c.dequeueReusableCell("video", ip);
        auto title = View::make<Label>(Rect{0, 0, 100, 20});
        title->text = ip.row == 0 ? "德比集锦" : "绝杀瞬间";
        auto duration = View::make<Label>(Rect{0, 20, 100, 20});
        // The trailing spaces are padding that the outline is expected to trim from the cell's
        // line.
        duration->text = "02:28   ";
        // Faded out as far as the platform draws nothing: not read.
        auto faded = View::make<Label>(Rect{0, 0, 100, 20});
        faded->text = "已看过";
        faded->alpha = 0.01;
        cell->contentView()->addSubview(title);
        cell->contentView()->addSubview(duration);
        cell->contentView()->addSubview(faded);
        return cell;
    }
};

// Builds a window whose root is a tab bar of two screens, the first wrapped in a navigation
// controller, and fills that first screen with one of each kind of view the outline reads.
class ScreenOutlineTest : public testsupport::AppHomeTest {
protected:
    // Order matters: the screen must be in the window before its view is filled, so captures and
    // snapshots read a complete tree.
    void SetUp() override {
        AppHomeTest::SetUp();
        window = Window::make();
        screen = std::make_shared<ViewController>();
        screen->setTitle("比赛");
        screen->tabBarItem().title = "比赛";
        other = std::make_shared<ViewController>();
        other->tabBarItem().title = "我的";
        tabs = std::make_shared<TabBarController>();
        tabs->setViewControllers({NavigationController::withRoot(screen), other});
        window->setRootViewController(tabs);
        window->makeKeyAndVisible();

        auto root = screen->view();
        // This RGB colour is the 0x0080ff the snapshot tests compare pixels against.
        root->backgroundColor = Color::rgb255(0, 128, 255);
        title = View::make<Label>(Rect{10, 10, 200, 20});
        title->text = "今日赛程";
        root->addSubview(title);
        button = View::make<Button>(Rect{10, 40, 100, 30});
        button->setTitle("刷新");
        button->addTarget([this](Control&) { ++taps; }, ControlEvent::TouchUpInside);
        root->addSubview(button);
        toggle = View::make<Switch>(Rect{10, 80, 0, 0});
        root->addSubview(toggle);
        field = View::make<TextField>(Rect{10, 120, 200, 30});
        field->placeholder = "邮箱";
        root->addSubview(field);
        hiddenLabel = View::make<Label>(Rect{10, 160, 100, 20});
        hiddenLabel->text = "not shown";
        // A hidden view that must never appear in the outline.
        hiddenLabel->hidden = true;
        root->addSubview(hiddenLabel);
        // The table starts at y = 200; the swipe test moves it off the screen later.
        table = View::make<TableView>(Rect{0, 200, 320, 200});
        table->setDataSource(rows);
        root->addSubview(table);
        // The right bar button is expected to be listed as item [1] on the navigation bar.
        screen->navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>("编辑", [this] { ++edits; }));
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<ViewController> screen, other;
    std::shared_ptr<TabBarController> tabs;
    std::shared_ptr<Label> title, hiddenLabel;
    std::shared_ptr<Button> button;
    std::shared_ptr<Switch> toggle;
    std::shared_ptr<TextField> field;
    std::shared_ptr<TableView> table;
    // Built when the fixture is constructed, so it already exists when SetUp hands it to the
    // table.
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    int taps = 0, edits = 0;
};

TEST_F(ScreenOutlineTest, ListsWhatIsVisibleWithNumbersAndLeavesHiddenViewsOut) {
    auto o = ScreenOutline::capture();
    const auto& text = o.text();
    EXPECT_NE(text.find("== 比赛 =="), std::string::npos) << text;
    EXPECT_NE(text.find("[1] 编辑 >"), std::string::npos) << text;
    EXPECT_NE(text.find("label \"今日赛程\""), std::string::npos) << text;
    EXPECT_NE(text.find("button \"刷新\""), std::string::npos) << text;
    EXPECT_NE(text.find("switch off"), std::string::npos) << text;
    EXPECT_NE(text.find("field \"\" (placeholder \"邮箱\")"), std::string::npos) << text;
    EXPECT_NE(text.find("row 0 0: 第一行"), std::string::npos) << text;
    EXPECT_NE(text.find("row 0 1: second row"), std::string::npos) << text;
    // The tab for the screen shown is printed with an asterisk after its title.
    EXPECT_NE(text.find("比赛 *"), std::string::npos) << text;
    EXPECT_EQ(text.find("not shown"), std::string::npos) << text;
    // Every number addresses what it is printed beside.
    for (const auto& item : o.items())
        EXPECT_NE(text.find("[" + std::to_string(item.number) + "]"), std::string::npos) << item.text;
    ASSERT_NE(o.find("刷新"), nullptr);
    EXPECT_EQ(o.find("刷新")->view, button);
    EXPECT_EQ(o.find("second")->indexPath, (IndexPath{0, 1}));
    EXPECT_EQ(o.find("我的")->kind, OutlineItem::Kind::Tab);
    // Numbering starts at 1, so item 0 and the number one past the last item both return null.
    EXPECT_EQ(o.item(0), nullptr);
    EXPECT_EQ(o.item(static_cast<int>(o.items().size()) + 1), nullptr);
    // The table is the screen's only scroll view, so it is picked as the main one.
    EXPECT_EQ(o.mainScrollView(), table);
}

TEST_F(ScreenOutlineTest, ASwipedRowListsItsButtonsAndRowsScrolledAwayAreGone) {
    // cellForRow returns the cell the table is showing for row 0, which the Rows source made as a
    // swipeable cell.
    auto cell = std::dynamic_pointer_cast<SwipeableTableViewCell>(table->cellForRow({0, 0}));
    ASSERT_TRUE(cell);
    ASSERT_TRUE(cell->swipeTo(SwipeCellState::Right));
    auto o = ScreenOutline::capture();
    auto del = o.find("Delete");
    ASSERT_NE(del, nullptr) << o.text();
    // The utility button is listed under its row's cell rather than as a separate button view.
    EXPECT_EQ(del->kind, OutlineItem::Kind::UtilityButton);
    EXPECT_EQ(del->view, cell);

    // Moved below the screen: neither its label nor its rows are listed.
    table->setFrame({0, 600, 320, 200});
    title->setFrame({10, -100, 200, 20});
    auto moved = ScreenOutline::capture().text();
    EXPECT_EQ(moved.find("第一行"), std::string::npos) << moved;
    EXPECT_EQ(moved.find("今日赛程"), std::string::npos) << moved;
}

TEST_F(ScreenOutlineTest, ShowsTheToastTheAlertAndWhatADescriberAdds) {
    auto toast = Toast::show(screen->view());
    toast->mode = Toast::Mode::Text;
    toast->setLabelText("删除成功");
    // The alert has no delegate; its cancel button is 确认 and its one other button is 再来.
    auto alert = AlertView::make("扫描结果", "hello", {}, "确认", {"再来"});
    alert->show();
    // A describer adds its own text for the views it recognises, here only the title label, and
    // returns nullopt for all others.
    int id = ScreenOutline::addDescriber([this](const View& v) -> std::optional<std::string> {
        if (&v == title.get()) return std::string("player: playing 00:12 / 02:28");
        return std::nullopt;
    });
    auto text = ScreenOutline::capture().text();
    // Removed right after the capture, so the later capture checks that the text no longer
    // appears.
    ScreenOutline::removeDescriber(id);
    EXPECT_NE(text.find("toast: 删除成功"), std::string::npos) << text;
    EXPECT_NE(text.find("alert \"扫描结果\": \"hello\""), std::string::npos) << text;
    // Its buttons are numbered as everything else is, and tappable by that number.
    auto o = ScreenOutline::capture();
    auto again = o.find("再来");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->kind, OutlineItem::Kind::PromptButton);
    // The index is the alert's own button index: cancel is 0, so the first other button is 1.
    EXPECT_EQ(again->index, 1);
    // The two alert buttons get consecutive numbers, cancel first, printed side by side on the
    // buttons line.
    EXPECT_NE(text.find("buttons:  [" + std::to_string(again->number - 1) + "] \"确认\"  [" +
                        std::to_string(again->number) + "] \"再来\""),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("player: playing 00:12 / 02:28"), std::string::npos) << text;
    EXPECT_EQ(ScreenOutline::capture().text().find("player:"), std::string::npos);
    // The alert takes every touch: what lies under it is listed as covered, without numbers.
    EXPECT_EQ(o.items().size(), 2u) << text;
    EXPECT_NE(text.find("(covered by the alert"), std::string::npos) << text;
    EXPECT_NE(text.find("button \"刷新\""), std::string::npos) << text;
}

// Views that float over the page by themselves (an overlay's drifting
// labels) are numbered after its fixed views: a number read a moment ago
// still names the same field while they come and go.
TEST_F(ScreenOutlineTest, FloatingViewsComeAfterTheFixedOnesSoNumbersHold) {
    struct Drifting : View {
        using View::View;
    };
    // The function-local static makes the registration run once per process, even if this test is
    // repeated.
    static const bool registered = (ScreenOutline::addFloatingKind([](const View& v) {
                                        return dynamic_cast<const Drifting*>(&v) != nullptr;
                                    }),
                                    true);
    (void)registered;
    // Captures a fresh outline and returns the text field's number, or 0 when no field is listed.
    auto numberOfField = [] {
        const auto outline = ScreenOutline::capture();
        for (auto& i : outline.items())
            if (i.kind == OutlineItem::Kind::TextField) return i.number;
        return 0;
    };
    const int fixed = numberOfField();
    ASSERT_GT(fixed, 0);
    for (const char* text : {"好球", "加油", "再来一个"}) {
        auto drifting = View::make<Drifting>(Rect{0, 0, 320, 40});
        auto label = View::make<Label>(Rect{10, 10, 200, 20});
        label->text = text;
        drifting->addSubview(label);
        // Inserted at index 0, behind every fixed view, so a walk of the tree meets it first; the
        // floating rule must still number it last.
        screen->view()->insertSubview(drifting, 0);  // behind the page, read first
        // Each added floating view leaves the field's number as it was.
        EXPECT_EQ(numberOfField(), fixed) << text;
        auto outline = ScreenOutline::capture();
        auto item = outline.find(text);
        ASSERT_NE(item, nullptr) << outline.text();
        EXPECT_GT(item->number, fixed);
    }
}

TEST_F(ScreenOutlineTest, APresentedScreenCoversTheTabsAndBars) {
    auto modal = std::make_shared<ViewController>();
    modal->setTitle("扫码");
    auto label = View::make<Label>(Rect{0, 100, 320, 20});
    label->text = "将二维码放入框内";
    modal->view()->addSubview(label);
    // Presenting without animation covers the whole tab bar controller, navigation bar and tab bar
    // included.
    ASSERT_TRUE(tabs->presentViewController(modal, false));
    auto o = ScreenOutline::capture();
    // The outline's controller summary names the presented screen as the top one and reports no
    // tab bar under it.
    EXPECT_EQ(o.controllers().top, modal);
    EXPECT_EQ(o.controllers().tabs, nullptr);
    EXPECT_NE(o.text().find("将二维码放入框内"), std::string::npos) << o.text();
    EXPECT_EQ(o.text().find("今日赛程"), std::string::npos) << o.text();
    EXPECT_EQ(o.text().find("tabs:"), std::string::npos) << o.text();
}

TEST_F(ScreenOutlineTest, ACollectionItemIsOneLineAndSectionHeadersComeBeforeTheirRows) {
    // The fixture's table is removed so the dated list can take its place on the page.
    table->removeFromSuperview();
    auto dated = std::make_shared<DatedRows>();
    auto list = View::make<TableView>(Rect{0, 160, 320, 200});
    list->setDataSource(dated);
    list->setDelegate(dated);
    screen->view()->addSubview(list);
    auto videos = std::make_shared<Videos>();
    FlowLayout layout;
    layout.itemSize = {150, 40};
    // The 60-point-high grid holds 150 by 40 items, so both fit on a single line.
    auto grid = View::make<CollectionView>(Rect{0, 360, 320, 60}, layout);
    grid->registerCell("video", [] { return View::make<CollectionViewCell>(Rect{0, 0, 150, 40}); });
    grid->setDataSource(videos);
    screen->view()->addSubview(grid);

    auto o = ScreenOutline::capture();
    const auto& text = o.text();
    auto at = [&](const std::string& s) { return text.find(s); };
    ASSERT_NE(at("label \"12月16日\""), std::string::npos) << text;
    // Section 0's header comes before its first row, and its last row before section 1's header,
    // which comes before that section's rows.
    EXPECT_LT(at("label \"12月15日\""), at("row 0 0: 比赛 0.0")) << text;
    EXPECT_LT(at("row 0 1: 比赛 0.1"), at("label \"12月16日\"")) << text;
    EXPECT_LT(at("label \"12月16日\""), at("row 1 0: 比赛 1.0")) << text;
    // Each item one line, its labels joined, the padding gone.
    EXPECT_NE(at("cell 0 0: 德比集锦 | 02:28\n"), std::string::npos) << text;
    EXPECT_NE(at("cell 0 1: 绝杀瞬间 | 02:28\n"), std::string::npos) << text;
    // Labels inside a cell are folded into the cell's line and are not listed alone.
    EXPECT_EQ(at("label \"德比集锦\""), std::string::npos) << text;
    auto item = o.find("绝杀瞬间");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->kind, OutlineItem::Kind::Cell);
    // A cell item records the collection it came from and its index path, so it can be tapped by
    // number.
    EXPECT_EQ(item->collection, grid);
    EXPECT_EQ(item->indexPath, (IndexPath{0, 1}));
}

TEST_F(ScreenOutlineTest, PictureButtonsAreNamedByCaptionOrRoleNeverByAddressAndBlankOnesAreLeftOut) {
    table->removeFromSuperview();
    auto root = screen->view();
    auto add = [&](auto view) {
        root->addSubview(view);
        return view;
    };
    // A picture with its caption under it: one item, named by the caption.
    add(View::make<Button>(Rect{10, 160, 44, 44}))->setImage(Image::named("btn_xiaTVd"));
    add(View::make<Label>(Rect{0, 206, 64, 16}))->text = "下到手机看";
    // A clear button laid over an entry's title.
    add(View::make<Label>(Rect{100, 160, 150, 30}))->text = "周末德比大战";
    // This clear button's frame (90 to 290 across, 155 to 195 down) covers the label beside it, so
    // the label names the button.
    add(View::make<Button>(Rect{90, 155, 200, 40}));
    // A button that shows nothing at all.
    add(View::make<Button>(Rect{10, 240, 44, 44}));
    // Pictures fetched from addresses: a round one and a square one.
    auto avatar = add(View::make<Button>(Rect{100, 240, 40, 40}));
    avatar->setImage(Image::named("http://127.0.0.1/img/avatar-1.jpg"));
    avatar->cornerRadius = 20;
    add(View::make<Button>(Rect{150, 240, 40, 40}))->setImage(Image::named("http://127.0.0.1/img/poster.jpg"));
    // A tappable picture with its title laid over it.
    auto banner = add(View::make<ImageView>(Rect{0, 300, 320, 100}));
    // The gesture recognizer makes the image view tappable; the label laid over it becomes its
    // name.
    banner->addGestureRecognizer(std::make_shared<GestureRecognizer>(GestureRecognizer::Kind::Tap, [](GestureRecognizer&) {}));
    add(View::make<Label>(Rect{8, 370, 200, 24}))->text = "国安3比1逆转申花";
    // A caption ten points under its picture still names it; a label well
    // below another picture is its own item.
    add(View::make<Button>(Rect{10, 405, 44, 44}))->setImage(Image::named("btn_share"));
    add(View::make<Label>(Rect{0, 459, 64, 16}))->text = "分享给好友";
    // Its label starts at 475, 26 points below the button's bottom at 449; the button is listed as
    // [clock] and the label stands as its own item.
    add(View::make<Button>(Rect{100, 405, 44, 44}))->setImage(Image::named("btn_clock"));
    add(View::make<Label>(Rect{90, 475, 64, 16}))->text = "赛程提醒";

    auto o = ScreenOutline::capture();
    const auto& text = o.text();
    EXPECT_NE(text.find("button \"下到手机看\""), std::string::npos) << text;
    EXPECT_EQ(text.find("label \"下到手机看\""), std::string::npos) << text;
    EXPECT_NE(text.find("button \"周末德比大战\""), std::string::npos) << text;
    EXPECT_EQ(text.find("label \"周末德比大战\""), std::string::npos) << text;
    EXPECT_EQ(text.find("[button]"), std::string::npos) << text;
    EXPECT_NE(text.find("button \"[avatar]\""), std::string::npos) << text;
    EXPECT_NE(text.find("button \"[picture]\""), std::string::npos) << text;
    EXPECT_EQ(text.find("http"), std::string::npos) << text;
    EXPECT_NE(text.find("tappable \"国安3比1逆转申花\""), std::string::npos) << text;
    EXPECT_EQ(text.find("label \"国安3比1逆转申花\""), std::string::npos) << text;
    EXPECT_NE(text.find("button \"分享给好友\""), std::string::npos) << text;
    EXPECT_EQ(text.find("label \"分享给好友\""), std::string::npos) << text;
    EXPECT_NE(text.find("button \"[clock]\""), std::string::npos) << text;
    EXPECT_NE(text.find("label \"赛程提醒\""), std::string::npos) << text;
    // Every number is printed once, in order, and nothing left out takes one.
    for (const auto& item : o.items())
        EXPECT_NE(text.find("[" + std::to_string(item.number) + "]"), std::string::npos) << item.text;
    // The blank button placed between them takes no number, so the square picture and the banner
    // are numbered one after the other.
    EXPECT_EQ(o.find("[picture]")->number + 1, o.find("国安3比1逆转申花")->number) << text;
}

TEST_F(ScreenOutlineTest, AScreenWithoutATitleIsNamedByTheAppsNamerElseByItsClass) {
    // A screen with no title, so the outline must name it some other way.
    struct Pushed : ViewController {};
    auto page = std::make_shared<Pushed>();
    // Pushing without animation makes the untitled screen the top of the navigation stack at once.
    screen->navigationController()->pushViewController(page, false);
    EXPECT_NE(ScreenOutline::capture().text().find("== Pushed =="), std::string::npos) << ScreenOutline::capture().text();
    // Names only Pushed screens and returns an empty string for all others; it is cleared with
    // nullptr right after the capture.
    ScreenOutline::setScreenNamer([](const ViewController& vc) {
        return dynamic_cast<const Pushed*>(&vc) ? std::string("pushed page") : std::string();
    });
    auto text = ScreenOutline::capture().text();
    ScreenOutline::setScreenNamer(nullptr);
    EXPECT_NE(text.find("== pushed page =="), std::string::npos) << text;
}

TEST_F(ScreenOutlineTest, ASnapshotIsTheScreensSizeAndShowsItsColours) {
    // home is the fixture's scratch directory, so the file does not outlive the test run.
    auto file = home / "screen.png";
    // write returns an error value, so an empty optional means the file was written.
    ASSERT_FALSE(ScreenSnapshot::write(file).has_value());
    auto png = testsupport::SnapshotPixels::read(file);
    EXPECT_EQ(png.width, 320);
    // 320 by 568 points is the size of the screen the window fills.
    EXPECT_EQ(png.height, 568);
    ASSERT_EQ(png.pixels.size(), 320u * 568u);
    // The screen's background, below the navigation bar and clear of its views.
    EXPECT_EQ(png.at(300, 100), 0x0080ffu);
    // The navigation bar over the top, the tab bar along the bottom.
    EXPECT_NE(png.at(300, 30), 0x0080ffu);
    EXPECT_NE(png.at(5, 560), 0x0080ffu);
    // The label's text put dark pixels inside its frame (64 points down).
    bool inked = false;
    // The label's frame starts at y = 10 under the 64-point bars, giving y 74 to 94, and x 10 to
    // 80 covers its first characters.
    for (int y = 74; y < 94 && !inked; ++y)
        for (int x = 10; x < 80 && !inked; ++x) inked = png.at(x, y) != 0x0080ffu;
    EXPECT_TRUE(inked);
}

TEST_F(ScreenOutlineTest, ASnapshotOfAnUnwritablePathOrWithoutAWindowIsAnError) {
    // The parent folder does not exist, so writing fails with a description containing "cannot
    // write".
    auto e = ScreenSnapshot::write(home / "no-such-folder" / "x.png");
    ASSERT_TRUE(e.has_value());
    EXPECT_NE(e->description.find("cannot write"), std::string::npos);
    // With no window there is nothing to draw, so the write fails and capture(nullptr) prints only
    // "(no window)".
    EXPECT_TRUE(ScreenSnapshot::write(nullptr, home / "y.png").has_value());
    EXPECT_EQ(ScreenOutline::capture(nullptr).text(), "(no window)\n");
}

TEST_F(ScreenOutlineTest, ASnapshotDrawsADecodedPictureScaledToItsView) {
    auto bitmap = std::make_shared<Bitmap>();
    bitmap->width = 2;
    bitmap->height = 1;
    // Two RGBA pixels, 4 bytes each, for a 2 by 1 bitmap.
    bitmap->rgba = {0, 255, 0, 255, 255, 255, 0, 255};  // green, then yellow
    Image picture = Image::named("http://127.0.0.1/p.png", Size{2, 1});
    picture.pixels = bitmap;
    // A snapshot taken before the view is added gives the pixels the later check compares against
    // around the view's edges.
    ASSERT_FALSE(ScreenSnapshot::write(home / "before.png").has_value());
    auto before = testsupport::SnapshotPixels::read(home / "before.png");
    // The 2 by 1 image is stretched over 80 by 40 points, so each source pixel fills a 40 by 40
    // half.
    auto view = View::make<ImageView>(Rect{200, 200, 80, 40});
    view->image = picture;
    screen->view()->addSubview(view);
    auto file = home / "picture.png";
    ASSERT_FALSE(ScreenSnapshot::write(file).has_value());
    auto png = testsupport::SnapshotPixels::read(file);
    ASSERT_EQ(png.pixels.size(), 320u * 568u);
    ASSERT_EQ(before.pixels.size(), png.pixels.size());
    // The view sits 64 points down, under the status and navigation bars.
    EXPECT_EQ(png.at(210, 284), 0x00ff00u);
    EXPECT_EQ(png.at(270, 284), 0xffff00u);
    // Each point lies two points outside one edge of the view, so it must match the snapshot taken
    // before the view existed.
    for (auto [x, y] : {std::pair{198, 284}, std::pair{282, 284}, std::pair{240, 262}, std::pair{240, 306}})
        EXPECT_EQ(png.at(x, y), before.at(x, y)) << "nothing drawn outside the view at " << x << ", " << y;
}

}  // namespace

// The system back button reads the screen below's title, else the phone's
// word for back in the language the app runs in: the first preferred
// language the bundle has, else the bundle's own.
TEST_F(ScreenOutlineTest, TheSystemBackButtonSpeaksTheAppsLanguage) {
    // Each case gives the preferred languages, the bundle's localisations, the title of the screen
    // below, and the back button expected.
    struct Case {
        std::vector<std::string> preferred;
        std::vector<std::string> localized;
        std::string below;
        std::string expected;
    };
    // Case by case: en finds no match in a zh-Hans bundle, so the bundle's own language is used;
    // en-GB matches en; zh-Hans-CN matches zh-Hans; a bundle with no localisations falls back to
    // Back; a titled screen below lends its title.
    const Case cases[] = {
        {{"en"}, {"zh-Hans"}, "", "< 返回"},
        {{"en-GB", "zh-Hans"}, {"en", "zh-Hans"}, "", "< Back"},
        {{"zh-Hans-CN"}, {"en", "zh-Hans"}, "", "< 返回"},
        {{"zh-Hans"}, {}, "", "< Back"},
        {{"en"}, {"zh-Hans"}, "赛程", "< 赛程"},
    };
    // The first tab holds the navigation controller built in SetUp around the screen.
    auto nav = std::dynamic_pointer_cast<NavigationController>(tabs->viewControllers().front());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // Each case gets a new temporary bundle holding one empty .lproj folder per localisation,
        // removed again at the end of the loop.
        auto bundle = testsupport::makeTempDir("bundle");
        for (auto& l : c.localized) std::filesystem::create_directories(bundle / (l + ".lproj"));
        env().bundle = bundle;
        platform::PreferredLanguages::set(c.preferred);
        // An empty title leaves the back button to its word for back; a title is used as the back
        // button's text.
        screen->setTitle(c.below);
        auto next = std::make_shared<ViewController>();
        next->setTitle("详情");
        // The pushed screen's back button points to the fixture's screen, and it is listed first
        // on the bar, as [1].
        ASSERT_TRUE(nav->pushViewController(next, false));
        auto o = ScreenOutline::capture();
        EXPECT_NE(o.text().find("bar:  [1] " + c.expected + "\n"), std::string::npos) << o.text();
        // Popping restores the stack, so each case pushes onto the same single-screen navigation
        // stack.
        nav->popViewController(false);
        std::filesystem::remove_all(bundle);
    }
}
