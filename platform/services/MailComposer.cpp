/*
 * Holds, in one shared state, whether mail can be sent and every composer create() makes. That
 * list keeps strong references, so each composer lives at least as long as the record. finish()
 * stores the result first, then tells the delegate if it still exists.
 */
#include "platform/services/MailComposer.hpp"

#include "platform/foundation/SharedInstance.hpp"

namespace platform {

namespace {
struct MailState {
    bool canSend = false;
    std::vector<std::shared_ptr<MailComposer>> composed;
};
MailState& state() { return sharedInstance<MailState>(); }
}  // namespace

bool MailComposer::canSendMail() { return state().canSend; }
void MailComposer::setCanSendMail(bool canSend) { state().canSend = canSend; }

std::shared_ptr<MailComposer> MailComposer::create() {
    // The constructor is private, which make_shared cannot reach, hence the plain new.
    auto composer = std::shared_ptr<MailComposer>(new MailComposer());
    state().composed.push_back(composer);
    return composer;
}

std::vector<std::shared_ptr<MailComposer>> MailComposer::composed() { return state().composed; }

std::shared_ptr<MailComposer> MailComposer::latest() {
    auto& all = state().composed;
    return all.empty() ? nullptr : all.back();
}

void MailComposer::finish(MailComposeResult result, std::optional<Error> error) {
    result_ = result;
    auto self = shared_from_this();  // the delegate usually dismisses (releases) the sheet
    if (auto d = delegate_.lock()) d->mailComposeControllerDidFinish(*this, result, error);
}

}  // namespace platform
