/*
 * Drives a list screen's reload and load-more cycle with generation counters. Each reload takes a
 * new number from reloadGeneration_; pendingReload_ holds the reload under way and rowsGeneration_
 * the one whose rows are shown. A load-more records a ticket naming the list it continues. It
 * waits kLoadMoreEndDelay after its reply, then asks whenListShown whether that list is on screen
 * before appending. rowsPage_ is kept apart from currentPage_ so that a failed pull or a dropped
 * page can set the page number back to what the rows reach. Every completion locks a weak
 * reference first.
 */
#include "screens/shell/RefreshListViewController.hpp"

#include <utility>

#include "core/util/LoadingDataView.hpp"
#include "platform/ui/Animation.hpp"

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
    // Applies a value that setStatusBarClickEvent may have stored before the table existed.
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
    // Started by hand, since this first reload does not come from a pull on the control.
    refreshControl_->beginRefreshing();
    reloadTableViewDataSource();
}

void RefreshListViewController::addRefresh() {
    // One refresh control per screen; a second call does nothing.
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
    // The number restarts at 1 now; rowsPage_ keeps what the shown rows reach until reloadAnswered
    // learns whether rows came.
    currentPage_ = 1;
    if (reloadBlocksLoadMore) isRefresh_ = true;
    // Example: the third reload gets generation 3 and becomes the pending one, replacing any
    // earlier pending number.
    const std::uint64_t generation = ++reloadGeneration_;
    pendingReload_ = generation;
    std::weak_ptr<RefreshListViewController> weak =
        std::static_pointer_cast<RefreshListViewController>(shared_from_this());
    fetchPage(true, [weak, generation](Page page) {
        auto me = weak.lock();
        if (!me) return;
        // Read before the page is moved into reloadEnded.
        const bool brought = page.hasRows();
        me->reloadEnded(std::move(page));
        // reloadEnded runs first, so the rows are in the table before a waiting load-more step
        // appends after them.
        me->reloadAnswered(generation, brought);
    });
}

void RefreshListViewController::reloadAnswered(std::uint64_t generation, bool brought) {
    // Only the latest reload clears pendingReload_; an older one answering late leaves the newer
    // pull marked as under way.
    const bool latest = generation == pendingReload_;
    if (latest) pendingReload_ = 0;
    // Any reload that brings rows, even an older one, becomes the shown list, and its rows reach
    // page 1.
    if (brought) {
        rowsGeneration_ = generation;
        rowsPage_ = 1;
    } else if (latest && !isLoadMore_) {
        // The rows stay: so does the page number they have reached.
        currentPage_ = rowsPage_;
    }
    // Only the step waiting on this generation is answered; exchange clears awaitingPull_ before
    // the call, so the step may install a new one.
    if (awaitingPull_ && awaitedList_ == generation) std::exchange(awaitingPull_, nullptr)(brought);
}

RefreshListViewController::LoadMoreTicket RefreshListViewController::loadMoreTicket() const {
    // Example: rows from reload 2 with pull 3 pending give ticket 3 when paged by number (the page
    // number was reset for pull 3), otherwise ticket 2.
    return {pagedByNumber && pendingReload_ ? pendingReload_ : rowsGeneration_};
}

void RefreshListViewController::whenListShown(LoadMoreTicket ticket, std::function<void(bool)> step) {
    // A pull that failed or brought nothing left the rows as they were: the
    // page still continues them.
    if (ticket.list == rowsGeneration_) return step(true);
    // The ticket names neither the shown list nor the pending one: a later reload replaced it, so
    // the page is dropped.
    if (ticket.list != pendingReload_) return step(false);
    // Only one step waits at a time; an earlier one is told false before it is replaced.
    if (auto earlier = std::exchange(awaitingPull_, nullptr)) earlier(false);
    awaitedList_ = ticket.list;
    awaitingPull_ = std::move(step);
}

void RefreshListViewController::reloadEnded(Page page) {
    auto table = tableView_;
    if (page.hasRows()) {
        table->separatorStyle = TableView::SeparatorSingleLine;
        canLoadMore_ = true;
        isRefresh_ = false;
        if (page.replaceRows) page.replaceRows();
        table->reloadData();
        // The position is checked against the reloaded table; one outside it is ignored and no
        // scroll happens.
        if (page.position && page.position->section >= 0 && page.position->row >= 0 &&
            page.position->section < table->numberOfSections() &&
            page.position->row < table->numberOfRows(page.position->section)) {
            table->scrollToRow({page.position->section, page.position->row}, TableView::ScrollPosition::Top, false);
        }
        scheduleFooter(kFooterAfterReload);
    } else {
        // By default the flag stays set, so loadDataBegin keeps refusing until a reload brings
        // rows.
        if (!reloadFailureKeepsRefresh) isRefresh_ = false;
        if (reloadFailureReloadsTable) table->reloadData();
    }
    // The spinner stops whether the reload brought rows or not.
    refreshControl_->endRefreshing();
}

