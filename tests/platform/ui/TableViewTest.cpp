/*
 * Tests how a table view keeps its rows in step with a data source. A reload is deferred to the
 * next run-loop turn unless the rows are queried first. Batch inserts, deletes and reloads are
 * checked against the old counts, and a mismatch is reported through a replaceable fatal-error
 * handler. Cells are built only for what is visible and are reused by identifier, and selection,
 * headers, footers and the scroll offset follow changes to the data. ListSource acts as both data
 * source and delegate and counts the cells it builds, while GridSource supplies several sections;
 * each test mutates the source's data before announcing the change to the table.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/foundation/RunLoop.hpp"
#include "platform/ui/FatalError.hpp"
#include "platform/ui/TableView.hpp"
#include "tests/support/AppHome.hpp"

using namespace platform::ui;

namespace {

// A list screen's table side: rows from a vector, cells by identifier.
struct ListSource : TableViewDataSource, TableViewDelegate {
    // The data the table reads; tests change it first and then announce the change, since the
    // table compares announced edits with the new counts.
    std::vector<std::string> rows;
    std::vector<IndexPath> selected;
    // Counts only the cells built because nothing could be dequeued, so a reuse test can compare
    // it before and after scrolling.
    int made = 0;
    // Every row's height: at 44 a 440-pt table shows exactly 10 rows; at 20 all 10 rows (200 pt)
    // fit.
    double height = 44;

    long numberOfRows(TableView&, long) override { return static_cast<long>(rows.size()); }
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, IndexPath ip) override {
        // Reuse comes first, so a fresh cell is built only when the table's queue for "Row" is
        // empty.
        auto cell = tv.dequeueReusableCell("Row");
        if (!cell) {
            cell = View::make<TableViewCell>("Row");
            ++made;
        }
        // Set on every call, because a reused cell still carries the text of whatever row it
        // showed before.
        cell->textLabel()->text = rows[static_cast<std::size_t>(ip.row)];
        return cell;
    }
    std::optional<double> heightForRow(TableView&, IndexPath) override { return height; }
    void didSelectRow(TableView&, IndexPath ip) override { selected.push_back(ip); }

    // Hooks a test sets to act from inside the table's layout.
    std::function<void(TableView&, IndexPath)> onDisplay;
    // When unset, viewForHeader returns null and heightForHeader returns nullopt, so sections get
    // no header space at all.
    std::function<std::shared_ptr<View>(TableView&, long)> header;
    void willDisplayCell(TableView& tv, const std::shared_ptr<TableViewCell>&, IndexPath ip) override {
        if (onDisplay) onDisplay(tv, ip);
    }
    std::shared_ptr<View> viewForHeader(TableView& tv, long s) override { return header ? header(tv, s) : nullptr; }
    std::optional<double> heightForHeader(TableView&, long) override {
        // A fixed 22-pt header whenever the hook is set, so the header view is actually requested
        // during layout.
        return header ? std::optional<double>(22) : std::nullopt;
    }
};

// Rows in several sections, each cell titled "section,row" of the data.
struct GridSource : TableViewDataSource {
    // Outer index is the section, inner the row; the section count is the outer vector's size.
    std::vector<std::vector<std::string>> sections;
    long numberOfSections(TableView&) override { return static_cast<long>(sections.size()); }
    long numberOfRows(TableView&, long s) override {
        return static_cast<long>(sections[static_cast<std::size_t>(s)].size());
    }
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, IndexPath ip) override {
        auto cell = tv.dequeueReusableCell("Row");
        if (!cell) cell = View::make<TableViewCell>("Row");
        // Indexes both levels without bounds checks, so the table must only ask for paths that
        // exist in the current data.
        cell->textLabel()->text = sections[static_cast<std::size_t>(ip.section)][static_cast<std::size_t>(ip.row)];
        return cell;
    }
};

// The table is built at 320 by 440 before any source exists; attach() wires src in as both data
// source and delegate.
class TableViewTest : public testsupport::AppHomeTest {
protected:
    // Held only by the fixture's pointer; AGoneDataSourceLeavesAnEmptyTable resets it to see how
    // the table behaves once the source is gone.
    std::shared_ptr<ListSource> src = std::make_shared<ListSource>();
    std::shared_ptr<TableView> table = View::make<TableView>(Rect{0, 0, 320, 440});
    void attach() {
        table->setDataSource(src);
        table->setDelegate(src);
    }
};

TEST_F(TableViewTest, ReloadTakesEffectAtTheNextLoopTurnOrWhenRowsAreQueried) {
    src->rows = {"a", "b"};
    attach();
    // Settles the initial load, so the reloadData below is the only pending reload.
    table->reloadIfNeeded();
    src->rows.push_back("c");
    table->reloadData();
    EXPECT_TRUE(table->hasPendingReload());
    // One run-loop turn with no time passing is enough to apply the pending reload.
    platform::RunLoop::main().advance(0);
    EXPECT_FALSE(table->hasPendingReload());
    EXPECT_EQ(table->numberOfRows(0), 3);

    src->rows.push_back("d");
    table->reloadData();
    EXPECT_EQ(table->numberOfRows(0), 4);  // the query applies it at once
    EXPECT_EQ(table->cellForRow({0, 3})->textLabel()->text, "d");
}

TEST_F(TableViewTest, BatchInsertThatAddsUpShowsTheNewRows) {
    src->rows = {"a", "b"};
    attach();
    ASSERT_EQ(table->numberOfRows(0), 2);
    src->rows.insert(src->rows.begin(), "new");
    // Two old rows plus one announced insert gives 3, which matches the source, so the batch is
    // accepted.
    table->insertRows({{0, 0}});
    EXPECT_EQ(table->numberOfRows(0), 3);
    EXPECT_EQ(table->cellForRow({0, 0})->textLabel()->text, "new");
    EXPECT_EQ(table->cellForRow({0, 2})->textLabel()->text, "b");
}

TEST_F(TableViewTest, BatchWhoseCountsDoNotAddUpIsFatal) {
    std::vector<std::string> errors;
    // Collects messages so the test can go on after a fatal error; the previous handler is
    // restored before any ASSERT can return early and leave this one installed.
    auto previous = setFatalErrorHandler([&](const std::string& m) { errors.push_back(m); });
    src->rows = {"a", "b"};
    attach();
    ASSERT_EQ(table->numberOfRows(0), 2);
    src->rows.push_back("c");
    src->rows.push_back("d");
    table->beginUpdates();
    // The table expects 2 + 1 = 3 rows at endUpdates but the source reports 4, so exactly one
    // error is raised.
    table->insertRows({{0, 2}});  // two added, one announced
    table->endUpdates();
    setFatalErrorHandler(previous);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("invalid number of rows in section 0"), std::string::npos) << errors[0];
    EXPECT_EQ(table->numberOfRows(0), 4);  // recovered by reading the data source afresh
}

TEST_F(TableViewTest, DeletingARowThatWasNotThereIsFatal) {
    std::vector<std::string> errors;
    auto previous = setFatalErrorHandler([&](const std::string& m) { errors.push_back(m); });
    src->rows = {"a"};
    attach();
    ASSERT_EQ(table->numberOfRows(0), 1);
    src->rows.clear();
    // Row 5 never existed in a one-row section, so the delete is rejected, whatever the new count.
    table->deleteRows({{0, 5}});
    setFatalErrorHandler(previous);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("attempt to delete row 5"), std::string::npos);
}

TEST_F(TableViewTest, CellsScrolledOutAreReusedByIdentifier) {
    src->rows.assign(30, "x");
    attach();
    auto first = table->cellForRow({0, 0});
    ASSERT_TRUE(first);
    int madeAtStart = src->made;
    EXPECT_EQ(madeAtStart, 10);  // 440 pt of 44 pt rows
    // At 880 pt rows 20 to 29 are on screen; the ten cells that left with rows 0 to 9 are handed
    // back by dequeue instead of being built.
    table->dragTo({0, 44 * 20});
    EXPECT_EQ(src->made, madeAtStart) << "scrolling makes no new cells";
    // An off-screen row has no cell, so this returns null rather than building one.
    EXPECT_FALSE(table->cellForRow({0, 0}));
    EXPECT_EQ(first->timesDequeued(), 1);  // made by the data source, then handed out again
    // Frames are in content coordinates: row 20 starts at 20 × 44 = 880.
    EXPECT_EQ(table->cellForRow({0, 20})->frame().y, 44 * 20);
}

TEST_F(TableViewTest, TenThousandRowsBuildOnlyTheVisibleCells) {
    src->rows.assign(10000, "row");
    attach();
    EXPECT_EQ(table->numberOfRows(0), 10000);
    // Only the 10 rows in the 440-pt frame are built, although the content height below is
    // computed for all 10000 rows (10000 × 44).
    EXPECT_EQ(table->visibleCells().size(), 10u);
    EXPECT_EQ(table->cellsRequested(), 10u);
    EXPECT_DOUBLE_EQ(table->contentSize.height, 440000);
    // Jumping straight to the end without animation must reuse the first cells; the bound of 11
    // allows one extra cell for a partly shown row.
    table->scrollToRow({0, 9999}, TableView::ScrollPosition::Bottom, false);
    EXPECT_TRUE(table->cellForRow({0, 9999}));
    EXPECT_LE(src->made, 11);
}

TEST_F(TableViewTest, TappingARowSelectsItAndTellsTheDelegate) {
    src->rows.assign(30, "x");
    attach();
    EXPECT_TRUE(table->tapRow({0, 25}));  // scrolled into view first
    EXPECT_EQ(src->selected, (std::vector<IndexPath>{{0, 25}}));
    ASSERT_TRUE(table->cellForRow({0, 25}));
    EXPECT_TRUE(table->cellForRow({0, 25})->isSelected());
    // Even with animation, the selection is cleared at once, as the next line checks.
    table->deselectRow({0, 25}, true);
    EXPECT_FALSE(table->indexPathForSelectedRow());
    // Row 30 is past the end of a 30-row section, so the tap reports failure.
    EXPECT_FALSE(table->tapRow({0, 30}));
}

TEST_F(TableViewTest, FooterSitsBelowTheRowsAndStopsFillerSeparators) {
    src->rows = {"a", "b", "c"};
    attach();
    EXPECT_TRUE(table->drawsSeparatorsBelowLastRow());
    table->setTableFooterView(View::make<View>(Rect{0, 0, 100, 40}));
    EXPECT_FALSE(table->drawsSeparatorsBelowLastRow());
    EXPECT_EQ(table->numberOfRows(0), 3);
    // The footer starts under 3 × 44 = 132 pt of rows and is stretched to the table's 320-pt
    // width; the content height is 132 + 40 = 172.
    EXPECT_EQ(table->tableFooterView()->frame(), (Rect{0, 132, 320, 40}));
    EXPECT_DOUBLE_EQ(table->contentSize.height, 172);
}

TEST_F(TableViewTest, SectionsGetHeadersAndFootersFromTitlesOrViews) {
    // Section 0 gives only a title, so the table builds a Label for it; section 1 gives a view 30
    // pt high. Section 1's footer height of 0 means viewForFooter is never called for it.
    struct Days : TableViewDataSource, TableViewDelegate {
        long numberOfSections(TableView&) override { return 2; }
        long numberOfRows(TableView&, long s) override { return s == 0 ? 2 : 1; }
        std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath) override {
            return View::make<TableViewCell>();
        }
        std::string titleForHeader(TableView&, long s) override { return s == 0 ? "今天" : ""; }
        std::optional<double> heightForHeader(TableView&, long s) override { return s == 1 ? 30 : 22; }
        std::shared_ptr<View> viewForHeader(TableView&, long s) override {
            return s == 1 ? View::make<View>() : nullptr;
        }
        std::optional<double> heightForFooter(TableView&, long s) override { return s == 0 ? 10 : 0; }
        std::shared_ptr<View> viewForFooter(TableView&, long) override { return View::make<View>(); }
    };
    auto days = std::make_shared<Days>();
    table->setDataSource(days);
    table->setDelegate(days);
    auto title = std::dynamic_pointer_cast<Label>(table->headerViewForSection(0));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text, "今天");
    // Header 0 (22) plus two rows (88) puts footer 0 at 110; adding its 10 pt puts header 1 at
    // 120, and 30 pt more puts row (1,0) at 150.
    EXPECT_EQ(table->footerViewForSection(0)->frame(), (Rect{0, 110, 320, 10}));
    EXPECT_EQ(table->headerViewForSection(1)->frame(), (Rect{0, 120, 320, 30}));
    EXPECT_FALSE(table->footerViewForSection(1)) << "zero height: not asked";
    EXPECT_EQ(table->rectForRow({1, 0}), (Rect{0, 150, 320, 44}));
    // A row's point in the table's superview's coordinates follows the scrolling.
    auto page = View::make<View>(Rect{0, 0, 320, 568});
    // Row (1,0) sits at 150 in content coordinates; scrolled by 100 inside a table placed 64 down,
    // it appears at 150 − 100 + 64 = 114 in the page.
    table->setFrame({0, 64, 320, 440});
    page->addSubview(table);
    table->setContentOffset({0, 100});
    auto cell = table->cellForRow({1, 0});
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->convertPoint({0, 0}, page), (Point{0, 114}));
    EXPECT_EQ(page->convertPoint({0, 114}, cell), (Point{0, 0}));
}

TEST_F(TableViewTest, ChangesAskedForDuringLayoutWaitForThePassAndThenShow) {
    struct Case {
        const char* name;
        std::function<void(ListSource&, TableView&, IndexPath)> onDisplay;
        std::function<std::shared_ptr<View>(ListSource&, TableView&, long)> header;
        long rowsAfter;
    };
    const std::vector<Case> cases{
        {"a row's display shrinks the data, reloads and asks the count",
         [](ListSource& src, TableView& tv, IndexPath ip) {
             // Fires once: after the shrink the data has 3 rows, and row 5 is not displayed again.
             if (ip.row != 5 || src.rows.size() != 10) return;
             src.rows.resize(3);
             tv.reloadData();
             EXPECT_EQ(tv.numberOfRows(0), 10) << "inside the pass the table answers from what it shows";
         },
         {}, 3},
        {"a header asks the row count while a reload is pending",
         {},
         [](ListSource& src, TableView& tv, long s) -> std::shared_ptr<View> {
             // Only the first call grows the data, so the second layout pass, run after the
             // reload, leaves it at 11 rows.
             if (src.rows.size() == 10) {
                 src.rows.push_back("late");
                 tv.reloadData();
             }
             auto label = View::make<Label>();
             label->text = std::to_string(tv.numberOfRows(s));
             return label;
         },
         11},
        {"load more: the last row's display appends rows and inserts them",
         [](ListSource& src, TableView& tv, IndexPath ip) {
             // Fires only for the last row and only while there are fewer than 20 rows, so the
             // pass that shows the new rows does not append again.
             if (ip.row + 1 != static_cast<long>(src.rows.size()) || src.rows.size() >= 20) return;
             std::vector<IndexPath> added;
             for (int i = 0; i < 10; ++i) {
                 // Each path is taken from the size before its push, so the ten inserts are rows
                 // 10 to 19.
                 added.push_back({0, static_cast<long>(src.rows.size())});
                 src.rows.push_back("more" + std::to_string(i));
             }
             tv.insertRows(added);
         },
         {}, 20},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = std::make_shared<ListSource>();
        for (int i = 0; i < 10; ++i) source->rows.push_back("row" + std::to_string(i));
        source->height = 20;  // every row fits in the 440-pt table
        ListSource& ref = *source;
        // The hook captures a plain reference; capturing the shared_ptr would make the source own
        // itself through its own member.
        if (c.onDisplay) source->onDisplay = [&ref, f = c.onDisplay](TableView& tv, IndexPath ip) { f(ref, tv, ip); };
        if (c.header) source->header = [&ref, f = c.header](TableView& tv, long s) { return f(ref, tv, s); };
        auto tv = View::make<TableView>(Rect{0, 0, 320, 440});
        tv->setDataSource(source);
        tv->setDelegate(source);
        // Runs the layout pass in which the hooks fire; the reloads and inserts they ask for are
        // applied when the pass ends.
        tv->layoutIfNeeded();
        EXPECT_FALSE(tv->hasPendingReload()) << "what was asked for is applied when the pass ends";
        EXPECT_EQ(tv->numberOfRows(0), c.rowsAfter);
        auto shown = tv->indexPathsForVisibleRows();
        // All rows fit in the frame at 20 pt each, so the visible count equals the row count.
        ASSERT_EQ(shown.size(), static_cast<std::size_t>(c.rowsAfter));
        for (auto& ip : shown)
            EXPECT_EQ(tv->cellForRow(ip)->textLabel()->text, source->rows[static_cast<std::size_t>(ip.row)]);
        if (c.header) {
            auto label = std::dynamic_pointer_cast<Label>(tv->headerViewForSection(0));
            ASSERT_TRUE(label);
            EXPECT_EQ(label->text, std::to_string(c.rowsAfter));
        }
    }
}

TEST_F(TableViewTest, BatchesCheckReloadsAgainstTheOldCountsAndMoveTheSelection) {
    struct Case {
        const char* name;
        std::function<void(GridSource&, TableView&)> update;
        IndexPath selectedBefore;
        std::string fatal;  // part of the fatal message; "" when the batch is sound
        std::optional<IndexPath> selectedAfter;
    };
    const std::vector<Case> cases{
        {"reloading a row past the end", [](GridSource&, TableView& tv) { tv.reloadRows({{0, 5}}); }, {0, 0},
         "attempt to reload row 5 from section 0"},
        {"reloading a row of a missing section", [](GridSource&, TableView& tv) { tv.reloadRows({{4, 0}}); },
         {0, 0}, "attempt to reload row 0 from section 4"},
        {"reloading a row that exists", [](GridSource&, TableView& tv) { tv.reloadRows({{0, 1}}); }, {0, 0}, "",
         IndexPath{0, 0}},
        {"deleting the section before the selection",
         [](GridSource& g, TableView& tv) {
             // Removing section 0 shifts the selection at (1,2) down to (0,2).
             g.sections.erase(g.sections.begin());
             tv.deleteSections({0});
         },
         {1, 2}, "", IndexPath{0, 2}},
        {"deleting the selected section",
         [](GridSource& g, TableView& tv) {
             // Removing the section that holds the selection leaves nothing selected.
             g.sections.pop_back();
             tv.deleteSections({1});
         },
         {1, 2}, "", std::nullopt},
        {"inserting a row above the selection",
         [](GridSource& g, TableView& tv) {
             // A row inserted above (0,1) pushes the selection to (0,2).
             g.sections[0].insert(g.sections[0].begin(), "new");
             tv.insertRows({{0, 0}});
         },
         {0, 1}, "", IndexPath{0, 2}},
        {"deleting the selected row",
         [](GridSource& g, TableView& tv) {
             // Removing the selected row itself clears the selection instead of moving it to a
             // neighbour.
             g.sections[0].erase(g.sections[0].begin() + 1);
             tv.deleteRows({{0, 1}});
         },
         {0, 1}, "", std::nullopt},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> errors;
        auto previous = setFatalErrorHandler([&](const std::string& m) { errors.push_back(m); });
        auto grid = std::make_shared<GridSource>();
        grid->sections = {{"0,0", "0,1", "0,2"}, {"1,0", "1,1", "1,2"}};
        auto tv = View::make<TableView>(Rect{0, 0, 320, 440});
        tv->setDataSource(grid);
        // Selecting happens before the update, so the batch has a selection to move or drop.
        tv->selectRow(c.selectedBefore, false);
        c.update(*grid, *tv);
        setFatalErrorHandler(previous);
        if (!c.fatal.empty()) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find(c.fatal), std::string::npos) << errors[0];
            // Fatal cases stop after checking the message; the selection is not examined.
            continue;
        }
        // The streamed message is built only on failure, so errors.front() is read only when
        // errors is not empty.
        EXPECT_TRUE(errors.empty()) << errors.front();
        EXPECT_EQ(tv->indexPathForSelectedRow(), c.selectedAfter);
        // Each visible cell must be marked selected exactly when its path is the table's selected
        // path.
        for (auto& cell : tv->visibleCells())
            EXPECT_EQ(cell->isSelected(), c.selectedAfter && tv->indexPathForCell(*cell) == c.selectedAfter)
                << cell->textLabel()->text;
    }
}

TEST_F(TableViewTest, ContentThatShrinksBringsTheOffsetBackWithinIt) {
    struct Case {
        const char* name;
        std::function<void(ListSource&, TableView&)> shrink;
    };
    const std::vector<Case> cases{
        {"reload",
         [](ListSource& src, TableView& tv) {
             src.rows.resize(5);
             tv.reloadData();
         }},
        {"batch delete",
         [](ListSource& src, TableView& tv) {
             std::vector<IndexPath> gone;
             // Paths 5 to 99 are collected against the old count before the data is cut to 5 rows.
             for (long r = 5; r < static_cast<long>(src.rows.size()); ++r) gone.push_back({0, r});
             src.rows.resize(5);
             tv.deleteRows(gone);
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = std::make_shared<ListSource>();
        source->rows.assign(100, "x");
        auto tv = View::make<TableView>(Rect{0, 0, 320, 440});
        tv->setDataSource(source);
        tv->setDelegate(source);
        // 100 rows × 44 = 4400 pt of content, so an offset of 3000 is valid before the shrink.
        tv->dragTo({0, 3000});
        ASSERT_EQ(tv->contentOffset().y, 3000);
        c.shrink(*source, *tv);
        // Applies a reload still pending from the "reload" case; after shrinking, 5 × 44 = 220 pt
        // is shorter than the 440-pt frame, so the offset must go back to 0.
        platform::RunLoop::main().advance(0);
        EXPECT_DOUBLE_EQ(tv->contentSize.height, 220);
        EXPECT_EQ(tv->contentOffset(), (Point{0, 0}));
        EXPECT_EQ(tv->visibleCells().size(), 5u);
    }
}

TEST_F(TableViewTest, AGoneDataSourceLeavesAnEmptyTable) {
    src->rows = {"a"};
    attach();
    // With the fixture's pointer reset, the table is expected to behave as if it had no source:
    // zero sections and no cells.
    src.reset();
    table->reloadData();
    EXPECT_EQ(table->numberOfSections(), 0);
    EXPECT_TRUE(table->visibleCells().empty());
}

}  // namespace
