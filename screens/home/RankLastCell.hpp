#pragma once
#include <memory>

#include "core/models/RankLastModel.hpp"
#include "core/util/UniversalCell.hpp"
#include "platform/ui/Control.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"

// A row of the ranking and latest lists: thumbnail, title, counts, the
// ranking badge and the video's length.
class RankLastCell : public UniversalCell {
public:
    static constexpr const char* kReuseIdentifier = "RankLastCell";
    static constexpr const char* kPlaceholderImage = "btn_scteenbackground";
    static constexpr const char* kInfoFormat = "播放：%@  分享：%@";
    static constexpr const char* kBadgeColor = "ef0d00";
    static constexpr double kRowHeight = 80;

    RankLastCell();
    // Builds the subviews (once), as the storyboard prototype does.
    void awakeFromNib() override;
    // A row made and woken.
    static std::shared_ptr<RankLastCell> create();

    // Outlets (owned by the row's view tree; league is dropped at every update).
    std::shared_ptr<platform::ui::ImageView> iconImage() const { return iconImage_; }
    std::shared_ptr<platform::ui::Label> title() const { return title_; }
    std::shared_ptr<platform::ui::Label> league() const { return league_.lock(); }
    std::shared_ptr<platform::ui::Label> infoLabel() const { return infoLabel_; }
    std::shared_ptr<platform::ui::Button> hotBtn() const { return hotBtn_; }
    std::shared_ptr<platform::ui::Label> durationLabel() const { return durationLabel_; }

    void updateCellWithModel(const RankLastModel& model);

    void setSelected(bool selected, bool animated) override;
    void setHighlighted(bool highlighted, bool animated) override;

private:
    std::shared_ptr<platform::ui::ImageView> iconImage_;
    std::shared_ptr<platform::ui::Label> title_;
    std::weak_ptr<platform::ui::Label> league_;
    std::shared_ptr<platform::ui::Label> infoLabel_;
    std::shared_ptr<platform::ui::Button> hotBtn_;
    std::shared_ptr<platform::ui::Label> durationLabel_;
};

// "播放：…  分享：…" with the two counts; a missing count shows empty.
std::string rankLastInfoText(const std::string& views, const std::string& shares);
