#pragma once
#include <memory>
#include <string>

#include "core/models/MatchModel.hpp"
#include "core/util/UniversalCell.hpp"
#include "platform/ui/Control.hpp"
#include "platform/ui/ImageView.hpp"
#include "platform/ui/Label.hpp"

// The page that shows a match row; the row's clock button (tagged
// section x 1000 + row) is sent to it on touch-up inside.
class SetClockForMatch {
public:
    virtual ~SetClockForMatch() = default;
    virtual void setClockForMatchIndex(platform::ui::Button& clockButton) = 0;
};

// One match of a match list: kick-off time (or "正在直播"), title, both
// teams with logos, the score once there is one, the live-signal lines or
// "视频集锦", and the reminder clock for matches not yet started.
class MatchCell : public UniversalCell {
public:
    static constexpr const char* kReuseIdentifier = "MatchCell";
    static constexpr const char* kPlaceholderImage = "avatarNormal";
    static constexpr const char* kClockImage = "btn_clock";
    static constexpr const char* kClockSelectedImage = "btn_clock_pressed";
    static constexpr const char* kTextColor = "8f887b";
    static constexpr const char* kLiveColor = "fb2b69";
    static constexpr const char* kHighlightsColor = "04acf0";
    static constexpr const char* kTimeFormat = "HH:mm";
    static constexpr const char* kRoundFormat = "%@第%@%@";
    static constexpr const char* kRoundWord = "轮";
    static constexpr const char* kScoreFormat = "%@ : %@";
    static constexpr const char* kScoreLiveText = "比分直播";
    static constexpr const char* kHighlightsText = "视频集锦";
    static constexpr const char* kLiveText = "正在直播";
    static constexpr double kRowHeight = 80;
    // What the row keeps clear at its left and right edges (its hairlines too).
    static constexpr double kSideInset = 5;
    static constexpr double kTimeFontSize = 17;
    static constexpr double kLiveFontSize = 14;
    static constexpr int kLiveLines = 3;
    // Where the channel lines sit when no score shows above them.
    static constexpr platform::ui::Rect kChannelsFrame{90, 40, 140, 38};

    MatchCell();
    // Builds the subviews (once) and puts the row into its neutral look.
    void awakeFromNib() override;
    static std::shared_ptr<MatchCell> create();

    // Outlets (owned by the row's view tree).
    std::shared_ptr<platform::ui::Label> titleLabel() const { return titleLabel_; }
    std::shared_ptr<platform::ui::ImageView> homeLogo() const { return homeLogo_; }
    std::shared_ptr<platform::ui::Label> homeName() const { return homeName_; }
    std::shared_ptr<platform::ui::ImageView> awayLogo() const { return awayLogo_; }
    std::shared_ptr<platform::ui::Label> awayName() const { return awayName_; }
    std::shared_ptr<platform::ui::Label> timeLabel() const { return timeLabel_; }
    std::shared_ptr<platform::ui::Label> tvLabel() const { return tvLabel_; }
    std::shared_ptr<platform::ui::Button> clockButton() const { return clockButton_; }
    std::shared_ptr<platform::ui::Label> scoreLabel() const { return scoreLabel_; }

    // Not owned: the page that shows the row.
    std::weak_ptr<SetClockForMatch> delegate;

    // The neutral look: colours, fonts, score hidden, clock shown and not selected.
    void initCell();
    void updateCell(const MatchModel& match);


private:
    std::shared_ptr<platform::ui::Label> titleLabel_;
    std::shared_ptr<platform::ui::ImageView> homeLogo_;
    std::shared_ptr<platform::ui::Label> homeName_;
    std::shared_ptr<platform::ui::ImageView> awayLogo_;
    std::shared_ptr<platform::ui::Label> awayName_;
    std::shared_ptr<platform::ui::Label> timeLabel_;
    std::shared_ptr<platform::ui::Label> tvLabel_;
    std::shared_ptr<platform::ui::Button> clockButton_;
    std::shared_ptr<platform::ui::Label> scoreLabel_;
};

// The row's title: the league name for "nba" and "cba", else
// "<league name>第<number>轮"; a non-empty group replaces either.
std::string matchTitleText(const MatchModel& match);
// The live-signal lines: the texts of the live entries that are objects
// with a non-empty text "content", one per line; empty when there are none.
std::string matchLiveLines(const nlohmann::json& liveArr);
