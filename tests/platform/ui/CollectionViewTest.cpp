/*
 * Tests CollectionView under a flow layout: changes the data source asks for while cells are being
 * displayed, reuse of section headers scrolled out of view, and the offset after a reload shrinks
 * the content. The fixture builds each view with 10-pt spacing and registers one cell kind and one
 * header kind. It makes a single Grid both data source and delegate, so the Grid's onDisplay
 * callback can change the data from inside a layout pass.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/foundation/RunLoop.hpp"
#include "platform/ui/CollectionView.hpp"
#include "tests/support/AppHome.hpp"

using namespace platform::ui;

namespace {

// A grid of titled items in sections of 100-pt squares (three to a
// 320-pt line), with an optional 30-pt header per section.
struct Grid : CollectionViewDataSource, CollectionViewDelegate {
    // One vector of titles per section; the view reads only the counts.
    std::vector<std::vector<std::string>> sections;
    bool headers = false;
    // Called from willDisplayCell, so it runs while the view is laying out cells.
    std::function<void(CollectionView&, IndexPath)> onDisplay;

    long numberOfSections(CollectionView&) override { return static_cast<long>(sections.size()); }
    long numberOfItems(CollectionView&, long s) override {
        return static_cast<long>(sections[static_cast<std::size_t>(s)].size());
    }
    std::shared_ptr<CollectionViewCell> cellForItem(CollectionView& cv, IndexPath ip) override {
        auto cell = cv.dequeueReusableCell("Cell", ip);
        // The tag is section * 1000 + row, so section 2 row 5 gives 2005 and a test can tell which
        // item a cell was built for.
        cell->tag = static_cast<int>(ip.section * 1000 + ip.row);
        return cell;
    }
    std::shared_ptr<CollectionReusableView> viewForSupplementaryElement(CollectionView& cv, const std::string& kind,
                                                                        IndexPath ip) override {
        return cv.dequeueReusableSupplementaryView(kind, "Head", ip);
    }
    std::optional<Size> referenceSizeForHeader(CollectionView&, long) override {
        return headers ? Size{320, 30} : Size{0, 0};
    }
    // Every item is a 100-pt square. With 10-pt spacing, three fill a 320-pt line exactly (3 * 100
    // + 2 * 10 = 320), and each line takes 110 pt.
    std::optional<Size> sizeForItem(CollectionView&, IndexPath) override { return Size{100, 100}; }
    void willDisplayCell(CollectionView& cv, const std::shared_ptr<CollectionViewCell>&, IndexPath ip) override {
        if (onDisplay) onDisplay(cv, ip);
    }
};

class CollectionViewTest : public testsupport::AppHomeTest {
protected:
    std::shared_ptr<Grid> grid = std::make_shared<Grid>();
    // make() reads the current grid member, so a test that replaces grid must do it before calling
    // make().
    std::shared_ptr<CollectionView> make(Rect frame) {
        FlowLayout layout;
        layout.minimumInteritemSpacing = 10;
        layout.minimumLineSpacing = 10;
        auto cv = View::make<CollectionView>(frame, layout);
        // The identifiers registered here, Cell and Head, are the ones Grid dequeues with.
        cv->registerCell("Cell", [] { return View::make<CollectionViewCell>(); });
        cv->registerSupplementaryView(kCollectionElementKindSectionHeader, "Head",
                                      [] { return View::make<CollectionReusableView>(); });
        cv->setDataSource(grid);
        cv->setDelegate(grid);
        return cv;
    }
    static std::vector<std::string> items(int n, const std::string& prefix = "item") {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) out.push_back(prefix + std::to_string(i));
        return out;
    }
};

TEST_F(CollectionViewTest, ChangesAskedForDuringLayoutWaitForThePassAndThenShow) {
    struct Case {
        const char* name;
        std::function<void(Grid&, CollectionView&, IndexPath)> onDisplay;
        long itemsAfter;
    };
    const std::vector<Case> cases{
        {"an item's display shrinks the data and reloads",
         [](Grid& g, CollectionView& cv, IndexPath ip) {
             // Runs once: at row 4 while the original nine items are still there. After the shrink
             // the size check fails, so the reload can't trigger itself again.
             if (ip.row != 4 || g.sections[0].size() != 9) return;
             g.sections[0].resize(2);
             // Both the reload and the count query are asked for mid-pass. The checks after
             // layoutIfNeeded expect them applied, with no reload left pending.
             cv.reloadData();
             cv.numberOfItems(0);
         },
         2},
        {"load more: the last item's display appends items and inserts them",
         [](Grid& g, CollectionView& cv, IndexPath ip) {
             auto& items = g.sections[0];
             // Appends only from the last row and only below twelve items. The nine items get 9,
             // 10 and 11 added once; when row 11 shows, the size is 12 and it stops.
             if (ip.row + 1 != static_cast<long>(items.size()) || items.size() >= 12) return;
             std::vector<IndexPath> added;
             for (int i = 0; i < 3; ++i) {
                 // Each index path is taken before its push, so the paths name the new rows 9, 10
                 // and 11.
                 added.push_back({0, static_cast<long>(items.size())});
                 items.push_back("more");
             }
             cv.insertItems(added);
         },
         12},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new grid for each case keeps the last case's data and callback out; make() below picks
        // this one up.
        grid = std::make_shared<Grid>();
        grid->sections = {items(9)};
        Grid& ref = *grid;
        // Captures the Grid by reference rather than the owning pointer, so the callback stored
        // inside the Grid does not own the Grid.
        grid->onDisplay = [&ref, f = c.onDisplay](CollectionView& cv, IndexPath ip) { f(ref, cv, ip); };
        auto cv = make({0, 0, 320, 480});  // four lines of three in view
        cv->layoutIfNeeded();
        EXPECT_FALSE(cv->hasPendingReload());
        EXPECT_EQ(cv->numberOfItems(0), c.itemsAfter);
        auto shown = cv->indexPathsForVisibleItems();
        // Every item fits: twelve items make four 110-pt lines, 430 pt, within the 480-pt height.
        ASSERT_EQ(shown.size(), static_cast<std::size_t>(c.itemsAfter));
        // In section 0 the tag equals the row, so a cell built for a stale item fails here.
        for (auto& ip : shown) EXPECT_EQ(cv->cellForItem(ip)->tag, ip.row) << "each cell built for its own item";
    }
}

TEST_F(CollectionViewTest, HeadersScrolledOutAreReusedLikeCells) {
    grid->headers = true;
    for (int s = 0; s < 50; ++s) grid->sections.push_back(items(1));
    // Each section is a 30-pt header plus one 100-pt line, 130 pt in all, so 50 sections make 6500
    // pt of content.
    auto cv = make({0, 0, 320, 480});  // a section is 130 pt: four headers in view at a time
    ASSERT_EQ(cv->numberOfSections(), 50);
    auto first = cv->supplementaryView(kCollectionElementKindSectionHeader, 0);
    ASSERT_TRUE(first);
    // Scrolls in 100-pt steps from the top down to 6020 (6500 - 480), the last offset that still
    // shows a full screen of content.
    for (double y = 0; y <= 130 * 50 - 480; y += 100) cv->dragTo({0, y});
    auto attached = [&] {
        std::size_t n = 0;
        // Counts attached subviews that aren't cells, which here are the headers.
        for (auto& v : cv->subviews())
            if (v->superview() == cv && !std::dynamic_pointer_cast<CollectionViewCell>(v)) ++n;
        return n;
    };
    EXPECT_LE(attached(), 5u) << "only the headers in view stay attached";
    EXPECT_FALSE(cv->supplementaryView(kCollectionElementKindSectionHeader, 0));
    EXPECT_TRUE(cv->supplementaryView(kCollectionElementKindSectionHeader, 49));
    // A count above 1 shows that the same header object was handed out for a later section.
    EXPECT_GT(first->timesDequeued(), 1) << "the first header was handed out again further down";
    cv->dragTo({0, 0});
    EXPECT_TRUE(cv->supplementaryView(kCollectionElementKindSectionHeader, 0)) << "and comes back when scrolled to";
}

TEST_F(CollectionViewTest, AReloadThatShrinksTheContentBringsTheOffsetBackWithinIt) {
    // Ninety items at three a line make thirty lines.
    grid->sections = {items(90)};  // thirty 110-pt lines
    auto cv = make({0, 0, 320, 480});
    ASSERT_EQ(cv->numberOfItems(0), 90);
    cv->dragTo({0, 3000});
    grid->sections = {items(2)};
    cv->reloadData();
    // Runs the main run loop's pending work without moving time; the checks below expect the
    // reload's layout to be done by then.
    platform::RunLoop::main().advance(0);
    // Two items fit one 100-pt line with no spacing, so the content is 100 pt high and the 3000-pt
    // offset is brought back to 0.
    EXPECT_DOUBLE_EQ(cv->contentSize.height, 100);
    EXPECT_EQ(cv->contentOffset(), (Point{0, 0}));
    EXPECT_EQ(cv->visibleCells().size(), 2u);
}

}  // namespace
