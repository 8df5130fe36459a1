#pragma once
#include "core/util/RowHairlines.hpp"
#include "platform/ui/TableViewCell.hpp"

// The plain row base: no selection look; the row draws its own hairlines.
class UniversalCell : public platform::ui::TableViewCell {
public:
    using TableViewCell::TableViewCell;
    void awakeFromNib() override { selectionStyle = SelectionNone; }
    void draw(platform::ui::DrawingContext& ctx, platform::ui::Rect rect) override { drawRowHairlines(ctx, rect); }
};
