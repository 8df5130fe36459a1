#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "core/models/ListResult.hpp"
#include "core/util/UniversalViewController.hpp"
#include "platform/foundation/Error.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/ui/SmallControls.hpp"
#include "platform/ui/TableView.hpp"

// The refresh and load-more behaviour the list screens share: a pull (and
// the first appearance) reloads the first page; scrolling to within 25 pt
// of the end loads the next page, one request at a time; the load-more
// footer comes 0.5 s after a successful reload and 0.2 s after each page;
// an empty or failed page ends loading more until the next successful
// reload. No page is appended twice or out of order: a load-more's page
// goes only after the rows of the list it continues. It is dropped only
// when those rows were replaced meanwhile (its cursor is gone); a pull that
// failed or brought nothing leaves them, and the page goes after them. A
// page asked during a pull for the pull's list (a page number the pull
// reset) waits for the pull's first page and is dropped when the pull
// brings none. Every end of a load-more leaves a still footer, or none.
//
// A list screen derives from this, keeps its own rows, and says how a page
// is fetched and where its rows go (fetchPage). Screens whose rules differ
// override reloadEnded / loadDataEnd. Main thread only; late completions
// hold the screen weakly.
class RefreshListViewController : public UniversalViewController,
                                  public platform::ui::TableViewDataSource,
                                  public platform::ui::TableViewDelegate {
public:
    static constexpr double kLoadMoreSlack = 25;
    static constexpr double kFooterAfterReload = 0.5;
    static constexpr double kFooterAfterPage = 0.2;
    static constexpr double kLoadMoreEndDelay = 0.1;
    static constexpr int kFadeAnimation = 0;

    // Where the rows of an appended page go: rows, or (lists of days) sections.
    struct Insertion {
        std::vector<platform::ui::IndexPath> rows;
        std::set<long> sections;
        bool empty() const { return rows.empty() && sections.empty(); }
    };
    // One fetched page as this behaviour sees it. The screen's closures
    // hold the records; the behaviour decides whether and when they apply.
    struct Page {
        std::optional<platform::Error> error;
        std::size_t count = 0;
        std::optional<ListPosition> position;
        std::function<void()> replaceRows;      // reload: the rows become the page
        std::function<Insertion()> appendRows;  // load more: the page goes after the rows
        bool hasRows() const { return !error && count > 0; }
    };

    // The list (an outlet of the scene, valid once the view is loaded).
    std::shared_ptr<platform::ui::TableView> tableView() const { return tableView_; }
    const std::shared_ptr<platform::ui::RefreshControl>& refreshControl() const { return refreshControl_; }

    std::int64_t currentPage() const { return currentPage_; }
    bool isRefresh() const { return isRefresh_; }
    bool canLoadMore() const { return canLoadMore_; }
    bool isLoadMore() const { return isLoadMore_; }

    void loadView() override;
    // Separator lines off, the refresh control, its spinner started, the first reload.
    void viewDidLoad() override;

    void addRefresh();
    void refreshViewController();
    virtual void reloadTableViewDataSource();
    void loadDataBegin();

    // Only the page selected in the pager scrolls to top on a status-bar tap.
    void setStatusBarClickEvent(bool enabled) override;
    // The load-more trigger.
    void scrollViewDidScroll(platform::ui::ScrollView& scrollView) override;

protected:
    // Fetches the first page (reload) or the next one (page = currentPage()
    // already stepped). `done` must run exactly once, on the main loop.
    virtual void fetchPage(bool reload, std::function<void(Page)> done) = 0;
    // A reload's completion: rows, separators, flags, position, footer, table and spinner.
    virtual void reloadEnded(Page page);
    // A load-more's completion, 0.1 s after the reply: the page when it has
    // rows, else none (an error or the end of the list).
    virtual void loadDataEnd(std::optional<Page> page);

    // Whether a reload sets the reload-in-progress flag that holds loading more back.
    bool reloadBlocksLoadMore = true;
    // Whether a failed or empty reload leaves that flag set until a later one succeeds.
    bool reloadFailureKeepsRefresh = true;
    // Whether a failed or empty reload still reloads the table (it shows the same rows).
    bool reloadFailureReloadsTable = true;
    // Whether the next page is asked by its number, which a pull resets, so
    // that a load-more during a pull asks for the pull's list; otherwise it
    // is asked after the last row held and continues the rows shown.
    bool pagedByNumber = false;

    // Which list a load-more continues: the reload whose first page its page follows.
    struct LoadMoreTicket {
        std::uint64_t list = 0;
    };
    // The ticket of a load-more asked now.
    LoadMoreTicket loadMoreTicket() const;
    // Runs step(true) once the rows shown are those of the ticket's list: at
    // once, or when the pull bringing that list answers with rows; step(false)
    // when they never will be (a reload replaced them, or the pull brought nothing).
    void whenListShown(LoadMoreTicket ticket, std::function<void(bool shown)> step);
    // The page number the load-more under way asks for; a screen that skips
    // a page the server repeated steps it.
    std::int64_t loadMorePage() const { return loadMorePage_; }
    void stepLoadMorePage();

    // Installs the load-more footer after the delay, replacing any pending one.
    void scheduleFooter(double delay);
    void removeFooter();
    // Stops the footer's spinner: no page is on its way.
    void stillFooter();

    // For screens whose completions set the flags their own way.
    void setCurrentPage(std::int64_t page) { currentPage_ = page; }
    void setRefresh(bool on) { isRefresh_ = on; }
    void setCanLoadMore(bool on) { canLoadMore_ = on; }

private:
    std::shared_ptr<platform::ui::TableView> tableView_;
    std::shared_ptr<platform::ui::RefreshControl> refreshControl_;
    std::shared_ptr<platform::Timer> footerTimer_;
    bool scrollsToTop_ = true;
    std::int64_t currentPage_ = 0;
    bool isRefresh_ = false;
    bool canLoadMore_ = false;
    bool isLoadMore_ = false;
    // A reload has answered: the rows it brought, the step waiting for them.
    void reloadAnswered(std::uint64_t generation, bool brought);

    // Counts reloads; a load-more remembers the count it started under.
    std::uint64_t reloadGeneration_ = 0;
    // The reload whose rows are shown, the one under way (0: none).
    std::uint64_t rowsGeneration_ = 0;
    std::uint64_t pendingReload_ = 0;
    // The page number of the last page the rows shown hold, and the one
    // the load-more under way asks for.
    std::int64_t rowsPage_ = 0;
    std::int64_t loadMorePage_ = 0;
    // A load-more's step waiting for the first page of the pull under way.
    std::function<void(bool)> awaitingPull_;
    std::uint64_t awaitedList_ = 0;
};
