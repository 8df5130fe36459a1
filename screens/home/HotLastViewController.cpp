#include "screens/home/HotLastViewController.hpp"

#include "core/util/ColorExtensions.hpp"
#include "core/util/Tools.hpp"
#include "core/util/VideoDetailPage.hpp"
#include "platform/ui/NavigationController.hpp"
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
    if (!list.empty() && list.back()) lastId_ = list.back()->rank_id();
}

void HotLastViewController::loadView() {
    RefreshListViewController::loadView();
    tableView()->registerCell(RankLastCell::kReuseIdentifier,
                              [](const std::string&) { return std::make_shared<RankLastCell>(); });  // woken by the table
}

void HotLastViewController::fetchPage(bool reload, std::function<void(Page)> done) {
    platform::Dictionary params{{"type", getType()}};
    if (reload) {
        params["page"] = std::string("1");
    } else if (type() == ScreenTypeLatest) {
        params["video_id"] = lastId_;
    } else {
        params["page"] = std::to_string(currentPage());
    }
    std::weak_ptr<HotLastViewController> weak = std::static_pointer_cast<HotLastViewController>(shared_from_this());
    RankLastModel::videoList(params, [weak, done = std::move(done)](std::vector<std::shared_ptr<RankLastModel>> list,
                                                                    std::optional<platform::Error> error,
                                                                    std::optional<ListPosition> position) {
        auto rows = std::make_shared<std::vector<std::shared_ptr<RankLastModel>>>(std::move(list));
        Page page;
        page.error = std::move(error);
        page.count = rows->size();
        page.position = position;
        page.replaceRows = [weak, rows] {
            auto me = weak.lock();
            if (!me) return;
            me->setResponseData(*rows);
        };
        page.appendRows = [weak, rows] {
            Insertion inserted;
            auto me = weak.lock();
            if (!me) return inserted;
            me->recordLastIdInArray(*rows);
            const long before = static_cast<long>(me->responseData_.size());
            for (std::size_t i = 0; i < rows->size(); ++i) inserted.rows.push_back({0, before + static_cast<long>(i)});
            me->responseData_.insert(me->responseData_.end(), rows->begin(), rows->end());
            return inserted;
        };
        done(std::move(page));
    });
}

void HotLastViewController::setResponseData(std::vector<std::shared_ptr<RankLastModel>> rows) {
    recordLastIdInArray(rows);
    responseData_ = std::move(rows);
}

long HotLastViewController::numberOfRows(TableView&, long) { return static_cast<long>(responseData_.size()); }

std::optional<double> HotLastViewController::heightForRow(TableView&, IndexPath) { return RankLastCell::kRowHeight; }

std::shared_ptr<TableViewCell> HotLastViewController::cellForRow(TableView& table, IndexPath ip) {
    auto cell = std::dynamic_pointer_cast<RankLastCell>(table.dequeueReusableCell(RankLastCell::kReuseIdentifier));
    if (!cell) cell = RankLastCell::create();
    auto badge = cell->hotBtn();
    if (type() == ScreenTypeRanking && ip.row >= 0 && ip.row <= 2) {
        badge->hidden = false;
        // Read from its hex text once, not on every row.
        static const platform::ui::Color badgeColor =
            ColorExtensions::colorWithHexString(kBadgeColor).value_or(platform::ui::Color{1, 0, 0, 1}).withAlpha(kBadgeAlpha);
        badge->backgroundColor = badgeColor;
        badge->clipsToBounds = true;
        badge->cornerRadius = badge->frame().width / 2;
        badge->setTitle(kBadgeTexts[ip.row]);
    } else {
        badge->hidden = true;
    }
    if (ip.row >= 0 && ip.row < static_cast<long>(responseData_.size()) && responseData_[ip.row])
        cell->updateCellWithModel(*responseData_[ip.row]);
    return cell;
}

void HotLastViewController::didSelectRow(TableView& table, IndexPath ip) {
    table.deselectRow(ip, true);
    if (ip.row < 0 || ip.row >= static_cast<long>(responseData_.size()) || !responseData_[ip.row]) return;
    auto r = responseData_[ip.row];
    auto page = Tools::setVideoPlayControllerWithVideoId(r->rank_id(), "", r->video_thumbimg());
    if (!page) return;
    page->type = ScreenTypeVideoPage;
    page->video_url = r->video_url();
    page->text = r->video_title();
    page->tags = r->tags();
    auto screen = page->viewController();
    auto parent = parentViewController();
    auto nav = parent ? parent->navigationController() : navigationController();
    if (screen && nav) nav->pushViewController(screen, true);
}
