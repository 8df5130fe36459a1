/*
 * Tests for the recommendation list on the video detail page. A scripted origin server answers
 * /index.php list actions from a table, and pages are opened the way an opener would set them up.
 * The tests then check the requests sent, the buttons built, which button is selected, the toasts
 * shown and the player state. Each test fills the table with answer or answerWith before openPage,
 * because the page asks for its list while opening. The last test uses the project's sample server
 * instead of the table.
 */
#include <map>

#include "core/models/MatchVideoModel.hpp"
#include "core/net/APIClient.hpp"
#include "core/util/ColorExtensions.hpp"
#include "core/util/GameEngine.hpp"
#include "core/util/StringExtensions.hpp"
#include "platform/ui/Animation.hpp"
#include "platform/ui/Toast.hpp"
#include "screens/WebViewController.hpp"
#include "tests/playback/VideoPageFixture.hpp"
#include "tests/support/RunningSampleServer.hpp"

namespace playbacktest {
namespace {

using nlohmann::json;
using testsupport::RecordedRequest;
using testsupport::ScriptedResponse;

// A list entry with every field the server sends.
json item(const std::string& id, const json& title, const std::string& page = "") {
    // Every field is a string except the title, which is raw json so tests can pass null or a
    // number. video_url is empty unless given. The thumbnail and tags come from the id, so
    // item("7", ...) carries "thumb-7" and "tags-7", which later tests compare against the page's
    // fields.
    return {{"id", id},        {"match_id", "0"}, {"b_id", "1"},       {"cat_id", "2"},
            {"video_url", page}, {"video_ios", ""}, {"video_title", title}, {"video_thumbimg", "thumb-" + id},
            {"type", "1"},     {"rank", "0"},     {"open_way", "0"},   {"view_count", "1"},
            {"like_count", "0"}, {"comment_count", "0"}, {"create_time", "0"}, {"tags", "tags-" + id}};
}

// Wraps a list in the success envelope the page expects, with status "200" as a string, not a
// number.
json reply(const json& list) { return {{"status", "200"}, {"data", list}}; }

// Builds colours from hex text so button background and border colours can be compared with ==.
platform::ui::Color hex(const char* text) { return *ColorExtensions::colorWithHexString(text); }

// The list actions answered from a table by "a" (and "type"); everything
// else on the API path gets an empty list.
class ListsTest : public VideoPageTest {
protected:
    // Runs the base set-up first, then serves /pages/2.html, whose video tag points at
    // full-match.mp4; that is the playUrl the tests expect after an entry whose video_url is that
    // page gets selected.
    void SetUp() override {
        VideoPageTest::SetUp();
        servePage("/pages/2.html", videoPage("<video src=\"/media/full-match.mp4\"></video>"));
        // The lookup key is "a", plus "/type" when type is present. For example,
        // a=matchVideo&type=2 becomes "matchVideo/2" and a=relatedVideo becomes "relatedVideo".
        // Any key not in the table, such as a comment fetch nobody scripted, gets an empty list.
        origin.on("GET", "/index.php", [this](const RecordedRequest& r) {
            std::string key = r.param("a");
            if (!r.param("type").empty()) key += "/" + r.param("type");
            std::lock_guard lock(mutex_);
            auto it = answers_.find(key);
            return it == answers_.end() ? ScriptedResponse::json(reply(json::array()).dump()) : it->second;
        });
        // Done in SetUp so every test can rely on it, including the one that expects a
        // WebViewController to be presented when a live signal is tapped.
        WebViewController::registerScene(Tools::mainStoryboard());
    }

    // A nonzero delay holds the reply back by that many seconds, which lets two fetches finish out
    // of order. A second answer for the same key replaces the first.
    void answer(const std::string& key, const json::array_t& list, double delay = 0) {
        auto response = ScriptedResponse::json(reply(list).dump());
        response.delaySeconds = delay;
        answerWith(key, response);
    }
    // Takes the response by value and moves it into the table under the mutex the handler also
    // locks.
    void answerWith(const std::string& key, ScriptedResponse response) {
        std::lock_guard lock(mutex_);
        answers_[key] = std::move(response);
    }

