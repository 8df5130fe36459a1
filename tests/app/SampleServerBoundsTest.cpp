// What the sample server keeps of its clients' accounts and comments is
// bounded, the newest kept, and a comment list stays within what the app
// takes however many comments a video has.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "tools/sample-server/AccountBook.hpp"
#include "tools/sample-server/CommentBook.hpp"

namespace {

using nlohmann::json;
using sampleserver::AccountBook;
using sampleserver::CommentBook;

// One data-set account with uid 800001, so added accounts are numbered from 800002 upward.
json dataAccounts() {
    return json::parse(R"([{"email": "demo@example.com", "pwd_md5": "e10adc3949ba59abbe56e057f20f883e",
        "user": {"uid": "800001", "nickname": "demo", "level": "1", "avatar": "a", "credits": "0"}}])");
}

TEST(SampleServerBoundsTest, AddedAccountsPastTheCapDropTheOldestAndKeepTheDataSet) {
    std::string error;
    auto book = AccountBook::fromJson(dataAccounts(), error);
    ASSERT_TRUE(book) << error;
    // One more than the cap, so exactly the first added account must go. Odd i register by email
    // and even i sign in from outside, so both kinds count toward the same cap.
    const std::size_t count = AccountBook::kMaxAddedAccounts + 1;
    std::string oldestToken, newestUid;
    for (std::size_t i = 0; i < count; ++i) {
        auto made = i % 2 ? book->registerAccount("fan" + std::to_string(i) + "@example.com", "secret1", "球迷")
                          : book->loginForOther("2", "wx" + std::to_string(i), "", "");
        ASSERT_TRUE(made.token) << made.message;
        if (i == 0) oldestToken = *made.token;
        newestUid = made.user["uid"];
    }
    // count accounts numbered from 800002 end at 800001 + count.
    EXPECT_EQ(newestUid, std::to_string(800001 + count)) << "user numbers are never reused";
    EXPECT_EQ(book->saved()["accounts"].size(), AccountBook::kMaxAddedAccounts);

    // The first added account (i = 0, uid 800002) is gone, and its token with it.
    EXPECT_FALSE(book->userForToken(oldestToken)) << "the oldest added account is dropped with its sessions";
    EXPECT_FALSE(book->userByUid("800002"));
    // Signing in again with the dropped outside id wx0 makes a fresh account with uid 800002 +
    // count instead of reviving 800002.
    auto again = book->loginForOther("2", "wx0", "", "");
    EXPECT_EQ(again.user["uid"], std::to_string(800002 + count)) << "a new account, not the dropped one";

    EXPECT_TRUE(book->userByUid(newestUid));
    // fan5 and fan3 are odd-numbered accounts added after the drop, so they remain. The upper-case
    // address shows that login ignores the email's case.
    EXPECT_EQ(book->login("fan5@example.com", AccountBook::md5Hex("secret1")).message, "");
    EXPECT_EQ(book->login("FAN3@example.com", AccountBook::md5Hex("secret1")).message, "");
    // The data-set account lies outside the cap: saved() holds only added accounts, yet this one
    // still signs in by its uid and keeps its email taken.
    EXPECT_EQ(book->login("800001", "e14fcd72fc01736928c70c08a0328de5").message, "") << "the data set's stay";
    EXPECT_EQ(book->registerAccount("demo@example.com", "secret1", "x").message, "该邮箱已被注册");
}

// Builds a comment record in the data set's shape, with string ids and a fixed author.
json comment(int id, const std::string& videoId, const std::string& text) {
    return {{"id", std::to_string(id)}, {"video_id", videoId}, {"match_id", "0"}, {"uid", "800001"},
            {"comment", text},          {"created_at", "2026-12-15 10:00:00"}};
}

// Wraps appendList's output in brackets so it parses as a JSON array. The user callback returns an
// avatar with a {{base}} placeholder, which the list must replace with the base address passed in.
std::string list(const CommentBook& book, const std::string& videoId) {
    std::string out = "[";
    book.appendList(out, videoId, "", "http://127.0.0.1:1/", [](const std::string& uid) {
        return json{{"uid", uid}, {"avatar", "{{base}}img/a.png"}}.dump();
    });
    return out + "]";
}

TEST(SampleServerBoundsTest, AddedCommentsPastTheCapDropTheOldest) {
    CommentBook book(json::array({comment(1, "101", "数据里的")}));
    // kMaxAdded + 1 additions, so the first, 第0, is dropped. Ids continue after the data set's 1,
    // so the last one added gets kMaxAdded + 2.
    for (std::size_t i = 0; i <= CommentBook::kMaxAdded; ++i) book.add("101", "0", "800001", "第" + std::to_string(i), "t");
    const json saved = book.saved();
    ASSERT_EQ(saved.size(), CommentBook::kMaxAdded);
    EXPECT_EQ(saved.front()["comment"], "第1");
    EXPECT_EQ(saved.back()["id"], std::to_string(CommentBook::kMaxAdded + 2));

    const json shown = json::parse(list(book, "101"));
    // The list runs newest first: the kept added comments, then the data-set comment last,
    // kMaxAdded + 1 in all.
    ASSERT_EQ(shown.size(), CommentBook::kMaxAdded + 1);
    EXPECT_EQ(shown.front()["comment"], "第" + std::to_string(CommentBook::kMaxAdded));
    EXPECT_EQ(shown.back()["comment"], "数据里的");
    EXPECT_EQ(shown.front()["user"]["avatar"], "http://127.0.0.1:1/img/a.png");
}

// 200,000 comments of one video made a 153 MB reply the app refused, so no
// one saw any: the newest that fit are answered instead.
TEST(SampleServerBoundsTest, AVideosListHoldsItsNewestCommentsThatFit) {
    json data = json::array();
    const std::string text(600, 'x');
    const int count = 20000;  // about 15 MB of comments
    // Odd ids go to video 101 and even ids to 102. That gives 101 ten thousand comments of 600
    // characters, far more than kMaxListBytes.
    for (int i = 1; i <= count; ++i) data.push_back(comment(i, i % 2 ? "101" : "102", text));
    CommentBook book(data);
    book.add("101", "0", "800001", "最新", "t");

    const std::string reply = list(book, "101");
    // The +2 allows for the brackets that list adds. The lower bound checks that the list is
    // filled close to the limit, not stopped early.
    EXPECT_LE(reply.size(), CommentBook::kMaxListBytes + 2);
    EXPECT_GT(reply.size(), CommentBook::kMaxListBytes - 2000) << "filled, not cut short";
    const json shown = json::parse(reply);
    ASSERT_GT(shown.size(), 1000u);
    // Newest first: the added comment, then 19999, the highest odd id and so the newest data-set
    // comment of video 101.
    EXPECT_EQ(shown[0]["comment"], "最新");
    EXPECT_EQ(shown[1]["id"], std::to_string(count - 1));
    for (const auto& c : shown) EXPECT_EQ(c["video_id"], "101");
}

}  // namespace
