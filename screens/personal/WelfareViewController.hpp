#pragma once
#include <memory>
#include <string>
#include <vector>

#include "core/models/WelfareModel.hpp"
#include "screens/shell/VideoRowsListViewController.hpp"

namespace platform::ui {
class Storyboard;
}

// The personal tab's page "福利哟": the bonus videos, shown whether or not
// a user is signed in. It loads on start and on a pull, loads further
// videos by the id of the last one held, and opens the video page on a tap.
// A pull does not hold loading more back; a page asked with a cursor the
// pull has since replaced is dropped when it answers. Main thread only.
class WelfareViewController : public VideoRowsListViewController<WelfareModel> {
public:
    static constexpr const char* kStoryboardIdentifier = "WelfareViewController";
    static constexpr const char* kTitle = "福利哟";

    static void registerScene(platform::ui::Storyboard& storyboard);

    WelfareViewController();

    // The id of the last video received: the load-more cursor.
    const std::string& lastId() const { return lastId_; }
    void recordLastIdInArray(const std::vector<std::shared_ptr<WelfareModel>>& list);

    void loadView() override;

    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table,
                                                           platform::ui::IndexPath ip) override;
    std::optional<double> heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override;
    void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath ip) override;

protected:
    void fetchPage(bool reload, std::function<void(Page)> done) override;
    void pageArrived(const Rows& rows) override { recordLastIdInArray(rows); }

private:
    std::string lastId_;
};