    // Aggregate-initialised in field order: type, matchStatus, matchId, tags, playType, videoUrl.
    // So {9, 2, "55"} opens match 55 with status 2 and the default page address, while an empty
    // videoUrl leaves the page with no address at all.
    struct Opening {
        std::int32_t type = 8;
        std::int32_t matchStatus = 0;
        std::string matchId;
        std::string tags;
        std::int32_t playType = 0;
        std::string videoUrl = "/pages/1.html";
    };
    // Always creates the page for video "1" with thumbnail "thumb-1", and returns null if Tools
    // did not produce a VideoDetailViewController. All fields are set before the push, so the
    // fetch the page makes on appearing already sees them. The title set here is what the page's
    // own entry shows in the related list.
    std::shared_ptr<VideoDetailViewController> openPage(const Opening& o) {
        auto page = std::dynamic_pointer_cast<VideoDetailViewController>(
            Tools::setVideoPlayControllerWithVideoId("1", o.matchId, "thumb-1"));
        if (!page) return nullptr;
        page->type = o.type;
        page->match_status = o.matchStatus;
        page->playType = o.playType;
        page->tags = o.tags;
        // An empty address stays empty instead of turning into the origin's root URL.
        page->video_url = o.videoUrl.empty() ? "" : origin.url(o.videoUrl);
        page->text = "本页";
        nav->pushViewController(page, false);
        return page;
    }

    // Counts GET requests to /index.php by "a" alone, so type-1 and type-2 matchVideo fetches are
    // counted together.
    std::size_t fetches(const std::string& action) const {
        std::size_t n = 0;
        for (auto& r : origin.requestsTo("/index.php"))
            if (r.method == "GET" && r.param("a") == action) ++n;
        return n;
    }
    // Waits for exactly n buttons, not at least n.
    bool waitForButtons(const std::shared_ptr<VideoDetailViewController>& page, std::size_t n) {
        return waitFor([&] { return page->recommendButtons().size() == n; });
    }
    // Returns the Normal-state titles in button order, which is list order.
    static std::vector<std::string> titles(const std::shared_ptr<VideoDetailViewController>& page) {
        std::vector<std::string> out;
        for (auto& b : page->recommendButtons()) out.push_back(b->titleForState(platform::ui::Normal));
        return out;
    }
    static std::vector<bool> selection(const std::shared_ptr<VideoDetailViewController>& page) {
        std::vector<bool> out;
        for (auto& b : page->recommendButtons()) out.push_back(b->selected());
        return out;
    }
    // Compares exact text across everything Toast::all returns. Tests take a count before an
    // action and compare with it afterwards.
    static std::size_t toastsSaying(const std::string& text) {
        std::size_t n = 0;
        for (auto& t : platform::ui::Toast::all())
            if (t->detailsLabelText == text) ++n;
        return n;
    }
    // True only if some engine action has the comment action's name and is still valid.
    static bool commentActionOn() {
        for (auto& a : GameEngine::sharedEngine().actions())
            if (a->name == VideoDetailViewController::kCommentActionName && a->isValid) return true;
        return false;
    }

