/*
 * Builds and fills the personal tab's video rows. PersonalVideoCell creates its subviews in
 * awakeFromNib, only once, and show() writes one video into them, building the subviews first if
 * the row was never awakened. Each subclass maps its own model onto show(). ChoicenessCell adds a
 * label under the title in its own awakeFromNib, after the shared one, and fills it with the
 * model's creation time.
 */
#include "screens/personal/PersonalCells.hpp"

#include "screens/home/DurationText.hpp"

using platform::ui::Color;
using platform::ui::Font;
using platform::ui::Image;
using platform::ui::ImageView;
using platform::ui::Label;
using platform::ui::Rect;
using platform::ui::View;

namespace {
// The prototypes' layout, on a 320 x 80 row.
constexpr Rect kIconFrame{10, 8, 112, 64};
// The text column starts at x 130: the thumbnail ends at 10 + 112 = 122, and an 8 pt gap follows.
// The two-line title is 36 high, and the league label and the info line sit under it at y 44 and
// 58.
constexpr Rect kTitleFrame{130, 8, 180, 36};
constexpr Rect kLeagueFrame{130, 44, 180, 14};
constexpr Rect kInfoFrame{130, 58, 180, 14};
// The duration sits in the thumbnail's bottom-right corner: 62 + 60 = 122 and 56 + 16 = 72 match
// the icon's right and bottom edges (10 + 112 and 8 + 64).
constexpr Rect kDurationFrame{62, 56, 60, 16};
}  // namespace

PersonalVideoCell::PersonalVideoCell(std::string reuseIdentifier) : UserUniversalCell(std::move(reuseIdentifier)) {
    setFrame({0, 0, 320, kRowHeight});
}

void PersonalVideoCell::awakeFromNib() {
    UserUniversalCell::awakeFromNib();
    // A second call, from show() or a subclass, finds the icon already built and adds nothing
    // twice.
    if (iconImage_) return;
    iconImage_ = View::make<ImageView>(kIconFrame);
    iconImage_->clipsToBounds = true;
    titleLabel_ = View::make<Label>(kTitleFrame);
    titleLabel_->numberOfLines = 2;
    titleLabel_->font = Font::system(14);
    infoLabel_ = View::make<Label>(kInfoFrame);
    infoLabel_->font = Font::system(11);
    infoLabel_->textColor = Color::gray();
    durationLabel_ = View::make<Label>(kDurationFrame);
    durationLabel_->font = Font::system(10);
    durationLabel_->textColor = Color::white();
    durationLabel_->textAlignment = platform::ui::TextAlignment::Right;
    addToContentView({iconImage_, titleLabel_, infoLabel_, durationLabel_});
}

std::string PersonalVideoCell::infoText(const std::string& views, const std::string& shares) {
    return "播放：" + views + "  分享：" + shares;
}

void PersonalVideoCell::show(const std::string& thumbnail, const std::string& title, const std::string& views,
                             const std::string& shares, const std::string& duration) {
    // A row made without the storyboard wake-up gets its subviews here, so the labels written
    // below exist.
    if (!iconImage_) awakeFromNib();
    iconImage_->setImageWithURL(thumbnail, Image::named(kPlaceholderImage));
    titleLabel_->text = title;
    infoLabel_->text = infoText(views, shares);
    showDuration(*durationLabel_, duration);
}

void PersonalVideoCell::setHighlighted(bool highlighted, bool animated) {
    UserUniversalCell::setHighlighted(highlighted, animated);
    // This runs after the base class, so the red background is set whether the row turns
    // highlighted or not. Before awakeFromNib there is no label to colour.
    if (durationLabel_) durationLabel_->backgroundColor = Color{1, 0, 0, 1};
}

std::shared_ptr<SeeLaterCell> SeeLaterCell::create() { return awakened<SeeLaterCell>(); }

void SeeLaterCell::updateCellWithModel(const std::shared_ptr<SeeLaterModel>& model) {
    // The model is stored even when it is null, so the row forgets its previous entry. Its labels
    // keep their old text, though, because show() is skipped.
    model_ = model;
    if (!model) return;
    // The comment count fills the 分享 slot of the info line. Here it arrives as a number and is
    // turned into text.
    show(model->video_thumbimg(), model->video_title(), model->view_count(), model->comment_count().stringValue(),
         model->duration());
}

std::shared_ptr<WelfareCell> WelfareCell::create() { return awakened<WelfareCell>(); }

void WelfareCell::updateCellWithModel(const WelfareModel& model) {
    show(model.video_thumbimg(), model.video_title(), model.view_count(), model.comment_count(), model.duration());
}

std::shared_ptr<ChoicenessCell> ChoicenessCell::create() { return awakened<ChoicenessCell>(); }

void ChoicenessCell::awakeFromNib() {
    PersonalVideoCell::awakeFromNib();
    if (leagueName_) return;
    leagueName_ = View::make<Label>(kLeagueFrame);
    leagueName_->font = Font::system(11);
    leagueName_->textColor = Color::gray();
    contentView()->addSubview(leagueName_);
}

void ChoicenessCell::updateCellWithModel(const std::shared_ptr<ChoicenessModel>& model) {
    model_ = model;
    if (!model) return;
    // This covers a row that was never awakened: the league label, and the shared subviews with
    // it, are built before the label is written.
    if (!leagueName_) awakeFromNib();
    show(model->video_thumbimg(), model->video_title(), model->view_count(), model->comment_count(), model->duration());
    leagueName_->text = model->create_time();
}
