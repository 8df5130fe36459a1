#include <gtest/gtest.h>

#include "platform/ui/View.hpp"

using platform::ui::Rect;
using platform::ui::View;

// A parent of the screen's size becomes a tab page's pane (568 - 49 - 64
// high), then wider: each subview follows by its mask.
TEST(AutoresizingTest, ASubviewFollowsItsSuperviewsSizeByItsMask) {
    struct Case {
        const char* name;
        Rect start;
        unsigned mask;
        Rect expected;
    } cases[] = {
        {"no mask: stays", {10, 20, 100, 50}, 0, {10, 20, 100, 50}},
        {"a list filling its page", {0, 0, 320, 568}, View::FlexibleWidth | View::FlexibleHeight, {0, 0, 375, 455}},
        {"a bar along the bottom", {0, 524, 320, 44}, View::FlexibleWidth | View::FlexibleTopMargin,
         {0, 411, 375, 44}},
        // 55 more points shared 10 : 210 by the margins.
        {"both side margins share the change", {10, 20, 100, 50},
         View::FlexibleLeftMargin | View::FlexibleRightMargin, {12.5, 20, 100, 50}},
        {"a size never goes below zero", {0, 0, 320, 50}, View::FlexibleHeight, {0, 0, 320, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parent = View::make(Rect{0, 0, 320, 568});
        auto child = View::make(c.start);
        child->autoresizingMask = c.mask;
        parent->addSubview(child);
        parent->setFrame({0, 0, 320, 455});
        parent->setBounds({0, 0, 375, 455});
        EXPECT_EQ(child->frame(), c.expected);
    }

    // A parent that does not resize its subviews leaves them alone.
    auto parent = View::make(Rect{0, 0, 320, 568});
    parent->autoresizesSubviews = false;
    auto child = View::make(Rect{0, 0, 320, 568});
    child->autoresizingMask = View::FlexibleHeight;
    parent->addSubview(child);
    parent->setFrame({0, 0, 320, 455});
    EXPECT_EQ(child->frame(), (Rect{0, 0, 320, 568}));
}
