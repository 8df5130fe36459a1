/*
 * Draws a row of the ranking and latest lists in code: picture, two-line title, counts, a length
 * over the picture's corner, and a small round badge button that the list controller shows or
 * hides. create wakes the row, and the wake builds the subviews once; this must come before
 * updateCellWithModel, which dereferences them. The selection and highlight overrides repaint the
 * badge after the base class's handling.
 */
#include "screens/home/RankLastCell.hpp"

#include "core/util/ColorExtensions.hpp"
#include "screens/home/DurationText.hpp"

using platform::ui::Button;
using platform::ui::Color;
using platform::ui::Font;
using platform::ui::ImageView;
using platform::ui::Label;
using platform::ui::Rect;
using platform::ui::View;

namespace {
Color hex(const char* text, float alpha = 1) {
    // Hex text that cannot be read gives black with the requested alpha.
    return ColorExtensions::colorWithHexString(text).value_or(Color::black()).withAlpha(alpha);
}
}  // namespace

std::string rankLastInfoText(const std::string& views, const std::string& shares) {
    // Uses full-width colons and two blanks: "播放：12  分享：3".
    return "播放：" + views + "  分享：" + shares;
}

RankLastCell::RankLastCell() : UniversalCell(kReuseIdentifier) { setFrame({0, 0, 320, kRowHeight}); }

std::shared_ptr<RankLastCell> RankLastCell::create() { return awakened<RankLastCell>(); }

void RankLastCell::awakeFromNib() {
    UniversalCell::awakeFromNib();
    // The base wake runs first; the subviews are built only on the first wake.
    if (iconImage_) return;
    iconImage_ = View::make<ImageView>(Rect{10, 8, 112, 64});
    iconImage_->clipsToBounds = true;
    title_ = View::make<Label>(Rect{130, 8, 180, 36});
    title_->numberOfLines = 2;
    title_->font = Font::system(14);
    // The cell keeps this label only weakly, and the content view owns it. Once it is removed from
    // the view, it is freed, and later locks come back empty.
    auto league = View::make<Label>(Rect{130, 44, 180, 14});
    league_ = league;
    infoLabel_ = View::make<Label>(Rect{130, 58, 180, 14});
    infoLabel_->font = Font::system(11);
    infoLabel_->textColor = Color::gray();
    // The badge sits on the picture's top-left corner, which starts at 10, 8.
    hotBtn_ = View::make<Button>(Rect{12, 10, 24, 24});
    hotBtn_->setTitleColor(Color::white());
    hotBtn_->titleLabel()->font = Font::system(9);
    // The label ends at x 122 and y 72, the picture's bottom-right corner, and its text is
    // right-aligned into that corner.
    durationLabel_ = View::make<Label>(Rect{62, 56, 60, 16});
    durationLabel_->font = Font::system(10);
    durationLabel_->textColor = Color::white();
    durationLabel_->textAlignment = platform::ui::TextAlignment::Right;
    addToContentView({iconImage_, title_, league, infoLabel_, hotBtn_, durationLabel_});
}

void RankLastCell::updateCellWithModel(const RankLastModel& model) {
    iconImage_->setImageWithURL(model.video_thumbimg(), platform::ui::Image::named(kPlaceholderImage));
    title_->text = model.video_title();
    // The count shown after 分享 is the record's comment count.
    infoLabel_->text = rankLastInfoText(model.view_count(), model.comment_count());
    // The first update removes the league label for good.
    if (auto league = league_.lock()) league->removeFromSuperview();
    showDuration(*durationLabel_, model.duration());
}

void RankLastCell::setSelected(bool selected, bool animated) {
    UniversalCell::setSelected(selected, animated);
    // Every selection change, on or off, repaints the badge in the badge colour at alpha 0.4.
    if (hotBtn_) hotBtn_->backgroundColor = hex(kBadgeColor, 0.4f);
}

void RankLastCell::setHighlighted(bool highlighted, bool animated) {
    UniversalCell::setHighlighted(highlighted, animated);
    if (!hotBtn_) return;
    hotBtn_->backgroundColor = hex(kBadgeColor, 0.4f);
    // Every highlight change, on or off, also paints the length label's background opaque red.
    durationLabel_->backgroundColor = Color{1, 0, 0, 1};
}
