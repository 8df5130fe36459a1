#pragma once
#include <memory>
#include <string>

#include "core/models/ChoicenessModel.hpp"
#include "core/models/SeeLaterModel.hpp"
#include "core/models/WelfareModel.hpp"
#include "core/util/UserUniversalCell.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"

// The rows of the personal tab's lists. They share one shape: the video's
// thumbnail, its title, "播放：…  分享：…" with the two counts and the
// video's length over the thumbnail's corner; 80 pt high. A value the
// server left out shows empty.
class PersonalVideoCell : public UserUniversalCell {
public:
    static constexpr const char* kPlaceholderImage = "btn_scteenbackground";
    static constexpr double kRowHeight = 80;

    explicit PersonalVideoCell(std::string reuseIdentifier);
    // Builds the subviews (once), as the storyboard prototype does.
    void awakeFromNib() override;

    // Outlets (owned by the row's view tree).
    const std::shared_ptr<platform::ui::ImageView>& iconImage() const { return iconImage_; }
    const std::shared_ptr<platform::ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<platform::ui::Label>& infoLabel() const { return infoLabel_; }
    const std::shared_ptr<platform::ui::Label>& durationLabel() const { return durationLabel_; }

    // Either way, the length's background turns pure red.
    void setHighlighted(bool highlighted, bool animated) override;

    // "播放：%@  分享：%@" with the two counts.
    static std::string infoText(const std::string& views, const std::string& shares);

protected:
    void show(const std::string& thumbnail, const std::string& title, const std::string& views,
              const std::string& shares, const std::string& duration);

private:
    std::shared_ptr<platform::ui::ImageView> iconImage_;
    std::shared_ptr<platform::ui::Label> titleLabel_;
    std::shared_ptr<platform::ui::Label> infoLabel_;
    std::shared_ptr<platform::ui::Label> durationLabel_;
};

// A row of the watch-later list. It keeps the entry it shows, so an action
// that answers later finds the entry, not whatever the row shows by then.
class SeeLaterCell : public PersonalVideoCell {
public:
    static constexpr const char* kReuseIdentifier = "SeeLaterCell";
    SeeLaterCell() : PersonalVideoCell(kReuseIdentifier) {}
    static std::shared_ptr<SeeLaterCell> create();

    void updateCellWithModel(const std::shared_ptr<SeeLaterModel>& model);
    const std::shared_ptr<SeeLaterModel>& model() const { return model_; }

private:
    std::shared_ptr<SeeLaterModel> model_;
};

// A row of the bonus list; it has no swipe buttons.
class WelfareCell : public PersonalVideoCell {
public:
    static constexpr const char* kReuseIdentifier = "WelfareCell";
    WelfareCell() : PersonalVideoCell(kReuseIdentifier) {}
    static std::shared_ptr<WelfareCell> create();

    void updateCellWithModel(const WelfareModel& model);
};

// A row of the recommended list: also the video's creation time.
class ChoicenessCell : public PersonalVideoCell {
public:
    static constexpr const char* kReuseIdentifier = "ChoicenessCell";
    ChoicenessCell() : PersonalVideoCell(kReuseIdentifier) {}
    static std::shared_ptr<ChoicenessCell> create();
    void awakeFromNib() override;

    // The title outlet under the prototype's name.
    const std::shared_ptr<platform::ui::Label>& title() const { return titleLabel(); }
    const std::shared_ptr<platform::ui::Label>& leagueName() const { return leagueName_; }

    void updateCellWithModel(const std::shared_ptr<ChoicenessModel>& model);
    const std::shared_ptr<ChoicenessModel>& model() const { return model_; }

private:
    std::shared_ptr<platform::ui::Label> leagueName_;
    std::shared_ptr<ChoicenessModel> model_;
};
