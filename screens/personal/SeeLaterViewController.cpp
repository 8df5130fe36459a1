/*
 * Runs the watch-later page on the shared swipe-row list base. fetchPage asks SeeLaterModel for a
 * page and hands back a Page whose closures either replace or append responseData_. reloadEnded
 * applies a reload to the table and decides whether more pages may load. loginSettings ties
 * everything to the signed-in uid: it runs at load and on each sign-in notification, drops rows
 * that belong to another user, and shows either the list or the sign-in button. A delete swipe
 * posts the entry's id, and on a 200 reply delCell removes each row with that id.
 */
#include "screens/personal/SeeLaterViewController.hpp"

#include <cstdint>

#include "core/net/APIClient.hpp"
#include "core/net/ApiReply.hpp"
#include "core/store/UserModel.hpp"
#include "core/util/ColorExtensions.hpp"
#include "core/util/Tools.hpp"
#include "core/util/VideoDetailPage.hpp"
#include "platform/foundation/Environment.hpp"
#include "platform/ui/Animation.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Storyboard.hpp"
#include "screens/personal/PersonalCells.hpp"

using platform::ui::Button;
using platform::ui::Color;
using platform::ui::Control;
using platform::ui::ControlEvent;
using platform::ui::IndexPath;
using platform::ui::SwipeableTableViewCell;
using platform::ui::TableView;
using platform::ui::TableViewCell;
using platform::ui::View;

namespace {
// The swipe button's red.
constexpr Color kDeleteColor{1.0f, 0.231f, 0.188f, 1.0f};
}  // namespace

void SeeLaterViewController::registerScene(platform::ui::Storyboard& storyboard) {
    storyboard.registerScene(kStoryboardIdentifier, [] { return std::make_shared<SeeLaterViewController>(); });
}

std::shared_ptr<SeeLaterViewController> SeeLaterViewController::self() {
    return std::static_pointer_cast<SeeLaterViewController>(shared_from_this());
}

// What the scene lays out: the sign-in button behind the list, and the list
// with the row prototype "SeeLaterCell".
void SeeLaterViewController::loadView() {
    RefreshListViewController::loadView();
    auto root = view();
    // The 120 pt button is centred on the root's width. For example, a 320-wide view gives x = 160
    // - 60 = 100.
    loginBtn_ = View::make<Button>(platform::ui::Rect{root->bounds().width / 2 - 60, 80, 120, 40});
    loginBtn_->setTitle(kLoginTitle);
    // If the hex string does not parse, plain red is used instead.
    loginBtn_->setTitleColor(ColorExtensions::colorWithHexString("ef0d00").value_or(Color{1, 0, 0, 1}));
    std::weak_ptr<SeeLaterViewController> weak = self();
    loginBtn_->addTarget(
        [weak](Control&) {
            if (auto me = weak.lock()) me->showLoginViewController();
        },
        ControlEvent::TouchUpInside, weak);
    // The button is inserted at index 0, below the table, so it is seen only while the table is
    // hidden.
    root->insertSubview(loginBtn_, 0);
    tableView()->registerCell(SeeLaterCell::kReuseIdentifier, [](const std::string&) { return SeeLaterCell::create(); });
}

void SeeLaterViewController::viewDidLoad() {
    // Not the shared start: the list loads only for a signed-in user, without the spinner.
    UniversalViewController::viewDidLoad();
    auto table = tableView();
    table->separatorStyle = TableView::SeparatorNone;
    // Both observers capture this controller only weakly, so a notification that arrives after it
    // is gone does nothing.
    auto& center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<SeeLaterViewController> weak = self();
    std::weak_ptr<const void> owner = self();
    center.addObserver(
        UserModel::kLoginStateNotification,
        [weak](const platform::Notification&) {
            if (auto me = weak.lock()) me->loginSettings();
        },
        owner);
    center.addObserver(
        kAddedNotification,
        [weak](const platform::Notification&) {
            if (auto me = weak.lock()) me->reloadTableViewDataSource();
        },
        owner);
    addRefresh();
    // This is called once directly, after the refresh control exists, so the first load follows
    // the current sign-in state without waiting for a notification.
    loginSettings();
    setExtraCellLineHidden(table);
}

