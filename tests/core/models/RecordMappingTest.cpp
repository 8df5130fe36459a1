/*
 * Checks how each record type's fromJSON turns a JSON value into a record, or returns null when it
 * cannot. fixtures() builds a table with one row per type: a builder that reports whether fromJSON
 * succeeded, a full object holding every key the type reads, and the keys it may do without. The
 * first test strips or nulls each key in turn and expects a record exactly when that key is
 * optional. Later tests pick rows by position (0 activity, 1 recommend, 4 rank-last, 7 see-later,
 * 8 welfare, 9 comment), so the order of push_back calls in fixtures() must not change. The
 * remaining tests cover wrong kinds, number and text conversion, the id rename, nested records,
 * kept lists and setters.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "core/models/ActivityModel.hpp"
#include "core/models/ChoicenessModel.hpp"
#include "core/models/CommentModel.hpp"
#include "core/models/MatchModel.hpp"
#include "core/models/MatchVideoModel.hpp"
#include "core/models/RankLastModel.hpp"
#include "core/models/RecommendModel.hpp"
#include "core/models/SeeLaterModel.hpp"
#include "core/models/VideoModel.hpp"
#include "core/models/WelfareModel.hpp"
#include "core/store/UserModel.hpp"

using nlohmann::json;

namespace {

// Every user field given as text. The comment fixture nests this object as "user", and the user
// row marks only "checkin" optional, so erasing "credits" from a nested user later makes the
// comment invalid.
json fullUser() {
    return {{"uid", "7"}, {"nickname", "n"}, {"level", "1"}, {"avatar", "a"}, {"credits", "3"}, {"checkin", "0"}};
}

json videoObject(const std::string& id) {
    return {{"id", id}, {"video_url", "http://v/" + id}, {"video_title", "t" + id}};
}

// Every key a record type reads, with a value of the right kind, and the keys
// the record may do without.
struct TypeFixture {
    std::string type;
    // True when fromJSON returned a record, which lets rows of different record types share one
    // vector.
    std::function<bool(const json&)> builds;
    json full;
    // Keys of full whose absence or null must still build. Every other key in full counts as
    // required.
    std::set<std::string> optionalKeys;
};

template <class R>
std::function<bool(const json&)> builder() {
    // Only success is reported; the built record is dropped.
    return [](const json& j) { return R::fromJSON(j) != nullptr; };
}

// Each key gets "v_" followed by its own name, so "id" becomes "v_id". The welfare test relies on
// that value.
json textObject(std::initializer_list<const char*> keys) {
    json j = json::object();
    for (const char* k : keys) j[k] = std::string("v_") + k;
    return j;
}

// Built fresh on every call, so a test that edits fixtures()[i].full only changes its own copy.
std::vector<TypeFixture> fixtures() {
    std::vector<TypeFixture> f;
    f.push_back({"ActivityModel", builder<ActivityModel>(),
                 {{"avatar", "a"}, {"title", "t"}, {"url", "u"}, {"type", "video"}, {"video", videoObject("1")}},
                 {"video"}});
    f.push_back({"RecommendModel", builder<RecommendModel>(),
                 {{"id", "1"}, {"name", "n"}, {"rank", "1"}, {"video", json::array({videoObject("2")})}},
                 {}});
    // Every key of the video is optional. This is also why an empty object builds a video in
    // WrongKindsAreInvalid.
    f.push_back({"VideoModel", builder<VideoModel>(),
                 textObject({"id", "video_url", "video_ios", "video_title", "video_thumbimg", "open_way", "view_count",
                             "like_count", "comment_count", "create_time", "duration", "tags"}),
                 {"id", "video_url", "video_ios", "video_title", "video_thumbimg", "open_way", "view_count",
                  "like_count", "comment_count", "create_time", "duration", "tags"}});
    // The match takes text fields, an integer match_status and a plain list liveArr.
    json match = textObject({"id", "league", "number", "date", "time", "home_domain", "away_domain", "home", "away",
                             "home_img", "away_img", "home_scores", "away_scores", "wc_group", "stadium", "has_video",
                             "has_live", "finish", "league_name", "home_logo", "away_logo", "strtotime",
                             "league_ori"});
    match["match_status"] = 2;
    match["liveArr"] = json::array({{{"content", "CCTV5"}}});
    std::set<std::string> matchOptional;
    // Collect every key and then erase match_status, which leaves match_status as the one required
    // key.
    for (auto& [k, v] : match.items()) matchOptional.insert(k);
    matchOptional.erase("match_status");
    f.push_back({"MatchModel", builder<MatchModel>(), match, matchOptional});
    f.push_back({"RankLastModel", builder<RankLastModel>(),
                 textObject({"id", "video_url", "video_ios", "video_title", "video_thumbimg", "open_way", "view_count",
                             "like_count", "comment_count", "create_time", "duration", "score", "tags"}),
                 {"score", "tags"}});
    f.push_back({"MatchVideoModel", builder<MatchVideoModel>(),
                 textObject({"id", "match_id", "b_id", "cat_id", "video_url", "video_ios", "video_title",
                             "video_thumbimg", "type", "rank", "open_way", "view_count", "like_count", "comment_count",
                             "create_time", "tags"}),
                 {"tags"}});
    f.push_back({"ChoicenessModel", builder<ChoicenessModel>(),
                 textObject({"id", "match_id", "b_id", "cat_id", "video_url", "video_ios", "video_title",
                             "video_thumbimg", "type", "rank", "open_way", "view_count", "like_count", "comment_count",
                             "create_time", "tags", "duration"}),
                 {}});
    // Numeric fields hold JSON numbers and the rest hold text. Other tests replace single fields
    // of this row to test conversion and wrong kinds.
    f.push_back({"SeeLaterModel", builder<SeeLaterModel>(),
                 {{"b_id", 1}, {"cat_id", 2}, {"comment_count", 3}, {"create_time", "c"}, {"id", 42},
                  {"like_count", 4}, {"match_id", 5}, {"open_way", 6}, {"rank", 7}, {"type", 8},
                  {"video_ios", "i"}, {"video_thumbimg", "th"}, {"video_title", "ti"}, {"video_url", "u"},
                  {"view_count", "9"}, {"tags", "tg"}, {"duration", "60"}},
                 {"duration"}});
    f.push_back({"WelfareModel", builder<WelfareModel>(),
                 textObject({"id", "video_url", "video_ios", "video_title", "video_thumbimg", "open_way", "view_count",
                             "like_count", "comment_count", "create_time", "tags", "duration"}),
                 {"view_count"}});
    // The comment has no optional keys, so its nested user is required.
    json comment = textObject({"id", "match_id", "video_id", "uid", "comment", "created_at"});
    comment["user"] = fullUser();
    f.push_back({"CommentModel", builder<CommentModel>(), comment, {}});
    f.push_back({"UserModel", builder<UserModel>(), fullUser(), {"checkin"}});
    return f;
}

}  // namespace

// Rule: a required field missing or null makes the record invalid; an
// optional one missing or null leaves the record valid.
TEST(RecordMapping, RequiredAndOptionalFieldsOfEveryRecordType) {
    for (const auto& fx : fixtures()) {
        SCOPED_TRACE(fx.type);
        EXPECT_TRUE(fx.builds(fx.full));
        // Two variants are built per key, one erased and one set to null, and both must build
        // exactly when the key is optional. A type with N keys therefore gets 2N checks.
        for (auto& [key, value] : fx.full.items()) {
            const bool optional = fx.optionalKeys.count(key) > 0;
            json missing = fx.full;
            missing.erase(key);
            json nulled = fx.full;
            nulled[key] = nullptr;
            EXPECT_EQ(fx.builds(missing), optional) << "without " << key;
            EXPECT_EQ(fx.builds(nulled), optional) << key << " null";
        }
        // Keys that name no field are ignored.
        json extra = fx.full;
        // An array value, a kind no text field accepts, shows that unknown keys are not checked
        // for kind either.
        extra["unknown_key"] = json::array({1, 2});
        EXPECT_TRUE(fx.builds(extra));
    }
}

// Rule: values of a kind a field cannot take make the record invalid,
// optional fields included; what is not an object builds nothing.
TEST(RecordMapping, WrongKindsAreInvalid) {
    struct Case {
        const char* what;
        // A thunk, so each case builds its own input only when it runs.
        std::function<bool()> builds;
        bool expected;
    };
    const Case cases[] = {
        {"text field given an object", [] { return VideoModel::fromJSON({{"video_title", json::object()}}) != nullptr; },
         false},
        {"text field given a list", [] { return VideoModel::fromJSON({{"tags", json::array()}}) != nullptr; }, false},
        {"number field given a list",
         [] {
             // Row 7 is the see-later object. Only b_id is wrong, so a failure points at that
             // field alone.
             json j = fixtures()[7].full;
             j["b_id"] = json::array();
             return SeeLaterModel::fromJSON(j) != nullptr;
         },
         false},
        {"integer field given an object",
         [] { return MatchModel::fromJSON({{"match_status", json::object()}}) != nullptr; }, false},
        {"plain list given an object",
         [] { return MatchModel::fromJSON({{"match_status", 1}, {"liveArr", json::object()}}) != nullptr; }, false},
        {"plain list given a text",
         [] { return MatchModel::fromJSON({{"match_status", 1}, {"liveArr", "x"}}) != nullptr; }, false},
        {"list of records given an object",
         [] {
             return RecommendModel::fromJSON({{"id", "1"}, {"name", "n"}, {"rank", "1"}, {"video", json::object()}}) !=
                    nullptr;
         },
         false},
        {"a list instead of an object", [] { return VideoModel::fromJSON(json::array()) != nullptr; }, false},
        {"a text instead of an object", [] { return VideoModel::fromJSON("x") != nullptr; }, false},
        {"null instead of an object", [] { return VideoModel::fromJSON(nullptr) != nullptr; }, false},
        {"JSON text that does not parse", [] { return VideoModel::fromJSONText("{\"id\":") != nullptr; }, false},
        {"JSON text of a list", [] { return VideoModel::fromJSONText("[1]") != nullptr; }, false},
        {"JSON text of an object", [] { return VideoModel::fromJSONText(R"({"id":5})") != nullptr; }, true},
        {"JSON text nested 200,000 deep",
         [] {
             // 200,000 brackets on each side. The deep value sits in the optional liveArr field,
             // yet the whole text is expected to build nothing.
             std::string deep = std::string(200000, '[') + std::string(200000, ']');
             return MatchModel::fromJSONText(R"({"match_status":1,"liveArr":)" + deep + "}") != nullptr;
         },
         false},
        {"empty object as a video", [] { return VideoModel::fromJSON(json::object()) != nullptr; }, true},
    };
    // Each case reports its description when the result differs.
    for (const auto& c : cases) EXPECT_EQ(c.builds(), c.expected) << c.what;
}

// Rule: text fields take numbers as their decimal text; number fields take
// the number a text spells.
TEST(RecordMapping, NumbersAndTextsConvert) {
    struct Case {
        json value;
        std::string text;
    };
    // Numbers become their decimal text, including the largest unsigned 64-bit value with no
    // rounding. true becomes "1", and text passes through unchanged, the empty text included.
    const Case toText[] = {
        {42, "42"}, {-7, "-7"}, {2.5, "2.5"}, {18446744073709551615ull, "18446744073709551615"},
        {true, "1"}, {"as is", "as is"}, {"", ""},
    };
    for (const auto& c : toText) {
        // id goes through the rename to video_id while view_count is a plain field, so both paths
        // get the same value.
        auto v = VideoModel::fromJSON({{"id", c.value}, {"view_count", c.value}});
        ASSERT_TRUE(v) << c.value;
        EXPECT_EQ(v->video_id(), c.text);
        EXPECT_EQ(v->view_count(), c.text);
    }

    json seeLater = fixtures()[7].full;
    seeLater["id"] = "42";
    // Text given to number fields: "42" reads as an integer, "2.5" as a double and "abc" as 0.
    seeLater["comment_count"] = "2.5";
    seeLater["rank"] = "abc";
    auto s = SeeLaterModel::fromJSON(seeLater);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->seelater_id().isInteger());
    EXPECT_EQ(s->seelater_id().int64Value(), 42);
    EXPECT_DOUBLE_EQ(s->comment_count().doubleValue(), 2.5);
    EXPECT_EQ(s->rank().int64Value(), 0);  // lenient: garbage reads as 0
    // Too small to tell from zero is 0, never an infinity.
    for (const char* tiny : {"1e-400", "-1e-400"}) {
        EXPECT_EQ(RecordNumber::fromText(tiny).doubleValue(), 0.0) << tiny;
        EXPECT_EQ(RecordNumber::fromText(tiny).int64Value(), 0) << tiny;
    }
    // An untouched field keeps the fixture's number 5.
    EXPECT_EQ(s->match_id().int64Value(), 5);

    struct StatusCase {
        json value;
        std::int64_t status;
    };
    // Text and numbers are both accepted. 4.9 drops its fraction to give 4, and the int64 limits
    // read exactly as a number and as text.
    const StatusCase statuses[] = {{"-1", -1}, {-1, -1}, {3, 3}, {"2", 2}, {4.9, 4},
                                   {9223372036854775807ll, INT64_MAX}, {"-9223372036854775808", INT64_MIN}};
    for (const auto& c : statuses) {
        auto m = MatchModel::fromJSON({{"match_status", c.value}});
        ASSERT_TRUE(m) << c.value;
        EXPECT_EQ(m->match_status(), c.status) << c.value;
    }
}

// Rule: the id field reads "id", and the key of its own name is not read.
TEST(RecordMapping, IdIsRenamedAndOwnNameIgnored) {
    // When both keys are present, "id" wins over "video_id".
    auto both = VideoModel::fromJSON({{"id", "1"}, {"video_id", "2"}});
    ASSERT_TRUE(both);
    EXPECT_EQ(both->video_id(), "1");

    auto ownNameOnly = VideoModel::fromJSON({{"video_id", "2"}});
    ASSERT_TRUE(ownNameOnly);
    EXPECT_EQ(ownNameOnly->video_id(), "");

    // Row 7 is the rank-last object. With "id" erased, a value under "rank_id" does not count as
    // the required id.
    json rank = fixtures()[4].full;
    rank.erase("id");
    rank["rank_id"] = "9";
    EXPECT_FALSE(RankLastModel::fromJSON(rank)) << "required id only given under its own name";

    json match = {{"id", 77}, {"match_id", "x"}, {"match_status", 0}};
    // The number 77 under "id" becomes the text "77", and the "match_id" key is ignored.
    // match_status is present, so the record builds.
    EXPECT_EQ(MatchModel::fromJSON(match)->match_id(), "77");

    auto activity = ActivityModel::fromJSON(fixtures()[0].full);
    ASSERT_TRUE(activity);
    ASSERT_TRUE(activity->video());
    // The nested video also reads its id from its own "id" key.
    EXPECT_EQ(activity->video()->video_id(), "1");
}

// Rule: a nested record that cannot be built leaves an optional field empty
// and makes a required one invalidate its record; a list of records with an
// element that is not a valid record cannot be built.
TEST(RecordMapping, NestedRecordsAndListsOfRecords) {
    json activity = fixtures()[0].full;
    // Text, a number, an array and an object with a wrong-kind field all fail as a video. The
    // optional field stays empty and the activity still builds.
    for (json notAVideo : {json("text"), json(5), json::array(), json({{"video_title", json::array()}})}) {
        activity["video"] = notAVideo;
        auto a = ActivityModel::fromJSON(activity);
        ASSERT_TRUE(a) << notAVideo;
        EXPECT_FALSE(a->video());
    }

    // Row 9 is the comment object.
    json comment = fixtures()[9].full;
    auto c = CommentModel::fromJSON(comment);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->user()->nickname(), "n");
    EXPECT_EQ(c->user()->checkin(), "0");
    comment["user"].erase("credits");
    EXPECT_FALSE(CommentModel::fromJSON(comment)) << "author lacks a required field";
    comment["user"] = "someone";
    EXPECT_FALSE(CommentModel::fromJSON(comment)) << "author not an object";

    json recommend = fixtures()[1].full;
    recommend["video"] = json::array({videoObject("1"), videoObject("2"), videoObject("3")});
    auto r = RecommendModel::fromJSON(recommend);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->video().size(), 3u);
    EXPECT_EQ(r->video()[0]->video_id(), "1");
    EXPECT_EQ(r->video()[2]->video_title(), "t3");

    // An empty list builds as a list of zero records.
    recommend["video"] = json::array();
    ASSERT_TRUE(RecommendModel::fromJSON(recommend));
    EXPECT_TRUE(RecommendModel::fromJSON(recommend)->video().empty());

    for (json bad : {json(5), json::array(), json({{"tags", json::object()}})}) {
        // One bad element after a valid one is enough to make the whole record fail.
        recommend["video"] = json::array({videoObject("1"), bad});
        EXPECT_FALSE(RecommendModel::fromJSON(recommend)) << "invalid element " << bad;
    }
}

TEST(RecordMapping, PlainListIsKeptUnchangedAndOptionalsStayEmpty) {
    // The elements mix kinds, an object with an extra key and a bare number, and the list is still
    // kept exactly as given.
    json lives = json::array({{{"content", "CCTV5"}}, {{"content", "PPTV"}, {"extra", 1}}, 3});
    // match_status is given as the text "-1". away is absent and reads as "".
    auto m = MatchModel::fromJSON({{"match_status", "-1"}, {"liveArr", lives}, {"home", "A"}});
    ASSERT_TRUE(m);
    EXPECT_EQ(m->liveArr(), lives);
    EXPECT_EQ(m->home(), "A");
    EXPECT_EQ(m->away(), "");
    EXPECT_EQ(m->match_status(), -1);

    auto noLives = MatchModel::fromJSON({{"match_status", 0}});
    ASSERT_TRUE(noLives);
    // An absent list reads as JSON null, not as an empty array.
    EXPECT_TRUE(noLives->liveArr().is_null());

    // Row 8 is the welfare object, where only view_count is optional.
    json welfare = fixtures()[8].full;
    welfare.erase("view_count");
    auto w = WelfareModel::fromJSON(welfare);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->view_count(), "");
    EXPECT_EQ(w->welfare_id(), "v_id");
}

TEST(RecordMapping, SettersBuildARecordWithoutJson) {
    // Default-constructed and filled through setters. tags was never set, so it reads "".
    MatchVideoModel current;
    current.setMatchVideo_id("12");
    current.setVideo_title("title");
    EXPECT_EQ(current.matchVideo_id(), "12");
    EXPECT_EQ(current.video_title(), "title");
    EXPECT_EQ(current.tags(), "");
}
