#include <gtest/gtest.h>

#include "platform/foundation/Environment.hpp"
#include "platform/services/MailComposer.hpp"
#include "platform/services/Pasteboard.hpp"
#include "platform/services/SystemUrlOpener.hpp"
#include "platform/services/Vibration.hpp"
#include "platform/ui/Application.hpp"
#include "tests/support/AppHome.hpp"

using platform::MailComposer;
using platform::MailComposeResult;

namespace {

class ServiceRecordersTest : public testsupport::AppHomeTest {};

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
    EXPECT_FALSE(board.string());
    board.setString("http://127.0.0.1/page");
    EXPECT_EQ(board.string().value_or(""), "http://127.0.0.1/page");
    EXPECT_EQ(board.changeCount(), 1);

    platform::Vibration::shared().playSystemSound(platform::Vibration::kSystemSoundVibrate);
    platform::Vibration::shared().playSystemSound(4095);
    EXPECT_EQ(platform::Vibration::shared().played(), (std::vector<std::uint32_t>{4095, 4095}));

    platform::shared::resetAll();
    EXPECT_FALSE(platform::Pasteboard::general().string());
    EXPECT_TRUE(platform::Vibration::shared().played().empty());
}

TEST_F(ServiceRecordersTest, UrlOpenerOpensOnlyHandledSchemesAndSharesTheApplicationRecord) {
    auto& opener = platform::SystemUrlOpener::shared();
    EXPECT_TRUE(opener.canOpenURL("https://example.com/"));
    EXPECT_FALSE(opener.canOpenURL("googlechrome://example.com/"));
    EXPECT_FALSE(opener.openURL("googlechrome://example.com/"));
    opener.setCanOpenScheme("googlechrome", true);
    EXPECT_TRUE(opener.canOpenURL("GoogleChrome://example.com/"));
    EXPECT_TRUE(opener.openURL("googlechrome://example.com/"));
    EXPECT_TRUE(opener.openURL("http://example.com/"));
    EXPECT_EQ(opener.openedUrls(), (std::vector<std::string>{"googlechrome://example.com/", "http://example.com/"}));
    EXPECT_EQ(platform::ui::Application::shared().openedURLs(), opener.openedUrls());

    platform::shared::resetAll();
    EXPECT_TRUE(opener.openedUrls().empty());
    EXPECT_FALSE(opener.canOpenURL("googlechrome://example.com/"));
}

TEST_F(ServiceRecordersTest, MailComposerKeepsWhatTheAppFilledInAndReportsTheUsersChoice) {
    EXPECT_FALSE(MailComposer::canSendMail());
    MailComposer::setCanSendMail(true);
    EXPECT_TRUE(MailComposer::canSendMail());

    auto delegate = std::make_shared<RecordingMailDelegate>();
    auto composer = MailComposer::create();
    composer->setMailComposeDelegate(delegate);
    composer->setSubject("比赛");
    composer->setMessageBody("http://127.0.0.1/page", false);
    composer->setModalPresentationStyle(2);
    EXPECT_EQ(MailComposer::latest(), composer);
    EXPECT_TRUE(composer->toRecipients().empty());
    EXPECT_FALSE(composer->isBodyHTML());
    EXPECT_EQ(composer->modalPresentationStyle(), 2);

    composer->finish(MailComposeResult::Sent);
    EXPECT_EQ(delegate->results, (std::vector<MailComposeResult>{MailComposeResult::Sent}));
    EXPECT_EQ(composer->result(), MailComposeResult::Sent);

    platform::shared::resetAll();
    EXPECT_FALSE(MailComposer::canSendMail());
    EXPECT_TRUE(MailComposer::composed().empty());
}
