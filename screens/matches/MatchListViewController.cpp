/*
 * Drives a day-by-day match table for the hot, all and finished lists. fetchPage asks the server
 * for a page, sending the date cursor when loading more days. It gives the refresh base class
 * closures that replace or extend responseData_, with one table section per non-empty day. Each
 * row's clock button carries a tag coding its section and row, which setClockForMatchIndex turns
 * back into a match to set or cancel a reminder. A notification then tells the other lists to
 * redraw their clocks. Tapping a row opens the match or video page.
 */
#include "screens/matches/MatchListViewController.hpp"

#include <algorithm>
#include <climits>

#include "core/util/ColorExtensions.hpp"
#include "core/util/Tools.hpp"
#include "core/util/VideoDetailPage.hpp"
#include "platform/foundation/Strings.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Storyboard.hpp"
#include "screens/matches/MatchReminder.hpp"

using platform::ui::Button;
using platform::ui::Color;
using platform::ui::IndexPath;
using platform::ui::Label;
using platform::ui::TableView;
using platform::ui::TableViewCell;
using platform::ui::View;

namespace {

// A colour from a hex string, or black when the string does not parse.
Color hex(const char* text) { return ColorExtensions::colorWithHexString(text).value_or(Color::black()); }

constexpr std::int64_t kNotStarted = -1;
constexpr std::int64_t kFinished = 0;

// Days as they arrive, without the empty ones (they have no header date and no cursor).
std::vector<MatchModel::Day> nonEmptyDays(std::vector<MatchModel::Day> days) {
    std::erase_if(days, [](const MatchModel::Day& d) { return d.empty(); });
    return days;
}

// The date of the last day whose first match has one; empty when none has.
std::string cursorOf(const std::vector<MatchModel::Day>& days) {
    for (auto it = days.rbegin(); it != days.rend(); ++it) {
        if (!it->empty() && it->front() && !it->front()->date().empty()) return it->front()->date();
    }
    return "";
}

}  // namespace

void MatchListViewController::registerScene(platform::ui::Storyboard& storyboard) {
    storyboard.registerScene(kStoryboardIdentifier, [] { return std::make_shared<MatchListViewController>(); });
}

// The list's type as sent in the server's type parameter; any other screen type sends an empty
// one.
std::string MatchListViewController::getType() const {
    switch (type()) {
        case ScreenTypeMatchHot: return "hot";
        case ScreenTypeMatchAll: return "all";
        case ScreenTypeMatchOver: return "over";
        default: return "";
    }
}

// Packs section and row into one button tag, section * kRowsPerSection + row. It gives -1 when the
// row does not fit in a section or the product would pass INT_MAX. The guard keeps section at most
// (INT_MAX - (kRowsPerSection - 1)) / kRowsPerSection, so even the last row of that section stays
// within int.
int MatchListViewController::clockTag(long section, long row) {
    if (section < 0 || row < 0 || row >= kRowsPerSection) return -1;
    if (section > (INT_MAX - (kRowsPerSection - 1)) / kRowsPerSection) return -1;
    return static_cast<int>(section * kRowsPerSection + row);
}

// Undoes clockTag: tag / kRowsPerSection is the section and the remainder is the row. Example:
// section 2, row 3 is tagged 2 * kRowsPerSection + 3 and comes back as day 2, match 3. A tag of -1
// and any tag past the loaded days or rows give null.
std::shared_ptr<MatchModel> MatchListViewController::matchForTag(int tag) const {
    if (tag < 0) return nullptr;
    const long section = tag / kRowsPerSection;
    const long row = tag % kRowsPerSection;
    if (section >= static_cast<long>(responseData_.size())) return nullptr;
    const auto& day = responseData_[static_cast<std::size_t>(section)];
    if (row >= static_cast<long>(day.size())) return nullptr;
    return day[static_cast<std::size_t>(row)];
}

// A non-owning pointer into responseData_, good until the days are next replaced or extended.
const MatchModel* MatchListViewController::matchAt(IndexPath ip) const {
    if (ip.section < 0 || ip.section >= static_cast<long>(responseData_.size())) return nullptr;
    const auto& day = responseData_[static_cast<std::size_t>(ip.section)];
    if (ip.row < 0 || ip.row >= static_cast<long>(day.size())) return nullptr;
    return day[static_cast<std::size_t>(ip.row)].get();
}

void MatchListViewController::loadView() {
    RefreshListViewController::loadView();
    tableView()->registerCell(MatchCell::kReuseIdentifier,
                              [](const std::string&) { return std::make_shared<MatchCell>(); });
}