    // Guards answers_, which the request handler reads and answer/answerWith write.
    std::mutex mutex_;
    std::map<std::string, ScriptedResponse> answers_;
};

// Each case opens a page, waits for exactly one fetch of its action, then checks that request's
// parameters. The page is popped and settled at the end so the next case starts from the root.
TEST_F(ListsTest, EachListIsAskedForWithItsOwnParameters) {
    struct Case {
        const char* name;
        Opening opening;
        const char* action;
        const char* type;  // "" : not sent
    };
    // Openings are type, matchStatus, matchId, tags. A type of "" means the request must carry no
    // type value.
    const Case cases[] = {
        {"related videos", {8, 0, "", "英超 曼联&"}, "relatedVideo", ""},
        {"a finished match's highlights", {8, -1, "55"}, "matchVideo", "1"},
        {"head-to-head history", {9, 1, "55"}, "logVideo", ""},
        {"live signals", {9, 2, "55"}, "matchVideo", "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing here keeps the previous case's fetches out of the count and out of the search
        // below.
        origin.clearRequests();
        auto page = openPage(c.opening);
        ASSERT_TRUE(waitFor([&] { return fetches(c.action) == 1; }));
        RecordedRequest sent;
        // Keeps the last matching request if more than one was recorded.
        for (auto& r : origin.requestsTo("/index.php"))
            if (r.param("a") == c.action) sent = r;
        EXPECT_EQ(sent.method, "GET");
        EXPECT_EQ(sent.param("type"), c.type);
        if (std::string(c.action) == "relatedVideo") {
            // Encoded by the page, then again by the client: the server decodes twice.
            EXPECT_EQ(sent.param("tags"), StringExtensions::urlEncode("英超 曼联&"));
            // After the second encoding every percent sign from the first appears as %25 in the
            // raw query, so its presence shows the tags were encoded twice.
            EXPECT_NE(sent.query.find("%25E8%258B%25B1"), std::string::npos) << sent.query;
            EXPECT_EQ(sent.param("video_id"), "1");
        } else {
            EXPECT_EQ(sent.param("match_id"), "55");
        }
        nav->popToRootViewController(false);
        settle();
    }
}

// The related list always starts with the page's own video, made from what
// the opener set, whatever the server sent; a failed fetch changes nothing.
TEST_F(ListsTest, TheRelatedListStartsWithThePageItself) {
    struct Case {
        const char* name;
        ScriptedResponse response;
        std::vector<std::string> titles;
        std::vector<bool> selected;
    };
    // In "the page's video again", the server's entry with id "1" gets its own button and is
    // selected too, so two buttons are selected. Both failures, an HTTP 500 and a "500" status
    // with non-list data, leave no buttons at all, not even the page's own entry.
    const Case cases[] = {
        {"two others", ScriptedResponse::json(reply({item("7", "甲"), item("8", "乙")}).dump()),
         {"本页", "甲", "乙"}, {true, false, false}},
        {"none", ScriptedResponse::json(reply(json::array()).dump()), {"本页"}, {true}},
        {"the page's video again", ScriptedResponse::json(reply({item("7", "甲"), item("1", "又是本页")}).dump()),
         {"本页", "甲", "又是本页"}, {true, false, true}},
        {"server error", ScriptedResponse::json("{}", 500), {}, {}},
        {"refused", ScriptedResponse::json(R"({"status":"500","data":"忙"})"), {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        origin.clearRequests();
        answerWith("relatedVideo", c.response);
        auto page = openPage({});
        ASSERT_TRUE(waitFor([&] { return fetches("relatedVideo") == 1; }));
        // Makes sure the reply has been delivered before checking, so an empty title list means
        // nothing was built, not that it was not built yet.
        ASSERT_TRUE(requestsAnswered());
        EXPECT_EQ(titles(page), c.titles);
        EXPECT_EQ(selection(page), c.selected);
        if (!c.titles.empty()) {
            auto own = page->recommendArray().front();
            EXPECT_EQ(own->matchVideo_id(), "1");
            EXPECT_EQ(own->video_url(), origin.url("/pages/1.html"));
            EXPECT_EQ(own->video_thumbimg(), "thumb-1");
            // The background colour fcfcfc marks the selected entry; unselected entries use
            // f5f2ed.
            EXPECT_EQ(page->recommendButtons()[0]->backgroundColor, hex("fcfcfc"));
            // The list shows the last selected entry at its left edge.
            const double lastSelectedX = c.selected.back() ? page->recommendButtons().back()->frame().x
                                                           : page->recommendButtons()[0]->frame().x;
            EXPECT_DOUBLE_EQ(page->recommendScrollView()->contentOffset().x, lastSelectedX);
        }
        nav->popToRootViewController(false);
        settle();
    }
}

// Three entries in a list 60 high give buttons 120 wide, placed at x = 5 + 130 * i, that is 5, 135
// and 265. Each has tag 300 + i and only the first carries the selected colour.
TEST_F(ListsTest, ItemButtonsLieSideBySideTwiceAsWideAsTheListIsHigh) {
    answer("relatedVideo", {item("7", "甲"), item("8", "乙")});
    auto page = openPage({});
    ASSERT_TRUE(waitForButtons(page, 3));
    ASSERT_DOUBLE_EQ(page->recommendScrollView()->frame().height, 60);
    const double xs[] = {5, 135, 265};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto& b = page->recommendButtons()[i];
        EXPECT_EQ(b->superview(), page->recommendScrollView());
        EXPECT_EQ(b->frame(), (platform::ui::Rect{xs[i], 0, 120, 60}));
        EXPECT_EQ(b->tag, 300 + i);
        EXPECT_EQ(b->buttonType(), platform::ui::Button::Type::Custom);
        EXPECT_EQ(b->titleColorForState(platform::ui::Normal), platform::ui::Color::black());
        EXPECT_EQ(b->titleColorForState(platform::ui::Selected), platform::ui::Color::lightGray());
        EXPECT_EQ(b->titleColorForState(platform::ui::Highlighted), platform::ui::Color::lightGray());
        EXPECT_EQ(b->titleLabel()->numberOfLines, 0);
        EXPECT_EQ(b->titleLabel()->textAlignment, platform::ui::TextAlignment::Left);
        EXPECT_EQ(b->titleLabel()->font, platform::ui::Font::system(14));
        EXPECT_DOUBLE_EQ(b->borderWidth, 0.5);
        EXPECT_EQ(b->borderColor, hex("f5f2ed"));
        EXPECT_DOUBLE_EQ(b->cornerRadius, 2);
        EXPECT_TRUE(b->clipsToBounds);
        EXPECT_EQ(b->contentEdgeInsets.left, 10);
        EXPECT_EQ(b->contentEdgeInsets.bottom, 10);
        EXPECT_EQ(b->backgroundColor, hex(i == 0 ? "fcfcfc" : "f5f2ed"));
    }
    // 265 + 120 + 10 = 395. A content height of 0 allows horizontal scrolling only.
    EXPECT_DOUBLE_EQ(page->recommendScrollView()->contentSize.width, 395);
    EXPECT_DOUBLE_EQ(page->recommendScrollView()->contentSize.height, 0);
    std::size_t appearing = 0;
    for (auto& a : platform::ui::Animation::history())
        if (a.duration == 0.1) ++appearing;
    // Counts animations lasting 0.1 s, at least one per button appearing.
    EXPECT_GE(appearing, 3u);
}

// Untitled live signals are numbered in list order; titled ones keep their
// titles and do not count. Entries that make no record are left out and
// values of the wrong kind never crash the page.
TEST_F(ListsTest, UntitledLiveSignalsAreNumberedAndBadEntriesAreLeftOut) {
    // With video_url removed this entry makes no record and is left out.
    json broken = item("9", "坏");
    broken.erase("video_url");
    // Seven entries produce four buttons. The non-object string and the entry without video_url
    // are dropped, along with one more. Untitled entries that are kept are numbered in list order,
    // so the second kept one becomes 2, and the numeric title 42 is shown as text.
    answer("matchVideo/2", {item("11", ""), item("12", "CCTV5"), "不是对象", item("13", json(nullptr)), broken,
                            item("14", ""), item("15", 42)});
    auto page = openPage({9, 2, "55"});
    ASSERT_TRUE(waitForButtons(page, 4));
    EXPECT_EQ(titles(page), (std::vector<std::string>{"直播信号1", "CCTV5", "直播信号2", "42"}));
    // On the live list nothing plays by itself.
    EXPECT_EQ(page->video_id, "1");
    // The live list never auto-selects, so the page still shows video "1" and is still on its
    // first entry.
    EXPECT_TRUE(page->isFirstIn());
}

// No answer is scripted, so matchVideo/2 returns an empty list. The no-signal toast then appears
// twice on the page's view, once with a 1.0 s hide delay and once with 1.7 s, and no buttons are
// built.
TEST_F(ListsTest, AnEmptyLiveListShowsTheNoSignalToastTwice) {
    auto page = openPage({9, 2, "55"});
    ASSERT_TRUE(waitFor([&] { return fetches("matchVideo") == 1; }));
    ASSERT_TRUE(waitFor([&] { return toastsSaying(VideoDetailViewController::kNoSignalToast) == 2; }));
    auto all = platform::ui::Toast::all();
    std::vector<double> delays;
    for (auto& t : all)
        if (t->detailsLabelText == VideoDetailViewController::kNoSignalToast) {
            delays.push_back(t->hideDelay());
            EXPECT_EQ(t->hostView(), page->view());
        }
    EXPECT_EQ(delays, (std::vector<double>{1.0, 1.7}));
    EXPECT_TRUE(page->recommendButtons().empty());
}

// A finished match's list plays its first item by itself, once; a later
// fetch of the same list does not select again.
TEST_F(ListsTest, AMatchListPlaysItsFirstItemOnce) {
    // The first entry's page is /pages/2.html. The page opens with no address of its own, so
    // anything it plays must come from that entry.
    answer("logVideo", {item("7", "甲", origin.url("/pages/2.html")), item("8", "乙")});
    auto page = openPage({9, 1, "55", "", 0, ""});
    ASSERT_TRUE(waitForButtons(page, 2));
    // Auto-selecting the first entry clears isFirstIn and copies that entry's id and tags onto the
    // page.
    EXPECT_FALSE(page->isFirstIn());
    EXPECT_EQ(page->video_id, "7");
    EXPECT_EQ(page->tags, "tags-7");
    EXPECT_EQ(selection(page), (std::vector<bool>{true, false}));
    EXPECT_EQ(page->recommendButtons()[0]->backgroundColor, hex("fcfcfc"));
    ASSERT_TRUE(waitUntilPlaying(page));
    EXPECT_EQ(page->playUrl, origin.url("/media/full-match.mp4"));

    // Tapping mode 1 fetches logVideo a second time with the same answer. The selection and
    // video_id must stay where the first fetch left them.
    page->modeButton(1)->tap();
    ASSERT_TRUE(waitFor([&] { return fetches("logVideo") == 2; }));
    ASSERT_TRUE(requestsAnswered());
    EXPECT_EQ(page->video_id, "7");
    EXPECT_EQ(selection(page), (std::vector<bool>{true, false})) << "the video shown stays selected";
}

// Five comments for video "1" are served, and three are shown floating before the switch. After
// playing for a second the test taps the second entry and checks everything a switch resets: the
// saved progress, the cleared playUrl, the fields copied from the entry, the colours, the comment
// index, and the loading and preview views.
TEST_F(ListsTest, SelectingAnItemKeepsThePositionAndMakesItThePagesVideo) {
    answer("relatedVideo", {item("7", "甲", origin.url("/pages/2.html")), item("8", "乙")});
    json::array_t comments;
    for (int i = 1; i <= 5; ++i)
        comments.push_back(json{{"id", std::to_string(i)}, {"video_id", "1"}, {"match_id", "0"}, {"uid", "7"},
                                {"comment", "评论"}, {"created_at", "1765670497"},
                                {"user", {{"uid", "7"}, {"nickname", "球迷"}, {"level", "0"}, {"avatar", ""},
                                          {"credits", "0"}, {"checkin", "0"}}}});
    answer("videoComment", comments);
    auto page = openPage({});
    ASSERT_TRUE(waitForButtons(page, 3));
    ASSERT_TRUE(waitFor([&] { return page->latestCommentIndex() == 3; })) << "three comments float";
    ASSERT_TRUE(waitUntilPlaying(page));
    playFor(1.0);
    const double position = page->videoPlayer()->currentPlaybackTime();
    ASSERT_GT(position, 0.5);
    origin.clearRequests();
    // A floating comment of the video shown, and a toast, on the overlay layer.
    auto island = platform::ui::View::make<platform::ui::View>(platform::ui::Rect{0, 200, 320, 40});
    page->bgView()->addSubview(island);
    Tools::showHUDView(page->bgView(), "提示", 1.0);

    ASSERT_TRUE(page->recommendButtons()[1]->tap());
    EXPECT_FALSE(island->superview()) << "the old video's comments leave the overlay";
    EXPECT_EQ(platform::ui::Toast::latest()->superview(), page->bgView());
    // The old video's playback position is stored under its id before the switch.
    EXPECT_FLOAT_EQ(DatabaseManager::sharedDatabaseManager().getVideoPlayProgressWithVideoId("1"),
                    static_cast<float>(position));
    // playUrl stays empty until the new entry's web page has been read; the later wait shows it
    // then filling in from that page.
    EXPECT_EQ(page->playUrl, "");
    EXPECT_EQ(page->playIndex(), 1);
    EXPECT_TRUE(page->isFirstPlay());
    EXPECT_TRUE(page->hasPlayTask());
    EXPECT_EQ(page->video_id, "7");
    EXPECT_EQ(page->video_url, origin.url("/pages/2.html"));
    EXPECT_EQ(page->text, "甲");
    EXPECT_EQ(page->preview_url, "thumb-7");
    EXPECT_EQ(page->tags, "tags-7");
    EXPECT_EQ(selection(page), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(page->recommendButtons()[0]->backgroundColor, hex("f5f2ed"));
    EXPECT_EQ(page->recommendButtons()[1]->backgroundColor, hex("fcfcfc"));
    EXPECT_FALSE(commentActionOn());
    EXPECT_EQ(page->latestCommentIndex(), 0) << "the new video's comments float from the first";
    EXPECT_FALSE(page->loadingView()->hidden);
    EXPECT_TRUE(page->loadingIndicateView()->isAnimating());
    EXPECT_FALSE(page->preview()->hidden);
    ASSERT_TRUE(waitUntilPlaying(page));
    EXPECT_EQ(page->playUrl, origin.url("/media/full-match.mp4"));
    EXPECT_EQ(page->videoPlayer()->contentURL(), page->playUrl);

    // Tapping the selected item again does nothing.
    const auto request = page->webview()->request();
    page->recommendButtons()[1]->tap();
    EXPECT_EQ(page->playIndex(), 1);
    EXPECT_EQ(page->webview()->request(), request);
}

TEST_F(ListsTest, WithoutAutomaticPlayASelectionOffersThePlayButton) {
    // With automatic play off, a selection still reads the new address but schedules no play task.
    // The play button is hidden first, so the check shows that the tap itself makes it visible
    // again.
    setAutoPlay(false);
    answer("relatedVideo", {item("7", "甲", origin.url("/pages/2.html"))});
    auto page = openPage({});
    ASSERT_TRUE(waitForButtons(page, 2));
    page->playButton()->hidden = true;
    page->recommendButtons()[1]->tap();
    EXPECT_FALSE(page->hasPlayTask());
    EXPECT_FALSE(page->playButton()->hidden);
    EXPECT_EQ(page->video_id, "7");
    ASSERT_TRUE(waitFor([&] { return !page->playUrl.empty(); }));
    settle(0.2);
    // The player may not exist yet; either way, nothing may be playing 0.2 s after the address
    // arrives.
    EXPECT_FALSE(page->videoPlayer() &&
                 page->videoPlayer()->playbackState() == platform::media::MoviePlaybackStatePlaying);
}

// An offline page's own entry plays the download; another entry plays
// from its web page; the own entry again plays the download, not a page.
TEST_F(ListsTest, AnOfflinePagePlaysItsDownloadForItsFirstItem) {
    // A finished file download is stored for video "1" in the cache layout. The page opens with
    // playType 1 and no page address, so the own entry can only play the local file.
    fs::create_directories(VideoCacheLayout::root());
    fs::copy_file(kMedia / "goal-clip.mp4", VideoCacheLayout::path("1", DownloadTypeFile));
    DownloadModel record;
    record.setVideo_id("1");
    record.setTitle("本页");
    record.setType(DownloadTypeFile);
    record.setStatus(DownloadStatusFinished);
    ASSERT_TRUE(DatabaseManager::sharedDatabaseManager().insertDataForModel(record));
    answer("relatedVideo", {item("7", "甲", origin.url("/pages/2.html"))});

    auto page = openPage({8, 0, "", "", 1, ""});
    ASSERT_TRUE(waitForButtons(page, 2));
    ASSERT_TRUE(waitUntilPlaying(page));
    const std::string download = page->videoPlayer()->contentURL();
    EXPECT_EQ(download.rfind("file://", 0), 0u) << download;

    page->recommendButtons()[1]->tap();
    // Another item's address is read from its page, like any page's.
    page->downloadVideo();
    ASSERT_TRUE(platform::ui::Toast::latest());
    EXPECT_EQ(platform::ui::Toast::latest()->detailsLabelText, "正在获取视频链接...");
    page->cancelPendingDownload();
    ASSERT_TRUE(waitFor([&] { return page->videoPlayer()->contentURL() == origin.url("/media/full-match.mp4"); }));
    // Cleared so the check below sees only requests made after switching back.
    origin.clearRequests();

    page->recommendButtons()[0]->tap();
    EXPECT_EQ(page->playIndex(), 0);
    EXPECT_EQ(page->video_id, "1");
    ASSERT_TRUE(waitUntilPlaying(page));
    EXPECT_EQ(page->videoPlayer()->contentURL(), download);
    // Reselecting the own entry plays the same file without fetching any web page.
    EXPECT_TRUE(origin.requestsTo("/pages/2.html").empty()) << "no web page is read for the download";

    // Without automatic play the play button offered for the page's own entry plays the download.
    setAutoPlay(false);
    // Moving away and back again, with automatic play off, leaves the play button showing for the
    // own entry.
    page->recommendButtons()[1]->tap();
    page->recommendButtons()[0]->tap();
    ASSERT_FALSE(page->playButton()->hidden);
    page->playButton()->tap();
    ASSERT_TRUE(waitUntilPlaying(page));
    EXPECT_EQ(page->videoPlayer()->contentURL(), download);
}

// Run once with status 2 (live) and once with status 1 (upcoming). In either case tapping a signal
// keeps playIndex 0, the button unselected and the page on video "1". Only the live case presents
// a navigation controller holding a WebViewController at the entry's URL; the upcoming case adds
// one no-signal toast with a 1.7 s hide delay.
TEST_F(ListsTest, ALiveSignalOpensInTheBrowserOnlyWhileTheMatchIsLive) {
    struct Case {
        const char* name;
        std::int32_t matchStatus;
        bool opens;
    };
    const Case cases[] = {{"live", 2, true}, {"upcoming", 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set on every pass; the map entry is overwritten with the same list.
        answer("matchVideo/2", {item("5", "CCTV5", origin.url("/pages/2.html"))});
        auto page = openPage({9, c.matchStatus, "55", "", 0, ""});
        // The opening fetch answers first: a later answer would refill the list.
        ASSERT_TRUE(requestsAnswered());
        if (c.matchStatus != 2) page->modeButton(2)->tap();  // the live list of an upcoming match
        ASSERT_TRUE(waitFor([&] { return page->isLive() && page->recommendButtons().size() == 1; }));
        // Counted here because earlier toasts from this or an earlier case are still listed.
        const auto toastsBefore = toastsSaying(VideoDetailViewController::kNoSignalToast);

        page->recommendButtons()[0]->tap();
        EXPECT_EQ(page->playIndex(), 0);
        EXPECT_FALSE(page->recommendButtons()[0]->selected()) << "the buttons stay as they were";
        EXPECT_EQ(page->video_id, "1");
        auto presented = nav->presentedViewController();
        if (c.opens) {
            auto browserNav = std::dynamic_pointer_cast<platform::ui::NavigationController>(presented);
            ASSERT_TRUE(browserNav);
            auto browser = std::dynamic_pointer_cast<WebViewController>(browserNav->topViewController());
            ASSERT_TRUE(browser);
            EXPECT_EQ(browser->URL, origin.url("/pages/2.html"));
            EXPECT_EQ(toastsSaying(VideoDetailViewController::kNoSignalToast), toastsBefore);
            nav->dismissViewController(false);
        } else {
            EXPECT_FALSE(presented);
            ASSERT_EQ(toastsSaying(VideoDetailViewController::kNoSignalToast), toastsBefore + 1);
            EXPECT_DOUBLE_EQ(platform::ui::Toast::latest()->hideDelay(), 1.7);
        }
        settle();
        nav->popToRootViewController(false);
        settle();
    }
}

// Two list fetches in flight: whichever completes last fills the list,
// even when the list was switched in between.
TEST_F(ListsTest, TheLastOfTwoOverlappingFetchesWins) {
    // The logVideo reply is held back a second, while the live list answers at once. The live list
    // fills first, then the late logVideo reply replaces it even though recommendType stays 2.
    answer("logVideo", {item("7", "历史")}, 1.0);
    answer("matchVideo/2", {item("5", "CCTV5")});
    auto page = openPage({9, 1, "55", "", 0, ""});
    ASSERT_TRUE(waitFor([&] { return fetches("logVideo") == 1; }));
    page->modeButton(2)->tap();
    ASSERT_TRUE(waitFor([&] { return titles(page) == std::vector<std::string>{"CCTV5"}; }));
    EXPECT_EQ(page->recommendType, 2);
    ASSERT_TRUE(waitFor([&] { return titles(page) == std::vector<std::string>{"历史"}; }));
    EXPECT_EQ(page->recommendArray().front()->matchVideo_id(), "7");
    EXPECT_EQ(page->recommendType, 2);
    // Only one button remains in the scroll view, so refilling removes the old buttons rather than
    // adding to them.
    EXPECT_EQ(page->recommendScrollView()->subviews().size(), 1u);
}

// A download asked for before the address was read waits for it; picking
// another item in between drops it, so the new video is not downloaded.
TEST_F(ListsTest, ASelectionCancelsADownloadWaitingForTheAddress) {
    // The page opens on a slow page that answers after 0.5 s, so a download requested right away
    // has to wait for the address.
    auto slow = ScriptedResponse::text(videoPage("<video src=\"/media/goal-clip.mp4\"></video>"),
                                       "text/html; charset=utf-8");
    slow.delaySeconds = 0.5;
    origin.on("GET", "/pages/slow.html", slow);
    answer("relatedVideo", {item("7", "甲", origin.url("/pages/2.html"))});
    auto page = openPage({8, 0, "", "", 0, "/pages/slow.html"});
    ASSERT_TRUE(waitForButtons(page, 2));
    page->downloadVideo();
    ASSERT_TRUE(page->hasDownLoadTask()) << "waits for the address";

    page->recommendButtons()[1]->tap();
    // Selecting another entry drops the waiting download straight away.
    EXPECT_FALSE(page->hasDownLoadTask());
    ASSERT_TRUE(waitFor([&] { return !page->playUrl.empty(); }));
    settle(0.2);
    // When no record exists for a video, getRecordWithVideoId returns one with an empty id, so an
    // empty id means neither video was downloaded.
    EXPECT_TRUE(DatabaseManager::sharedDatabaseManager().getRecordWithVideoId("7")->video_id().empty());
    EXPECT_TRUE(DatabaseManager::sharedDatabaseManager().getRecordWithVideoId("1")->video_id().empty());
}

// Against the project's API server: a video's related list comes from its
// tags, and picking one switches the player to that video's stream.
TEST_F(VideoPageTest, OnTheSampleServerPickingARelatedVideoSwitchesThePlayer) {
    // Uses the base fixture, so the origin's list table is not involved and lists come from the
    // sample server the API base URL now points at. The test continues only if start returns an
    // empty string.
    testsupport::RunningSampleServer server;
    ASSERT_EQ(server.start(), "");
    env().apiBaseUrl = server->baseUrl();

    json video;
    bool done = false;
    // Both callbacks set done so the wait ends on success or failure; only success fills video
    // with the "data" object.
    APIClient::sharedClient().GET(
        "index.php?c=zvnoFour&a=videoOne", {{"video_id", platform::Value("101")}},
        [&](const platform::RequestOperation&, const json& r) {
            video = r.value("data", json::object());
            done = true;
        },
        [&](const platform::RequestOperation&, const platform::Error&) { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    // The page is built from the fetched record's thumbnail, address, title and tags, with type 8
    // so it asks for the related list.
    auto page = std::dynamic_pointer_cast<VideoDetailViewController>(
        Tools::setVideoPlayControllerWithVideoId("101", "", video.value("video_thumbimg", "")));
    ASSERT_TRUE(page);
    page->type = 8;
    page->video_url = video.value("video_url", "");
    page->text = video.value("video_title", "");
    page->tags = video.value("tags", "");
    nav->pushViewController(page, false);

    ASSERT_TRUE(waitFor([&] { return page->recommendButtons().size() > 1; }));
    ASSERT_TRUE(waitUntilPlaying(page));
    const std::string first = page->playUrl;
    auto picked = page->recommendArray()[1];
    // The picked entry must be a different video from the one the page opened on.
    EXPECT_NE(picked->matchVideo_id(), "101");

    page->recommendButtons()[1]->tap();
    EXPECT_EQ(page->video_id, picked->matchVideo_id());
    ASSERT_TRUE(waitFor([&] { return !page->playUrl.empty(); }));
    ASSERT_TRUE(waitUntilPlaying(page));
    EXPECT_EQ(page->videoPlayer()->contentURL(), page->playUrl);
    // The new stream must be served from the server's media path and differ from the first one.
    EXPECT_EQ(page->playUrl.rfind(server->baseUrl() + "media/", 0), 0u) << page->playUrl;
    EXPECT_NE(page->playUrl, first) << "the related video has a stream of its own";

    nav->popToRootViewController(false);
    settle();
    // The page is popped and settled before the server stops, so no page request is left running.
    server.stop();
}

}  // namespace
}  // namespace playbacktest
