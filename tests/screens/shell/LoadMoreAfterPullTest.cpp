// A load-more page still on its way when a pull answers: it goes after the
// rows when the pull failed or brought nothing (they are the rows it
// continues), and is dropped only when the pull replaced them. Either way
// the footer is left still. The next load-more after such a pull continues
// the rows shown, whether a page was on its way or not.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "core/util/LoadingDataView.hpp"
#include "core/util/Tools.hpp"
#include "platform/ui/Storyboard.hpp"
#include "screens/home/HotLastViewController.hpp"
#include "screens/personal/ChoicenessViewController.hpp"
#include "screens/personal/WelfareViewController.hpp"
#include "tests/support/HeldReplies.hpp"
#include "tests/support/ScriptedApiTest.hpp"
#include "tests/support/VideoRecords.hpp"

using nlohmann::json;
using testsupport::RecordedRequest;
using testsupport::ScriptedResponse;

namespace {

json videos(int from, int count) {
    json list = json::array();
    for (int i = 0; i < count; ++i) {
        json v = testsupport::videoRecord(std::to_string(from + i));
        // What the recommended list's records carry besides.
        v.update({{"match_id", "0"}, {"b_id", "1"}, {"cat_id", "1"}, {"type", "1"}, {"rank", "1"}});
        list.push_back(std::move(v));
    }
    return list;
}

ScriptedResponse reply(json data, const std::string& status = "200") {
    return ScriptedResponse::json(json{{"status", status}, {"data", std::move(data)}}.dump());
}

std::vector<std::string> idRange(int from, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(std::to_string(from + i));
    return out;
}

enum class Pull { Failed, Empty, Replaced };

// One list as this test drives it: how it is made, how its rows read, and
// the request of its second page (the ranking and the recommended list by
// number, the bonus list after the last id held).
struct ListKind {
    const char* name;
    std::function<std::shared_ptr<RefreshListViewController>()> make;
    std::function<std::vector<std::string>(const std::shared_ptr<RefreshListViewController>&)> ids;
    const char* cursorName;     // what a load-more asks by
    const char* secondPage;     // its value for the page after the first reload's rows
    const char* afterKept;      // for the page after that
    const char* afterReplaced;  // for the page after a pull's replacing rows
    bool failedPullHoldsLoadMore;  // the ranking's reload flag stays up until a pull succeeds
};

class LoadMoreAfterPullTest : public testsupport::ScriptedApiTest {
protected:
    void SetUp() override {
        ScriptedApiTest::SetUp();
        HotLastViewController::registerScene(Tools::mainStoryboard());
        WelfareViewController::registerScene(Tools::mainStoryboard());
        ChoicenessViewController::registerScene(Tools::mainStoryboard());
    }
    static std::shared_ptr<LoadingDataView> footer(const std::shared_ptr<RefreshListViewController>& list) {
        return std::dynamic_pointer_cast<LoadingDataView>(list->tableView()->tableFooterView());
    }
    static bool footerTurning(const std::shared_ptr<RefreshListViewController>& list) {
        auto f = footer(list);
        return f && f->indicatorView() && f->indicatorView()->isAnimating();
    }
    template <class List, class RowId>
    ListKind kind(const char* name, ScreenType type, RowId rowId, const char* cursorName, const char* secondPage,
                  const char* afterKept, const char* afterReplaced, bool failedPullHoldsLoadMore) {
        return {name,
                [this, type] {
                    auto list = Tools::mainStoryboard().instantiate<List>(List::kStoryboardIdentifier);
                    list->setType(type);
                    nav = host(list);
                    return std::static_pointer_cast<RefreshListViewController>(list);
                },
                [rowId](const std::shared_ptr<RefreshListViewController>& l) {
                    std::vector<std::string> out;
                    for (auto& r : std::static_pointer_cast<List>(l)->responseData()) out.push_back(rowId(*r));
                    return out;
                },
                cursorName, secondPage, afterKept, afterReplaced, failedPullHoldsLoadMore};
    }
    std::vector<ListKind> kinds() {
        return {
            kind<HotLastViewController>("ranking", ScreenTypeRanking, [](auto& r) { return r.rank_id(); }, "page", "2",
                                        "3", "2", true),
            kind<WelfareViewController>("bonus", ScreenTypeLatest, [](auto& r) { return r.welfare_id(); }, "video_id",
                                        "37", "47", "69", false),
            kind<ChoicenessViewController>("recommended", ScreenTypeFeatured,
                                           [](auto& r) { return r.choiceness_id(); }, "page", "2", "3", "2", false),
        };
    }
    std::shared_ptr<platform::ui::NavigationController> nav;
};

TEST_F(LoadMoreAfterPullTest, APageOnItsWayIsKeptUnlessThePullReplacedTheRowsItContinues) {
    struct PullCase {
        const char* name;
        Pull pull;
    };
    const PullCase pulls[] = {{"pull failed", Pull::Failed}, {"pull empty", Pull::Empty}, {"pull replaced", Pull::Replaced}};

    for (const auto& kind : kinds()) {
        for (const auto& c : pulls) {
            SCOPED_TRACE(std::string(kind.name) + ", " + c.name);
            origin.clearRequests();
            testsupport::HeldReplies replies;
            auto held = replies.gate();
            auto reloads = std::make_shared<std::atomic<int>>(0);
            auto pages = std::make_shared<std::atomic<int>>(0);
            // First reload: ids 28-37; its next page 38-47 (held); a pull that
            // replaces brings 60-69, whose next page is 70-79; else 48-57 follows.
            answer([held, reloads, pages, pull = c.pull](const RecordedRequest& r) {
                if (r.param("page") == "1") {
                    if (++*reloads == 1) return reply(videos(28, 10));
                    if (pull == Pull::Failed) return reply("服务器错误", "500");
                    if (pull == Pull::Empty) return reply(json::array());
                    return reply(videos(60, 10));
                }
                if (++*pages == 1) {
                    held.wait();
                    return reply(videos(38, 10));
                }
                return reply(videos(pull == Pull::Replaced ? 70 : 48, 10));
            });
            auto list = kind.make();
            ASSERT_TRUE(reloaded(list));
            platform::RunLoop::main().advance(0.5);
            ASSERT_TRUE(footer(list));

            auto table = list->tableView();
            table->reloadIfNeeded();
            table->dragTo({0, table->contentSize.height - table->frame().height});
            ASSERT_TRUE(list->isLoadMore());
            EXPECT_TRUE(footerTurning(list)) << "a page is on its way";
            table->dragTo({0, 0});
            ASSERT_TRUE(list->refreshControl()->pull());
            ASSERT_TRUE(reloaded(list));
            replies.letGo();
            ASSERT_TRUE(settle([&] { return !list->isLoadMore(); }));
            platform::RunLoop::main().advance(0.6);
            EXPECT_EQ(requestsWhere(kind.cursorName, kind.secondPage).size(), 1u);

            const bool replaced = c.pull == Pull::Replaced;
            std::vector<std::string> expected = replaced ? idRange(60, 10) : idRange(28, 20);
            EXPECT_EQ(kind.ids(list), expected);
            EXPECT_EQ(table->numberOfRows(0), static_cast<long>(expected.size()));
            ASSERT_TRUE(footer(list));
            EXPECT_FALSE(footerTurning(list));
            EXPECT_TRUE(list->canLoadMore());

            // The next load-more continues the rows shown, or waits (the
            // ranking) for a pull that succeeds, with a still footer.
            const char* cursor = replaced ? kind.afterReplaced : kind.afterKept;
            const auto asked = requestsWhere(kind.cursorName, cursor).size();
            table->reloadIfNeeded();
            table->dragTo({0, table->contentSize.height - table->frame().height});
            ASSERT_TRUE(settle([&] { return !list->isLoadMore(); }));
            platform::RunLoop::main().advance(0.3);
            if (kind.failedPullHoldsLoadMore && !replaced) {
                EXPECT_EQ(table->numberOfRows(0), 20);
                EXPECT_FALSE(footerTurning(list)) << "nothing is on its way";
            } else {
                EXPECT_EQ(requestsWhere(kind.cursorName, cursor).size(), asked + 1);
                std::vector<std::string> next = replaced ? idRange(70, 10) : idRange(48, 10);
                auto shown = kind.ids(list);
                ASSERT_EQ(shown.size(), expected.size() + 10);
                EXPECT_EQ(std::vector<std::string>(shown.end() - 10, shown.end()), next);
                EXPECT_FALSE(footerTurning(list));
            }
            nav.reset();
        }
    }
}

// A pull that fails or brings nothing after a page has come in leaves the
// rows at that page: the next load-more asks the page after it, never one
// whose rows are shown already.
TEST_F(LoadMoreAfterPullTest, AfterAPullThatKeptTheRowsTheNextPageFollowsTheLastOneShown) {
    for (const auto& kind : kinds()) {
        for (const Pull pull : {Pull::Failed, Pull::Empty}) {
            SCOPED_TRACE(std::string(kind.name) + (pull == Pull::Failed ? ", pull failed" : ", pull empty"));
            origin.clearRequests();
            auto reloads = std::make_shared<std::atomic<int>>(0);
            // Page 1 is ids 28-37, the page after it 38-47, the one after that 48-57.
            answer([reloads, pull, cursor = std::string(kind.cursorName), second = std::string(kind.secondPage),
                    third = std::string(kind.afterKept)](const RecordedRequest& r) {
                if (r.param("page") == "1") {
                    if (++*reloads == 1) return reply(videos(28, 10));
                    return pull == Pull::Failed ? reply("服务器错误", "500") : reply(json::array());
                }
                if (r.param(cursor) == second) return reply(videos(38, 10));
                if (r.param(cursor) == third) return reply(videos(48, 10));
                return reply(json::array());
            });
            auto list = kind.make();
            ASSERT_TRUE(reloaded(list));
            platform::RunLoop::main().advance(0.5);
            ASSERT_TRUE(scrollToEnd(list));
            platform::RunLoop::main().advance(0.6);
            ASSERT_EQ(kind.ids(list), idRange(28, 20));

            auto table = list->tableView();
            table->dragTo({0, 0});
            ASSERT_TRUE(list->refreshControl()->pull());
            ASSERT_TRUE(reloaded(list));
            EXPECT_EQ(kind.ids(list), idRange(28, 20));

            ASSERT_TRUE(scrollToEnd(list));
            platform::RunLoop::main().advance(0.6);
            EXPECT_EQ(requestsWhere(kind.cursorName, kind.secondPage).size(), 1u) << "the second page asked again";
            if (kind.failedPullHoldsLoadMore) {
                EXPECT_EQ(requestsWhere(kind.cursorName, kind.afterKept).size(), 0u);
                EXPECT_EQ(kind.ids(list), idRange(28, 20));
            } else {
                EXPECT_EQ(requestsWhere(kind.cursorName, kind.afterKept).size(), 1u);
                EXPECT_EQ(kind.ids(list), idRange(28, 30));
            }
            nav.reset();
        }
    }
}

}  // namespace
