/*
 * Tests the video detail page's comments: the table of comment rows, the floating comment overlay
 * ("islands") driven by the game engine's ticker, the comment entry bar, the send rules, and how
 * late or failed replies are handled. CommentsTest answers GET /index.php from a scripted origin
 * with a reply kept under a mutex, which each test swaps with setComments or setCommentReply
 * before the page fetches. Helpers count the recorded requests by their "a" parameter, and
 * overlayStep drives the shared run-loop clock until exactly one overlay step has run. setComments
 * must come before openWithComments, because the first fetch reads whatever reply is current when
 * it arrives. The last test runs against a started sample server instead of the scripted origin.
 */
#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

#include "core/net/APIClient.hpp"
#include "core/store/UserModel.hpp"
#include "core/util/GameEngine.hpp"
#include "platform/net/NetworkActivityIndicator.hpp"
#include "platform/ui/Animation.hpp"
#include "platform/ui/Storyboard.hpp"
#include "platform/ui/Toast.hpp"
#include "playback/CommendCell.hpp"
#include "playback/CommentIsland.hpp"
#include "tests/playback/VideoPageFixture.hpp"
#include "tests/support/DemoSession.hpp"
#include "tests/support/HeldReplies.hpp"
#include "tests/support/RunningSampleServer.hpp"

namespace playbacktest {
namespace {

using nlohmann::json;
using platform::ui::IndexPath;
using platform::ui::TableView;
using platform::ui::Toast;

json commentJson(const std::string& id, const std::string& text) {
    return {{"id", id},
            {"video_id", "1"},
            {"match_id", "0"},
            {"uid", "7"},
            {"comment", text},
            {"created_at", "1765670497"},
            {"user",
             {{"uid", "7"},
              {"nickname", "球迷" + id},
              {"level", "0"},
              {"avatar", "http://127.0.0.1/a" + id + ".png"},
              {"credits", "0"},
              {"checkin", "0"}}}};
}

// Ids run from 1 to n but the text numbers from 0, so commentsOf(8) holds ids 1–8 with texts 评论0
// to 评论7. The overlay tests rely on this when they expect text "评论3" for the comment at list index
// 3.
json commentsOf(int n) {
    json list = json::array();
    for (int i = 0; i < n; ++i) list.push_back(commentJson(std::to_string(i + 1), "评论" + std::to_string(i)));
    return list;
}

// The video page with its comments from the scripted origin: "videoComment"
// answers with the list the test sets (or a reply of its own), every other
// GET with an empty list.
class CommentsTest : public VideoPageTest {
protected:
    // After the base set-up, registers a GET handler that serves the current comment reply for
    // a=videoComment and an empty successful list for every other action.
    void SetUp() override {
        VideoPageTest::SetUp();
        origin.on("GET", "/index.php", [this](const testsupport::RecordedRequest& r) {
            if (r.param("a") != "videoComment")
                return testsupport::ScriptedResponse::json(R"({"status":"200","data":[]})");
            // commentReply_ is copied out under the lock, so a test can replace it with
            // setCommentReply while a fetch is being answered.
            std::lock_guard lock(mutex_);
            return commentReply_;
        });
        // Each test starts from an empty list, so a page opened without setComments shows the
        // empty state.
        setComments(json::array());
    }

    // Wraps the list in the envelope the page reads, with status as the string "200".
    void setComments(const json& list) { setCommentReply(testsupport::ScriptedResponse::json(
                                             json{{"status", "200"}, {"data", list}}.dump())); }
    void setCommentReply(testsupport::ScriptedResponse reply) {
        std::lock_guard lock(mutex_);
        commentReply_ = std::move(reply);
    }

    // Counts POST requests with a=addVideoComment among those recorded since the last
    // clearRequests. Each bool adds 0 or 1.
    std::size_t sends() const {
        std::size_t n = 0;
        for (auto& r : origin.requestsTo("/index.php")) n += r.method == "POST" && r.param("a") == "addVideoComment";
        return n;
    }

    // Keeps every a=videoComment request in recorded order, whatever its method. Tests compare its
    // size before and after an action to count the new fetches.
    std::vector<testsupport::RecordedRequest> commentFetches() const {
        std::vector<testsupport::RecordedRequest> out;
        for (auto& r : origin.requestsTo("/index.php"))
            if (r.param("a") == "videoComment") out.push_back(r);
        return out;
    }

    // Opens a video page and waits until its first comment fetch has been answered.
    std::shared_ptr<VideoDetailViewController> openWithComments(std::size_t expected) {
        // Waits first for a fetch to be recorded. An empty list cannot be seen arriving through
        // responseData.size(), so for zero comments the helper only settles briefly; otherwise it
        // waits until the page holds the expected count.
        auto page = open(8);
        EXPECT_TRUE(waitFor([&] { return !commentFetches().empty(); }));
        if (expected == 0) {
            settle(0.1);
        } else {
            EXPECT_TRUE(waitFor([&] { return page->responseData.size() == expected; }));
        }
        return page;
    }