void RefreshListViewController::scrollViewDidScroll(ScrollView& scrollView) {
    // Only the list's own scrolling triggers load-more.
    if (&scrollView != tableView_.get()) return;
    if (type() == ScreenTypeMatchOver || !canLoadMore_) return;
    const double bottom = scrollView.contentOffset().y + scrollView.frame().height;
    // Example: content 1000 pt tall, frame 600 pt: loading starts once offset y reaches 375, since
    // the bottom is then 975 = 1000 − 25.
    if (bottom < scrollView.contentSize.height - kLoadMoreSlack) return;
    loadDataBegin();
    // The footer turns only while a page is on its way: one held back by a
    // reload would otherwise turn with nothing to stop it.
    if (isLoadMore_)
        if (auto footer = std::dynamic_pointer_cast<LoadingDataView>(tableView_->tableFooterView()))
            if (auto spinner = footer->indicatorView()) spinner->startAnimating();
}

void RefreshListViewController::loadDataBegin() {
    // One request at a time, and none while a reload holds loading back.
    if (isLoadMore_ || isRefresh_) return;
    isLoadMore_ = true;
    // Stepped before the fetch, so fetchPage reads the new number from currentPage();
    // loadMorePage_ keeps it in case a pull resets currentPage_.
    loadMorePage_ = ++currentPage_;
    const LoadMoreTicket ticket = loadMoreTicket();
    std::weak_ptr<RefreshListViewController> weak =
        std::static_pointer_cast<RefreshListViewController>(shared_from_this());
    fetchPage(false, [weak, ticket](Page page) {
        // The page is held back kLoadMoreEndDelay before it is checked against the list shown.
        platform::RunLoop::main().after(kLoadMoreEndDelay, [weak, ticket, page = std::move(page)]() mutable {
            auto me = weak.lock();
            if (!me) return;
            me->whenListShown(ticket, [weak, page = std::move(page)](bool shown) mutable {
                auto me = weak.lock();
                if (!me) return;
                if (!shown) {
                    // Its rows belong to a list that is gone or never came;
                    // with no pull under way the number is the rows' again.
                    me->isLoadMore_ = false;
                    // While a pull is pending, currentPage_ belongs to that pull and is left
                    // alone.
                    if (!me->pendingReload_) me->currentPage_ = me->rowsPage_;
                    me->stillFooter();
                    return;
                }
                // An empty or failed page goes to loadDataEnd as none, which ends loading more.
                if (page.hasRows()) me->loadDataEnd(std::move(page));
                else me->loadDataEnd(std::nullopt);
            });
        });
        // The page's rows come in a moment: the screen is still changing.
        platform::ui::Animation::noteRunning(kLoadMoreEndDelay);
    });
}

void RefreshListViewController::loadDataEnd(std::optional<Page> page) {
    Insertion inserted;
    // appendRows runs only here, after whenListShown has confirmed its list is on screen.
    if (page && page->appendRows) inserted = page->appendRows();
    if (!inserted.empty()) {
        auto table = tableView_;
        table->beginUpdates();
        if (!inserted.sections.empty()) table->insertSections(inserted.sections, kFadeAnimation);
        if (!inserted.rows.empty()) table->insertRows(inserted.rows, kFadeAnimation);
        table->endUpdates();
        // A pull under way has set the number back for its own list; one
        // that failed meanwhile left these rows, which now reach this page.
        rowsPage_ = loadMorePage_;
        if (!pendingReload_) currentPage_ = rowsPage_;
        scheduleFooter(kFooterAfterPage);
    } else {
        // Loading more stays off until a reload brings rows; removeFooter also cancels any footer
        // still scheduled.
        canLoadMore_ = false;
        removeFooter();
    }
    isLoadMore_ = false;
}

void RefreshListViewController::scheduleFooter(double delay) {
    // Only the latest delay installs the footer; an earlier pending timer is cancelled.
    if (footerTimer_) footerTimer_->invalidate();
    std::weak_ptr<RefreshListViewController> weak =
        std::static_pointer_cast<RefreshListViewController>(shared_from_this());
    footerTimer_ = platform::RunLoop::main().after(delay, [weak] {
        auto me = weak.lock();
        if (!me) return;
        // Cleared first, so removeFooter and scheduleFooter never invalidate a timer that has
        // already fired.
        me->footerTimer_.reset();
        me->createTableFooter(me->tableView_);
    });
    platform::ui::Animation::noteRunning(delay);
}

void RefreshListViewController::stillFooter() {
    if (auto footer = std::dynamic_pointer_cast<LoadingDataView>(tableView_->tableFooterView()))
        if (auto spinner = footer->indicatorView()) spinner->stopAnimating();
}

void RefreshListViewController::stepLoadMorePage() {
    // The number shown to the next load-more follows, unless a pull has reset it.
    if (currentPage_ == loadMorePage_) ++currentPage_;
    ++loadMorePage_;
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
    // Before loadView the table does not exist; loadView applies the stored value then.
    if (tableView_) tableView_->scrollsToTop = enabled;
}
