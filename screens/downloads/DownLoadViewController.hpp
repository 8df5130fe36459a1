#pragma once
#include <memory>
#include <string>
#include <vector>

#include "core/store/DownloadModel.hpp"
#include "core/util/UserUnversalViewController.hpp"
#include "platform/ui/Control.hpp"
#include "platform/ui/SmallControls.hpp"
#include "platform/ui/TableView.hpp"

namespace platform::ui {
class Storyboard;
}
class DownloadCell;

// The personal tab's page "已下载": every download record of the download
// manager, one row each, read again at every appearance and on pull to
// refresh. A finished row opens its video page offline; swiping a row
// reveals "Delete", which cancels the download and removes its files and
// record. Main thread only.
class DownLoadViewController : public UserUnversalViewController,
                               public platform::ui::TableViewDataSource,
                               public platform::ui::TableViewDelegate {
public:
    static constexpr const char* kStoryboardIdentifier = "DownLoadViewController";
    static constexpr const char* kDeleteTitle = "Delete";
    static constexpr const char* kDeleteColor = "ef0d00";
    static constexpr double kDeleteButtonWidth = 70;
    static constexpr const char* kDeletedText = "删除成功";
    static constexpr double kDeletedToastSeconds = 1.0;
    static constexpr double kRowHeight = 80;
    // The offline video page: a video page playing a finished download.
    static constexpr std::int32_t kVideoPageType = 8;
    static constexpr std::int32_t kPlayTypeDownloaded = 1;
    // The table's slide-to-the-left row animation.
    static constexpr int kRowAnimationLeft = 2;

    // The scene: the page with its table and the row prototype.
    static void registerScene(platform::ui::Storyboard& storyboard);
    // A new page from the main storyboard.
    static std::shared_ptr<DownLoadViewController> instantiate();

    // Outlets (valid while the view is loaded).
    const std::shared_ptr<platform::ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<platform::ui::RefreshControl>& refreshControl() const { return refreshControl_; }
    // The rows, in the manager's order.
    const std::vector<std::shared_ptr<DownloadModel>>& downloadTasks() const { return downloadTasks_; }
    // The row shown for a video, none when it is off screen or not listed.
    std::shared_ptr<DownloadCell> cellForVideoId(const std::string& videoId);

    // Actions.
    void addRefresh();
    void refreshViewController();
    void setStatusBarClickEvent(bool on) override;
    // The swipe buttons of a row: one delete button, 70 pt wide.
    std::vector<std::shared_ptr<platform::ui::Button>> rightButtons() const;

    // Life cycle.
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void didReceiveMemoryWarning() override;

    // Table.
    long numberOfRows(platform::ui::TableView&, long section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table,
                                                            platform::ui::IndexPath ip) override;
    std::optional<double> heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override;
    void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath ip) override;

    // The swipe button.
    void didTriggerRightUtilityButtonWithIndex(platform::ui::SwipeableTableViewCell& cell, long index) override;

private:
    std::shared_ptr<DownLoadViewController> self();

    std::shared_ptr<platform::ui::TableView> tableView_;
    std::shared_ptr<platform::ui::RefreshControl> refreshControl_;
    std::vector<std::shared_ptr<DownloadModel>> downloadTasks_;
};
