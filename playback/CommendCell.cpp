/*
 * Builds and fills a comment row. awakeFromNib makes the avatar, name and text views once, and
 * updateCellWithModel fills them from a CommentModel. layoutSubviews gives the text label the
 * row's height minus kRowExtra. heightForComment measures with the same font and label width, so
 * when the row is as wide as screenWidth, a row sized by it fits its text.
 */
#include "playback/CommendCell.hpp"

#include "platform/ui/TextMetrics.hpp"

using platform::ui::Color;
using platform::ui::Font;
using platform::ui::ImageView;
using platform::ui::Label;
using platform::ui::Rect;
using platform::ui::View;

namespace {
Font contentFont() { return Font{CommendCell::kContentFontName, CommendCell::kContentFontSize}; }
}  // namespace

// A 320 by 56 frame holds until the table sizes the row.
CommendCell::CommendCell() : UniversalCell(kReuseIdentifier) { setFrame({0, 0, 320, 56}); }

std::shared_ptr<CommendCell> CommendCell::create() { return awakened<CommendCell>(); }

void CommendCell::awakeFromNib() {
    UniversalCell::awakeFromNib();
    // Later calls return here, so the subviews are never added twice.
    if (iconImage_) return;
    iconImage_ = View::make<ImageView>(Rect{10, 8, 30, 30});
    // The name and the text both start at x 44 (kContentInset - 10).
    nickName_ = View::make<Label>(Rect{kContentInset - 10, 8, frame().width - kContentInset, 16});
    nickName_->font = Font::system(12);
    nickName_->textColor = Color::gray();
    content_ = View::make<Label>(Rect{kContentInset - 10, kContentTop, frame().width - kContentInset, 16});
    content_->font = contentFont();
    content_->numberOfLines = 0;
    addToContentView({iconImage_, nickName_, content_});
}

void CommendCell::layoutSubviews() {
    UniversalCell::layoutSubviews();
    if (!content_) return;
    const Rect b = bounds();
    // The height is clamped at 0 for rows shorter than kRowExtra; a row 100 high gets a text label
    // 60 high at y 30.
    content_->setFrame({kContentInset - 10, kContentTop, b.width - kContentInset, std::max(0.0, b.height - kRowExtra)});
    nickName_->setFrame({kContentInset - 10, 8, b.width - kContentInset, 16});
}

void CommendCell::updateCellWithModel(const CommentModel& model) {
    const auto& author = model.user();
    iconImage_->setImageWithURL(author ? author->avatar() : std::string(),
                                platform::ui::Image::named(kPlaceholderImage));
    // Half the frame's height makes the 30 by 30 avatar a circle.
    iconImage_->cornerRadius = iconImage_->frame().height / 2;
    iconImage_->clipsToBounds = true;
    nickName_->setText(author ? author->nickname() : std::string());
    content_->setText(model.comment());
    setNeedsLayout();
}

double CommendCell::heightForComment(const std::string& text, double screenWidth) {
    // A text measuring 32 high gives a row of 32 + 40 = 72.
    return platform::ui::measureText(text, contentFont(), screenWidth - kContentInset).height + kRowExtra;
}

