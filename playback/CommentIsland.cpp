/*
 * Builds one overlay island: a touch-ignoring strip of fixed height whose text pill and avatar are
 * laid out from the right edge inward. The label and avatar are added as subviews and also kept as
 * members, so the overlay code can reach them later. The island is placed at whatever (x, y) the
 * caller gives, so a caller can create it off screen and slide it in.
 */
#include "playback/CommentIsland.hpp"

#include "platform/ui/TextMetrics.hpp"

using platform::ui::Color;
using platform::ui::Font;
using platform::ui::ImageView;
using platform::ui::Label;
using platform::ui::Rect;
using platform::ui::View;

std::shared_ptr<CommentIsland> CommentIsland::make(const CommentModel& comment, double screenWidth, double x,
                                                   double y) {
    auto island = View::make<CommentIsland>(Rect{x, y, screenWidth, kHeight});
    island->userInteractionEnabled = false;
    island->commentId_ = comment.comment_id();

    // The text on one line within (screen width - 60) x 20.
    const Font font = Font::system(kTextSize);
    // The text is measured on one line, capped at screenWidth - 60, so a long comment gets a pill
    // no wider than that.
    const double w = platform::ui::measureText(comment.comment(), font, screenWidth - 60, 1).width;
    // The pill's right edge is always at screenWidth - 10. For example, with a 375-pt screen and
    // text 100 pt wide, the pill starts at x 255, is 110 wide and ends at 365.
    auto label = View::make<Label>(Rect{screenWidth - 20 - w, 10, w + 10, 20});
    label->setText(comment.comment());
    label->font = font;
    label->textColor = Color::white();
    label->textAlignment = platform::ui::TextAlignment::Center;
    label->backgroundColor = Color::black().withAlpha(0.4f);
    label->cornerRadius = label->frame().height / 2;
    label->clipsToBounds = true;

    // The avatar ends exactly where the pill begins. In the same example it starts at 375 - 110 -
    // 40 = 225 and ends at 255. Its y of 5 centres it in the 40-pt strip.
    auto avatar = View::make<ImageView>(
        Rect{screenWidth - label->frame().width - 40, 20 - kAvatarSize / 2, kAvatarSize, kAvatarSize});
    avatar->cornerRadius = kAvatarSize / 2;
    avatar->clipsToBounds = true;
    const auto& author = comment.user();
    avatar->setImageWithURL(author ? author->avatar() : std::string(), platform::ui::Image::named(kPlaceholderImage));

    island->addSubview(label);
    island->addSubview(avatar);
    island->label_ = std::move(label);
    island->avatar_ = std::move(avatar);
    return island;
}
