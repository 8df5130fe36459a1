/*
 * Exercises the video page's action buttons against the scripted origin: download on mode button
 * 1, watch later on 2, the TV button on 3, and share. The tests check the toast each action shows,
 * the records DatabaseManager stores, the tasks VideoDownloadManager holds and the reports sent to
 * /index.php. The fixture registers a stub under the sign-in storyboard name, so a sign-in
 * presentation can be seen by the controller's type. Most tests open a page, either set playUrl or
 * let the web page supply it, tap a button, and then read Toast::latest(). A second fixture
 * repeats a download against the project's sample server.
 */
#include "core/net/APIClient.hpp"
#include "core/store/UserModel.hpp"
#include "downloads/VideoDownloadManager.hpp"
#include "platform/foundation/PropertyList.hpp"
#include "platform/services/SharingKit.hpp"
#include "platform/ui/Storyboard.hpp"
#include "platform/ui/Toast.hpp"
#include "tests/playback/VideoPageFixture.hpp"
#include "tests/support/RunningSampleServer.hpp"

namespace playbacktest {
namespace {

using platform::SharingKit;
using platform::ui::Toast;

// Has no behaviour; tests only check a presented controller's type against it.
class LoginStub : public platform::ui::ViewController {};

// The page's actions on a page served by the scripted origin; the sign-in
// screen is a stub registered under its storyboard name.
class VideoDetailActionsTest : public VideoPageTest {
protected:
    void SetUp() override {
        VideoPageTest::SetUp();
        Tools::mainStoryboard().registerScene(Tools::kLoginStoryboardIdentifier,
                                              [] { return std::make_shared<LoginStub>(); });
    }

