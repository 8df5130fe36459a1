// What the snapshot draws to make a screen recognisable: the bar's title
// view and item views, a swiped row's buttons, white text over a picture
// that is not there, wrapped button titles and tab icons without pictures.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/ui/ImageView.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/ScreenSnapshot.hpp"
#include "platform/ui/SmallControls.hpp"
#include "platform/ui/SwipeableTableViewCell.hpp"
#include "platform/ui/TabBarController.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/Window.hpp"
#include "tests/support/AppHome.hpp"
#include "tests/support/SnapshotPixels.hpp"

using namespace platform::ui;
using testsupport::SnapshotPixels;

namespace {

constexpr std::uint32_t kRed = 0xef0d00, kWhite = 0xffffff, kGreen = 0x00c000;

class OneSwipeableRow : public TableViewDataSource {
public:
    long numberOfRows(TableView&, long) override { return 1; }
    std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath) override {
        auto cell = View::make<SwipeableTableViewCell>("row");
        cell->textLabel()->text = "第一行";
        std::vector<std::shared_ptr<Button>> buttons;
        SwipeableTableViewCell::addUtilityButton(buttons, Color::rgb255(0, 0xc0, 0), "Delete");
        cell->setRightUtilityButtons(buttons);
        return cell;
    }
};

// A tab of a red navigation bar (its background picture missing from the
// bundle) over a white screen.
class ScreenSnapshotTest : public testsupport::AppHomeTest {
protected:
    void SetUp() override {
        AppHomeTest::SetUp();
        window = Window::make();
        screen = std::make_shared<ViewController>();
        nav = NavigationController::withRoot(screen);
        nav->tabBarItem().title = "比赛";
        nav->tabBarItem().image = Image::named("btn_match");
        nav->navigationBar().barTintColor = Color::rgb255(0xef, 0x0d, 0x00);
        nav->navigationBar().backgroundImage = Image::named("nav_background");
        tabs = std::make_shared<TabBarController>();
        tabs->setViewControllers({nav});
        window->setRootViewController(tabs);
        window->makeKeyAndVisible();
        screen->view()->backgroundColor = Color::white();
    }

    SnapshotPixels snapshot(const std::string& name = "screen.png") {
        auto file = home / name;
        EXPECT_FALSE(ScreenSnapshot::write(file).has_value());
        return SnapshotPixels::read(file);
    }

