#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/models/MatchModel.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "screens/matches/MatchCell.hpp"
#include "screens/shell/RefreshListViewController.hpp"

namespace platform::ui {
class Storyboard;
}

// One page of the match tab: "热门" (type 3, "hot"), "全部" (4, "all") or
// "结束" (5, "over"). One table section per day under its date header, one
// row per match. Hot and all load further days after the date of the last
// day held; the finished page shows each day in reverse of the server's
// order and never pages. The clock of a row sets or cancels its match's
// reminder; every clock tap tells the other pages, which rebuild their
// rows from memory. A tap opens the match page or the video page.
//
// Days without matches are dropped as they arrive. The load-more cursor is
// the date of the last day (of the latest page) whose first match has a
// date; without one the list has ended. Main thread only.
class MatchListViewController : public RefreshListViewController, public SetClockForMatch {
public:
    static constexpr const char* kStoryboardIdentifier = "MatchListViewController";
    static constexpr const char* kHotTitle = "热门";
    static constexpr const char* kAllTitle = "全部";
    static constexpr const char* kOverTitle = "结束";
    static constexpr const char* kReminderChangedNotification = "addLocalNotification";
    static constexpr const char* kHeaderDateFormat = "M月d日 EEEE";
    static constexpr const char* kHeaderBackground = "f4f4f4";
    static constexpr const char* kHeaderTextColor = "817a71";
    static constexpr double kHeaderHeight = 30;
    static constexpr double kHeaderLabelHeight = 40;
    static constexpr double kHeaderFontSize = 13;
    static constexpr const char* kNoVideoText = "暂无视频";
    static constexpr const char* kFinishedText = "比赛已经结束";
    static constexpr const char* kStartingText = "比赛即将开始,请点击进入观看";
    static constexpr const char* kSoonFormat = "%@VS%@的比赛将在%d分钟后开赛";
    static constexpr const char* kSetText = "比赛前10分钟会提醒您";
    static constexpr const char* kCancelledText = "比赛提醒已经取消";
    static constexpr double kShortToast = 1.0;
    static constexpr double kSoonToast = 1.5;
    // A day holds at most this many rows that can be told apart by their clock tag.
    static constexpr long kRowsPerSection = 1000;

    using Day = MatchModel::Day;

    static void registerScene(platform::ui::Storyboard& storyboard);

    // The days shown: section i is day i, row j its match j.
    const std::vector<Day>& responseData() const { return responseData_; }
    // The load-more cursor; empty when the list has no further days.
    const std::string& currentDate() const { return currentDate_; }
    // "hot", "all", "over", or "" for any other type.
    std::string getType() const;

    // Section x 1000 + row, or -1 for a row whose tag would collide with
    // another section's (row past 999) or overflow.
    static int clockTag(long section, long row);
    // The match a clock tag names, none when the tag is outside the lists.
    std::shared_ptr<MatchModel> matchForTag(int tag) const;

    void loadView() override;
    void viewDidLoad() override;

    // The "addLocalNotification" observer: another page's clock changed.
    void refresh(const platform::Notification& notification);
    void setClockForMatchIndex(platform::ui::Button& clockButton) override;

    long numberOfSections(platform::ui::TableView&) override;
    long numberOfRows(platform::ui::TableView&, long section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table,
                                                           platform::ui::IndexPath ip) override;
    std::optional<double> heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override;
    std::optional<double> heightForHeader(platform::ui::TableView&, long) override;
    std::shared_ptr<platform::ui::View> viewForHeader(platform::ui::TableView&, long section) override;
    void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath ip) override;

    // The header's text of a day: its first match's kick-off as "M月d日 EEEE".
    static std::string headerText(const Day& day);

protected:
    void fetchPage(bool reload, std::function<void(Page)> done) override;
    void reloadEnded(Page page) override;

private:
    // Where the match tab's toasts go: the tab root when there is one.
    std::shared_ptr<platform::ui::View> tabView();
    const MatchModel* matchAt(platform::ui::IndexPath ip) const;

    std::vector<Day> responseData_;
    std::string currentDate_;
};
