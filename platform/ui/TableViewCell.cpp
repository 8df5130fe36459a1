/*
 * Builds a table row's subviews lazily. The content view is made on its first request and put
 * beneath every other subview. The text, detail and image views are each made on their first
 * request inside it, sized from the cell's frame at that moment, and boundsDidChange keeps the
 * content view filling the cell.
 */
#include "platform/ui/TableViewCell.hpp"

namespace platform::ui {

TableViewCell::TableViewCell(std::string reuseIdentifier, Style style)
    : View({0, 0, 320, 44}), reuseIdentifier_(std::move(reuseIdentifier)), style_(style) {
    backgroundColor = Color::white();
}

std::shared_ptr<View> TableViewCell::contentView() {
    if (!content_) {
        content_ = View::make<View>(bounds());
        // Index 0 puts it behind any subview already added to the cell itself.
        insertSubview(content_, 0);
    }
    return content_;
}

void TableViewCell::addToContentView(std::initializer_list<std::shared_ptr<View>> views) {
    auto content = contentView();
    for (const auto& v : views) content->addSubview(v);
}

std::shared_ptr<Label> TableViewCell::textLabel() {
    if (!text_) {
        // Inset 15 on each side at full height. A 320x44 cell gives {15, 0, 290, 44}.
        text_ = View::make<Label>(Rect{15, 0, frame().width - 30, frame().height});
        contentView()->addSubview(text_);
    }
    return text_;
}

std::shared_ptr<Label> TableViewCell::detailTextLabel() {
    if (!detail_) {
        // Lower half of the cell in a 12-point font. A 320x44 cell gives {15, 22, 290, 22}.
        detail_ = View::make<Label>(Rect{15, frame().height / 2, frame().width - 30, frame().height / 2});
        detail_->font = Font::system(12);
        contentView()->addSubview(detail_);
    }
    return detail_;
}

std::shared_ptr<ImageView> TableViewCell::imageView() {
    if (!image_) {
        // A square as tall as the cell at its left edge, so 44x44 for the default frame.
        image_ = View::make<ImageView>(Rect{0, 0, frame().height, frame().height});
        contentView()->addSubview(image_);
    }
    return image_;
}

void TableViewCell::boundsDidChange() {
    // Only the content view is reframed here. Labels made earlier keep their frames unless
    // autoresizing moves them.
    if (content_) content_->setFrame({0, 0, frame().width, frame().height});
}

// The animated flag is ignored, and only the state is stored.
void TableViewCell::setSelected(bool selected, bool) { selected_ = selected; }
void TableViewCell::setHighlighted(bool highlighted, bool) { highlighted_ = highlighted; }

}  // namespace platform::ui
