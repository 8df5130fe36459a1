#pragma once
#include <initializer_list>
#include <memory>
#include <string>

#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/View.hpp"

namespace platform::ui {

class TableView;

struct IndexPath {
    long section = 0;
    long row = 0;  // the item, in a collection view
    auto operator<=>(const IndexPath&) const = default;
};

// A row. Made by a data source, reused by its reuse identifier.
class TableViewCell : public View {
public:
    enum Style { Default = 0, Value1 = 1, Value2 = 2, Subtitle = 3 };
    enum SelectionStyle { SelectionNone = 0, SelectionBlue = 1, SelectionGray = 2, SelectionDefault = 3 };
    enum Accessory { AccessoryNone = 0, DisclosureIndicator = 1, DetailDisclosureButton = 2, Checkmark = 3 };

    explicit TableViewCell(std::string reuseIdentifier = "", Style style = Default);

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    Style cellStyle() const { return style_; }
    std::shared_ptr<View> contentView();
    // Puts a prototype's outlets into the content view, in order.
    void addToContentView(std::initializer_list<std::shared_ptr<View>> views);
    // A cell made in code, woken as a storyboard prototype is.
    template <class Cell>
    static std::shared_ptr<Cell> awakened() {
        auto cell = View::make<Cell>();
        cell->awakeFromNib();
        return cell;
    }
    std::shared_ptr<Label> textLabel();
    std::shared_ptr<Label> detailTextLabel();
    std::shared_ptr<ImageView> imageView();

    int selectionStyle = SelectionDefault;
    int accessoryType = AccessoryNone;
    std::shared_ptr<View> accessoryView;
    std::shared_ptr<View> backgroundView;
    std::shared_ptr<View> selectedBackgroundView;
    EdgeInsets separatorInset{0, 15, 0, 0};

    bool isSelected() const { return selected_; }
    bool isHighlighted() const { return highlighted_; }
    virtual void setSelected(bool selected, bool animated);
    virtual void setHighlighted(bool highlighted, bool animated);
    // Called when the table hands the cell out again from its reuse pool.
    virtual void prepareForReuse() {}

    std::shared_ptr<TableView> tableView() const { return table_.lock(); }
    // How many times the table has handed this instance out.
    int timesDequeued() const { return dequeued_; }

protected:
    void boundsDidChange() override;

private:
    friend class TableView;
    std::string reuseIdentifier_;
    Style style_;
    std::shared_ptr<View> content_;
    std::shared_ptr<Label> text_;
    std::shared_ptr<Label> detail_;
    std::shared_ptr<ImageView> image_;
    bool selected_ = false;
    bool highlighted_ = false;
    std::weak_ptr<TableView> table_;
    int dequeued_ = 0;
};

}  // namespace platform::ui
