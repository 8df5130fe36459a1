#pragma once
#include <memory>
#include <string>
#include <vector>

#include "core/models/RankLastModel.hpp"
#include "screens/shell/VideoRowsListViewController.hpp"

namespace platform::ui {
class Storyboard;
}

// The ranking ("排行", type 1, server list "hot", paged by number) and the
// latest videos ("最新", type 2, server list "latest", paged by the id of
// the last video held) of the home tab. The first three rows of the
// ranking carry badges; a tap opens the video page.
class HotLastViewController : public VideoRowsListViewController<RankLastModel> {
public:
    static constexpr const char* kStoryboardIdentifier = "HotLastViewController";
    static constexpr const char* kRankingTitle = "排行";
    static constexpr const char* kLatestTitle = "最新";
    static constexpr const char* kBadgeTexts[3] = {"最火", "很火", "火了"};
    static constexpr const char* kBadgeColor = "ef0d00";
    static constexpr float kBadgeAlpha = 0.6f;

    static void registerScene(platform::ui::Storyboard& storyboard);

    // The id of the last record received: the latest list's cursor.
    const std::string& lastId() const { return lastId_; }
    // "hot", "latest", or "" for any other type.
    std::string getType() const;
    void recordLastIdInArray(const std::vector<std::shared_ptr<RankLastModel>>& list);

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
