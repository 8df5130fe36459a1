#include "screens/shell/RefreshListViewController.hpp"

#include "core/util/LoadingDataView.hpp"

using platform::ui::ControlEvent;
using platform::ui::Control;
using platform::ui::RefreshControl;
using platform::ui::ScrollView;
using platform::ui::TableView;
using platform::ui::View;

void RefreshListViewController::loadView() {
    UniversalViewController::loadView();
    auto root = view();
    tableView_ = View::make<TableView>(root->bounds());
    // The list takes the page's size whatever the pager gives it, so its last row ends above the tab bar.
    tableView_->autoresizingMask = View::FlexibleWidth | View::FlexibleHeight;
    tableView_->scrollsToTop = scrollsToTop_;
    root->addSubview(tableView_);
    auto me = std::static_pointer_cast<RefreshListViewController>(shared_from_this());
    tableView_->setDataSource(std::weak_ptr<platform::ui::TableViewDataSource>(me));
    tableView_->setDelegate(std::weak_ptr<platform::ui::TableViewDelegate>(me));
}

void RefreshListViewController::viewDidLoad() {
    UniversalViewController::viewDidLoad();
    tableView_->separatorStyle = TableView::SeparatorNone;
    addRefresh();
    refreshControl_->beginRefreshing();
    reloadTableViewDataSource();
}

void RefreshListViewController::addRefresh() {
    if (refreshControl_) return;
    refreshControl_ = std::make_shared<RefreshControl>();
    std::weak_ptr<RefreshListViewController> weak =
        std::static_pointer_cast<RefreshListViewController>(shared_from_this());
    refreshControl_->addTarget(
        [weak](Control&) {
            if (auto me = weak.lock()) me->refreshViewController();
        },
        ControlEvent::ValueChanged, weak);
    tableView_->addSubview(refreshControl_);
}

void RefreshListViewController::refreshViewController() { reloadTableViewDataSource(); }

void RefreshListViewController::reloadTableViewDataSource() {
    currentPage_ = 1;
    if (reloadBlocksLoadMore) isRefresh_ = true;
    ++reloadGeneration_;
    std::weak_ptr<RefreshListViewController> weak =
        std::static_pointer_cast<RefreshListViewController>(shared_from_this());
    fetchPage(true, [weak](Page page) {
        if (auto me = weak.lock()) me->reloadEnded(std::move(page));
    });
}

void RefreshListViewController::reloadEnded(Page page) {
    auto table = tableView_;
    if (page.hasRows()) {
        table->separatorStyle = TableView::SeparatorSingleLine;
        canLoadMore_ = true;
        isRefresh_ = false;
        if (page.replaceRows) page.replaceRows();
        table->reloadData();
        if (page.position && page.position->section >= 0 && page.position->row >= 0 &&
            page.position->section < table->numberOfSections() &&
            page.position->row < table->numberOfRows(page.position->section)) {
            table->scrollToRow({page.position->section, page.position->row}, TableView::ScrollPosition::Top, false);
        }
        scheduleFooter(kFooterAfterReload);
    } else {
        if (!reloadFailureKeepsRefresh) isRefresh_ = false;
        if (reloadFailureReloadsTable) table->reloadData();
    }
    refreshControl_->endRefreshing();
}

void RefreshListViewController::scrollViewDidScroll(ScrollView& scrollView) {
    if (&scrollView != tableView_.get()) return;
    if (type() == ScreenTypeMatchOver || !canLoadMore_) return;
    const double bottom = scrollView.contentOffset().y + scrollView.frame().height;
    if (bottom < scrollView.contentSize.height - kLoadMoreSlack) return;
    if (auto footer = std::dynamic_pointer_cast<LoadingDataView>(tableView_->tableFooterView()))
        if (auto spinner = footer->indicatorView()) spinner->startAnimating();
    loadDataBegin();
}

void RefreshListViewController::loadDataBegin() {
    if (isLoadMore_ || isRefresh_) return;
    isLoadMore_ = true;
    ++currentPage_;
    const std::uint64_t generation = reloadGeneration_;
    std::weak_ptr<RefreshListViewController> weak =
        std::static_pointer_cast<RefreshListViewController>(shared_from_this());
    fetchPage(false, [weak, generation](Page page) {
        platform::RunLoop::main().after(kLoadMoreEndDelay, [weak, generation, page = std::move(page)]() mutable {
            auto me = weak.lock();
            if (!me) return;
            if (generation != me->reloadGeneration_) {
                // Asked for before the latest reload: its rows belong to a list that is gone.
                me->isLoadMore_ = false;
                return;
            }
            if (page.hasRows()) me->loadDataEnd(std::move(page));
            else me->loadDataEnd(std::nullopt);
        });
    });
}

void RefreshListViewController::loadDataEnd(std::optional<Page> page) {
    Insertion inserted;
    if (page && page->appendRows) inserted = page->appendRows();
    if (!inserted.empty()) {
        auto table = tableView_;
        table->beginUpdates();
        if (!inserted.sections.empty()) table->insertSections(inserted.sections, kFadeAnimation);
        if (!inserted.rows.empty()) table->insertRows(inserted.rows, kFadeAnimation);
        table->endUpdates();
        scheduleFooter(kFooterAfterPage);
    } else {
        canLoadMore_ = false;
        removeFooter();
    }
    isLoadMore_ = false;
}

void RefreshListViewController::scheduleFooter(double delay) {
    if (footerTimer_) footerTimer_->invalidate();
    std::weak_ptr<RefreshListViewController> weak =
        std::static_pointer_cast<RefreshListViewController>(shared_from_this());
    footerTimer_ = platform::RunLoop::main().after(delay, [weak] {
        auto me = weak.lock();
        if (!me) return;
        me->footerTimer_.reset();
        me->createTableFooter(me->tableView_);
    });
}

void RefreshListViewController::removeFooter() {
    if (footerTimer_) {
        footerTimer_->invalidate();
        footerTimer_.reset();
    }
    tableView_->setTableFooterView(nullptr);
}

void RefreshListViewController::setStatusBarClickEvent(bool enabled) {
    scrollsToTop_ = enabled;
    if (tableView_) tableView_->scrollsToTop = enabled;
}
