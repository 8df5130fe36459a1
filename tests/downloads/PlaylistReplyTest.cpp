/*
 * Drives parsePlaylistReply through a table of raw replies, each naming either the expected error
 * or the segment URLs and optional m3u8 text. Per the table, a string status "200" with a
 * non-empty data array succeeds, non-string entries become empty URLs and a non-string m3u8 is
 * dropped. Empty, missing or non-array data gives Empty. A numeric or other status, a non-object
 * reply or unparseable text gives Failed.
 */
#include <gtest/gtest.h>

#include "downloads/PlaylistReply.hpp"

namespace {

struct Case {
    const char* reply;
    std::optional<PlaylistReplyError> error;
    std::vector<std::string> segments;
    std::optional<std::string> m3u8;
};

TEST(PlaylistReplyTest, ReadsTheSegmentsOrTellsWhyNot) {
    const Case cases[] = {
        {R"({"status":"200","data":["http://a/0.ts","http://a/1.ts"],"m3u8":"#EXTM3U\n"})", {},
         {"http://a/0.ts", "http://a/1.ts"}, "#EXTM3U\n"},
        {R"({"status":"200","data":["http://a/0.ts",7,null,{"a":1}]})", {}, {"http://a/0.ts", "", "", ""}, {}},
        {R"({"status":"200","data":["x"],"m3u8":12})", {}, {"x"}, {}},
        {R"({"status":"200","data":[]})", PlaylistReplyError::Empty},
        {R"({"status":"200","data":"http://a/0.ts"})", PlaylistReplyError::Empty},
        {R"({"status":"200"})", PlaylistReplyError::Empty},
        {R"({"status":200,"data":["x"]})", PlaylistReplyError::Failed},
        {R"({"status":"404","data":"no playlist"})", PlaylistReplyError::Failed},
        {R"(["200"])", PlaylistReplyError::Failed},
        {"not json", PlaylistReplyError::Failed},
        {"", PlaylistReplyError::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        auto result = parsePlaylistReply(std::string_view(c.reply));
        // A case with an error expects only that error; its segment and m3u8 fields stay empty and
        // are not checked.
        if (c.error) {
            ASSERT_TRUE(std::holds_alternative<PlaylistReplyError>(result));
            EXPECT_EQ(std::get<PlaylistReplyError>(result), *c.error);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<PlaylistReply>(result));
        EXPECT_EQ(std::get<PlaylistReply>(result).segmentUrls, c.segments);
        EXPECT_EQ(std::get<PlaylistReply>(result).m3u8, c.m3u8);
    }
}

}  // namespace
