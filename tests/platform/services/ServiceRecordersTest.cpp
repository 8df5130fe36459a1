/*
 * Tests that platform services record what the app asked of them, so a test can read it back, and
 * that platform::shared::resetAll clears the records checked here. Each test drives a service
 * through its shared instance, checks the record, then resets and checks the record again. The
 * sharing kit keeps a bounded list of its calls and shows one share sheet at a time. A press on
 * that sheet reports to the app's callback later, so those checks wait for the report.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Environment.hpp"
#include "platform/services/MailComposer.hpp"
#include "platform/services/Pasteboard.hpp"
#include "platform/services/ShareSheet.hpp"
#include "platform/services/SharingKit.hpp"
#include "platform/services/SystemUrlOpener.hpp"
#include "platform/services/Vibration.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/ScreenOutline.hpp"
#include "platform/ui/ViewController.hpp"
#include "tests/support/AppHome.hpp"

using platform::MailComposer;
using platform::MailComposeResult;

namespace {

class ServiceRecordersTest : public testsupport::AppHomeTest {};

// Delegate that keeps every result a composer reports, in order, so a test can check both that the
// callback ran and how many times.
class RecordingMailDelegate : public platform::MailComposeDelegate {
public:
    std::vector<MailComposeResult> results;
    void mailComposeControllerDidFinish(MailComposer&, MailComposeResult r,
                                        const std::optional<platform::Error>&) override {
        results.push_back(r);
    }
};

}  // namespace

TEST_F(ServiceRecordersTest, PasteboardAndVibrationRecordUntilReset) {
    auto& board = platform::Pasteboard::general();
    // Holds only if the test starts with an empty pasteboard; the change count of 1 below also
    // assumes no earlier write in this test's state.
    EXPECT_FALSE(board.string());
    board.setString("http://127.0.0.1/page");
    EXPECT_EQ(board.string().value_or(""), "http://127.0.0.1/page");
    EXPECT_EQ(board.changeCount(), 1);

    // The expected list shows the named constant recorded as 4095, the same as the literal. Every
    // call is kept, duplicates included.
    platform::Vibration::shared().playSystemSound(platform::Vibration::kSystemSoundVibrate);
    platform::Vibration::shared().playSystemSound(4095);
    EXPECT_EQ(platform::Vibration::shared().played(), (std::vector<std::uint32_t>{4095, 4095}));

    // The reads after the reset show that both the pasteboard string and the vibration list were
    // cleared.
    platform::shared::resetAll();
    EXPECT_FALSE(platform::Pasteboard::general().string());
    EXPECT_TRUE(platform::Vibration::shared().played().empty());
}

TEST_F(ServiceRecordersTest, UrlOpenerOpensOnlyHandledSchemesAndSharesTheApplicationRecord) {
    auto& opener = platform::SystemUrlOpener::shared();
    EXPECT_TRUE(opener.canOpenURL("https://example.com/"));
    // An unregistered scheme can't be opened, and the refused open is also left out of the record
    // checked below.
    EXPECT_FALSE(opener.canOpenURL("googlechrome://example.com/"));
    EXPECT_FALSE(opener.openURL("googlechrome://example.com/"));
    opener.setCanOpenScheme("googlechrome", true);
    // The scheme was registered in lowercase and is matched here in mixed case, so the scheme
    // check ignores case.
    EXPECT_TRUE(opener.canOpenURL("GoogleChrome://example.com/"));
    EXPECT_TRUE(opener.openURL("googlechrome://example.com/"));
    // http needs no registration, like https above.
    EXPECT_TRUE(opener.openURL("http://example.com/"));
    // Only the two successful opens are listed, in call order.
    EXPECT_EQ(opener.openedUrls(), (std::vector<std::string>{"googlechrome://example.com/", "http://example.com/"}));
    // The application's list of opened URLs is the same record as the opener's, so the two must
    // compare equal.
    EXPECT_EQ(platform::ui::Application::shared().openedURLs(), opener.openedUrls());

    // The reset also forgets schemes registered with setCanOpenScheme, not only the list of opened
    // addresses.
    platform::shared::resetAll();
    EXPECT_TRUE(opener.openedUrls().empty());
    EXPECT_FALSE(opener.canOpenURL("googlechrome://example.com/"));
}

TEST_F(ServiceRecordersTest, MailComposerKeepsWhatTheAppFilledInAndReportsTheUsersChoice) {
    // Sending mail is off until a test turns it on.
    EXPECT_FALSE(MailComposer::canSendMail());
    MailComposer::setCanSendMail(true);
    EXPECT_TRUE(MailComposer::canSendMail());

    auto delegate = std::make_shared<RecordingMailDelegate>();
    auto composer = MailComposer::create();
    composer->setMailComposeDelegate(delegate);
    composer->setSubject("比赛");
    composer->setMessageBody("http://127.0.0.1/page", false);
    composer->setModalPresentationStyle(2);
    // latest() returns the composer created most recently.
    EXPECT_EQ(MailComposer::latest(), composer);
    // No recipients were set, so the list stays empty; the composer keeps only what was filled in.
    EXPECT_TRUE(composer->toRecipients().empty());
    // The false passed to setMessageBody is what isBodyHTML reports.
    EXPECT_FALSE(composer->isBodyHTML());
    EXPECT_EQ(composer->modalPresentationStyle(), 2);

    // The delegate has already heard the result when finish returns, since the check follows with
    // no wait. The composer also keeps it as its result.
    composer->finish(MailComposeResult::Sent);
    EXPECT_EQ(delegate->results, (std::vector<MailComposeResult>{MailComposeResult::Sent}));
    EXPECT_EQ(composer->result(), MailComposeResult::Sent);

    // The reset turns sending off again and empties the list of composers made.
    platform::shared::resetAll();
    EXPECT_FALSE(MailComposer::canSendMail());
    EXPECT_TRUE(MailComposer::composed().empty());
}

// Addresses other applications open the app with come from outside: a long
// run keeps only the latest of them, not every one since launch.
TEST_F(ServiceRecordersTest, TheSharingKitKeepsOnlyItsLatestCalls) {
    auto& kit = platform::SharingKit::shared();
    // 2000 incoming addresses, numbered 0 to 1999, all from the same source app.
    for (int i = 0; i < 2000; ++i) kit.handleOpenURL("wb123://response?n=" + std::to_string(i), "com.sina.weibo");
    const auto& calls = kit.calls();
    // Only the latest 500 are kept. With 2000 calls the oldest one left is 2000 - 500 = 1500 and
    // the newest is 1999.
    ASSERT_EQ(calls.size(), 500u);
    EXPECT_EQ(calls.front().args.at(0), "wb123://response?n=1500");
    EXPECT_EQ(calls.back().args.at(0), "wb123://response?n=1999");
}

// The share sheet is on screen with a button a target and cancel last; a
// press ends the share with that target, as the person chose.
TEST_F(ServiceRecordersTest, TheShareSheetShowsItsTargetsAndAPressEndsTheShare) {
    using Kit = platform::SharingKit;
    // Each case is a button title to press, plus the state and target the callback must then
    // report.
    struct Case {
        const char* press;
        int state;
        int target;
    };
    const Case cases[] = {
        {"微信朋友圈", Kit::ShareSuccess, Kit::ShareTypeWeChatTimeline},
        {"复制链接", Kit::ShareSuccess, Kit::ShareTypeCopy},
        {"取消", Kit::ShareCancel, Kit::ShareTypeSinaWeibo},
    };
    auto& kit = Kit::shared();
    auto page = std::make_shared<platform::ui::ViewController>();
    // Seven targets give seven buttons in this order, with the cancel button added as an eighth.
    const std::vector<int> targets{1, 22, 23, 24, 18, 19, 21};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.press);
        // Made fresh for each case, so a report from one press can't satisfy the next case's
        // check.
        std::vector<std::pair<int, int>> results;
        // Empty options and two false flags; only the title is set, and the sheet shows it as its
        // title.
        kit.showShareActionSheet(page, targets, {}, {.title = "分享内容"}, false, false,
                                 [&](int type, int state, const platform::Error*) { results.emplace_back(type, state); });
        auto sheet = kit.sheet();
        ASSERT_TRUE(sheet);
        // While it is shown, the sheet is the prompt on top of the screen.
        EXPECT_EQ(platform::ui::promptOnTop(), sheet);
        EXPECT_EQ(sheet->kindName(), "share sheet");
        EXPECT_EQ(sheet->title, "分享内容");
        std::vector<std::string> titles;
        for (long k = 0; k < sheet->numberOfButtons(); ++k) titles.push_back(sheet->buttonTitleAtIndex(k));
        EXPECT_EQ(titles, (std::vector<std::string>{"新浪微博", "微信好友", "微信朋友圈", "QQ", "邮件", "短信", "复制链接",
                                                    "取消"}));
        // The press is made by button title, and its result says whether a button took it.
        ASSERT_TRUE(sheet->pressButton(std::string(c.press)));
        // A press hides the sheet and ends sharing at once. The callback's report comes later,
        // which is why it is waited for.
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_FALSE(kit.isSharing());
        ASSERT_TRUE(waitFor([&] { return !results.empty(); }));
        // Exactly one report per press; the cancel case pairs ShareCancel with the type listed in
        // its case.
        EXPECT_EQ(results, (std::vector<std::pair<int, int>>{{c.target, c.state}}));
    }

    // A sheet shown over one still open replaces it; the old one is never
    // reported, and a test's finish takes the new one off the screen.
    int reported = 0;
    // The callbacks add 1 and 10, so the sum shows which ones fired: 10 means only the second, 1
    // only the first, 11 both.
    kit.showShareActionSheet(page, {1}, {}, {}, false, false, [&](int, int, const platform::Error*) { reported += 1; });
    auto first = kit.sheet();
    kit.showShareActionSheet(page, {18}, {}, {}, false, false, [&](int, int, const platform::Error*) { reported += 10; });
    // The replaced sheet is hidden and refuses a press on its first button.
    EXPECT_FALSE(first->isVisible());
    EXPECT_FALSE(first->pressButton(0l));
    // finishShare ends the share that is current, here the second one, with a failure state, a
    // code and a message.
    kit.finishShare(Kit::ShareFail, 3, "失败");
    EXPECT_FALSE(platform::ui::promptOnTop());
    ASSERT_TRUE(waitFor([&] { return reported != 0; }));
    EXPECT_EQ(reported, 10);
}