    // Moves the clock tick by tick until the ticker's overlay step has run
    // once, then lets its lift (0.3 s) and a fade (0.2 s) finish.
    static void overlayStep() {
        // before is the number of the current overlay period: the tick count divided by
        // kCommentActionPeriod. The loop advances one engine tick at a time, for at most two
        // periods, and stops as soon as that quotient changes. If the period were 10 and the count
        // 23, before would be 2 and the loop would stop at tick 30.
        const auto before = GameEngine::tickCount() / VideoDetailViewController::kCommentActionPeriod;
        for (int i = 0; i < 2 * VideoDetailViewController::kCommentActionPeriod; ++i) {
            RunLoop::main().advance(GameEngine::kTickInterval);
            if (GameEngine::tickCount() / VideoDetailViewController::kCommentActionPeriod != before) break;
        }
        // 0.55 s covers the 0.3 s lift plus the 0.2 s fade, with 0.05 s to spare.
        RunLoop::main().advance(0.55);
    }

    // Tops come in commentIslands() order, where the newest island is first and sits lowest.
    static std::vector<double> islandTops(const VideoDetailViewController& page) {
        std::vector<double> tops;
        for (auto& island : page.commentIslands()) tops.push_back(island->frame().y);
        return tops;
    }
    // Any view that is not a CommentIsland yields "", so the text comparison fails instead of
    // dereferencing null.
    static std::string islandText(const std::shared_ptr<platform::ui::View>& island) {
        auto real = std::dynamic_pointer_cast<CommentIsland>(island);
        return real ? real->label()->text : "";
    }

    // Fills the shared user model. The comment button checks sign-in through this model: before
    // this call it presents the sign-in screen instead of raising the bar.
    static void signIn() {
        auto& user = UserModel::sharedUser();
        user.setUid("7");
        user.setNickname("球迷");
        user.setAvatar("http://127.0.0.1/me.png");
    }

