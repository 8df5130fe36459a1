/*
 * Lays out and fills one match row. awakeFromNib builds the subviews once and wires the clock
 * button to the row's delegate. initCell puts a reused row back into its neutral look, and
 * updateCell, which calls initCell first, writes one match over it. The title and the live-signal
 * text are worked out by the two free functions, which only read the match.
 */
#include "screens/matches/MatchCell.hpp"

#include "core/util/ColorExtensions.hpp"
#include "core/util/LocalizedStrings.hpp"
#include "core/util/Tools.hpp"
#include "platform/foundation/Strings.hpp"

using platform::ui::Button;
using platform::ui::Color;
using platform::ui::Control;
using platform::ui::ControlEvent;
using platform::ui::Font;
using platform::ui::Image;
using platform::ui::ImageView;
using platform::ui::Label;
using platform::ui::Rect;
using platform::ui::TextAlignment;
using platform::ui::View;

namespace {
Color hex(const char* text) { return ColorExtensions::colorWithHexString(text).value_or(Color::black()); }

// The match_status values the row tells apart: not started, finished and live.
constexpr std::int64_t kNotStarted = -1;
constexpr std::int64_t kFinished = 0;
constexpr std::int64_t kLive = 1;
}  // namespace

// Example: league "epl" with name "英超" and number "5" gives "英超第5轮", while league "nba" gives only
// the name; a non-empty group replaces either.
std::string matchTitleText(const MatchModel& match) {
    std::string title;
    if (match.league() == "nba" || match.league() == "cba") title = match.league_name();
    else title = match.league_name() + "第" + match.number() + MatchCell::kRoundWord;
    if (!match.wc_group().empty()) title = match.wc_group();
    return title;
}

// Example: [{"content":"CCTV5"},{"content":""},3,{"content":"PPTV"}] gives "CCTV5\nPPTV". A value
// that is not an array gives an empty string.
std::string matchLiveLines(const nlohmann::json& liveArr) {
    std::string lines;
    if (!liveArr.is_array()) return lines;
    for (const auto& entry : liveArr) {
        // Entries of another shape are skipped, never read as text.
        if (!entry.is_object()) continue;
        auto content = entry.find("content");
        if (content == entry.end() || !content->is_string()) continue;
        const auto& text = content->get_ref<const std::string&>();
        if (text.empty()) continue;
        if (!lines.empty()) lines += "\n";
        lines += text;
    }
    return lines;
}

MatchCell::MatchCell() : UniversalCell(kReuseIdentifier) { setFrame({0, 0, 320, kRowHeight}); }

std::shared_ptr<MatchCell> MatchCell::create() { return awakened<MatchCell>(); }

void MatchCell::awakeFromNib() {
    UniversalCell::awakeFromNib();
    // A woken row already has its subviews; waking it again must not add a second set.
    if (titleLabel_) return;
    titleLabel_ = View::make<Label>(Rect{90, 4, 140, 14});
    titleLabel_->font = Font::system(11);
    titleLabel_->textAlignment = TextAlignment::Center;
    timeLabel_ = View::make<Label>(Rect{90, 18, 140, 22});
    timeLabel_->textAlignment = TextAlignment::Center;
    scoreLabel_ = View::make<Label>(Rect{90, 40, 140, 16});
    scoreLabel_->textAlignment = TextAlignment::Center;
    tvLabel_ = View::make<Label>(kChannelsFrame);
    tvLabel_->font = Font::system(10);
    tvLabel_->textAlignment = TextAlignment::Center;
    homeLogo_ = View::make<ImageView>(Rect{25, 8, 40, 40});
    homeName_ = View::make<Label>(Rect{5, 52, 80, 20});
    homeName_->font = Font::system(13);
    homeName_->textAlignment = TextAlignment::Center;
    awayLogo_ = View::make<ImageView>(Rect{235, 8, 40, 40});
    awayName_ = View::make<Label>(Rect{215, 52, 80, 20});
    awayName_->font = Font::system(13);
    awayName_->textAlignment = TextAlignment::Center;
    // Inside the 5 pt the row keeps clear at its sides, as its lines are.
    clockButton_ = View::make<Button>(Rect{320 - kSideInset - 30, 25, 30, 30});
    clockButton_->setImage(Image::named(kClockImage), platform::ui::Normal);
    clockButton_->setImage(Image::named(kClockSelectedImage), platform::ui::Selected);
    // The button's target holds the row weakly, so the row is not kept alive by its own button. A
    // press goes to whatever page is the delegate at that moment, together with the button, whose
    // tag names the match.
    std::weak_ptr<MatchCell> weak = std::static_pointer_cast<MatchCell>(shared_from_this());
    clockButton_->addTarget(
        [weak](Control& sender) {
            auto me = weak.lock();
            if (!me) return;
            auto page = me->delegate.lock();
            auto* button = dynamic_cast<Button*>(&sender);
            if (page && button) page->setClockForMatchIndex(*button);
        },
        ControlEvent::TouchUpInside, weak);
    addToContentView(
        {titleLabel_, timeLabel_, scoreLabel_, tvLabel_, homeLogo_, homeName_, awayLogo_, awayName_, clockButton_});
    initCell();
}

