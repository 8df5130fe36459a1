#pragma once
#include "platform/ui/TableViewCell.hpp"

// The plain row base: no selection look.
class UniversalCell : public platform::ui::TableViewCell {
public:
    using TableViewCell::TableViewCell;
    void awakeFromNib() override { selectionStyle = SelectionNone; }
};
