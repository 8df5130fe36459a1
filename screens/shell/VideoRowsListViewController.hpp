#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/util/Tools.hpp"
#include "core/util/VideoDetailPage.hpp"
#include "platform/ui/NavigationController.hpp"
#include "screens/shell/RefreshListViewController.hpp"

// A list of one kind of video record, in server order, one row each: a
// reload's page becomes the rows, a load-more's page goes after them, and a
// tap opens the record's video page. The record kind answers `videoList`
// with a page and has the video fields (video_url, video_title, tags,
// video_thumbimg). A screen says which parameters fetch a page, what it
// notes of each page (its cursor) and how a row looks. Main thread only.
template <class Record>
class VideoRowsListViewController : public RefreshListViewController {
public:
    using Rows = std::vector<std::shared_ptr<Record>>;

    // The rows, one per record, in server order.
    const Rows& responseData() const { return responseData_; }

    long numberOfRows(platform::ui::TableView&, long) override { return static_cast<long>(responseData_.size()); }

protected:
    // What a screen notes of a page before its rows apply (a cursor).
    virtual void pageArrived(const Rows&) {}

    // The page a list fetch answered; its closures apply it to the rows of
    // this screen while it lives.
    Page makePage(Rows list, std::optional<platform::Error> error, std::optional<ListPosition> position) {
        auto rows = std::make_shared<Rows>(std::move(list));
        std::weak_ptr<VideoRowsListViewController> weak = rowsSelf();
        Page page;
        page.error = std::move(error);
        page.count = rows->size();
        page.position = position;
        page.replaceRows = [weak, rows] {
            auto me = weak.lock();
            if (!me) return;
            me->pageArrived(*rows);
            me->responseData_ = *rows;
        };
        page.appendRows = [weak, rows] {
            Insertion inserted;
            auto me = weak.lock();
            if (!me) return inserted;
            me->pageArrived(*rows);
            const long before = static_cast<long>(me->responseData_.size());
            for (std::size_t i = 0; i < rows->size(); ++i) inserted.rows.push_back({0, before + static_cast<long>(i)});
            me->responseData_.insert(me->responseData_.end(), rows->begin(), rows->end());
            return inserted;
        };
        return page;
    }

    // Asks the server for a page of records and hands it on as a Page.
    void fetchRecords(const platform::Dictionary& params, std::function<void(Page)> done) {
        std::weak_ptr<VideoRowsListViewController> weak = rowsSelf();
        Record::videoList(params, [weak, done = std::move(done)](Rows list, std::optional<platform::Error> error,
                                                                 std::optional<ListPosition> position) {
            auto me = weak.lock();
            if (!me) return;
            done(me->makePage(std::move(list), std::move(error), position));
        });
    }

    // The record at a row; none outside the rows.
    std::shared_ptr<Record> recordAt(platform::ui::IndexPath ip) const {
        if (ip.row < 0 || ip.row >= static_cast<long>(responseData_.size())) return nullptr;
        return responseData_[static_cast<std::size_t>(ip.row)];
    }

    // Opens a record's video page on the tab's navigation (the pager's, when
    // this list is one of its pages).
    void openVideoPage(const Record& record, const std::string& videoId, const std::string& matchId = "") {
        auto page = Tools::setVideoPlayControllerWithVideoId(videoId, matchId, record.video_thumbimg());
        if (!page) return;
        page->type = ScreenTypeVideoPage;
        page->video_url = record.video_url();
        page->text = record.video_title();
        page->tags = record.tags();
        auto screen = page->viewController();
        auto parent = parentViewController();
        auto nav = parent ? parent->navigationController() : navigationController();
        if (screen && nav) nav->pushViewController(screen, true);
    }

    Rows responseData_;

private:
    std::shared_ptr<VideoRowsListViewController> rowsSelf() {
        return std::static_pointer_cast<VideoRowsListViewController>(shared_from_this());
    }
};