    // Guards commentReply_ between the origin's handler and the test body.
    std::mutex mutex_;
    testsupport::ScriptedResponse commentReply_;
};

TEST_F(CommentsTest, AVideoWithoutCommentsShowsOneFiftySixPointRowWithoutSeparatorsAndNoIslands) {
    auto page = openWithComments(0);
    auto table = page->tableView();
    // The first fetch carries the page's video id "1".
    EXPECT_EQ(commentFetches().front().param("video_id"), "1");
    ASSERT_EQ(table->numberOfRows(0), 1);
    auto cell = table->cellForRow({0, 0});
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->reuseIdentifier(), "cell");
    EXPECT_EQ(cell->textLabel()->text, "沙发空缺中，赶快吐个槽！");
    EXPECT_EQ(cell->selectionStyle, platform::ui::TableViewCell::SelectionNone);
    // The placeholder row is fixed at 56 pt and stays unselectable, with no separators drawn.
    EXPECT_DOUBLE_EQ(table->rectForRow({0, 0}).height, 56);
    EXPECT_EQ(table->separatorStyle, TableView::SeparatorNone);
    EXPECT_TRUE(page->commentIslands().empty());
    EXPECT_TRUE(page->bgView()->subviews().empty());
}

TEST_F(CommentsTest, CommentRowsShowAuthorAndTextAndGrowWithTheText) {
    // The 90-character text of narrow letters forces a three-line row, which the height checks
    // below compute.
    json list = json::array({commentJson("1", "好球"), commentJson("2", std::string(90, 'a'))});
    setComments(list);
    auto page = openWithComments(2);
    auto table = page->tableView();
    ASSERT_EQ(table->numberOfRows(0), 2);
    auto cell = std::dynamic_pointer_cast<CommendCell>(table->cellForRow({0, 0}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->nickName()->text, "球迷1");
    EXPECT_EQ(cell->content()->text, "好球");
    EXPECT_EQ(cell->iconImage()->imageURL(), "http://127.0.0.1/a1.png");
    EXPECT_EQ(cell->iconImage()->image->name, "btn_me_pressed");
    // A corner radius of half the height makes the avatar round.
    EXPECT_DOUBLE_EQ(cell->iconImage()->cornerRadius, cell->iconImage()->frame().height / 2);
    EXPECT_EQ(table->separatorStyle, TableView::SeparatorSingleLine);
    // One line of 12 pt is 15 pt; 90 narrow characters (6 pt each) in 266 pt take three lines.
    EXPECT_DOUBLE_EQ(table->rectForRow({0, 0}).height, 15 + 40);
    EXPECT_DOUBLE_EQ(table->rectForRow({0, 1}).height, 45 + 40);
    // The row's two lines: white just above it, light grey at its bottom.
    const auto& drawn = cell->display();
    ASSERT_EQ(drawn.size(), 3u);
    // Both lines are inset 5 pt on each side, so they are the cell's width minus 10. The first
    // sits at y -1, just above the cell; the second sits at the cell's height, its bottom edge.
    EXPECT_EQ(drawn[1].rect, (platform::ui::Rect{5, -1, cell->bounds().width - 10, 1}));
    EXPECT_EQ(drawn[2].rect, (platform::ui::Rect{5, cell->bounds().height, cell->bounds().width - 10, 1}));
    // A tap does nothing.
    table->tapRow({0, 1});
    EXPECT_EQ(page->responseData.size(), 2u);
    EXPECT_EQ(nav->topViewController(), page);
}

// Two or three islands: each rises a row a step, and the top one fades only
// once its centre has risen to 35 or above.
TEST_F(CommentsTest, TwoOrThreeCommentsFloatThroughTheOverlayAndStartAgainAfterFourEmptySteps) {
    // The same steps run for 2 and 3 comments. Each pass ends by popping to root and checking that
    // every request was answered, so the next pass starts on a fresh page.
    for (int n : {2, 3}) {
        SCOPED_TRACE(n);
        setComments(n == 2 ? json::array({commentJson("1", "好球"), commentJson("2", "漂亮")})
                           : json::array({commentJson("1", "好球"), commentJson("2", "漂亮"), commentJson("3", "绝杀")}));
        auto page = openWithComments(std::size_t(n));
        const double H = page->animatedView()->frame().height;
        const double width = platform::Environment::current().screenSize.width;
        // All slide in from the right to their rows, the newest first in the list.
        ASSERT_EQ(page->commentIslands().size(), std::size_t(n));
        // Rows are 40 pt apart, the island height: H + 25, H + 65, H + 105. The oldest comment
        // (the last island) takes the top row at H + 25.
        EXPECT_EQ(islandTops(*page), n == 2 ? (std::vector<double>{H + 65, H + 25})
                                            : (std::vector<double>{H + 105, H + 65, H + 25}));
        EXPECT_EQ(islandText(page->commentIslands().back()), "好球");
        // Once the first filling has placed all n comments, the index equals n.
        EXPECT_EQ(page->latestCommentIndex(), n);
        EXPECT_TRUE(page->commentClickBtn()->selected());
        auto first = std::dynamic_pointer_cast<CommentIsland>(page->commentIslands().back());
        EXPECT_EQ(first->frame(), (platform::ui::Rect{0, H + 25, width, 40}));
        // Islands take no touches.
        EXPECT_FALSE(first->userInteractionEnabled);
        // "好球": two 14 pt characters, 28 pt: the pill ends 10 pt before the edge,
        // the avatar touches its left end.
        EXPECT_EQ(first->label()->frame(), (platform::ui::Rect{width - 48, 10, 38, 20}));
        EXPECT_DOUBLE_EQ(first->label()->cornerRadius, 10);
        EXPECT_EQ(first->avatar()->frame(), (platform::ui::Rect{width - 78, 5, 30, 30}));
        EXPECT_EQ(first->avatar()->imageURL(), "http://127.0.0.1/a1.png");
        EXPECT_EQ(first->avatar()->image->name, "btn_me");

        // The index equals the count: nothing is added, all rise; the top one's
        // centre (H - 15 + 20) is still below 35, so it stays.
        overlayStep();
        // A step with nothing to add sets the index to −3. Each following step adds one (−2, −1,
        // 0) while one island leaves per step; the fifth step reaches 1 and floats the first
        // comment again.
        EXPECT_EQ(page->latestCommentIndex(), -3);
        // Every island rose one row of 40 pt, for example from H + 25 to H − 15.
        EXPECT_EQ(islandTops(*page), n == 2 ? (std::vector<double>{H + 25, H - 15})
                                            : (std::vector<double>{H + 65, H + 25, H - 15}));
        EXPECT_DOUBLE_EQ(first->alpha, 1);
        ASSERT_EQ(page->commentIslands().size(), std::size_t(n));
        // Next step: it rises past 35, fades and goes; one a step after it.
        overlayStep();
        EXPECT_EQ(page->latestCommentIndex(), -2);
        // After the fade the island is at alpha 0 and has been removed from its superview, though
        // `first` still holds it.
        EXPECT_DOUBLE_EQ(first->alpha, 0);
        EXPECT_FALSE(first->superview());
        ASSERT_EQ(page->commentIslands().size(), std::size_t(n - 1));
        overlayStep();
        EXPECT_EQ(page->latestCommentIndex(), -1);
        EXPECT_EQ(page->commentIslands().size(), std::size_t(n - 2));
        overlayStep();
        EXPECT_EQ(page->latestCommentIndex(), 0);
        EXPECT_TRUE(page->commentIslands().empty());
        EXPECT_TRUE(page->bgView()->subviews().empty());
        // Then the first comment enters at the bottom row and rises one row.
        overlayStep();
        EXPECT_EQ(page->latestCommentIndex(), 1);
        ASSERT_EQ(page->commentIslands().size(), 1u);
        EXPECT_EQ(islandText(page->commentIslands().front()), "好球");
        EXPECT_EQ(islandTops(*page), (std::vector<double>{H + 105}));
        // Pops without animation so no transition is left running into the next pass.
        nav->popToRootViewController(false);
        ASSERT_TRUE(requestsAnswered());
    }
}

TEST_F(CommentsTest, AFullOverlayKeepsFourIslandsAtMostAndTheButtonSwitchesItOffAndOn) {
    setComments(commentsOf(8));
    auto page = openWithComments(8);
    const double H = page->animatedView()->frame().height;
    // With eight comments only three rows fill at first, so index 3 is the next comment to float.
    EXPECT_EQ(islandTops(*page), (std::vector<double>{H + 105, H + 65, H + 25}));
    EXPECT_EQ(page->latestCommentIndex(), 3);
    overlayStep();
    EXPECT_EQ(page->latestCommentIndex(), 4);
    // Three rows full: the new one enters, the one that left the top row fades.
    EXPECT_EQ(islandTops(*page), (std::vector<double>{H + 105, H + 65, H + 25}));
    // The newest island is list index 3, that is id 4 with text "评论3". After the step's fade,
    // three island views remain in bgView.
    EXPECT_EQ(islandText(page->commentIslands().front()), "评论3");
    EXPECT_EQ(page->bgView()->subviews().size(), 3u);
    overlayStep();
    EXPECT_EQ(page->latestCommentIndex(), 5);

    // Off: the islands slide out to the right in 0.1 s and go; the icon turns back 45 degrees.
    auto button = page->commentClickBtn();
    // The icon's rotation is recorded before switching off. Off turns it back by π/4, and on
    // restores it.
    const auto turned = page->commentAnimateView()->transform().rotation;
    auto leaving = page->commentIslands();
    button->tap();
    EXPECT_FALSE(button->selected());
    EXPECT_TRUE(page->commentIslands().empty());
    // `leaving` still holds the removed islands, and right after the tap their frame already
    // reports the end of the slide, x = screen width.
    EXPECT_DOUBLE_EQ(leaving.front()->frame().x, platform::Environment::current().screenSize.width);
    EXPECT_NEAR(page->commentAnimateView()->transform().rotation, turned - std::numbers::pi / 4, 1e-9);
    RunLoop::main().advance(0.1);
    EXPECT_TRUE(page->bgView()->subviews().empty());
    // Every engine action named "CommentIlandMove" must be invalid once the overlay is off, which
    // is why the step below leaves the index at 5.
    for (auto& a : GameEngine::sharedEngine().actions())
        if (a->name == "CommentIlandMove") {
            EXPECT_FALSE(a->isValid);
        }
    overlayStep();
    EXPECT_EQ(page->latestCommentIndex(), 5) << "no steps while off";

    // On again from index 5: comments 5 to 7 slide in and the index moves to 8.
    button->tap();
    EXPECT_TRUE(button->selected());
    EXPECT_NEAR(page->commentAnimateView()->transform().rotation, turned, 1e-9);
    ASSERT_EQ(page->commentIslands().size(), 3u);
    EXPECT_EQ(islandText(page->commentIslands().back()), "评论5");
    EXPECT_EQ(islandText(page->commentIslands().front()), "评论7");
    // The newest island is already at x 0 right after the tap.
    EXPECT_DOUBLE_EQ(page->commentIslands().front()->frame().x, 0);
    EXPECT_EQ(page->latestCommentIndex(), 8);

    // Switched off, a pull to refresh that brings comments switches it on again.
    button->tap();
    ASSERT_FALSE(button->selected());
    const auto fetches = commentFetches().size();
    ASSERT_TRUE(page->refreshControl()->pull());
    // Waits for exactly one new fetch and for the refresh control to stop, so the reply has been
    // applied before the checks.
    ASSERT_TRUE(waitFor([&] { return commentFetches().size() == fetches + 1 && !page->refreshControl()->isRefreshing(); }));
    EXPECT_TRUE(button->selected());
    EXPECT_EQ(page->commentIslands().size(), 3u);
    // The refresh refilled the three rows from list index 0, so the index is 3 again.
    EXPECT_EQ(page->latestCommentIndex(), 3) << "from the first comment again";

    // On again from index 4: comments 4 to 6 slide in and the index moves to 7.
    overlayStep();
    ASSERT_EQ(page->latestCommentIndex(), 4);
    // Off then on restarts the overlay from the current index, 4: comments 4 to 6 are placed and
    // the index moves to 7.
    button->tap();
    button->tap();
    EXPECT_EQ(islandText(page->commentIslands().back()), "评论4");
    EXPECT_EQ(page->latestCommentIndex(), 7);
}

TEST_F(CommentsTest, AFailedFetchKeepsRowsAndOverlayAndAnEmptyOneClearsTheIslands) {
    setComments(commentsOf(2));
    auto page = openWithComments(2);
    // A 500 plain-text reply: rows, row count and islands all stay at 2.
    setCommentReply(testsupport::ScriptedResponse::text("oops", "text/plain", 500));
    page->refreshControl()->pull();
    ASSERT_TRUE(waitFor([&] { return !page->refreshControl()->isRefreshing(); }));
    EXPECT_EQ(page->responseData.size(), 2u);
    EXPECT_EQ(page->tableView()->numberOfRows(0), 2);
    EXPECT_EQ(page->commentIslands().size(), 2u);

    // A valid but empty list clears the data, the islands and bgView, and the table falls back to
    // its single placeholder row.
    setComments(json::array());
    page->refreshControl()->pull();
    ASSERT_TRUE(waitFor([&] { return !page->refreshControl()->isRefreshing(); }));
    EXPECT_TRUE(page->responseData.empty());
    EXPECT_TRUE(page->commentIslands().empty());
    EXPECT_TRUE(page->bgView()->subviews().empty());
    EXPECT_EQ(page->tableView()->numberOfRows(0), 1);
}

// Server values of the wrong kind never crash the page: elements that make
// no comment are left out, a number for text shows as its digits, and a
// comment without an author shows no name and the placeholder avatar.
TEST_F(CommentsTest, CommentsWithMissingOrWrongValuesShowAsEmptyOrAreLeftOut) {
    json noNickname = commentJson("3", "x");
    noNickname["user"].erase("nickname");
    json textObject = commentJson("4", "x");
    textObject["comment"] = json::object();
    json numberText = commentJson("5", "x");
    numberText["comment"] = 42;
    json nullUser = commentJson("6", "x");
    nullUser["user"] = nullptr;
    // Of the nine elements, only the first and numberText become comments, in list order. The bare
    // string, the number, the null, the element without a nickname, the object-valued comment, the
    // null user and the nested array are all left out.
    setComments(json::array({commentJson("1", "好球"), "text", 7, nullptr, noNickname, textObject, numberText,
                             nullUser, json::array()}));
    auto page = openWithComments(2);
    EXPECT_EQ(page->responseData[0]->comment(), "好球");
    EXPECT_EQ(page->responseData[1]->comment(), "42");

    // "data" that is no list shows the empty table.
    setCommentReply(testsupport::ScriptedResponse::json(R"({"status":"200","data":{"comment":"x"}})"));
    page->refreshControl()->pull();
    ASSERT_TRUE(waitFor([&] { return !page->refreshControl()->isRefreshing(); }));
    EXPECT_TRUE(page->responseData.empty());

    // A comment without its author, and one with nothing at all.
    auto orphan = std::make_shared<CommentModel>();
    orphan->setComment_id("9");
    orphan->setComment("无名");
    // responseData is set directly, including a null entry. Each of the three rows must still
    // produce a cell.
    page->responseData = {orphan, std::make_shared<CommentModel>(), nullptr};
    page->tableView()->reloadData();
    auto cell = std::dynamic_pointer_cast<CommendCell>(page->tableView()->cellForRow({0, 0}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->nickName()->text, "");
    // Without a user the row shows an empty name and keeps the btn_me_pressed image.
    EXPECT_EQ(cell->iconImage()->image->name, "btn_me_pressed");
    EXPECT_TRUE(page->tableView()->cellForRow({0, 1}));
    EXPECT_TRUE(page->tableView()->cellForRow({0, 2}));
    // On the overlay: an id-less comment ends the first filling, a step floats it anyway.
    page->responseData = {orphan, std::make_shared<CommentModel>()};
    page->tableView()->reloadData();
    // Hiding and showing the overlay refills it from the start. The second model has no
    // comment_id, so the filling stops after the orphan, leaving one island. The next step adds
    // the id-less model anyway, which moves the index to 2.
    page->hideComment();
    page->showComment();
    ASSERT_EQ(page->commentIslands().size(), 1u);
    EXPECT_EQ(islandText(page->commentIslands().front()), "无名");
    auto orphanIsland = std::dynamic_pointer_cast<CommentIsland>(page->commentIslands().front());
    EXPECT_EQ(orphanIsland->avatar()->image->name, "btn_me");
    overlayStep();
    ASSERT_EQ(page->commentIslands().size(), 2u);
    EXPECT_EQ(islandText(page->commentIslands().front()), "");
    EXPECT_EQ(page->latestCommentIndex(), 2);
}

TEST_F(CommentsTest, TheCommentButtonAsksForSignInAndOtherwiseRaisesAndLowersTheBar) {
    // Registers a plain view controller for the sign-in scene, so the button has something to
    // present.
    Tools::mainStoryboard().registerScene(Tools::kLoginStoryboardIdentifier,
                                          [] { return std::make_shared<platform::ui::ViewController>(); });
    auto page = openWithComments(0);
    // Signed out, modeButton(4) presents the sign-in screen instead of focusing the field.
    page->modeButton(4)->tap();
    EXPECT_TRUE(nav->presentedViewController()) << "the sign-in screen";
    EXPECT_FALSE(page->commentTextField()->isFirstResponder());
    nav->dismissViewController(false);
    // Lets the dismissal transition finish before signing in.
    RunLoop::main().advance(platform::ui::kTransitionDuration);

    signIn();
    // With the constant at −40 the bar's bottom lies 40 pt below the page's bottom, so y =
    // pageHeight + 40 − bar height.
    EXPECT_DOUBLE_EQ(page->commentViewLayout().constant, -40);
    const double pageHeight = page->view()->bounds().height;
    EXPECT_DOUBLE_EQ(page->commentView()->frame().y, pageHeight + 40 - page->commentView()->frame().height);
    page->modeButton(4)->tap();
    EXPECT_TRUE(page->commentTextField()->isFirstResponder());
    EXPECT_EQ(page->view()->subviews().back(), page->commentView());
    // Raised, the constant equals the keyboard height, so the bar's bottom meets the top of the
    // keyboard.
    EXPECT_DOUBLE_EQ(page->commentViewLayout().constant, platform::ui::Keyboard::height());
    EXPECT_DOUBLE_EQ(page->commentView()->frame().y,
                     pageHeight - platform::ui::Keyboard::height() - page->commentView()->frame().height);
    EXPECT_FALSE(page->isInputing()) << "only once the 0.3 s animation ends";
    RunLoop::main().advance(0.3);
    EXPECT_TRUE(page->isInputing());

    // A second tap resigns the field and lowers the bar again to −40. isInputing is checked after
    // 0.1 s.
    page->modeButton(4)->tap();
    EXPECT_FALSE(page->commentTextField()->isFirstResponder());
    EXPECT_DOUBLE_EQ(page->commentViewLayout().constant, -40);
    RunLoop::main().advance(0.1);
    EXPECT_FALSE(page->isInputing());
}

TEST_F(CommentsTest, OnlyOneToTwentyUtf16UnitsAreSent) {
    auto page = openWithComments(0);
    const std::string smile = "\xF0\x9F\x98\x80";  // one code point, two UTF-16 units
    struct Case {
        std::string text;
        const char* toast;  // nullptr: sent
    };
    // Lengths count UTF-16 units: 20 letters pass and 21 fail. 18 letters plus the emoji are 20
    // units and pass, while 19 plus the emoji are 21 and fail. Twenty CJK characters are one unit
    // each and pass, although they take 60 bytes in UTF-8.
    const Case cases[] = {
        {"", "输入内容不得为空"},
        {std::string(20, 'a'), nullptr},
        {std::string(21, 'a'), "内容长度不得大20"},
        {std::string(18, 'a') + smile, nullptr},
        {std::string(19, 'a') + smile, "内容长度不得大20"},
        {"一二三四五六七八九十一二三四五六七八九十", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Clearing the recorded requests makes sends() and commentFetches() count only this case.
        origin.clearRequests();
        const auto toasts = Toast::all().size();
        page->commentTextField()->setText(c.text);
        // pressReturn reports true whether or not the text is sent.
        EXPECT_TRUE(page->commentTextField()->pressReturn());
        if (c.toast) {
            ASSERT_EQ(Toast::all().size(), toasts + 1);
            EXPECT_EQ(Toast::latest()->detailsLabelText, c.toast);
            // Validation toasts sit on bgView and hide after 1.0 s; send failures in the next test
            // use 1.5 s.
            EXPECT_EQ(Toast::latest()->hostView(), page->bgView());
            EXPECT_DOUBLE_EQ(Toast::latest()->hideDelay(), 1.0);
            settle(0.1);
            EXPECT_EQ(sends(), 0u);
        } else {
            // Accepted (the fixture's answer), so the comments are fetched again.
            ASSERT_TRUE(waitFor([&] { return sends() == 1 && !commentFetches().empty(); }));
            settle(0.1);
            testsupport::RecordedRequest sent;
            // Keeps the last addVideoComment request recorded.
            for (auto& r : origin.requestsTo("/index.php"))
                if (r.param("a") == "addVideoComment") sent = r;
            EXPECT_EQ(sent.param("a"), "addVideoComment");
            EXPECT_EQ(sent.param("comment"), c.text);
            // Also as a UTF-8 part of the body.
            bool part = false;
            for (auto& p : sent.parts) part = part || (p.name == "comment" && p.content == c.text);
            EXPECT_TRUE(part);
            EXPECT_EQ(Toast::all().size(), toasts);
        }
    }
}

TEST_F(CommentsTest, AnAcceptedCommentRefetchesAndClearsTheFieldOtherwiseTheTextStays) {
    auto page = openWithComments(0);
    struct Case {
        const char* name;
        testsupport::ScriptedResponse reply;
        bool accepted;
        const char* toast;
    };
    // The body is well formed, but the connection drops, so the page sees a failure rather than a
    // reply.
    auto dropped = testsupport::ScriptedResponse::json(R"({"status":"200","data":"ok"})");
    dropped.dropConnection = true;
    const Case cases[] = {
        {"accepted", testsupport::ScriptedResponse::json(R"({"status":200,"data":"评论成功"})"), true, nullptr},
        {"refused", testsupport::ScriptedResponse::json(R"({"status":"209","data":"请先登录"})"), false, nullptr},
        {"server error", testsupport::ScriptedResponse::text("down", "text/html", 502), false, "发送失败"},
        {"dropped", dropped, false, "发送失败"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        origin.clearRequests();
        // Each case installs its own POST reply before sending.
        origin.on("POST", "/index.php", c.reply);
        setComments(json::array({commentJson("1", "好球")}));
        const auto fetches = commentFetches().size();
        const auto toasts = Toast::all().size();
        page->commentTextField()->setText("好球");
        page->commentTextField()->pressReturn();
        // Each outcome has its own signal to wait for: new data, a toast, or just the send.
        if (c.accepted) {
            ASSERT_TRUE(waitFor([&] { return page->responseData.size() == 1; }));
        } else if (c.toast) {
            ASSERT_TRUE(waitFor([&] { return Toast::all().size() > toasts; }));
        } else {
            ASSERT_TRUE(waitFor([&] { return sends() > 0; }));
        }
        settle(0.2);
        if (c.accepted) {
            ASSERT_TRUE(waitFor([&] { return page->responseData.size() == 1; }));
            EXPECT_EQ(commentFetches().size(), fetches + 1);
            EXPECT_EQ(page->commentTextField()->text(), "");
        } else {
            EXPECT_EQ(commentFetches().size(), fetches);
            EXPECT_EQ(page->commentTextField()->text(), "好球");
        }
        if (c.toast) {
            ASSERT_EQ(Toast::all().size(), toasts + 1);
            EXPECT_EQ(Toast::latest()->detailsLabelText, c.toast);
            EXPECT_EQ(Toast::latest()->hostView(), page->bgView());
            EXPECT_DOUBLE_EQ(Toast::latest()->hideDelay(), 1.5);
        } else {
            EXPECT_EQ(Toast::all().size(), toasts);
        }
        // Clearing the list makes the next accepted case's wait for one comment depend on a new
        // fetch.
        page->responseData.clear();
    }
}

TEST_F(CommentsTest, TheMatchIdIsSentOnlyForTheLiveSignalListAndWhenItIsNotEmpty) {
    // Opens the page through Tools with video "1" and match "9".
    auto page = Tools::setVideoPlayControllerWithVideoId("1", "9", "");
    auto real = std::dynamic_pointer_cast<VideoDetailViewController>(page);
    ASSERT_TRUE(real);
    real->type = 9;
    real->match_status = 2;  // opens on the live signals
    nav->pushViewController(real, false);
    // The table's set-up fetches before the list kind is known; the live list fetches the match's.
    ASSERT_TRUE(waitFor([&] { return commentFetches().size() == 2; }));
    settle();
    const auto fetches = commentFetches();
    EXPECT_TRUE(std::any_of(fetches.begin(), fetches.end(), [](const testsupport::RecordedRequest& r) {
        return r.param("match_id") == "9" && r.param("video_id").empty();
    }));
    struct Case {
        std::int32_t recommendType;
        const char* matchId;
        const char* expectMatch;
        const char* expectVideo;
    };
    // The match id is sent, with an empty video id, only when recommendType is 2 and the match id
    // is not empty. Every other case sends video "1" and an empty match id.
    const Case cases[] = {{2, "9", "9", ""}, {2, "", "", "1"}, {1, "9", "", "1"}, {0, "9", "", "1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.recommendType) + "/" + c.matchId);
        real->recommendType = c.recommendType;
        real->match_id = c.matchId;
        origin.clearRequests();
        // Each case makes three requests: the reload's fetch, the send, and the fetch after the
        // accepted send. Every one must carry the same id pair.
        real->reloadTableViewDataSource();
        real->commentTextField()->setText("好");
        real->sendComment();
        // The fetch, the send and the fetch after the accepted send.
        ASSERT_TRUE(waitFor([&] { return sends() == 1 && commentFetches().size() == 2; }));
        for (auto& r : origin.requestsTo("/index.php")) {
            EXPECT_EQ(r.param("match_id"), c.expectMatch) << r.param("a");
            EXPECT_EQ(r.param("video_id"), c.expectVideo) << r.param("a");
        }
    }
}

// A comment reply for a video or match the page no longer shows is not
// used: the live list's match comments stay when the opening's video
// fetch answers after them, and a video's comments stay when the fetch
// for the video shown before answers late.
TEST_F(CommentsTest, ALateReplyForAnotherTargetLeavesTheCommentsShown) {
    testsupport::HeldReplies replies;
    auto held = replies.gate();
    // The fetch with an empty video id is held.
    origin.on("GET", "/index.php", [held](const testsupport::RecordedRequest& r) {
        if (r.param("a") != "videoComment")
            return testsupport::ScriptedResponse::json(R"({"status":"200","data":[]})");
        // Holds any comment fetch that carries neither a match id nor a video id.
        if (r.param("match_id").empty() && r.param("video_id").empty()) {
            held.wait();
            return testsupport::ScriptedResponse::json(json{{"status", "200"}, {"data", json::array()}}.dump());
        }
        return testsupport::ScriptedResponse::json(json{{"status", "200"}, {"data", commentsOf(3)}}.dump());
    });

    // A live match page: its opening asks with an empty video id, then the live list by match.
    auto live = Tools::setVideoPlayControllerWithVideoId("", "9", "");
    auto page = std::dynamic_pointer_cast<VideoDetailViewController>(live);
    ASSERT_TRUE(page);
    page->type = 9;
    page->match_status = 2;
    nav->pushViewController(page, false);
    // The match's three comments arrive while the empty-id fetch is still held.
    ASSERT_TRUE(waitFor([&] { return page->responseData.size() == 3; }));
    EXPECT_EQ(commentFetches().size(), 2u) << "the empty video id is still asked for";
    // Releases the held fetch. Waiting for the activity count to reach 0 means its reply has been
    // handled before the list is checked.
    replies.letGo();
    ASSERT_TRUE(waitFor([] { return platform::NetworkActivityIndicator::shared().activityCount() == 0; }));
    settle();
    EXPECT_EQ(page->responseData.size(), 3u);
    EXPECT_FALSE(page->commentIslands().empty());
}

TEST_F(CommentsTest, ALateReplyForTheVideoShownBeforeLeavesTheNewVideosComments) {
    testsupport::HeldReplies replies;
    auto held = replies.gate();
    origin.on("GET", "/index.php", [held](const testsupport::RecordedRequest& r) {
        if (r.param("a") != "videoComment")
            return testsupport::ScriptedResponse::json(R"({"status":"200","data":[]})");
        // Fetches for video "7" are held and would bring five comments; any other fetch brings
        // three.
        if (r.param("video_id") == "7") {
            held.wait();
            return testsupport::ScriptedResponse::json(json{{"status", "200"}, {"data", commentsOf(5)}}.dump());
        }
        return testsupport::ScriptedResponse::json(json{{"status", "200"}, {"data", commentsOf(3)}}.dump());
    });
    auto page = openWithComments(3);
    // Item 7 is picked and its comments are slow; item 8 follows at once.
    page->video_id = "7";
    page->reloadTableViewDataSource();
    ASSERT_TRUE(waitFor([&] { return commentFetches().size() == 2; }));
    page->video_id = "8";
    page->reloadTableViewDataSource();
    ASSERT_TRUE(waitFor([&] { return commentFetches().size() == 3; }));
    replies.letGo();
    ASSERT_TRUE(waitFor([] { return platform::NetworkActivityIndicator::shared().activityCount() == 0; }));
    settle();
    EXPECT_EQ(page->responseData.size(), 3u) << "video 8 shows video 7's comments";
}

TEST_F(CommentsTest, LeavingAPageOpenedOverAnotherLeavesTheCoveredPagesOverlayRunning) {
    setComments(commentsOf(5));
    auto below = openWithComments(5);
    // A second page opened over the first with the same five comments.
    auto above = open(8);
    ASSERT_TRUE(waitFor([&] { return above->responseData.size() == 5; }));
    // Dismissing the top page must not stop the ticker's actions for the page below.
    above->dismissBtn()->tap();
    RunLoop::main().advance(platform::ui::kTransitionDuration);
    ASSERT_EQ(nav->topViewController(), below);
    EXPECT_TRUE(below->commentClickBtn()->selected());
    bool anyOn = false;
    // At least one "CommentIlandMove" action must still be valid.
    for (auto& a : GameEngine::sharedEngine().actions())
        if (a->name == "CommentIlandMove" && a->isValid) anyOn = true;
    EXPECT_TRUE(anyOn);
    const auto index = below->latestCommentIndex();
    // The next step advances the lower page's index by exactly one.
    overlayStep();
    EXPECT_EQ(below->latestCommentIndex(), index + 1) << "the overlay goes on";
}

// Against the project's API server: a signed-in viewer's comment is
// accepted and shows at the top of the list fetched again.
TEST_F(VideoPageTest, ACommentSentToTheSampleServerShowsInTheRefetchedList) {
    testsupport::RunningSampleServer server;
    // start() returns an error text, which is empty on success.
    ASSERT_EQ(server.start(), "");
    // Points the API client at the sample server.
    env().apiBaseUrl = server->baseUrl();
    ASSERT_TRUE(testsupport::signInDemoAccount());
    auto& user = UserModel::sharedUser();
    user.setUid("800001");
    user.setNickname("扎沃球迷");
    user.setAvatar(server->baseUrl() + "img/avatar-800001.png");

    // Waits for the existing list, so the new comment can be seen as one more entry.
    auto page = open(8, 0, "101", "");
    ASSERT_TRUE(waitFor([&] { return !page->responseData.empty(); }));
    const auto before = page->responseData.size();
    page->modeButton(4)->tap();
    ASSERT_TRUE(page->commentTextField()->isFirstResponder());
    // Typed text including an emoji, which takes two UTF-16 units.
    page->commentTextField()->typeText("这球进得漂亮😀");
    page->commentTextField()->pressReturn();
    ASSERT_TRUE(waitFor([&] { return page->responseData.size() == before + 1; }));
    // The refetched list puts the new comment first, with the signed-in user as its author.
    EXPECT_EQ(page->responseData.front()->comment(), "这球进得漂亮😀");
    ASSERT_TRUE(page->responseData.front()->user());
    EXPECT_EQ(page->responseData.front()->user()->nickname(), "扎沃球迷");
    // After an accepted send the field is cleared and no longer first responder.
    EXPECT_EQ(page->commentTextField()->text(), "");
    EXPECT_FALSE(page->commentTextField()->isFirstResponder());
    auto cell = std::dynamic_pointer_cast<CommendCell>(page->tableView()->cellForRow({0, 0}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->content()->text, "这球进得漂亮😀");
    server.stop();
}

}  // namespace
}  // namespace playbacktest
