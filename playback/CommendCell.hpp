#pragma once
#include <memory>

#include "core/models/CommentModel.hpp"
#include "core/util/UniversalCell.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"

// A row of the video page's comment table: the author's round avatar and
// name above the comment's text, between a white and a light grey line.
class CommendCell : public UniversalCell {
public:
    static constexpr const char* kReuseIdentifier = "CommendCell";
    static constexpr const char* kPlaceholderImage = "btn_me_pressed";
    // The text's font and the room around it: the row is the text's height plus 40.
    static constexpr const char* kContentFontName = "Helvetica";
    static constexpr double kContentFontSize = 12;
    static constexpr double kContentInset = 54;  // screen width minus the text's width
    static constexpr double kContentTop = 30;
    static constexpr double kRowExtra = 40;

    CommendCell();
    // Builds the subviews (once), as the storyboard prototype does.
    void awakeFromNib() override;
    static std::shared_ptr<CommendCell> create();

    // Outlets (owned by the row's view tree).
    std::shared_ptr<platform::ui::ImageView> iconImage() const { return iconImage_; }
    std::shared_ptr<platform::ui::Label> nickName() const { return nickName_; }
    std::shared_ptr<platform::ui::Label> content() const { return content_; }

    // Fills the row; an author that is missing shows no name and the placeholder.
    void updateCellWithModel(const CommentModel& model);

    // The row's height for a comment text in a table as wide as the screen.
    static double heightForComment(const std::string& text, double screenWidth);

    void layoutSubviews() override;

private:
    std::shared_ptr<platform::ui::ImageView> iconImage_;
    std::shared_ptr<platform::ui::Label> nickName_;
    std::shared_ptr<platform::ui::Label> content_;
};
