/*
 * Runs the downloads page: a table whose rows are the download manager's tasks, refreshed on
 * appearance and on pull. The tasks are read again on each refresh; didSelectRow opens a finished
 * video's page, and the swipe button removes the row and cancels its download. The page passes
 * itself weakly to the table, the refresh control and the rows' swipe buttons, so none of them
 * keeps it alive. Rows are DownloadCell, made from its prototype and filled per row from
 * downloadTasks_.
 */
#include "screens/downloads/DownLoadViewController.hpp"

#include <algorithm>

#include "core/store/DatabaseManager.hpp"
#include "core/util/ColorExtensions.hpp"
#include "core/util/Tools.hpp"
#include "core/util/VideoDetailPage.hpp"
#include "downloads/VideoDownloadManager.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Storyboard.hpp"
#include "screens/downloads/DownloadCell.hpp"

using platform::ui::Button;
using platform::ui::Color;
using platform::ui::Control;
using platform::ui::ControlEvent;
using platform::ui::IndexPath;
using platform::ui::RefreshControl;
using platform::ui::SwipeableTableViewCell;
using platform::ui::TableView;
using platform::ui::TableViewCell;
using platform::ui::View;

void DownLoadViewController::registerScene(platform::ui::Storyboard& storyboard) {
    // The factory makes a bare page; its table and refresh control come later from loadView and
    // viewDidLoad.
    storyboard.registerScene(kStoryboardIdentifier, [] { return std::make_shared<DownLoadViewController>(); });
}

std::shared_ptr<DownLoadViewController> DownLoadViewController::instantiate() {
    return Tools::mainStoryboard().instantiate<DownLoadViewController>(kStoryboardIdentifier);
}

std::shared_ptr<DownLoadViewController> DownLoadViewController::self() {
    return std::static_pointer_cast<DownLoadViewController>(shared_from_this());
}

// What the scene lays out: the table over the whole page, its data source
// and delegate the page, with the row prototype "DownloadCell".
void DownLoadViewController::loadView() {
    UserUnversalViewController::loadView();
    auto root = view();
    tableView_ = View::make<TableView>(root->bounds());
    // The list takes the page's size whatever the pager gives it.
    tableView_->autoresizingMask = View::FlexibleWidth | View::FlexibleHeight;
    // self() relies on shared_from_this, so the page must already be owned by a shared_ptr when
    // its view loads.
    auto me = self();
    // Weak references keep the table from holding the page that owns it.
    tableView_->setDataSource(std::weak_ptr<platform::ui::TableViewDataSource>(me));
    tableView_->setDelegate(std::weak_ptr<platform::ui::TableViewDelegate>(me));
    tableView_->registerCell(DownloadCell::kReuseIdentifier,
                             [](const std::string&) { return DownloadCell::prototype(); });
    root->addSubview(tableView_);
}

void DownLoadViewController::viewDidLoad() {
    UserUnversalViewController::viewDidLoad();
    setExtraCellLineHidden(tableView_);
    // The list stays empty until viewWillAppear calls refreshViewController.
    downloadTasks_.clear();
    addRefresh();
}

void DownLoadViewController::addRefresh() {
    // Repeated calls leave the one existing control in place.
    if (refreshControl_) return;
    refreshControl_ = std::make_shared<RefreshControl>();
    std::weak_ptr<DownLoadViewController> weak = self();
    // The closure holds only a weak reference and the target is owned by `weak`, so a pull after
    // the page is gone does nothing.
    refreshControl_->addTarget(
        [weak](Control&) {
            if (auto me = weak.lock()) me->refreshViewController();
        },
        ControlEvent::ValueChanged, weak);
    // The control is attached only when the table already exists.
    if (tableView_) tableView_->addSubview(refreshControl_);
}

void DownLoadViewController::viewWillAppear(bool animated) {
    UserUnversalViewController::viewWillAppear(animated);
    // Rereading on each appearance picks up downloads added or finished while the page was hidden.
    refreshViewController();
}

void DownLoadViewController::didReceiveMemoryWarning() { UserUnversalViewController::didReceiveMemoryWarning(); }

void DownLoadViewController::refreshViewController() {
    // Listing also restarts downloads that have no live work.
    downloadTasks_ = VideoDownloadManager::sharedManager().getTasks();
    // Both steps are skipped for a table or control not yet made, but the list itself is always
    // replaced.
    if (tableView_) tableView_->reloadData();
    // Stops the spinner whether the refresh came from a pull or from an appearance.
    if (refreshControl_) refreshControl_->endRefreshing();
}

void DownLoadViewController::setStatusBarClickEvent(bool on) {
    // Before the view loads, the setting is dropped.
    if (tableView_) tableView_->scrollsToTop = on;
}