    // The latest toast: its text, delay and the view it was shown on.
    static void expectToast(const std::string& text, double delay, const std::shared_ptr<platform::ui::View>& on) {
        // Only the most recent toast is read, so this must run right after the action that shows
        // it.
        auto toast = Toast::latest();
        ASSERT_TRUE(toast);
        EXPECT_EQ(toast->detailsLabelText, text);
        EXPECT_DOUBLE_EQ(toast->hideDelay(), delay);
        EXPECT_EQ(toast->hostView(), on);
    }
    static std::size_t rowsOf(const std::string& videoId) {
        std::size_t n = 0;
        // Counts every stored record for the id, so a duplicate row shows up as a count above 1.
        for (auto& r : DatabaseManager::sharedDatabaseManager().getAllRecords()) n += r->video_id() == videoId;
        return n;
    }
    // Fills the shared user's fields, so pages opened afterwards treat the user as signed in.
    static void signIn() {
        auto& user = UserModel::sharedUser();
        user.setUid("42");
        user.setNickname("球迷");
        user.setAvatar("http://127.0.0.1/a.png");
    }
    // A page that loads no web page, so its address is whatever the test sets.
    std::shared_ptr<VideoDetailViewController> openWithoutAddress(const std::string& videoId) {
        // An empty page address means no web page loads, so playUrl stays whatever the test
        // assigns.
        auto page = open(8, 0, videoId, "");
        settle();
        return page;
    }
};

struct TypeCase {
    const char* name;
    const char* path;
    int type;  // -1: refused
};

TEST_F(VideoDetailActionsTest, TheDownloadTypeFollowsTheAddressAndAnUnknownKindStoresNothing) {
    // An address that mentions m3u8 anywhere, even in the query after .mp4, is HLS. .mp4 and a
    // .php address are plain files, and .flv is refused.
    const TypeCase cases[] = {
        {"hls", "/s/index.m3u8", DownloadTypeHLS},
        {"m3u8 before mp4", "/s/clip.mp4?alt=index.m3u8", DownloadTypeHLS},
        {"mp4", "/s/clip.mp4", DownloadTypeFile},
        {"php only", "/s/play.php?id=3", DownloadTypeFile},
        {"flv", "/s/clip.flv", -1},
    };
    int id = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The pre-increment gives each case a new id, 101 upward, so no earlier case's record can
        // answer for this one.
        std::string videoId = std::to_string(++id);
        auto page = openWithoutAddress(videoId);
        page->tags = "集锦";
        page->preview_url = origin.url("/thumb.png");
        page->playUrl = origin.url(c.path);
        page->modeButton(1)->tap();
        auto& db = DatabaseManager::sharedDatabaseManager();
        if (c.type < 0) {
            // A refusal keeps its toast up for 1.5 s instead of 1.0 s and leaves neither a record
            // nor a task.
            expectToast("添加下载任务失败", 1.5, page->bgView());
            EXPECT_FALSE(db.isExistDataForVideoId(videoId));
            EXPECT_FALSE(VideoDownloadManager::sharedManager().taskWithVideoId(videoId));
        } else {
            expectToast("已添加进下载列表", 1.0, page->bgView());
            auto record = db.getRecordWithVideoId(videoId);
            EXPECT_EQ(record->type(), c.type);
            // The record takes the page's address, title, tags and preview. Its size stays 0 until
            // a download runs.
            EXPECT_EQ(record->download_url(), page->playUrl);
            EXPECT_EQ(record->title(), "标题");
            EXPECT_EQ(record->tags(), "集锦");
            EXPECT_EQ(record->preview_url(), page->preview_url);
            EXPECT_EQ(record->video_size(), 0);
            EXPECT_TRUE(VideoDownloadManager::sharedManager().taskWithVideoId(videoId));
            // A page starts one download: the next press only says so.
            page->modeButton(1)->tap();
            // The second press shows a different toast and writes no second row.
            expectToast("视频已加入下载列表", 1.0, page->bgView());
            EXPECT_EQ(rowsOf(videoId), 1u);
        }
        nav->popToRootViewController(false);
    }
}

TEST_F(VideoDetailActionsTest, PressedBeforeTheAddressIsReadTheDownloadStartsOnceItIsRead) {
    auto page = open(8);
    page->modeButton(1)->tap();
    // Pressed before the web page has supplied an address: the request is kept pending, and the
    // waiting toast goes on the page's own view, not bgView.
    ASSERT_TRUE(page->playUrl.empty());
    expectToast("正在获取视频链接...", 1.0, page->view());
    EXPECT_TRUE(page->hasDownLoadTask());

    // The pending download starts once the page reads the address from its web page, and the
    // record takes that address.
    ASSERT_TRUE(waitFor([&] { return DatabaseManager::sharedDatabaseManager().isExistDataForVideoId("1"); }));
    EXPECT_EQ(DatabaseManager::sharedDatabaseManager().getRecordWithVideoId("1")->download_url(),
              origin.url("/media/goal-clip.mp4"));
    expectToast("已添加进下载列表", 1.0, page->bgView());

    // The page loading again tries once more and is told it was added.
    page->parameterURL(page->video_url);
    // Loading the page again reads the address again. The pending download runs a second time,
    // finds the record, and only reports it as added, so there is still one row.
    ASSERT_TRUE(waitFor([&] { return Toast::latest()->detailsLabelText == "视频已加入下载列表"; }));
    EXPECT_EQ(rowsOf("1"), 1u);
}

TEST_F(VideoDetailActionsTest, AWaitingDownloadOnAPageWithoutAStreamStartsNothing) {
    // The served page has no video, so the load ends with playUrl still empty.
    servePage("/pages/none.html", videoPage("<p>no video here</p>"));
    auto page = open(8, 0, "1", "/pages/none.html");
    page->modeButton(1)->tap();
    expectToast("正在获取视频链接...", 1.0, page->view());
    ASSERT_TRUE(waitFor([&] { return !page->webview()->isLoading(); }));
    settle();
    EXPECT_TRUE(page->playUrl.empty());
    // The load ended without an address: the waiting download is told it
    // failed, once, and no download step runs on the empty address.
    expectToast("添加下载任务失败", 1.5, page->bgView());
    std::size_t failures = 0;
    // Counts across all toasts to show the failure toast was shown once, not on every step.
    for (auto& t : Toast::all()) failures += t->detailsLabelText == "添加下载任务失败";
    EXPECT_EQ(failures, 1u);
    EXPECT_FALSE(DatabaseManager::sharedDatabaseManager().isExistDataForVideoId("1"));
}

TEST_F(VideoDetailActionsTest, AWaitingDownloadThatWasCancelledIsNotStartedByTheAddress) {
    auto page = open(8);
    page->modeButton(1)->tap();
    page->cancelPendingDownload();  // what selecting another item does
    // Waits for the address anyway, to show that its arrival does not revive the cancelled
    // download.
    ASSERT_TRUE(waitFor([&] { return !page->playUrl.empty(); }));
    settle();
    EXPECT_FALSE(page->hasDownLoadTask());
    EXPECT_FALSE(DatabaseManager::sharedDatabaseManager().isExistDataForVideoId("1"));
}

TEST_F(VideoDetailActionsTest, AnOfflinePageShowingItsOwnVideoSaysItIsDownloaded) {
    DownloadModel record;
    record.setVideo_id("3");
    record.setType(DownloadTypeFile);
    record.setStatus(DownloadStatusFinished);
    ASSERT_TRUE(DatabaseManager::sharedDatabaseManager().insertDataForModel(record));
    // The last argument opens the page offline, on a finished file record for its own video.
    auto page = open(8, 0, "3", "", 1);
    settle();
    page->modeButton(1)->tap();
    // The toast goes on the page's view for 1.5 s, and no second row is written.
    expectToast("已下载", 1.5, page->view());
    EXPECT_EQ(rowsOf("3"), 1u);
}

TEST_F(VideoDetailActionsTest, AVideoWithARecordGetsTheToastAndNoSecondRow) {
    struct Case {
        const char* name;
        bool fileExists;
        double delay;
    };
    // The delay tells the cases apart: 1.0 s when only the record exists, 1.5 s when the cached
    // file is also on disk.
    const Case cases[] = {{"record only", false, 1.0}, {"record and file", true, 1.5}};
    int id = 200;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string videoId = std::to_string(++id);
        DownloadModel record;
        record.setVideo_id(videoId);
        record.setTitle("早先的");
        record.setType(DownloadTypeFile);
        record.setStatus(DownloadStatusPaused);
        ASSERT_TRUE(DatabaseManager::sharedDatabaseManager().insertDataForModel(record));
        if (c.fileExists) {
            // A one-byte file at the video's cache path is enough to count as present.
            ASSERT_TRUE(platform::files::writeAtomically(Tools::getPathOfVideoCacheWithVideoId(videoId), "x"));
        }
        auto page = openWithoutAddress(videoId);
        page->playUrl = origin.url("/s/clip.mp4");
        page->modeButton(1)->tap();
        expectToast("视频已在下载列表中", c.delay, page->bgView());
        EXPECT_EQ(rowsOf(videoId), 1u);
        // The earlier record keeps its title, and no task is started for it.
        EXPECT_EQ(DatabaseManager::sharedDatabaseManager().getRecordWithVideoId(videoId)->title(), "早先的");
        EXPECT_FALSE(VideoDownloadManager::sharedManager().taskWithVideoId(videoId));
        nav->popToRootViewController(false);
    }
}

