/*
 * Serves the ranking and latest lists on top of the shared video-rows list controller. It names
 * the server list from the screen type, builds each page request and draws the rows, with badges
 * on the ranking's first three. Each arriving page's rows go through pageArrived to
 * recordLastIdInArray, which stores the last record's id. The next latest request that is not a
 * reload sends that id as its cursor.
 */
#include "screens/home/HotLastViewController.hpp"

#include "core/util/ColorExtensions.hpp"
#include "platform/ui/Storyboard.hpp"
#include "screens/home/RankLastCell.hpp"

using platform::ui::IndexPath;
using platform::ui::TableView;
using platform::ui::TableViewCell;

void HotLastViewController::registerScene(platform::ui::Storyboard& storyboard) {
    storyboard.registerScene(kStoryboardIdentifier, [] { return std::make_shared<HotLastViewController>(); });
}

std::string HotLastViewController::getType() const {
    if (type() == ScreenTypeRanking) return "hot";
    if (type() == ScreenTypeLatest) return "latest";
    return "";
}

void HotLastViewController::recordLastIdInArray(const std::vector<std::shared_ptr<RankLastModel>>& list) {
    // An empty page, or one ending in a null record, keeps the earlier cursor.
    if (!list.empty() && list.back()) lastId_ = list.back()->rank_id();
}

void HotLastViewController::loadView() {
    RefreshListViewController::loadView();
    tableView()->registerCell(RankLastCell::kReuseIdentifier,
                              [](const std::string&) { return std::make_shared<RankLastCell>(); });  // woken by the table
}

void HotLastViewController::fetchPage(bool reload, std::function<void(Page)> done) {
    platform::Dictionary params{{"type", getType()}};
    // A reload always asks for page "1". Otherwise the latest list sends the stored id, and the
    // ranking sends the current page number.
    if (reload) {
        params["page"] = std::string("1");
    } else if (type() == ScreenTypeLatest) {
        params["video_id"] = lastId_;
    } else {
        params["page"] = std::to_string(currentPage());
    }
    fetchRecords(params, std::move(done));
}

std::optional<double> HotLastViewController::heightForRow(TableView&, IndexPath) { return RankLastCell::kRowHeight; }

std::shared_ptr<TableViewCell> HotLastViewController::cellForRow(TableView& table, IndexPath ip) {
    auto cell = std::dynamic_pointer_cast<RankLastCell>(table.dequeueReusableCell(RankLastCell::kReuseIdentifier));
    // The dequeue can give nothing or another cell type; a fresh woken row is made then.
    if (!cell) cell = RankLastCell::create();
    auto badge = cell->hotBtn();
    // Only rows 0 to 2 of the ranking get a badge. Every other row hides it explicitly, because
    // reused cells may still show one.
    if (type() == ScreenTypeRanking && ip.row >= 0 && ip.row <= 2) {
        badge->hidden = false;
        // Read from its hex text once, not on every row.
        static const platform::ui::Color badgeColor =
            ColorExtensions::colorWithHexString(kBadgeColor).value_or(platform::ui::Color{1, 0, 0, 1}).withAlpha(kBadgeAlpha);
        badge->backgroundColor = badgeColor;
        badge->clipsToBounds = true;
        badge->cornerRadius = badge->frame().width / 2;
        // The row check above keeps the index inside the three texts; row 0 shows "最火".
        badge->setTitle(kBadgeTexts[ip.row]);
    } else {
        badge->hidden = true;
    }
    if (auto video = recordAt(ip)) cell->updateCellWithModel(*video);
    return cell;
}

void HotLastViewController::didSelectRow(TableView& table, IndexPath ip) {
    table.deselectRow(ip, true);
    // The video page is opened with the record's rank id.
    if (auto video = recordAt(ip)) openVideoPage(*video, video->rank_id());
}