void MatchListViewController::viewDidLoad() {
    // A failed reload must not hold loading more back until the next good one.
    reloadFailureKeepsRefresh = false;
    RefreshListViewController::viewDidLoad();
    // Only the hot and all lists listen for reminder changes, so only they redraw when another
    // list sets a clock; the observer is tied to the weak handle.
    if (type() == ScreenTypeMatchHot || type() == ScreenTypeMatchAll) {
        std::weak_ptr<MatchListViewController> weak =
            std::static_pointer_cast<MatchListViewController>(shared_from_this());
        platform::NotificationCenter::defaultCenter().addObserver(
            kReminderChangedNotification,
            [weak](const platform::Notification& n) {
                if (auto me = weak.lock()) me->refresh(n);
            },
            weak);
    }
}

// A reload asks for the first page with no date. Loading more sends the cursor, which is the date
// of the last dated day loaded.
void MatchListViewController::fetchPage(bool reload, std::function<void(Page)> done) {
    platform::Dictionary params;
    if (!reload) {
        if (currentDate_.empty()) {
            // No cursor: the list has no further days; nothing is asked.
            done(Page{});
            return;
        }
        params["date"] = currentDate_;
    }
    params["type"] = getType();
    std::weak_ptr<MatchListViewController> weak =
        std::static_pointer_cast<MatchListViewController>(shared_from_this());
    MatchModel::matchList(params, [weak, done = std::move(done)](std::vector<Day> list,
                                                                 std::optional<platform::Error> error,
                                                                 std::optional<ListPosition>) {
        // Held in a shared_ptr so both closures read the one filtered list. The count is the
        // number of non-empty days, so a page of only empty days counts as empty.
        auto days = std::make_shared<std::vector<Day>>(nonEmptyDays(std::move(list)));
        Page page;
        page.error = std::move(error);
        page.count = days->size();
        // Replacing resets the cursor from this page. The finished list turns each day's matches
        // round but keeps the days in the order they came.
        page.replaceRows = [weak, days] {
            auto me = weak.lock();
            if (!me) return;
            me->currentDate_ = cursorOf(*days);
            me->responseData_ = *days;
            if (me->type() == ScreenTypeMatchOver)
                for (auto& day : me->responseData_) std::reverse(day.begin(), day.end());
        };
        page.appendRows = [weak, days] {
            Insertion inserted;
            auto me = weak.lock();
            if (!me) return inserted;
            me->currentDate_ = cursorOf(*days);
            // New sections are numbered after those the table shows now: with 3 sections and 2 new
            // days, sections 3 and 4 are inserted.
            const long before = me->tableView()->numberOfSections();
            for (std::size_t i = 0; i < days->size(); ++i) inserted.sections.insert(before + static_cast<long>(i));
            me->responseData_.insert(me->responseData_.end(), days->begin(), days->end());
            return inserted;
        };
        done(std::move(page));
    });
}

void MatchListViewController::reloadEnded(Page page) {
    page.position.reset();  // the match lists stay where they are
    RefreshListViewController::reloadEnded(std::move(page));
    if (type() == ScreenTypeMatchOver) removeFooter();
}

void MatchListViewController::refresh(const platform::Notification& notification) {
    // This list posted the change itself and already shows the new clock state, so only the other
    // lists reload.
    if (notification.sender == this) return;
    if (auto table = tableView()) table->reloadData();
}

// Toasts go on the parent's view when there is one, so they sit over the whole tab rather than
// this page alone.
std::shared_ptr<View> MatchListViewController::tabView() {
    if (auto parent = parentViewController()) return parent->view();
    return view();
}

void MatchListViewController::setClockForMatchIndex(Button& clockButton) {
    auto match = matchForTag(clockButton.tag);
    if (!match) return;  // a tag outside the lists names no match

    // The other lists redraw from the reminder store, and refresh skips this one because it is the
    // sender.
    platform::NotificationCenter::defaultCenter().post(kReminderChangedNotification, this);
    // The button is flipped first, and its new state is the request: selected asks to set the
    // reminder, not selected asks to cancel it. Outcomes that set nothing (too soon, starting, no
    // id) put it back to not selected.
    clockButton.setSelected(!clockButton.selected());

    const auto result = MatchReminder::toggle(*match, clockButton.selected(), platform::RunLoop::main().now());
    switch (result.outcome) {
        case MatchReminder::Outcome::Finished:
            Tools::showHUDView(view(), kFinishedText, kShortToast);
            break;
        case MatchReminder::Outcome::Soon:
            Tools::showHUDView(view(), MatchReminder::soonText(*match, result.minutesLeft), kSoonToast);
            clockButton.setSelected(false);
            break;
        case MatchReminder::Outcome::Starting:
            Tools::showHUDView(view(), kStartingText, kShortToast);
            clockButton.setSelected(false);
            break;
        case MatchReminder::Outcome::NoMatchId:
            clockButton.setSelected(false);
            break;
        case MatchReminder::Outcome::Set:
            Tools::showHUDView(tabView(), kSetText, kShortToast);
            break;
        case MatchReminder::Outcome::Cancelled:
            Tools::showHUDView(tabView(), kCancelledText, kShortToast);
            break;
    }
}