TEST_F(VideoDetailActionsTest, ADownloadTheManagerDidNotStartIsNotReportedAsAddedLater) {
    // A page without a video id: the record is refused, so the manager has
    // nothing to start.
    auto page = openWithoutAddress("");
    // An empty video id makes the insert fail, so every press shows the failure toast and
    // isDownLoading stays false. The second press is not mistaken for an already-added download.
    page->playUrl = origin.url("/s/clip.mp4");
    page->modeButton(1)->tap();
    expectToast("添加下载任务失败", 1.5, page->bgView());
    EXPECT_FALSE(page->isDownLoading());
    page->modeButton(1)->tap();
    expectToast("添加下载任务失败", 1.5, page->bgView());
}

TEST_F(VideoDetailActionsTest, ShareOffersTheTargetsByVerificationAndReportsOneSuccess) {
    struct Case {
        bool verified;
        std::vector<int> targets;
    };
    // Verified configurations add 22, 23 and 24 after 1; unverified ones offer only 1, 18, 19 and
    // 21, in that order.
    const Case cases[] = {{true, {1, 22, 23, 24, 18, 19, 21}}, {false, {1, 18, 19, 21}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.verified);
        AppConfig::sharedInstance().setValue(platform::Value(c.verified), "isVerify");
        auto page = open(8);
        ASSERT_TRUE(waitFor([&] { return !page->playUrl.empty(); }));
        auto& kit = SharingKit::shared();
        page->shareButton()->tap();
        ASSERT_TRUE(kit.isSharing());
        const auto& shown = kit.shares().back();
        EXPECT_EQ(shown.targets, c.targets);
        EXPECT_EQ(shown.container.lock(), page);
        EXPECT_EQ(shown.content, (SharingKit::ShareContent{.content = "标题",
                                                           .title = "分享内容",
                                                           .url = page->playUrl,
                                                           .description = "视频分享",
                                                           .mediaType = 0}));
        EXPECT_EQ(shown.options, (SharingKit::ShareOptions{.title = "分享内容", .hasDelegate = false}));
        EXPECT_FALSE(shown.statusBarTips);
        EXPECT_FALSE(shown.hasAuthOptions);

        origin.clearRequests();
        // The id changes after the share starts but before it finishes, so the report must carry
        // the id current at completion, 77.
        page->video_id = "77";  // a selection before the result
        kit.finishShare(SharingKit::ShareSuccess);
        // The share report itself: the page's own view report may still
        // arrive meanwhile, and it is not this one.
        auto shareReports = [&] {
            std::vector<testsupport::RecordedRequest> out;
            // Keeps only share reports, so the page's own view report, which may arrive in the
            // same window, is not counted.
            for (auto& r : origin.requestsTo("/index.php"))
                if (r.param("a") == "addVideoView" && r.param("type") == "share") out.push_back(r);
            return out;
        };
        ASSERT_TRUE(waitFor([&] { return !shareReports().empty(); }));
        // Waits for all requests to be answered first, so a late second share report would still
        // break the count of one.
        ASSERT_TRUE(requestsAnswered());
        ASSERT_EQ(shareReports().size(), 1u);
        EXPECT_EQ(shareReports()[0].param("video_id"), "77");
        EXPECT_EQ(page->shareConsoleMessages(), std::vector<std::string>{"分享成功"}) << "the app's own sentence";
        nav->popToRootViewController(false);
    }
}

