#include "screens/personal/WelfareViewController.hpp"

#include "core/util/Tools.hpp"
#include "core/util/VideoDetailPage.hpp"
#include "platform/ui/NavigationController.hpp"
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
    if (!list.empty() && list.back()) lastId_ = list.back()->welfare_id();
}

void WelfareViewController::loadView() {
    RefreshListViewController::loadView();
    tableView()->registerCell(WelfareCell::kReuseIdentifier, [](const std::string&) { return WelfareCell::create(); });
}

void WelfareViewController::fetchPage(bool reload, std::function<void(Page)> done) {
    platform::Dictionary params;
    if (reload) params["page"] = std::string("1");
    else params["video_id"] = lastId_;
    std::weak_ptr<WelfareViewController> weak = std::static_pointer_cast<WelfareViewController>(shared_from_this());
    WelfareModel::videoList(params, [weak, done = std::move(done)](std::vector<std::shared_ptr<WelfareModel>> list,
                                                                   std::optional<platform::Error> error,
                                                                   std::optional<ListPosition> position) {
        auto rows = std::make_shared<std::vector<std::shared_ptr<WelfareModel>>>(std::move(list));
        Page page;
        page.error = std::move(error);
        page.count = rows->size();
        page.position = position;
        page.replaceRows = [weak, rows] {
            auto me = weak.lock();
            if (!me) return;
            me->recordLastIdInArray(*rows);
            me->responseData_ = *rows;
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

long WelfareViewController::numberOfRows(TableView&, long) { return static_cast<long>(responseData_.size()); }

std::optional<double> WelfareViewController::heightForRow(TableView&, IndexPath) { return PersonalVideoCell::kRowHeight; }

std::shared_ptr<TableViewCell> WelfareViewController::cellForRow(TableView& table, IndexPath ip) {
    auto cell = std::dynamic_pointer_cast<WelfareCell>(table.dequeueReusableCell(WelfareCell::kReuseIdentifier));
    if (!cell) cell = WelfareCell::create();
    if (ip.row >= 0 && ip.row < static_cast<long>(responseData_.size()) && responseData_[ip.row])
        cell->updateCellWithModel(*responseData_[static_cast<std::size_t>(ip.row)]);
    return cell;
}

void WelfareViewController::didSelectRow(TableView& table, IndexPath ip) {
    table.deselectRow(ip, true);
    if (ip.row < 0 || ip.row >= static_cast<long>(responseData_.size()) || !responseData_[ip.row]) return;
    auto video = responseData_[static_cast<std::size_t>(ip.row)];
    auto page = Tools::setVideoPlayControllerWithVideoId(video->welfare_id(), "", video->video_thumbimg());
    if (!page) return;
    page->type = ScreenTypeVideoPage;
    page->video_url = video->video_url();
    page->text = video->video_title();
    page->tags = video->tags();
    auto screen = page->viewController();
    auto parent = parentViewController();
    auto nav = parent ? parent->navigationController() : navigationController();
    if (screen && nav) nav->pushViewController(screen, true);
}
