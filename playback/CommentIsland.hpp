#pragma once
#include <memory>

#include "core/models/CommentModel.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/View.hpp"

// One floating comment of the video page's overlay: a strip as wide as the
// screen and 40 pt high that ignores touches, holding the comment's text in
// a translucent black pill that ends 10 pt before the right edge and, just
// left of it, the author's round avatar.
class CommentIsland : public platform::ui::View {
public:
    static constexpr double kHeight = 40;
    static constexpr double kTextSize = 14;
    static constexpr double kAvatarSize = 30;
    static constexpr const char* kPlaceholderImage = "btn_me";

    // The island of a comment at (x, y), for a screen of that width. A
    // comment without an author shows the placeholder avatar.
    static std::shared_ptr<CommentIsland> make(const CommentModel& comment, double screenWidth, double x, double y);

    explicit CommentIsland(platform::ui::Rect frame) : View(frame) {}

    std::shared_ptr<platform::ui::Label> label() const { return label_; }
    std::shared_ptr<platform::ui::ImageView> avatar() const { return avatar_; }
    // The comment it shows (for a reader of the overlay).
    const std::string& commentId() const { return commentId_; }

private:
    std::shared_ptr<platform::ui::Label> label_;
    std::shared_ptr<platform::ui::ImageView> avatar_;
    std::string commentId_;
};
