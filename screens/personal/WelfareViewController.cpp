/*
 * Runs the bonus page on the shared refresh list. It registers the WelfareCell prototype, fetches
 * pages through fetchRecords, and fills and opens rows from recordAt. A reload asks for page 1,
 * while a later page is keyed by the welfare_id of the last record kept by recordLastIdInArray.
 */
#include "screens/personal/WelfareViewController.hpp"

#include "platform/ui/Storyboard.hpp"
#include "screens/personal/PersonalCells.hpp"

using platform::ui::IndexPath;
using platform::ui::TableView;
using platform::ui::TableViewCell;

void WelfareViewController::registerScene(platform::ui::Storyboard& storyboard) {
    storyboard.registerScene(kStoryboardIdentifier, [] { return std::make_shared<WelfareViewController>(); });
}

WelfareViewController::WelfareViewController() { reloadBlocksLoadMore = false; }

void WelfareViewController::recordLastIdInArray(const std::vector<std::shared_ptr<WelfareModel>>& list) {
    // A list that is empty or ends with a null entry leaves lastId_ as it was, so the next page
    // continues from the previous last id.
    if (!list.empty() && list.back()) lastId_ = list.back()->welfare_id();
}

void WelfareViewController::loadView() {
    RefreshListViewController::loadView();
    tableView()->registerCell(WelfareCell::kReuseIdentifier, [](const std::string&) { return WelfareCell::create(); });
}

void WelfareViewController::fetchPage(bool reload, std::function<void(Page)> done) {
    platform::Dictionary params;
    // The two requests use different keys: a page number for a reload, and the last id, as
    // video_id, for loading more.
    if (reload) params["page"] = std::string("1");
    else params["video_id"] = lastId_;
    fetchRecords(params, std::move(done));
}

std::optional<double> WelfareViewController::heightForRow(TableView&, IndexPath) { return PersonalVideoCell::kRowHeight; }

std::shared_ptr<TableViewCell> WelfareViewController::cellForRow(TableView& table, IndexPath ip) {
    auto cell = std::dynamic_pointer_cast<WelfareCell>(table.dequeueReusableCell(WelfareCell::kReuseIdentifier));
    // A new cell is made when the dequeue gives none or gives a cell of another type.
    if (!cell) cell = WelfareCell::create();
    if (auto video = recordAt(ip)) cell->updateCellWithModel(*video);
    return cell;
}

void WelfareViewController::didSelectRow(TableView& table, IndexPath ip) {
    table.deselectRow(ip, true);
    if (auto video = recordAt(ip)) openVideoPage(*video, video->welfare_id());
}