// Rows are reused, so values updateCell may change are reset here. A row that showed a score gets
// its channel lines back in their own frame, and a row that showed highlights gets the plain text
// colour back.
void MatchCell::initCell() {
    const Color text = hex(kTextColor);
    homeName_->textColor = text;
    awayName_->textColor = text;
    titleLabel_->textColor = text;
    timeLabel_->textColor = text;
    tvLabel_->textColor = text;
    timeLabel_->font = Font::boldSystem(kTimeFontSize);
    tvLabel_->numberOfLines = kLiveLines;
    scoreLabel_->hidden = true;
    tvLabel_->setFrame(kChannelsFrame);
    clockButton_->setSelected(false);
    clockButton_->hidden = false;
}

void MatchCell::updateCell(const MatchModel& match) {
    initCell();
    timeLabel_->text = Tools::formatterDate(match.strtotime(), kTimeFormat);

    homeName_->text = match.home();
    awayName_->text = match.away();
    homeLogo_->setImageWithURL(match.home_logo(), Image::named(kPlaceholderImage));
    awayLogo_->setImageWithURL(match.away_logo(), Image::named(kPlaceholderImage));

    titleLabel_->text = matchTitleText(match);

    const std::string scoreLive = LocalizedStrings::lookup(kScoreLiveText);
    tvLabel_->text = scoreLive;
    tvLabel_->textColor = hex(kTextColor);
    // Finished matches keep the localized score-live text unless they have highlights; other
    // matches show their live lines when there are any.
    if (match.match_status() != kFinished) {
        std::string lines = matchLiveLines(match.liveArr());
        if (!lines.empty()) tvLabel_->text = std::move(lines);
    }

    if (platform::strings::boolValue(match.has_video()) && match.match_status() == kFinished) {
        tvLabel_->text = kHighlightsText;
        tvLabel_->textColor = hex(kHighlightsColor);
    }

    // The reminder clock shows only for matches not yet started; live and finished rows hide it.
    clockButton_->hidden = match.match_status() != kNotStarted;

    timeLabel_->textColor = homeName_->textColor;
    timeLabel_->font = Font::boldSystem(kTimeFontSize);
    scoreLabel_->textColor = homeName_->textColor;

    if (match.match_status() == kLive) {
        timeLabel_->text = kLiveText;
        timeLabel_->textColor = hex(kLiveColor);
        timeLabel_->font = Font::system(kLiveFontSize);
    }

    // A home score of "-1" means there is no score yet. Worked: the score label ends at 40 + 16 =
    // 56, so the channels take x 90, y 56, 140 wide and 80 - 56 = 24 high.
    if (match.home_scores() != "-1" && match.match_status() != kNotStarted) {
        scoreLabel_->hidden = false;
        scoreLabel_->text = match.home_scores() + " : " + match.away_scores();
        scoreLabel_->textColor = hex(kLiveColor);
        // The channels go under the score, not through it.
        const double top = scoreLabel_->frame().maxY();
        tvLabel_->setFrame({kChannelsFrame.x, top, kChannelsFrame.width, kRowHeight - top});
    }
}