void SeeLaterViewController::loginSettings() {
    auto table = tableView();
    if (!table) return;
    const std::string uid = signedInUid();
    // Comparing uids catches both a sign-out (empty uid) and a switch between two users. A
    // repeated notification for the same user keeps the rows.
    if (uid != rowsOwner_) {
        dropRows();
        rowsOwner_ = uid;
    }
    const bool signedIn = !uid.empty();
    table->hidden = !signedIn;
    if (loginBtn_) loginBtn_->hidden = signedIn;
    // Only a signed-in user triggers a fetch. A signed-out user sees the button, and no request is
    // made.
    if (signedIn) reloadTableViewDataSource();
}

std::string SeeLaterViewController::signedInUid() { return Tools::isLogin() ? Tools::user().uid() : std::string(); }

void SeeLaterViewController::dropRows() {
    // The data is cleared before reloadData, so the table asks for no rows. Loading more is
    // switched off for the old owner's list.
    responseData_.clear();
    setCanLoadMore(false);
    auto table = tableView();
    removeFooter();
    setExtraCellLineHidden(table);
    table->separatorStyle = TableView::SeparatorNone;
    table->reloadData();
}

void SeeLaterViewController::showLoginViewController() {
    // The sign-in screen is shown from the pager's parent when there is one, so it covers the
    // whole tab and not just this page.
    auto parent = parentViewController();
    Tools::showLoginViewControllerFromViewController(parent ? parent : shared_from_this());
}

std::shared_ptr<View> SeeLaterViewController::toastView() {
    auto parent = parentViewController();
    return parent ? parent->view() : view();
}

void SeeLaterViewController::fetchPage(bool reload, std::function<void(Page)> done) {
    // A reload always asks for page 1; otherwise the base class's current page number is sent.
    platform::Dictionary params{{"page", reload ? std::int64_t{1} : currentPage()}};
    std::weak_ptr<SeeLaterViewController> weak = self();
    SeeLaterModel::videoList(params, [weak, askedBy = signedInUid(), done = std::move(done)](
                                         std::vector<std::shared_ptr<SeeLaterModel>> list,
                                         std::optional<platform::Error> error, std::optional<ListPosition> position) {
        // Another user's list, asked for before a sign-out or a change of user: used for nothing.
        if (askedBy != signedInUid()) list.clear();
        // Both closures share the rows, and whichever one the caller runs uses the same list.
        auto rows = std::make_shared<std::vector<std::shared_ptr<SeeLaterModel>>>(std::move(list));
        Page page;
        page.error = std::move(error);
        // The count is taken after the uid check, so a stale reply reports zero rows.
        page.count = rows->size();
        page.position = position;
        page.replaceRows = [weak, rows] {
            if (auto me = weak.lock()) me->responseData_ = *rows;
        };
        page.appendRows = [weak, rows] {
            // Entries already shown are left out; the page is not compared with itself.
            Insertion inserted;
            auto me = weak.lock();
            if (!me) return inserted;
            auto& data = me->responseData_;
            const std::size_t before = data.size();
            for (const auto& entry : *rows) {
                bool shown = false;
                // Only the entries present before this page are searched, so equal ids inside one
                // page are all kept. For example, with 10 rows shown and a page of 10 of which 3
                // repeat, 7 rows are added at indices 10 to 16.
                for (std::size_t i = 0; i < before && !shown && before > 0; ++i)
                    shown = data[i] && data[i]->seelater_id() == entry->seelater_id();
                if (shown) continue;
                // The index path is taken before push_back, so it is the new row's index in
                // section 0.
                inserted.rows.push_back({0, static_cast<long>(data.size())});
                data.push_back(entry);
            }
            return inserted;
        };
        done(std::move(page));
    });
}

void SeeLaterViewController::reloadEnded(Page page) {
    auto table = tableView();
    // When hasRows() is false, the data, the table and the footer are left untouched. Only the
    // scroll and refresh state below change.
    if (page.hasRows()) {
        table->separatorStyle = TableView::SeparatorSingleLine;
        if (page.replaceRows) page.replaceRows();
        table->reloadData();
        refreshControl()->endRefreshing();
        table->reloadIfNeeded();
        const double screenHeight = platform::Environment::current().screenSize.height;
        // More pages are allowed only once the rows fill the screen less 133 pt. On a 568 pt
        // screen, for example, the content must reach 435 pt.
        if (table->contentSize.height >= screenHeight - kFilledHeightInset) {
            setCanLoadMore(true);
            scheduleFooter(kFooterAfterReload);
        } else {
            // Rows that do not fill the page never load more.
            setCanLoadMore(false);
            removeFooter();
            setExtraCellLineHidden(table);
        }
    }
    std::weak_ptr<TableView> weakTable = table;
    // The table scrolls to the top at the end of every reload, over 0.2 s. The weak pointer lets
    // the animation outlive the table.
    platform::ui::Animation::animate(kScrollToTopDuration, [weakTable] {
        if (auto t = weakTable.lock()) t->setContentOffset({0, 0});
    });
    // The server's position is used only when it names an existing section and row, so a stale or
    // negative position never reaches scrollToRow.
    if (page.position && page.position->section >= 0 && page.position->row >= 0 &&
        page.position->section < table->numberOfSections() &&
        page.position->row < table->numberOfRows(page.position->section))
        table->scrollToRow({page.position->section, page.position->row}, TableView::ScrollPosition::Top, true);
    // The refresh flag is cleared and the control stopped in every case, including errors and
    // empty pages.
    setRefresh(false);
    refreshControl()->endRefreshing();
}