std::vector<std::shared_ptr<Button>> DownLoadViewController::rightButtons() const {
    std::vector<std::shared_ptr<Button>> buttons;
    // A hex string that fails to parse falls back to black.
    SwipeableTableViewCell::addUtilityButton(buttons, ColorExtensions::colorWithHexString(kDeleteColor).value_or(Color::black()),
                                             kDeleteTitle, kDeleteButtonWidth);
    return buttons;
}

std::shared_ptr<DownloadCell> DownLoadViewController::cellForVideoId(const std::string& videoId) {
    if (!tableView_) return nullptr;
    // Only the visible cells are searched, so an off-screen row gives nullptr even when its video
    // is listed.
    for (auto& cell : tableView_->visibleCells()) {
        auto row = std::dynamic_pointer_cast<DownloadCell>(cell);
        if (row && row->videoId() == videoId) return row;
    }
    return nullptr;
}

long DownLoadViewController::numberOfRows(TableView&, long) { return long(downloadTasks_.size()); }

std::optional<double> DownLoadViewController::heightForRow(TableView&, IndexPath) { return kRowHeight; }

std::shared_ptr<TableViewCell> DownLoadViewController::cellForRow(TableView& table, IndexPath ip) {
    auto cell = std::dynamic_pointer_cast<DownloadCell>(table.dequeueReusableCell(DownloadCell::kReuseIdentifier));
    // create runs awakeFromNib, so a row made here gets the same ring colours and notification
    // observers as one from the storyboard.
    if (!cell) cell = DownloadCell::create();
    // The buttons and swipe delegate are set again on every reuse.
    cell->setRightUtilityButtons(rightButtons());
    cell->delegate = swipeDelegate();
    // A row outside the list leaves the cell with the empty model prepareForReuse gave it.
    if (ip.row >= 0 && std::size_t(ip.row) < downloadTasks_.size()) cell->updateCellWithModel(downloadTasks_[ip.row]);
    return cell;
}

void DownLoadViewController::didSelectRow(TableView& table, IndexPath ip) {
    if (auto selected = table.indexPathForSelectedRow()) table.deselectRow(*selected, true);
    if (ip.row < 0 || std::size_t(ip.row) >= downloadTasks_.size()) return;
    auto listed = downloadTasks_[ip.row];
    // The status comes from the database, not from the listed model, since a download may have
    // finished after the list was read.
    auto fresh = DatabaseManager::sharedDatabaseManager().getRecordWithVideoId(listed->video_id());
    // Only finished downloads open; a tap on any other row does nothing beyond deselecting it.
    if (fresh->status() != DownloadStatusFinished) return;

    auto page = Tools::setVideoPlayControllerWithVideoId(listed->video_id(), "", listed->preview_url());
    if (!page) return;
    page->type = kVideoPageType;
    page->playType = kPlayTypeDownloaded;
    // The page is given no online address, and the preview URL and title come from the stored
    // record.
    page->video_url.clear();
    page->preview_url = fresh->preview_url();
    page->text = fresh->title();
    page->tags = listed->tags();
    // Pushed by the stack of the pager that holds this page, or of this page itself.
    auto navigation = navigationController();
    // Without a page or a navigation stack the tap ends here.
    if (auto screen = page->viewController(); screen && navigation) navigation->pushViewController(screen, true);
}

void DownLoadViewController::didTriggerRightUtilityButtonWithIndex(SwipeableTableViewCell& cell, long index) {
    // Index 0 is the only button rightButtons adds.
    if (index != 0) return;
    // Keeps the page alive until the handler returns, whatever the row removal releases.
    auto keep = self();
    auto* row = dynamic_cast<DownloadCell*>(&cell);
    // The row's own video, not a row index that may have moved since.
    std::string videoId = row ? row->videoId() : std::string();
    // An empty id, from a cell that is not a DownloadCell, matches no listed task and removes
    // nothing.
    auto it = std::find_if(downloadTasks_.begin(), downloadTasks_.end(),
                           [&](const std::shared_ptr<DownloadModel>& m) { return m->video_id() == videoId; });
    if (it != downloadTasks_.end()) {
        long position = long(it - downloadTasks_.begin());
        downloadTasks_.erase(it);
        // The task is erased before deleteRows so the row count the table asks for has already
        // dropped by one; with three tasks and the second deleted, position is 1 and two rows
        // remain.
        if (tableView_) tableView_->deleteRows({IndexPath{0, position}}, kRowAnimationLeft);
    }
    // Cancelling is done even when the row was not listed, as long as the id is known.
    if (!videoId.empty()) VideoDownloadManager::sharedManager().cancelTaskWithVideoId(videoId);
    cell.hideUtilityButtons(true);
    auto parent = parentViewController();
    // The notice goes on the parent's view when there is one, so it covers the pager rather than
    // just this page.
    Tools::showHUDView(parent ? parent->view() : view(), kDeletedText, kDeletedToastSeconds);
}
