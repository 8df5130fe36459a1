#pragma once
#include <memory>
#include <string>
#include <vector>

#include "core/models/ChoicenessModel.hpp"
#include "core/util/UserUnversalViewController.hpp"
#include "screens/personal/PersonalCells.hpp"
#include "screens/shell/SwipeRowsListViewController.hpp"

namespace platform::ui {
class Storyboard;
}

// The personal tab's page "推荐您": the videos the server recommends, paged
// by number. A page that begins with the same video as the page received
// last is taken for a repeat and skipped for the one after it, a few times
// in a row at most; then loading more ends. Each row has two swipe buttons:
// watch later (signed in; else the sign-in screen) and a local removal.
// A pull does not hold loading more back: a page asked during it belongs
// after the pull's first page. Main thread only.
class ChoicenessViewController : public SwipeRowsListViewController<ChoicenessModel, ChoicenessCell> {
public:
    static constexpr const char* kStoryboardIdentifier = "ChoicenessViewController";
    static constexpr const char* kTitle = "推荐您";
    static constexpr const char* kSeeLaterTitle = "       稍后看       ";
    static constexpr const char* kSeeLaterColor = "b8b5b5";
    static constexpr const char* kRemoveTitle = "  别瞎推荐了,朕不爱看  ";
    static constexpr const char* kRemoveColor = "ef0d00";
    static constexpr double kButtonWidth = 320;
    static constexpr int kRowAnimationLeft = 2;
    // A load-more that meets this many repeated pages in a row ends loading more.
    static constexpr int kMaxRepeatedPages = 3;

    static void registerScene(platform::ui::Storyboard& storyboard);

    ChoicenessViewController();

    // The id of the first video of the page received last.
    const std::string& lastId() const { return lastId_; }
    void recordLastIdInArray(const std::vector<std::shared_ptr<ChoicenessModel>>& list);

    // The swipe buttons of a row, 320 pt wide each.
    std::vector<std::shared_ptr<platform::ui::Button>> rightButtons() const override;

    void loadView() override;

    std::optional<double> heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override;
    void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath ip) override;

    void didTriggerRightUtilityButtonWithIndex(platform::ui::SwipeableTableViewCell& cell, long index) override;

protected:
    void fetchPage(bool reload, std::function<void(Page)> done) override;
    void pageArrived(const Rows& rows) override { recordLastIdInArray(rows); }

private:
    std::shared_ptr<ChoicenessViewController> self();
    // Fetches page `currentPage()` for the list of `ticket`; a repeat of the
    // last page moves on to the next.
    void fetchNextPage(LoadMoreTicket ticket, int skipped, std::function<void(Page)> done);
    std::shared_ptr<platform::ui::ViewController> personalTab();

    std::string lastId_;
};