std::vector<std::shared_ptr<Button>> SeeLaterViewController::rightButtons() const {
    std::vector<std::shared_ptr<Button>> buttons;
    SwipeableTableViewCell::addUtilityButton(buttons, kDeleteColor, kDeleteTitle, kDeleteButtonWidth);
    return buttons;
}

std::optional<double> SeeLaterViewController::heightForRow(TableView&, IndexPath) {
    return PersonalVideoCell::kRowHeight;
}

void SeeLaterViewController::didSelectRow(TableView& table, IndexPath ip) {
    table.deselectRow(ip, true);
    // When recordAt returns nothing, the tap only deselects the row.
    if (auto entry = recordAt(ip))
        openVideoPage(*entry, entry->seelater_id().stringValue(), entry->match_id().stringValue());
}

void SeeLaterViewController::didTriggerRightUtilityButtonWithIndex(SwipeableTableViewCell& cell, long index) {
    // Only the first button, the single Delete, acts.
    if (index != 0) return;
    auto* row = dynamic_cast<SeeLaterCell*>(&cell);
    if (!row || !row->model()) return;
    // The row is passed on so the reply can close its buttons; from here on it is held only
    // weakly.
    delVideoCollectionWithVideoId(row->model(), std::static_pointer_cast<SeeLaterCell>(row->shared_from_this()));
}

void SeeLaterViewController::delVideoCollectionWithVideoId(const std::shared_ptr<SeeLaterModel>& entry,
                                                           const std::shared_ptr<SeeLaterCell>& cell) {
    if (!entry) return;
    const RecordNumber id = entry->seelater_id();
    // The id as unsigned decimal text.
    const std::string idText = std::to_string(static_cast<std::uint64_t>(id.int64Value()));
    std::weak_ptr<SeeLaterViewController> weak = self();
    std::weak_ptr<SeeLaterCell> weakCell = cell;
    APIClient::sharedClient().POST(
        kRemoveAction, {{"video_id", idText}},
        [weak, weakCell, id](const platform::RequestOperation&, const nlohmann::json& json) {
            auto me = weak.lock();
            if (!me) return;
            // Only a reply status of 200 removes the row. Any other status shows the refused
            // toast, and a network failure shows the connection toast.
            if (ApiReply(json).status() == 200) me->delCell(id, weakCell.lock());
            else Tools::showHUDView(me->toastView(), kRemoveRefusedText, kToastSeconds);
        },
        [weak](const platform::RequestOperation&, const platform::Error&) {
            if (auto me = weak.lock()) Tools::showHUDView(me->toastView(), kRemoveFailedText, kToastSeconds);
        });
}

void SeeLaterViewController::delCell(const RecordNumber& id, const std::shared_ptr<SeeLaterCell>& cell) {
    std::vector<IndexPath> gone;
    std::vector<std::shared_ptr<SeeLaterModel>> kept;
    for (std::size_t i = 0; i < responseData_.size(); ++i) {
        // Rows are matched by id rather than by the cell, and every entry with that id goes. The
        // list may have reloaded or shifted while the request was out.
        if (responseData_[i] && responseData_[i]->seelater_id() == id) gone.push_back({0, static_cast<long>(i)});
        else kept.push_back(responseData_[i]);
    }
    // If a reload already dropped the entry, nothing is deleted from the table, which keeps
    // deleteRows in step with the data.
    if (!gone.empty()) {
        responseData_ = std::move(kept);
        if (auto table = tableView()) table->deleteRows(gone, kRowAnimationLeft);
    }
    // The row's buttons close, unless it shows another entry by now.
    if (cell && cell->model() && cell->model()->seelater_id() == id) cell->hideUtilityButtons(true);
}