long MatchListViewController::numberOfSections(TableView&) { return static_cast<long>(responseData_.size()); }

long MatchListViewController::numberOfRows(TableView&, long section) {
    if (section < 0 || section >= static_cast<long>(responseData_.size())) return 0;
    return static_cast<long>(responseData_[static_cast<std::size_t>(section)].size());
}

std::optional<double> MatchListViewController::heightForRow(TableView&, IndexPath) { return MatchCell::kRowHeight; }

std::optional<double> MatchListViewController::heightForHeader(TableView&, long) { return kHeaderHeight; }

// A day's header is its first match's kick-off formatted with kHeaderDateFormat; an empty day or a
// null first match gives an empty header.
std::string MatchListViewController::headerText(const Day& day) {
    if (day.empty() || !day.front()) return "";
    return Tools::formatterDate(day.front()->strtotime(), kHeaderDateFormat);
}

std::shared_ptr<View> MatchListViewController::viewForHeader(TableView&, long section) {
    const double width = platform::Environment::current().screenSize.width;
    auto header = View::make<View>(platform::ui::Rect{0, 0, width, kHeaderHeight});
    // The label is taller than the header: what hangs below would cover the
    // top of the day's first row.
    header->clipsToBounds = true;
    auto label = View::make<Label>(platform::ui::Rect{0, 0, width, kHeaderLabelHeight});
    label->backgroundColor = hex(kHeaderBackground);
    label->textAlignment = platform::ui::TextAlignment::Center;
    label->textColor = hex(kHeaderTextColor);
    label->font = platform::ui::Font::system(kHeaderFontSize);
    if (section >= 0 && section < static_cast<long>(responseData_.size()))
        label->text = headerText(responseData_[static_cast<std::size_t>(section)]);
    header->addSubview(label);
    return header;
}

std::shared_ptr<TableViewCell> MatchListViewController::cellForRow(TableView& table, IndexPath ip) {
    // The dequeue may give nothing or another cell type, in which case a woken MatchCell is made.
    auto cell = std::dynamic_pointer_cast<MatchCell>(table.dequeueReusableCell(MatchCell::kReuseIdentifier));
    if (!cell) cell = MatchCell::create();
    const MatchModel* match = matchAt(ip);
    if (!match) return cell;
    cell->updateCell(*match);
    auto clock = cell->clockButton();
    // The clock's state comes from the reminder store, not the model, so a reused row shows this
    // match's reminder. The tag lets setClockForMatchIndex find the match again.
    clock->setSelected(MatchReminder::isScheduled(match->match_id()));
    clock->tag = clockTag(ip.section, ip.row);
    cell->delegate = std::static_pointer_cast<MatchListViewController>(shared_from_this());
    return cell;
}

void MatchListViewController::didSelectRow(TableView& table, IndexPath ip) {
    table.deselectRow(ip, true);
    const MatchModel* match = matchAt(ip);
    if (!match) return;
    const bool hasVideo = platform::strings::boolValue(match->has_video());
    // A finished match opens only when it has highlights; otherwise a toast says there is no
    // video.
    if (match->match_status() == kFinished && !hasVideo) {
        Tools::showHUDView(tabView(), kNoVideoText, kShortToast);
        return;
    }
    auto page = Tools::setVideoPlayControllerWithVideoId("", match->match_id(), "");
    if (!page) return;
    // Finished matches open as a video page with match_status -1. Other matches open as a match
    // page, with 1 for not started and 2 for live or any other status.
    page->type = match->match_status() != kFinished ? ScreenTypeMatchPage : ScreenTypeVideoPage;
    if (match->match_status() == kFinished) page->match_status = -1;
    else if (match->match_status() == kNotStarted) page->match_status = 1;
    else page->match_status = 2;
    auto screen = page->viewController();
    auto parent = parentViewController();
    auto nav = parent ? parent->navigationController() : navigationController();
    if (screen && nav) nav->pushViewController(screen, true);
}