TEST_F(VideoDetailActionsTest, ShareFailureIsLoggedWithTheErrorFilledInAsTextAndOtherStatesDoNothing) {
    // A localisation whose failure text holds conversions beyond its two.
    fs::path bundle = testsupport::makeTempDir("bundle");
    fs::copy(env().bundle, bundle, fs::copy_options::recursive);
    // %d and %@ take the code and the message. The expected line shows %s and %n left as written,
    // %% reduced to %, and the message's own %@%n not expanded.
    platform::Dictionary strings{{"TEXT_ShARE_FAI", platform::Value("分享失败 %d：%@ %s%n 100%%")},
                                 {"TEXT_ShARE_SUC", platform::Value("分享成功")}};
    ASSERT_TRUE(platform::plist::writeFileAtomically(bundle / "zh-Hans.lproj" / "Localizable.strings",
                                                     platform::Value(strings)));
    env().bundle = bundle;

    auto page = open(8, 0, "1", "");
    ASSERT_TRUE(requestsAnswered());
    auto& kit = SharingKit::shared();
    origin.clearRequests();
    page->shareButton()->tap();
    // Shared before any address was read, so the shared URL is empty.
    EXPECT_EQ(kit.shares().back().content.url, "") << "no address read yet";
    kit.finishShare(SharingKit::ShareFail, 20012, "网络 %@%n 错误");
    settle();
    page->shareButton()->tap();
    // A cancelled share adds no message; only the earlier failure appears.
    kit.finishShare(SharingKit::ShareCancel);
    settle();
    EXPECT_EQ(page->shareConsoleMessages(), std::vector<std::string>{"分享失败 20012：网络 %@%n 错误 %s%n 100%"});
    // Neither the failure nor the cancel sends a view report.
    EXPECT_EQ(reports("addVideoView"), 0u);

    // The app's own table fills its places; a text without places for
    // them (a key the table lacks) keeps the error all the same.
    env().bundle = MATCHDAY_BUNDLE_DIR;
    // Back on the app's own bundle, whose failure text produces the sentence with code 7.
    page->shareButton()->tap();
    kit.finishShare(SharingKit::ShareFail, 7, "超时");
    settle();
    EXPECT_EQ(page->shareConsoleMessages().back(), "分享失败（错误码 7）：超时");
    // An empty strings table makes the page use the key itself as the text, with the code and
    // message appended after spaces.
    ASSERT_TRUE(platform::plist::writeFileAtomically(bundle / "zh-Hans.lproj" / "Localizable.strings",
                                                     platform::Value(platform::Dictionary{})));
    env().bundle = bundle;
    page->shareButton()->tap();
    kit.finishShare(SharingKit::ShareFail, 7, "超时");
    settle();
    EXPECT_EQ(page->shareConsoleMessages().back(), "TEXT_ShARE_FAI 7 超时");
    // Removes the copied bundle so it does not outlive the test.
    fs::remove_all(bundle);
}

