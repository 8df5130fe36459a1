/*
 * Drives the recommended-videos page. A reload asks for page 1; a load-more asks for the page
 * number the base class tracks and skips pages the server repeats. pageArrived stores the first
 * video id of each page as lastId_, and fetchNextPage compares the next page's first id against
 * it. After kMaxRepeatedPages repeats in a row, an empty page is handed on, which ends loading
 * more. Row swipes either add the video to watch later through Tools or remove the row locally.
 * Callbacks hold weak references, so late answers for a closed page are dropped.
 */
#include "screens/personal/ChoicenessViewController.hpp"

#include <algorithm>

#include "core/util/ColorExtensions.hpp"
#include "core/util/Tools.hpp"
#include "platform/ui/Storyboard.hpp"
#include "screens/personal/PersonalCells.hpp"

using platform::ui::Button;
using platform::ui::Color;
using platform::ui::IndexPath;
using platform::ui::SwipeableTableViewCell;
using platform::ui::TableView;
using platform::ui::TableViewCell;

void ChoicenessViewController::registerScene(platform::ui::Storyboard& storyboard) {
    storyboard.registerScene(kStoryboardIdentifier, [] { return std::make_shared<ChoicenessViewController>(); });
}

// The flags are read by the base class. Since a reload does not block loading more, fetchNextPage
// has to wait on whenListShown.
ChoicenessViewController::ChoicenessViewController() {
    reloadBlocksLoadMore = false;
    // A failed or empty reload leaves the rows and the table as they are.
    reloadFailureReloadsTable = false;
    pagedByNumber = true;
}

std::shared_ptr<ChoicenessViewController> ChoicenessViewController::self() {
    return std::static_pointer_cast<ChoicenessViewController>(shared_from_this());
}

// An empty list or a null first record leaves lastId_ unchanged, so the repeat test keeps
// comparing with the last page that had a first video.
void ChoicenessViewController::recordLastIdInArray(const std::vector<std::shared_ptr<ChoicenessModel>>& list) {
    if (!list.empty() && list.front()) lastId_ = list.front()->choiceness_id();
}

void ChoicenessViewController::loadView() {
    RefreshListViewController::loadView();
    tableView()->registerCell(ChoicenessCell::kReuseIdentifier,
                              [](const std::string&) { return ChoicenessCell::create(); });
}

// A reload asks page 1 through fetchRecords with no repeat test, while a load-more starts with no
// skipped pages.
void ChoicenessViewController::fetchPage(bool reload, std::function<void(Page)> done) {
    if (!reload) {
        fetchNextPage(loadMoreTicket(), 0, std::move(done));
        return;
    }
    fetchRecords({{"page", std::string("1")}}, std::move(done));
}

void ChoicenessViewController::fetchNextPage(LoadMoreTicket ticket, int skipped, std::function<void(Page)> done) {
    std::weak_ptr<ChoicenessViewController> weak = self();
    ChoicenessModel::videoList(
        {{"page", loadMorePage()}},
        [weak, ticket, skipped, done = std::move(done)](std::vector<std::shared_ptr<ChoicenessModel>> list,
                                                        std::optional<platform::Error> error,
                                                        std::optional<ListPosition> position) mutable {
            auto me = weak.lock();
            if (!me) return;
            // A page asked during a pull is judged against the pull's first
            // page; one whose list is gone is handed on to be dropped, and
            // steps no page number a pull has reset.
            me->whenListShown(ticket, [weak, ticket, skipped, done = std::move(done), list = std::move(list),
                                       error = std::move(error), position](bool shown) mutable {
                auto me = weak.lock();
                if (!me) return;
                // Only a shown list with no error and a non-empty page counts as a repeat. Errors,
                // empty pages and dropped lists pass straight to makePage.
                const bool repeat =
                    shown && !error && !list.empty() && list.front() && list.front()->choiceness_id() == me->lastId_;
                if (!repeat) {
                    done(me->makePage(std::move(list), std::move(error), position));
                    return;
                }
                // With kMaxRepeatedPages 3, repeats with skipped 0 and then 1 step on to the next
                // page. The third repeat in a row, at skipped 2, gives 2 + 1 >= 3 and ends the
                // list.
                if (skipped + 1 >= kMaxRepeatedPages) {
                    // The server keeps sending the same page: the end of the list.
                    done(me->makePage({}, std::nullopt, std::nullopt));
                    return;
                }
                // The page number is stepped before retrying, so the retry asks for the following
                // page rather than the same one.
                me->stepLoadMorePage();
                me->fetchNextPage(ticket, skipped + 1, std::move(done));
            });
        });
}

// Sign-in is shown from the pager holding this page when there is one, else from this page.
std::shared_ptr<platform::ui::ViewController> ChoicenessViewController::personalTab() {
    auto parent = parentViewController();
    return parent ? parent : shared_from_this();
}

// Button order sets the swipe index: 0 is watch later and 1 is removal, as
// didTriggerRightUtilityButtonWithIndex expects. An unreadable hex color falls back to gray or
// red.
std::vector<std::shared_ptr<Button>> ChoicenessViewController::rightButtons() const {
    std::vector<std::shared_ptr<Button>> buttons;
    SwipeableTableViewCell::addUtilityButton(
        buttons, ColorExtensions::colorWithHexString(kSeeLaterColor).value_or(Color::gray()), kSeeLaterTitle,
        kButtonWidth);
    SwipeableTableViewCell::addUtilityButton(
        buttons, ColorExtensions::colorWithHexString(kRemoveColor).value_or(Color{1, 0, 0, 1}), kRemoveTitle,
        kButtonWidth);
    return buttons;
}

std::optional<double> ChoicenessViewController::heightForRow(TableView&, IndexPath) {
    return PersonalVideoCell::kRowHeight;
}

void ChoicenessViewController::didSelectRow(TableView& table, IndexPath ip) {
    table.deselectRow(ip, true);
    if (auto video = recordAt(ip)) openVideoPage(*video, video->choiceness_id(), video->match_id());
}

void ChoicenessViewController::didTriggerRightUtilityButtonWithIndex(SwipeableTableViewCell& cell, long index) {
    auto* row = dynamic_cast<ChoicenessCell*>(&cell);
    // Any index other than 0 or 1, or a cell without a model, returns before the buttons are
    // hidden.
    if (!row || !row->model() || (index != 0 && index != 1)) return;
    auto record = row->model();
    if (index == 0) {
        auto tab = personalTab();
        // Watch later needs a signed-in user and is shown on the personal tab's view. When signed
        // out, the sign-in screen opens instead.
        if (Tools::isLogin()) Tools::addSeeLaterVideoWithVideoID(record->choiceness_id(), tab->view(), true);
        else Tools::showLoginViewControllerFromViewController(tab);
    } else {
        // The row's own record, wherever it sits now; nothing goes to the server.
        auto it = std::find(responseData_.begin(), responseData_.end(), record);
        if (it != responseData_.end()) {
            const long position = static_cast<long>(it - responseData_.begin());
            // The record is erased before deleteRows, so the row count the table reads afterwards
            // already matches.
            responseData_.erase(it);
            if (auto table = tableView()) table->deleteRows({IndexPath{0, position}}, kRowAnimationLeft);
        }
    }
    cell.hideUtilityButtons(true);
}
