#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.hpp"
#include "platform/ui/ViewController.hpp"

namespace platform {

enum class MailComposeResult { Cancelled = 0, Saved = 1, Sent = 2, Failed = 3 };

class MailComposer;

class MailComposeDelegate {
public:
    virtual ~MailComposeDelegate() = default;
    virtual void mailComposeControllerDidFinish(MailComposer& composer, MailComposeResult result,
                                                const std::optional<Error>& error) = 0;
};

// The system mail sheet, a screen the app presents. Nothing is sent: a test
// reads what the app filled in and plays the user's choice with finish().
// Every composer made is recorded until the next reset.
class MailComposer : public ui::ViewController {
public:
    // Whether a mail account is set up; none on this machine unless a test says so.
    static bool canSendMail();
    static void setCanSendMail(bool canSend);

    static std::shared_ptr<MailComposer> create();
    // Every composer made since the last reset, oldest first.
    static std::vector<std::shared_ptr<MailComposer>> composed();
    static std::shared_ptr<MailComposer> latest();

    void setMailComposeDelegate(std::weak_ptr<MailComposeDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<MailComposeDelegate> mailComposeDelegate() const { return delegate_.lock(); }

    void setSubject(std::string subject) { subject_ = std::move(subject); }
    const std::string& subject() const { return subject_; }
    void setToRecipients(std::vector<std::string> to) { toRecipients_ = std::move(to); }
    const std::vector<std::string>& toRecipients() const { return toRecipients_; }
    void setCcRecipients(std::vector<std::string> cc) { ccRecipients_ = std::move(cc); }
    const std::vector<std::string>& ccRecipients() const { return ccRecipients_; }
    void setMessageBody(std::string body, bool isHTML) {
        body_ = std::move(body);
        isHTML_ = isHTML;
    }
    const std::string& messageBody() const { return body_; }
    bool isBodyHTML() const { return isHTML_; }

    // The toolkit's modal presentation style (2: form sheet).
    void setModalPresentationStyle(int style) { presentationStyle_ = style; }
    int modalPresentationStyle() const { return presentationStyle_; }

    // The user closes the sheet: the delegate hears the result at once.
    void finish(MailComposeResult result, std::optional<Error> error = std::nullopt);
    std::optional<MailComposeResult> result() const { return result_; }

private:
    MailComposer() = default;

    std::weak_ptr<MailComposeDelegate> delegate_;
    std::string subject_;
    std::vector<std::string> toRecipients_;
    std::vector<std::string> ccRecipients_;
    std::string body_;
    bool isHTML_ = false;
    int presentationStyle_ = 0;
    std::optional<MailComposeResult> result_;
};

}  // namespace platform