    std::shared_ptr<Button> whiteTitled(Rect frame, const std::string& title) {
        auto b = View::make<Button>(frame);
        b->setTitle(title);
        b->setTitleColor(Color::white());
        return b;
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<ViewController> screen;
    std::shared_ptr<NavigationController> nav;
    std::shared_ptr<TabBarController> tabs;
};

TEST_F(ScreenSnapshotTest, TheNavigationBarShowsItsTitleViewAndTheViewsOfItsItems) {
    // A pager's page titles in white with a white line under the selected one.
    auto pages = View::make<View>(Rect{0, 0, 180, 44});
    for (int i = 0; i < 3; ++i) pages->addSubview(whiteTitled({60.0 * i, 0, 60, 44}, i == 0 ? "精选" : i == 1 ? "排行" : "最新"));
    auto line = View::make<ImageView>(Rect{0, 38, 60, 1});
    line->backgroundColor = Color::white();
    pages->addSubview(line);
    screen->navigationItem().titleView = pages;
    // A header of a picture-less avatar and a name, as a bar item's view.
    auto header = View::make<View>(Rect{0, 0, 100, 44});
    header->addSubview(whiteTitled({40, 7, 60, 30}, "扎沃球迷"));
    screen->navigationItem().setLeftBarButtonItem(std::make_shared<BarButtonItem>(header));

    auto png = snapshot();
    // The bar keeps its colour where nothing is drawn: the missing picture covers nothing.
    EXPECT_TRUE(SnapshotPixels::near(png.at(300, 10), kRed)) << std::hex << png.at(300, 10);
    EXPECT_EQ(png.countNear(0, 0, 320, 64, 0x808084, 10), 0) << "no placeholder over the bar";
    // The name beside the left edge, the page titles in the middle, each in white.
    EXPECT_GT(png.countNear(48, 27, 60, 30, kWhite, 60), 10);
    // The titles would be centred (70 points in) but move clear of the
    // header, which ends 8 + 100 points in, by 8 points.
    int pagesLeft = 116, pagesTop = 20;
    for (int i = 0; i < 3; ++i)
        EXPECT_GT(png.countNear(pagesLeft + 60 * i + 5, pagesTop + 8, 50, 28, kWhite, 60), 10) << "page " << i;
    // The selected page's line, under its title only.
    EXPECT_GT(png.countNear(pagesLeft, pagesTop + 38, 60, 1, kWhite, 10), 50);
    EXPECT_EQ(png.countNear(pagesLeft + 65, pagesTop + 38, 110, 1, kWhite, 10), 0);
}

// A bar button that shows only a picture not at hand is drawn as a glyph
// of what it does (a gear for settings, a chevron for back...), as wide as
// an icon, not as its name in words; a role without a glyph keeps its name.
TEST_F(ScreenSnapshotTest, APictureOnlyBarButtonIsDrawnAsAGlyphOfItsRole) {
    nav->navigationBar().tintColor = Color::white();
    const int iconLeft = 320 - 8 - 24;
    std::vector<std::uint32_t> drawn;
    for (const char* picture : {"btn_setting", "btn_R", "btn_scan", "btn_share", "btn_clock"}) {
        SCOPED_TRACE(picture);
        auto item = std::make_shared<BarButtonItem>("", [] {});
        item->image = Image::named(picture);
        screen->navigationItem().setRightBarButtonItem(item);
        auto png = snapshot();
        EXPECT_GT(png.countNear(iconLeft, 30, 24, 24, kWhite, 60), 10);
        EXPECT_EQ(png.countNear(150, 20, iconLeft - 152, 44, kWhite, 60), 0) << "no words left of the icon";
        std::uint32_t sum = 0;
        for (int y = 30; y < 54; ++y)
            for (int x = iconLeft; x < iconLeft + 24; ++x) sum = sum * 31 + (SnapshotPixels::near(png.at(x, y), kWhite, 60) ? 1 : 0);
        drawn.push_back(sum);
    }
    // Each role its own drawing.
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(std::unique(drawn.begin(), drawn.end()), drawn.end());
    // Weibo's mark is a brand, not a glyph: its name stays.
    auto brand = std::make_shared<BarButtonItem>("", [] {});
    brand->image = Image::named("btn_sina");
    screen->navigationItem().setRightBarButtonItem(brand);
    EXPECT_GT(snapshot().countNear(200, 20, iconLeft - 202, 44, kWhite, 60), 10);
}

TEST_F(ScreenSnapshotTest, ASwipedRowShowsTheButtonsItRevealed) {
    auto rows = std::make_shared<OneSwipeableRow>();
    auto table = View::make<TableView>(Rect{0, 0, 320, 200});
    table->setDataSource(rows);
    screen->view()->addSubview(table);
    auto closed = snapshot("closed.png");
    // The row sits under the bars, 64 points down and 44 high.
    EXPECT_EQ(closed.countNear(245, 64, 75, 44, kGreen, 10), 0);

    auto cell = std::dynamic_pointer_cast<SwipeableTableViewCell>(table->cellForRow({0, 0}));
    ASSERT_TRUE(cell && cell->swipeTo(SwipeCellState::Right));
    auto open = snapshot("open.png");
    // The button's colour over the row's right end, its title on it.
    EXPECT_GT(open.countNear(245, 64, 75, 44, kGreen, 10), 75 * 44 / 2);
    EXPECT_GT(open.countNear(245, 64, 75, 44, kWhite, 60), 10);
    EXPECT_EQ(open.countNear(0, 64, 240, 44, kGreen, 10), 0);
}

TEST_F(ScreenSnapshotTest, WhiteTextOverAPictureNotYetThereStaysLegible) {
    auto picture = View::make<ImageView>(Rect{20, 20, 200, 100});
    picture->image = Image::named("no-such-picture");
    screen->view()->addSubview(picture);
    auto caption = View::make<Label>(Rect{30, 90, 180, 24});
    caption->text = "国安3比1逆转申花";
    caption->textColor = Color::white();
    screen->view()->addSubview(caption);
    auto png = snapshot();
    // The placeholder (inside the picture, clear of the caption) is dark
    // enough for white, and the caption's strokes are near white over it.
    double placeholder = SnapshotPixels::brightness(png.at(40, 64 + 40));
    EXPECT_LT(placeholder, 0.6);
    EXPECT_GT(placeholder, 0.3) << "dark text beside it still reads too";
    int bright = png.count(30, 64 + 90, 180, 24, [&](std::uint32_t c) { return SnapshotPixels::brightness(c) > 0.9; });
    EXPECT_GT(bright, 20);
    // No picture name is written into it.
    EXPECT_FALSE(png.varies(22, 64 + 22, 196, 60));
}

TEST_F(ScreenSnapshotTest, AWrappedButtonTitleKeepsBothEndsAndATabWithoutItsIconShowsNoName) {
    auto item = View::make<Button>(Rect{20, 20, 120, 60});
    item->setTitle("恒大主场2比0完胜鲁能 登顶积分榜");
    item->setTitleColor(Color::black());
    item->titleLabel()->numberOfLines = 0;
    item->titleLabel()->textAlignment = TextAlignment::Left;
    item->titleLabel()->font = Font::system(14);
    item->contentEdgeInsets = {10, 10, 10, 10};
    screen->view()->addSubview(item);
    auto png = snapshot();
    auto dark = [](std::uint32_t c) { return SnapshotPixels::brightness(c) < 0.5; };
    // Two lines of ink with a gap between them (one centred line would lose
    // both ends), each starting at the title's left inset.
    int top = 64 + 20, left = 20 + 10;
    int lines = 0;
    bool inked = false;
    for (int y = top; y < top + 60; ++y) {
        bool rowInked = png.count(left, y, 100, 1, dark) > 0;
        lines += rowInked && !inked;
        inked = rowInked;
    }
    EXPECT_EQ(lines, 2);
    EXPECT_GT(png.count(left, top + 10, 14, 20, dark), 5) << "the first line starts at the left";
    EXPECT_GT(png.count(left, top + 30, 14, 20, dark), 5) << "the second line starts at the left";
    EXPECT_EQ(png.count(20, top, 9, 60, dark), 0) << "nothing left of the inset";

    // The tab's icon is missing: an outline, no grey box with its name.
    int iconX = 160 - 12, iconY = 568 - 49 + 4;
    EXPECT_FALSE(png.varies(iconX + 6, iconY + 6, 12, 12));
    EXPECT_TRUE(png.varies(iconX, iconY, 24, 24));
}

// A turned view (the player's own full screen) is drawn turned, covering
// what its unturned frame leaves; page dots show which page is shown.
TEST_F(ScreenSnapshotTest, ATurnedViewIsDrawnTurnedAndPageDotsShowTheirPage) {
    auto turned = View::make<View>(Rect{60, 250, 200, 100});
    turned->backgroundColor = Color::rgb255(255, 0, 0);
    turned->setTransform(Transform::rotate(1.5707963267948966));
    screen->view()->addSubview(turned);
    auto dots = View::make<PageControl>(Rect{100, 420, 80, 24});
    dots->backgroundColor = Color::black();
    dots->setNumberOfPages(5);
    dots->setCurrentPage(1);
    screen->view()->addSubview(dots);

    auto png = snapshot();
    auto red = [&](int x, int y) { return SnapshotPixels::near(png.at(x, y), 0xff0000); };
    // Under the bars (the screen starts at 64): turned about its centre
    // (160, 364), 100 wide and 200 high.
    EXPECT_TRUE(red(160, 274));
    EXPECT_TRUE(red(160, 454));
    EXPECT_FALSE(red(80, 364));
    EXPECT_FALSE(red(240, 364));
    // Five dots across the middle, the second one brighter than the others.
    const int y = 64 + 420;
    auto bright = [](std::uint32_t c) { return SnapshotPixels::brightness(c) > 0.9; };
    auto dim = [](std::uint32_t c) { return SnapshotPixels::brightness(c) > 0.2 && SnapshotPixels::brightness(c) < 0.6; };
    EXPECT_GT(png.count(100 + 16, y, 16, 24, bright), 10);
    EXPECT_EQ(png.count(100, y, 16, 24, bright), 0);
    EXPECT_GT(png.count(100, y, 16, 24, dim), 10);
    EXPECT_GT(png.count(100 + 64, y, 16, 24, dim), 10);
}

}  // namespace
