// The phone's life around the app: the home button and the app's icon,
// the status bar, remote pushes and the push service.
#include "app/driver/CommandWords.hpp"
#include "app/driver/DriverCall.hpp"
#include "platform/services/NotificationCentre.hpp"
#include "platform/services/PushClient.hpp"
#include "platform/services/RemoteNotifications.hpp"
#include "platform/services/Vibration.hpp"
#include "platform/ui/Application.hpp"

namespace ui = platform::ui;
using namespace command_words;

namespace {

bool appInFront() { return ui::Application::shared().applicationState.get() == ui::ApplicationState::Active; }

}  // namespace

namespace phone_commands {

// The home button: the app resigns active and enters the background.
void home(DriverCall& call) {
    if (call.w.size() != 1) return call.fail("home takes nothing more");
    if (ui::Application::shared().applicationState.get() == ui::ApplicationState::Background)
        return call.fail("the app is in the background already (tap icon brings it back)");
    ui::Application::shared().pressHome();
    call.out() << "home: the app is in the background" << std::endl;
    call.finish();
}

// `tap icon`: the app's icon on the home screen brings it to the front.
void tapIcon(DriverCall& call) {
    if (appInFront()) return call.fail("the app is in front already (home sends it to the background)");
    ui::Application::shared().tapIcon();
    call.out() << "icon: the app is in front" << std::endl;
    call.acted(true, "");
}

// `tap statusbar`: the list of the page shown scrolls to its top.
void tapStatusBar(DriverCall& call) {
    bool scrolled = ui::Application::shared().tapStatusBar();
    call.out() << (scrolled ? "status bar: the list scrolled to its top" : "status bar: no list scrolled") << std::endl;
    call.acted(true, "");
}

// `push [PATH] "TEXT"`: the push service delivers a remote notification
// whose "url" is PATH (none when left out) and whose alert is TEXT.
void push(DriverCall& call) {
    auto& w = call.w;
    if (w.size() < 2 || w.size() > 3 || w.back().empty())
        return call.fail("push needs an optional path (video/ID, match/ID) and a text in quotes");
    platform::Dictionary payload{{"aps", platform::Dictionary{{"alert", w.back()}}}};
    if (w.size() == 3) payload["url"] = w[1];
    auto& vibration = platform::Vibration::shared();
    const auto vibrationsBefore = vibration.played().size();
    const bool inFront = appInFront();
    platform::RemoteNotifications::shared().deliver(payload);
    if (vibration.played().size() > vibrationsBefore) call.out() << "the phone vibrates" << std::endl;
    if (!inFront) {
        call.out() << "push: in the notification centre as " << platform::NotificationCentre::entries().size()
                   << std::endl;
        return call.finish();
    }
    call.out() << "push: delivered to the app" << std::endl;
    call.acted(true, "");
}

// `pushservice fail N` | `pushservice answer`: the push service fails its
// next N answers, or answers again.
void pushservice(DriverCall& call) {
    auto& w = call.w;
    auto& client = platform::PushClient::shared();
    if (w.size() == 2 && w[1] == "answer") {
        client.failNextAnswers(0);
        call.out() << "push service: answers" << std::endl;
        return call.finish();
    }
    long n = w.size() == 3 && w[1] == "fail" ? wholeNumber(w[2]) : -1;
    if (n < 1) return call.fail("pushservice needs fail and a number of answers, or answer");
    client.failNextAnswers(static_cast<int>(n));
    call.out() << "push service: fails its next " << n << " answers" << std::endl;
    call.finish();
}

}  // namespace phone_commands
