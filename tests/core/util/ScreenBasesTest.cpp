/*
 * Checks shared screen and cell behaviour: a screen's type defaults to zero until it is set, and a
 * second footer build replaces the first and takes the table's new width. An empty footer stops
 * separators below the real rows, and highlight colour depends on the system version string.
 * Swipeable rows draw two hairlines and, under a swipe screen's delegate, open only one way. Each
 * test builds its own screen, table or cell, and the version test writes env().systemVersion
 * before each highlight call.
 */
#include <gtest/gtest.h>

#include "core/util/ColorExtensions.hpp"
#include "core/util/LoadingDataView.hpp"
#include "core/util/UniversalCell.hpp"
#include "core/util/UserInfoViewController.hpp"
#include "core/util/UserUniversalCell.hpp"
#include "core/util/UserUnversalViewController.hpp"
#include "platform/ui/TableView.hpp"
#include "tests/support/AppHome.hpp"

using namespace platform::ui;

namespace {

// Three rows in every section, each dequeued under "UniversalCell", so that identifier must be
// registered on the table before rows are asked for.
struct ThreeRows : TableViewDataSource {
    long numberOfRows(TableView&, long) override { return 3; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, IndexPath) override {
        return tv.dequeueReusableCell("UniversalCell");
    }
};

class ScreenBasesTest : public testsupport::AppHomeTest {};

TEST_F(ScreenBasesTest, AScreenWithoutAnOpenersTypeReportsZero) {
    auto screen = std::make_shared<UserInfoViewController>();
    EXPECT_EQ(screen->type(), 0);
    screen->setType(ScreenTypeMatchOver);
    EXPECT_EQ(screen->type(), 5);
}

TEST_F(ScreenBasesTest, CreatingTheFooterTwiceLeavesOneLoadingFooterAsWideAsTheTable) {
    auto screen = std::make_shared<UniversalViewController>();
    auto table = View::make<TableView>(Rect{0, 0, 320, 400});
    // The width changes between the two calls. A footer kept from the first call would still be
    // 320 wide, and a second one added beside it would make the count below 2.
    screen->createTableFooter(table);
    table->setFrame({0, 0, 375, 400});
    screen->createTableFooter(table);
    auto footer = std::dynamic_pointer_cast<LoadingDataView>(table->tableFooterView());
    ASSERT_TRUE(footer);
    EXPECT_EQ(footer->frame().height, 40);
    EXPECT_EQ(footer->frame().width, 375);
    int footers = 0;
    for (auto& v : table->subviews()) footers += std::dynamic_pointer_cast<LoadingDataView>(v) != nullptr;
    EXPECT_EQ(footers, 1);
    auto spinner = footer->indicatorView();
    ASSERT_TRUE(spinner);
    EXPECT_EQ(spinner->style(), ActivityIndicator::Gray);
    EXPECT_FALSE(spinner->isAnimating());
    // Centred in the 375 by 40 footer: 375 / 2 = 187.5 across and 40 / 2 = 20 down.
    EXPECT_EQ(spinner->center(), (Point{187.5, 20}));
    EXPECT_EQ(spinner->superview(), footer);
}

TEST_F(ScreenBasesTest, EmptyFooterLimitsSeparatorsToTheRowsThere) {
    auto screen = std::make_shared<UniversalViewController>();
    auto src = std::make_shared<ThreeRows>();
    auto table = View::make<TableView>(Rect{0, 0, 320, 480});
    table->registerCell("UniversalCell", [](const std::string& id) { return View::make<UniversalCell>(id); });
    table->setDataSource(src);
    // Gives the table an empty clear footer, so it shows its three rows and no separator lines
    // beneath them.
    screen->setExtraCellLineHidden(table);
    EXPECT_EQ(table->visibleCells().size(), 3u);
    EXPECT_FALSE(table->drawsSeparatorsBelowLastRow());
    EXPECT_EQ(table->tableFooterView()->backgroundColor, Color::clear());
    // Prototype rows wake with no selection look.
    EXPECT_EQ(table->visibleCells()[0]->selectionStyle, TableViewCell::SelectionNone);
}

TEST_F(ScreenBasesTest, HighlightTurnsGreyOnlyBeforeSystemVersion7) {
    const Color sentinel = Color::rgb255(1, 2, 3);
    const Color grey = *ColorExtensions::colorWithHexString("e5e5e5");
    auto cell = View::make<UserUniversalCell>("Cell");
    // "6.1.3" is below 7, so highlighting paints grey and unhighlighting restores white.
    env().systemVersion = "6.1.3";
    cell->setHighlighted(true, false);
    EXPECT_EQ(cell->backgroundColor, grey);
    cell->setHighlighted(false, false);
    EXPECT_EQ(cell->backgroundColor, Color::white());
    // From 7.0 on the colour must be left alone, and the sentinel written before each call would
    // show any paint. "10.0" ranks below "7" as plain text, so this row also catches a text
    // comparison of versions.
    for (const char* version : {"7.0", "7.1", "10.0"}) {
        env().systemVersion = version;
        cell->backgroundColor = sentinel;
        cell->setHighlighted(true, false);
        EXPECT_EQ(cell->backgroundColor, sentinel) << version;
        EXPECT_TRUE(cell->isHighlighted());
    }
}

TEST_F(ScreenBasesTest, SwipeableRowDrawsAWhiteTopAndGreyBottomHairline) {
    auto cell = View::make<UserUniversalCell>("Cell");
    // With a 320 by 80 frame, each hairline is inset 5 on both sides, so 320 - 10 = 310 wide. The
    // white one sits at y -1, just above the top, and the grey one at y 80, the bottom edge.
    cell->setFrame({0, 0, 320, 80});
    auto& drawn = cell->display();
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].kind, DrawCommand::Kind::Fill);
    EXPECT_EQ(drawn[0].color, Color::clear());
    EXPECT_EQ(drawn[1].rect, (Rect{5, -1, 310, 1}));
    EXPECT_EQ(drawn[1].color, Color::white());
    EXPECT_EQ(drawn[2].rect, (Rect{5, 80, 310, 1}));
    EXPECT_EQ(drawn[2].color, *ColorExtensions::colorWithHexString("e2e2e2"));
    EXPECT_EQ(drawn[2].lineWidth, 1);
}

// The left swipe is refused and leaves the row centred. The right swipe opens, the left button
// cannot be pressed, and starting a new swipe closes the row back to Center.
TEST_F(ScreenBasesTest, RowsOfASwipeScreenOpenOnlyToTheRightAndCloseWhenSwipedAgain) {
    auto screen = std::make_shared<UserUnversalViewController>();
    auto cell = View::make<UserUniversalCell>("Cell");
    std::vector<std::shared_ptr<Button>> left, right;
    SwipeableTableViewCell::addUtilityButton(left, Color::gray(), "L");
    SwipeableTableViewCell::addUtilityButton(right, *ColorExtensions::colorWithHexString("ef0d00"), "删除");
    cell->setLeftUtilityButtons(left);
    cell->setRightUtilityButtons(right);
    cell->delegate = screen->swipeDelegate();
    EXPECT_FALSE(cell->swipeTo(SwipeCellState::Left));
    EXPECT_EQ(cell->cellState(), SwipeCellState::Center);
    EXPECT_TRUE(cell->swipeTo(SwipeCellState::Right));
    EXPECT_FALSE(cell->pressLeftUtilityButton(0));
    cell->beginSwipe();
    EXPECT_EQ(cell->cellState(), SwipeCellState::Center);
}

}  // namespace
