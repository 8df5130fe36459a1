/*
 * Builds the featured page's two collection cells in code and fills them from a video record. The
 * small cell shows picture, title, counts and length; the big cell adds the section name above the
 * same parts. awakeFromNib creates the subviews, and it must run before updateCellWithModel, which
 * dereferences them. Both cells take the info line from featuredInfoText and the length from
 * showDuration.
 */
#include "screens/home/FeaturedCells.hpp"

#include "platform/ui/Geometry.hpp"
#include "screens/home/DurationText.hpp"

using platform::ui::Color;
using platform::ui::Font;
using platform::ui::Image;
using platform::ui::ImageView;
using platform::ui::Label;
using platform::ui::Rect;
using platform::ui::View;

// The counts are joined as given; for example, views "12" and shares "3" give "播放:12 分享:3".
std::string featuredInfoText(const std::string& views, const std::string& shares) {
    return "播放:" + views + " 分享:" + shares;
}

SmallCell::SmallCell() : CollectionViewCell(Rect{0, 0, 150, 144}) {}

void SmallCell::awakeFromNib() {
    // Returns once the picture exists, so a second wake adds no second set of subviews.
    if (iconImage_) return;
    auto content = contentView();
    iconImage_ = View::make<ImageView>(Rect{0, 0, 150, 94});
    iconImage_->clipsToBounds = true;
    titleLabel_ = View::make<Label>(Rect{4, 98, 142, 20});
    titleLabel_->font = Font::system(13);
    titleLabel_->adjustsFontSizeToFitWidth = true;
    infoLabel_ = View::make<Label>(Rect{4, 120, 142, 16});
    infoLabel_->font = Font::system(10);
    infoLabel_->textColor = Color::gray();
    // The label spans x 90 to 150 and y 76 to 94, the lower-right corner of the 150 by 94 picture,
    // so the length sits on the picture.
    durationLabel_ = View::make<Label>(Rect{90, 76, 60, 18});
    durationLabel_->font = Font::system(10);
    durationLabel_->textColor = Color::white();
    content->addSubview(iconImage_);
    content->addSubview(titleLabel_);
    content->addSubview(infoLabel_);
    content->addSubview(durationLabel_);
}

void SmallCell::updateCellWithModel(const VideoModel& model) {
    titleLabel_->text = model.video_title();
    // The count shown after 分享 is the record's comment count.
    infoLabel_->text = featuredInfoText(model.view_count(), model.comment_count());
    iconImage_->setImageWithURL(model.video_thumbimg(), Image::named(kPlaceholderImage));
    showDuration(*durationLabel_, model.duration());
}

BigCell::BigCell() : CollectionViewCell(Rect{0, 0, 308, 204}) {}

void BigCell::awakeFromNib() {
    // Guarded on the section title, so the subviews are built only once.
    if (sectionTitle_) return;
    auto content = contentView();
    sectionTitle_ = View::make<Label>(Rect{4, 0, 300, 24});
    sectionTitle_->font = Font::boldSystem(15);
    iconImage_ = View::make<ImageView>(Rect{0, 26, 308, 140});
    iconImage_->clipsToBounds = true;
    titleLabel_ = View::make<Label>(Rect{4, 168, 300, 18});
    titleLabel_->font = Font::system(14);
    infoLabel_ = View::make<Label>(Rect{4, 186, 300, 16});
    infoLabel_->font = Font::system(10);
    infoLabel_->textColor = Color::gray();
    // The label spans x 240 to 308 and y 146 to 166, which is the bottom-right corner of the
    // picture at y 26 to 166.
    durationLabel_ = View::make<Label>(Rect{240, 146, 68, 20});
    durationLabel_->font = Font::system(11);
    durationLabel_->textColor = Color::white();
    content->addSubview(sectionTitle_);
    content->addSubview(iconImage_);
    content->addSubview(titleLabel_);
    content->addSubview(infoLabel_);
    content->addSubview(durationLabel_);
}

void BigCell::updateCellWithModel(const VideoModel& model, const std::string& sectionTitle) {
    sectionTitle_->text = sectionTitle;
    infoLabel_->text = featuredInfoText(model.view_count(), model.comment_count());
    iconImage_->setImageWithURL(model.video_thumbimg(), Image::named(SmallCell::kPlaceholderImage));
    titleLabel_->text = model.video_title();
    // The length label is hidden when the length is zero or less.
    showDuration(*durationLabel_, model.duration());
}
