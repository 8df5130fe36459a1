/*
 * Tests the model classes' list fetchers against a scripted origin serving GET /index.php. Each
 * fetcher is wrapped in a Fetcher entry so that one loop can drive all nine with the same reply.
 * recorder builds the completion that copies what a call reported into a Result and can also keep
 * the items. The tests check request parameters, which records are kept and in what order, when a
 * ListPosition comes back, how a server status becomes an ApiErrorDomain error, and that transport
 * failures are reported once with an error from another domain.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/models/ChoicenessModel.hpp"
#include "core/models/CommentModel.hpp"
#include "core/models/MatchModel.hpp"
#include "core/models/MatchVideoModel.hpp"
#include "core/models/RankLastModel.hpp"
#include "core/models/RecommendModel.hpp"
#include "core/models/SeeLaterModel.hpp"
#include "core/models/VideoModel.hpp"
#include "core/models/WelfareModel.hpp"
#include "core/net/APIClient.hpp"
#include "core/net/ApiReply.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "tests/support/AppHome.hpp"
#include "tests/support/ScriptedOrigin.hpp"

using nlohmann::json;
using testsupport::ScriptedResponse;

namespace {

// What one fetch reported, whatever its record type.
struct Result {
    // How many times the completion ran; the tests expect exactly one.
    int calls = 0;
    // Records whether the completion ran on the main thread.
    bool onMainLoop = false;
    std::size_t size = 0;
    std::optional<platform::Error> error;
    // Left empty when the fetcher reported no position.
    std::optional<ListPosition> position;
};

// The completion holds r by reference, so the Result must outlive the fetch, which is why every
// test waits with awaitCompletion. items may be null when only counts matter.
template <class Item>
ListResultBlock<Item> recorder(Result& r, std::vector<Item>* items = nullptr) {
    return [&r, items](std::vector<Item> list, std::optional<platform::Error> error,
                       std::optional<ListPosition> position) {
        ++r.calls;
        r.onMainLoop = platform::RunLoop::main().isMainThread();
        r.size = list.size();
        r.error = std::move(error);
        r.position = position;
        if (items) *items = std::move(list);
    };
}

struct Fetcher {
    const char* name;
    // Whether this fetcher is expected to report a ListPosition for a non-empty list.
    bool givesPosition;
    std::function<void(const platform::Dictionary&, Result&)> fetch;
};

const std::vector<Fetcher>& allFetchers() {
    // Built once. Its order matters, because one test picks entries 0, 2 and 3 by index.
    static const std::vector<Fetcher> fetchers{
        {"VideoModel::videoList", true, [](auto& p, Result& r) { VideoModel::videoList(p, recorder<std::shared_ptr<VideoModel>>(r)); }},
        {"RecommendModel::videoList", true,
         [](auto& p, Result& r) { RecommendModel::videoList(p, recorder<std::shared_ptr<RecommendModel>>(r)); }},
        {"MatchModel::matchList", true, [](auto& p, Result& r) { MatchModel::matchList(p, recorder<MatchModel::Day>(r)); }},
        {"RankLastModel::videoList", false,
         [](auto& p, Result& r) { RankLastModel::videoList(p, recorder<std::shared_ptr<RankLastModel>>(r)); }},
        {"MatchVideoModel::videoList", false,
         [](auto& p, Result& r) { MatchVideoModel::videoList(p, recorder<std::shared_ptr<MatchVideoModel>>(r)); }},
        {"ChoicenessModel::videoList", false,
         [](auto& p, Result& r) { ChoicenessModel::videoList(p, recorder<std::shared_ptr<ChoicenessModel>>(r)); }},
        {"SeeLaterModel::videoList", false,
         [](auto& p, Result& r) { SeeLaterModel::videoList(p, recorder<std::shared_ptr<SeeLaterModel>>(r)); }},
        {"WelfareModel::videoList", false,
         [](auto& p, Result& r) { WelfareModel::videoList(p, recorder<std::shared_ptr<WelfareModel>>(r)); }},
        {"CommentModel::commentList", false,
         [](auto& p, Result& r) { CommentModel::commentList(p, recorder<std::shared_ptr<CommentModel>>(r)); }},
    };
    return fetchers;
}

// A rank record with every listed field set to "x". Removing any one of them, such as duration,
// gives an invalid element.
json rankLast(const std::string& id) {
    json j = json::object();
    for (const char* k : {"video_url", "video_ios", "video_title", "video_thumbimg", "open_way", "view_count",
                          "like_count", "comment_count", "create_time", "duration"})
        j[k] = "x";
    j["id"] = id;
    return j;
}

class ListFetcherTest : public testsupport::AppHomeTest {
protected:
    void SetUp() override {
        AppHomeTest::SetUp();
        // Every fetch in these tests goes to the scripted origin.
        env().apiBaseUrl = origin.baseUrl();
    }
    void answer(const std::string& body, int httpStatus = 200) {
        // Every later GET /index.php gets this body with the given HTTP status.
        origin.on("GET", "/index.php", ScriptedResponse::json(body, httpStatus));
    }
    void awaitCompletion(const Result& r) {
        // Polls until the completion has run at least once.
        waitFor([&] { return r.calls > 0; });
    }
    testsupport::ScriptedOrigin origin;
};

}  // namespace

TEST_F(ListFetcherTest, FeaturedVideosInReplyOrderWithPosition) {
    // "row" is a number and "section" a string, and both are read, giving ListPosition{3, 1}. The
    // numeric id 2 becomes "2".
    answer(R"({"status":"200","row":3,"section":"1","data":[{"id":"v1","video_title":"one"},{"id":2}]})");
    Result r;
    std::vector<std::shared_ptr<VideoModel>> videos;
    VideoModel::videoList({{"type", "banner"}}, recorder(r, &videos));
    // The completion runs asynchronously, so nothing is recorded until later.
    EXPECT_EQ(r.calls, 0) << "the completion never runs inside the call";
    awaitCompletion(r);

    EXPECT_TRUE(r.onMainLoop);
    EXPECT_FALSE(r.error);
    ASSERT_EQ(videos.size(), 2u);
    EXPECT_EQ(videos[0]->video_id(), "v1");
    EXPECT_EQ(videos[0]->video_title(), "one");
    EXPECT_EQ(videos[1]->video_id(), "2");
    ASSERT_TRUE(r.position);
    EXPECT_EQ(*r.position, (ListPosition{3, 1}));

    auto requests = origin.requestsTo("/index.php");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].param("c"), "zvnoFour");
    EXPECT_EQ(requests[0].param("a"), "indexVideo");
    EXPECT_EQ(requests[0].param("type"), "banner");
    // Every request carries the app's short version as "version".
    EXPECT_EQ(requests[0].param("version"), env().shortVersion());
}

TEST_F(ListFetcherTest, PositionOnlyFromFeaturedAndMatchFetchersAndOnlyWithItems) {
    // Every fetcher's records are valid in this element; no "row"/"section" means 0, 0.
    json element = rankLast("1");
    for (const char* k : {"name", "rank", "match_id", "video_id", "b_id", "cat_id", "type", "tags", "uid", "comment",
                          "created_at"})
        element[k] = "x";
    element["video"] = json::array();
    element["match_status"] = 1;
    element["user"] = {{"uid", "1"}, {"nickname", "n"}, {"level", "1"}, {"avatar", "a"}, {"credits", "0"}};
    // These keys are overwritten with numbers, which the text fields also accept.
    for (const char* k : {"b_id", "cat_id", "comment_count", "like_count", "match_id", "open_way", "rank", "type"})
        element[k] = 1;  // the watch-later numbers; text fields take numbers too
    json day = json::array({element});

    for (const auto& f : allFetchers()) {
        SCOPED_TRACE(f.name);
        bool isMatch = std::string(f.name) == "MatchModel::matchList";
        answer(json{{"status", 200}, {"data", json::array({isMatch ? day : element})}}.dump());
        Result r;
        f.fetch({}, r);
        awaitCompletion(r);
        EXPECT_FALSE(r.error);
        EXPECT_EQ(r.size, 1u);
        // Only the three fetchers flagged givesPosition report one, and here it is {0, 0} because
        // the reply has no row or section.
        EXPECT_EQ(r.position.has_value(), f.givesPosition);
        if (r.position) {
            EXPECT_EQ(*r.position, (ListPosition{0, 0}));
        }
    }
}

TEST_F(ListFetcherTest, EmptyOrUnusableDataGivesEmptyListWithoutErrorOrPosition) {
    // Empty data, text data, object data, null data and missing data must all give an empty list
    // with no error and no position, even where row and section are present.
    const char* replies[] = {
        R"({"status":200,"data":[],"row":1,"section":1})",
        R"({"status":"200","data":"nothing here","row":1,"section":1})",
        R"({"status":200,"data":{"id":"1"},"row":1,"section":1})",
        R"({"status":200,"data":null})",
        R"({"status":200})",
    };
    for (const char* reply : replies) {
        answer(reply);
        for (const auto& f : allFetchers()) {
            SCOPED_TRACE(std::string(f.name) + " " + reply);
            Result r;
            f.fetch({}, r);
            awaitCompletion(r);
            EXPECT_EQ(r.size, 0u);
            EXPECT_FALSE(r.error);
            EXPECT_FALSE(r.position);
        }
    }
}

TEST_F(ListFetcherTest, ServerReportedFailureBecomesApiError) {
    struct Case {
        const char* reply;
        long code;
        std::string description;
    };
    // The code comes from "status", whether it is a number or a string. The description is the
    // data text, empty when data is absent, and compact JSON when data is not text, as in the last
    // case.
    const Case cases[] = {
        {R"({"status":201,"data":"该用户已存在","row":1})", 201, "该用户已存在"},
        {R"({"status":"201","data":"msg"})", 201, "msg"},
        {R"({"status":"500"})", 500, ""},
        {R"({"data":[{"id":"1"}]})", 0, R"([{"id":"1"}])"},  // an absent status counts as 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        answer(c.reply);
        // Entries 0, 2 and 3 are VideoModel, MatchModel and RankLastModel, so fetchers with and
        // without a position are both covered.
        for (const auto& f : {allFetchers()[0], allFetchers()[2], allFetchers()[3]}) {
            Result r;
            f.fetch({}, r);
            awaitCompletion(r);
            EXPECT_EQ(r.size, 0u);
            EXPECT_FALSE(r.position);
            ASSERT_TRUE(r.error);
            EXPECT_EQ(r.error->domain, ApiErrorDomain);
            EXPECT_EQ(r.error->code, c.code);
            EXPECT_EQ(r.error->description, c.description);
        }
    }
}

TEST_F(ListFetcherTest, InvalidElementsAreLeftOutKeepingOrder) {
    json noDuration = rankLast("bad");
    noDuration.erase("duration");
    // The data holds a, an invalid copy without duration, 5, "x", null and b. Only a and b are
    // kept, in that order.
    answer(json{{"status", "200"}, {"data", {rankLast("a"), noDuration, 5, "x", nullptr, rankLast("b")}}}.dump());
    Result r;
    std::vector<std::shared_ptr<RankLastModel>> list;
    RankLastModel::videoList({{"type", "hot"}, {"page", 1}}, recorder(r, &list));
    awaitCompletion(r);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->rank_id(), "a");
    EXPECT_EQ(list[1]->rank_id(), "b");

    // Nothing valid at all: an empty list, and so no position.
    answer(R"({"status":200,"row":2,"section":2,"data":[5,"x",[]]})");
    Result none;
    VideoModel::videoList({}, recorder<std::shared_ptr<VideoModel>>(none));
    awaitCompletion(none);
    EXPECT_EQ(none.size, 0u);
    EXPECT_FALSE(none.error);
    EXPECT_FALSE(none.position);
}

TEST_F(ListFetcherTest, MatchListKeepsEveryDaySoSectionsMatch) {
    json m1 = {{"id", "m1"}, {"match_status", "-1"}, {"home", "A"}};
    json m2 = {{"id", "m2"}, {"match_status", 2}};
    json bad = {{"id", "bad"}};  // no match_status
    // The five days are an empty array, [m1, bad, m2], a string, an object and [m2]. Every day is
    // kept, the non-arrays as empty days, so day indices stay in line with sections. The string
    // match_status "-1" is read as -1.
    answer(json{{"status", "200"},
                {"row", 1},
                {"section", 3},
                {"data", {json::array(), {m1, bad, m2}, "not a day", {{"x", 1}}, json::array({m2})}}}
               .dump());
    Result r;
    std::vector<MatchModel::Day> days;
    MatchModel::matchList({{"type", "all"}}, recorder(r, &days));
    awaitCompletion(r);
    ASSERT_EQ(days.size(), 5u);
    EXPECT_TRUE(days[0].empty());
    ASSERT_EQ(days[1].size(), 2u);
    EXPECT_EQ(days[1][0]->match_id(), "m1");
    EXPECT_EQ(days[1][0]->match_status(), -1);
    EXPECT_EQ(days[1][1]->match_id(), "m2");
    EXPECT_TRUE(days[2].empty());
    EXPECT_TRUE(days[3].empty());
    ASSERT_EQ(days[4].size(), 1u);
    EXPECT_EQ(*r.position, (ListPosition{1, 3}));
    EXPECT_EQ(origin.requestsTo("/index.php")[0].param("a"), "match");
}

TEST_F(ListFetcherTest, MatchVideosTakeTheActionFromTheCallersParameters) {
    answer(R"({"status":200,"data":[]})");
    Result r;
    // The caller's "a" replaces the default action, while "c" stays zvnoFour.
    MatchVideoModel::videoList({{"a", "logVideo"}, {"match_id", "9"}},
                               recorder<std::shared_ptr<MatchVideoModel>>(r));
    awaitCompletion(r);
    auto request = origin.requestsTo("/index.php").at(0);
    EXPECT_EQ(request.param("c"), "zvnoFour");
    EXPECT_EQ(request.param("a"), "logVideo");
    EXPECT_EQ(request.param("match_id"), "9");
}

TEST_F(ListFetcherTest, TransportFailuresPassTheClientErrorOnOnce) {
    struct Case {
        const char* what;
        std::function<void()> script;
    };
    const Case cases[] = {
        {"time-out", [&] {
             auto slow = ScriptedResponse::json(R"({"status":200,"data":[{"id":1}]})");
             slow.delaySeconds = 5;
             origin.on("GET", "/index.php", slow);
             APIClient::sharedClient().setTimeout(0.3);
         }},
        {"HTTP 500", [&] { answer(R"({"status":200,"data":[{"id":1}]})", 500); }},
        {"not JSON", [&] { origin.on("GET", "/index.php", ScriptedResponse::text("<html>", "text/html")); }},
        {"dropped connection", [&] {
             auto cut = ScriptedResponse::json(R"({"status":200,"data":[{"id":1},{"id":2},{"id":3}]})");
             cut.dropConnection = true;
             origin.on("GET", "/index.php", cut);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.script();
        Result r;
        VideoModel::videoList({}, recorder<std::shared_ptr<VideoModel>>(r));
        awaitCompletion(r);
        EXPECT_EQ(r.size, 0u);
        EXPECT_FALSE(r.position);
        ASSERT_TRUE(r.error);
        EXPECT_NE(r.error->domain, ApiErrorDomain);

        // A later fetch completes too, and the first has still reported exactly once.
        APIClient::sharedClient().setTimeout(APIClient::kTimeoutSeconds);
        answer(R"({"status":200,"data":[]})");
        Result next;
        VideoModel::videoList({}, recorder<std::shared_ptr<VideoModel>>(next));
        awaitCompletion(next);
        // A reply that arrives late, or a cut one, must not run the first completion a second
        // time.
        EXPECT_EQ(r.calls, 1);
        EXPECT_EQ(next.calls, 1);
    }
}

TEST_F(ListFetcherTest, DeadServerGivesErrorAndFetchWithoutCompletionStillSends) {
    answer(R"({"status":200,"data":[{"id":1}]})");
    // A fetch with a null completion must still send its request.
    VideoModel::videoList({{"type", "banner"}}, nullptr);
    waitFor([&] { return origin.requestCount() == 1; });

    // Shared state is reset before the API is pointed at a port where nothing listens.
    platform::shared::resetAll();
    env().apiBaseUrl = "http://127.0.0.1:" + std::to_string(testsupport::ScriptedOrigin::unusedPort()) + "/";
    Result r;
    CommentModel::commentList({{"video_id", "1"}}, recorder<std::shared_ptr<CommentModel>>(r));
    awaitCompletion(r);
    EXPECT_EQ(r.size, 0u);
    ASSERT_TRUE(r.error);
    // A refused connection reports kURLErrorDomain rather than ApiErrorDomain.
    EXPECT_EQ(r.error->domain, platform::kURLErrorDomain);
}
