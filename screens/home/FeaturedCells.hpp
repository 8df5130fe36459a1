#pragma once
#include <memory>
#include <string>

#include "core/models/VideoModel.hpp"
#include "platform/ui/CollectionView.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"

// The featured page's cells: a small one about half the screen wide, and
// the big one that opens every category after the first with its name.
class SmallCell : public platform::ui::CollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "SmallCell";
    static constexpr const char* kPlaceholderImage = "btn_scteenbackground";

    SmallCell();
    // Builds the subviews (once), as the storyboard prototype does.
    void awakeFromNib() override;
    const std::shared_ptr<platform::ui::ImageView>& iconImage() const { return iconImage_; }
    const std::shared_ptr<platform::ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<platform::ui::Label>& infoLabel() const { return infoLabel_; }
    const std::shared_ptr<platform::ui::Label>& durationLabel() const { return durationLabel_; }

    void updateCellWithModel(const VideoModel& model);

protected:
    std::shared_ptr<platform::ui::ImageView> iconImage_;
    std::shared_ptr<platform::ui::Label> titleLabel_;
    std::shared_ptr<platform::ui::Label> infoLabel_;
    std::shared_ptr<platform::ui::Label> durationLabel_;
};

class BigCell : public platform::ui::CollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "BigCell";

    BigCell();
    void awakeFromNib() override;
    const std::shared_ptr<platform::ui::Label>& sectionTitle() const { return sectionTitle_; }
    const std::shared_ptr<platform::ui::ImageView>& iconImage() const { return iconImage_; }
    const std::shared_ptr<platform::ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<platform::ui::Label>& infoLabel() const { return infoLabel_; }
    const std::shared_ptr<platform::ui::Label>& durationLabel() const { return durationLabel_; }

    void updateCellWithModel(const VideoModel& model, const std::string& sectionTitle);

private:
    std::shared_ptr<platform::ui::Label> sectionTitle_;
    std::shared_ptr<platform::ui::ImageView> iconImage_;
    std::shared_ptr<platform::ui::Label> titleLabel_;
    std::shared_ptr<platform::ui::Label> infoLabel_;
    std::shared_ptr<platform::ui::Label> durationLabel_;
};

// "播放:… 分享:…" (half-width colons, one blank); a missing count shows empty.
std::string featuredInfoText(const std::string& views, const std::string& shares);
