/*
 * Checks that a video page keeps only as many related videos and comments from a server reply as
 * it can show. related() and comments() build reply records carrying every field the models read,
 * differing only in their ids. One /index.php handler picks the reply by the a parameter. Each
 * case opens a page, waits for both lists, and compares kept items, buttons and table rows with
 * the expected counts. It then pops the page so the next case starts fresh.
 */
#include <nlohmann/json.hpp>

#include "core/models/MatchVideoModel.hpp"
#include "tests/playback/VideoPageFixture.hpp"

namespace playbacktest {
namespace {

using nlohmann::json;

json related(std::size_t n) {
    json list = json::array();
    for (std::size_t i = 0; i < n; ++i) {
        std::string id = "r" + std::to_string(i);
        // Ids r0, r1 and so on never equal the page's own id 1, so the first kept item can only be
        // the page's own video.
        list.push_back({{"id", id},          {"match_id", "0"},   {"b_id", "1"},         {"cat_id", "2"},
                        {"video_url", ""},   {"video_ios", ""},   {"video_title", id},   {"video_thumbimg", ""},
                        {"type", "1"},       {"rank", "0"},       {"open_way", "0"},     {"view_count", "1"},
                        {"like_count", "0"}, {"comment_count", "0"}, {"create_time", "0"}, {"tags", ""}});
    }
    return list;
}

json comments(std::size_t n) {
    json list = json::array();
    for (std::size_t i = 0; i < n; ++i) {
        std::string id = std::to_string(i + 1);
        list.push_back({{"id", id},
                        {"video_id", "1"},
                        {"match_id", "0"},
                        {"uid", "7"},
                        {"comment", "评论" + id},
                        {"created_at", "1765670497"},
                        {"user",
                         {{"uid", "7"},
                          {"nickname", "球迷"},
                          {"level", "0"},
                          {"avatar", "http://127.0.0.1/a.png"},
                          {"credits", "0"},
                          {"checkin", "0"}}}});
    }
    return list;
}

// A page keeps of a server's list what it can ever show: the list under
// the player gets a button per kept item, the comment table a row per
// kept comment; whatever the reply holds beyond that is dropped.
TEST_F(VideoPageTest, ListsLongerThanAPageCanShowAreCutToTheirLimit) {
    // Within: 5 related plus the page's own video make 6 buttons, and all 7 comments are kept.
    // Beyond: kMaxListItems + 50 related are cut to kMaxListItems buttons, with the own video
    // counting toward the cap, and 1050 comments are cut to 1000.
    struct Case {
        const char* name;
        std::size_t related;  // records in the reply
        std::size_t comments;
        std::size_t buttons;  // kept, the page's own video first
        std::size_t rows;
    } cases[] = {
        {"within", 5, 7, 6, 7},
        // A thousand comments are kept, as many as anyone scrolls through.
        {"beyond", VideoDetailViewController::kMaxListItems + 50, 1050, VideoDetailViewController::kMaxListItems, 1000},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string relatedReply = json{{"status", "200"}, {"data", related(c.related)}}.dump();
        const std::string commentReply = json{{"status", "200"}, {"data", comments(c.comments)}}.dump();
        // The replies are captured by value because the handler stays registered after this
        // iteration ends, until the next case replaces it.
        origin.on("GET", "/index.php", [=](const testsupport::RecordedRequest& r) {
            if (r.param("a") == "relatedVideo") return testsupport::ScriptedResponse::json(relatedReply);
            if (r.param("a") == "videoComment") return testsupport::ScriptedResponse::json(commentReply);
            return testsupport::ScriptedResponse::json(R"({"status":"200","data":[]})");
        });
        auto page = open(8);
        // Waits for more than one button, because the page's own video already has a button before
        // any reply arrives. The longer limit allows for building a thousand rows.
        ASSERT_TRUE(waitFor([&] { return page->recommendButtons().size() > 1 && !page->responseData.empty(); }, 60));
        EXPECT_EQ(page->recommendArray().size(), c.buttons);
        EXPECT_EQ(page->recommendButtons().size(), c.buttons);
        EXPECT_EQ(page->recommendScrollView()->subviews().size(), c.buttons);
        EXPECT_EQ(page->recommendArray().front()->matchVideo_id(), "1") << "the page's own video stays first";
        EXPECT_EQ(page->responseData.size(), c.rows);
        EXPECT_EQ(page->tableView()->numberOfRows(0), long(c.rows));
        // Pops back so that the next case opens a new page instead of reusing this one.
        nav->popToRootViewController(false);
    }
}

}  // namespace
}  // namespace playbacktest
