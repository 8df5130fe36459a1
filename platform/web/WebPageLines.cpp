/*
 * Lays a page's text blocks out as lines stacked down a column and manages a view for each line.
 * setPage drops the old lines and marks the width unknown. The next layOut then builds one Line
 * per block and sets frames from measured text heights. showVisible creates or removes each line's
 * view as its frame enters or leaves the visible rect.
 */
#include "platform/web/WebPageLines.hpp"

#include <algorithm>

#include "platform/ui/Control.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/TextMetrics.hpp"

namespace platform {

using ui::Button;
using ui::Color;
using ui::Font;
using ui::Label;
using ui::Rect;

namespace {

// The level is clamped to 1..6, so a level of 0 or 9 still indexes the table; h1 is bold 22, while
// h5 and h6 are bold 15, the body size.
Font fontOf(const TextBlock& block) {
    if (block.kind != TextBlock::Kind::Heading) return Font::system(15);
    static constexpr double kHeadingSizes[] = {22, 19, 17, 16, 15, 15};
    return Font::boldSystem(kHeadingSizes[std::clamp(block.level, 1, 6) - 1]);
}

const Color kLinkColor{0.0f, 0.48f, 1.0f, 1.0f};
const Color kTextColor{0.13f, 0.13f, 0.13f, 1.0f};

}  // namespace

// Only views still inside this host are detached. width_ = -1 makes the next layOut rebuild the
// lines from the new document.
void WebPageLines::setPage(std::shared_ptr<const HtmlDocument> document, ui::View& host) {
    for (auto& line : lines_)
        if (line.view && line.view->superview().get() == &host) line.view->removeFromSuperview();
    lines_.clear();
    document_ = std::move(document);
    width_ = -1;
}

double WebPageLines::layOut(double width) {
    if (!document_) return 0;
    // For an unchanged width, the cached frames give the height without measuring again.
    if (width == width_) return lines_.empty() ? 0 : lines_.back().frame.maxY() + kMargin;
    if (width_ < 0) {
        lines_.clear();
        for (const auto& block : document_->readableText()) lines_.push_back({&block, {}, nullptr});
    }
    width_ = width;
    const double column = std::max(0.0, width - 2 * kMargin);
    double y = kMargin;
    for (auto& line : lines_) {
        auto size = ui::measureText(line.block->text, fontOf(*line.block), column);
        line.frame = {kMargin, y, column, size.height};
        // A line that already has a view gets its new frame in place, so a width change creates no
        // new views.
        if (line.view) line.view->setFrame(line.frame);
        y += size.height + kSpacing;
    }
    return lines_.empty() ? 0 : lines_.back().frame.maxY() + kMargin;
}

void WebPageLines::showVisible(ui::View& host, Rect visible, const LinkHandler& onLink) {
    for (auto& line : lines_) {
        const bool seen = line.frame.intersects(visible);
        if (seen && !line.view) {
            line.view = makeView(line, onLink);
            host.addSubview(line.view);
        } else if (!seen && line.view) {
            line.view->removeFromSuperview();
            line.view.reset();
        }
    }
}

std::shared_ptr<ui::View> WebPageLines::makeView(const Line& line, const LinkHandler& onLink) const {
    const TextBlock& block = *line.block;
    if (block.kind == TextBlock::Kind::Link) {
        auto button = ui::View::make<Button>(line.frame);
        button->setTitle(block.text);
        button->setTitleColor(kLinkColor);
        auto label = button->titleLabel();
        label->font = fontOf(block);
        label->numberOfLines = 0;
        label->textAlignment = ui::TextAlignment::Left;
        std::string href = block.href;
        // The closure keeps its own copies of href and onLink rather than referring to the line;
        // with an empty onLink, a tap does nothing.
        button->addTarget([onLink, href](ui::Control&) { if (onLink) onLink(href); },
                          ui::ControlEvent::TouchUpInside);
        return button;
    }
    auto label = ui::View::make<Label>(line.frame);
    label->text = block.text;
    label->font = fontOf(block);
    label->textColor = kTextColor;
    label->numberOfLines = 0;
    return label;
}

}  // namespace platform