TEST_F(VideoDetailActionsTest, WatchLaterAndTheTvButtonAskSignedOutUsersToSignIn) {
    struct Case {
        const char* name;
        std::int32_t type;
        int button;
    };
    // Watch later is checked on a type 8 page with button 2, and the TV button on a type 9 page
    // with button 3.
    const Case cases[] = {{"watch later", 8, 2}, {"tv", 9, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        origin.clearRequests();
        auto page = open(c.type, 0, "1", "");
        settle();
        page->modeButton(c.button)->tap();
        // A second of run loop lets the presentation complete before it is inspected.
        RunLoop::main().advance(1);
        // Presented over the page, by the navigation stack it is in.
        auto shown = std::dynamic_pointer_cast<platform::ui::NavigationController>(nav->presentedViewController());
        ASSERT_TRUE(shown);
        EXPECT_TRUE(std::dynamic_pointer_cast<LoginStub>(shown->topViewController()));
        // While signed out, nothing is sent to the server.
        EXPECT_EQ(reports("addWatchLaterVideo"), 0u);
        // Dismissing and popping lets the next case start from the root with nothing presented.
        nav->dismissViewController(false);
        nav->popToRootViewController(false);
    }

    // Signed in, watch later goes to the server and answers on the overlay;
    // the TV button does nothing.
    signIn();
    auto page = open(8, 0, "5", "");
    settle();
    page->modeButton(2)->tap();
    // The toast appears only after the server answers, so the test waits for it.
    ASSERT_TRUE(waitFor([&] { return Toast::latest() != nullptr; }));
    EXPECT_EQ(reports("addWatchLaterVideo"), 1u);
    // The report carries the page's video id.
    EXPECT_EQ(origin.requestsTo("/index.php").back().param("video_id"), "5");
    expectToast(Tools::kSeeLaterAddedText, 1.5, page->bgView());
    EXPECT_FALSE(nav->presentedViewController());
    nav->popToRootViewController(false);

    auto match = open(9, 0, "6", "");
    settle();
    match->modeButton(3)->tap();
    RunLoop::main().advance(1);
    // Signed in, the TV button presents nothing.
    EXPECT_FALSE(nav->presentedViewController());
}

// Against the project's API server and its real media.
class SampleServerActionsTest : public VideoDetailActionsTest {
protected:
    void SetUp() override {
        VideoDetailActionsTest::SetUp();
        // start returns an error text, empty on success. The API base is then pointed at the
        // running server.
        ASSERT_EQ(server.start(), "");
        env().apiBaseUrl = server->baseUrl();
    }
    void TearDown() override {
        // The server is stopped before the parent fixture's teardown.
        server.stop();
        VideoDetailActionsTest::TearDown();
    }
    testsupport::RunningSampleServer server;
};

TEST_F(SampleServerActionsTest, AVideoAddedToDownloadsOnAnOpenedPageFinishesInTheDatabase) {
    // Builds the page the way a route does, with a thumbnail address on the sample server.
    auto page = Tools::setVideoPlayControllerWithVideoId("101", "", server->baseUrl() + "img/thumb-101.png");
    auto real = std::dynamic_pointer_cast<VideoDetailViewController>(page);
    ASSERT_TRUE(real);
    real->type = 8;
    real->video_url = server->baseUrl() + "pages/video/101.html";
    real->text = "国安3比1逆转申花";
    nav->pushViewController(real, false);
    // The address comes from the served web page, so the test waits for it before pressing
    // download.
    ASSERT_TRUE(waitFor([&] { return !real->playUrl.empty(); }));

    real->modeButton(1)->tap();
    expectToast("已添加进下载列表", 1.0, real->bgView());
    auto& db = DatabaseManager::sharedDatabaseManager();
    // Polls the record's status for up to 30 seconds while the real file downloads.
    ASSERT_TRUE(waitFor([&] { return db.getRecordWithVideoId("101")->status() == DownloadStatusFinished; }, 30));
    auto record = db.getRecordWithVideoId("101");
    EXPECT_EQ(record->type(), DownloadTypeFile);
    EXPECT_EQ(record->title(), "国安3比1逆转申花");
    // Unlike the 0 stored when a task is added, the size is filled in once the download finishes.
    EXPECT_GT(record->video_size(), 0);
    EXPECT_TRUE(Tools::isVideoExist("101"));
}

}  // namespace
}  // namespace playbacktest
