// Waiting: letting the app run, and waiting for a text to show.
#include "app/driver/CommandWords.hpp"
#include "app/driver/DriverCall.hpp"
#include "platform/foundation/RunLoop.hpp"

namespace ui = platform::ui;
using namespace command_words;

namespace waiting_commands {

// Takes exactly one argument; any other count, or a value that seconds() turns into zero or less,
// fails at once. The command ends only when the run loop fires the handle from call.later(), so
// "wait 2" holds the driver for two seconds while the app keeps running.
void wait(DriverCall& call) {
    auto& w = call.w;
    double secs = w.size() == 2 ? seconds(w[1]) : -1;
    if (secs <= 0) return call.fail("wait needs a number of seconds");
    platform::RunLoop::main().after(secs, [end = call.later()] {
        end.show();
        end.finish();
    });
}

void expect(DriverCall& call) {
    auto& w = call.w;
    if (w.size() < 2 || w.size() > 3 || w[1].empty()) return call.fail("expect needs a text (and seconds)");
    double secs = 0;
    // The assignment runs only when a third word is given; with two words secs stays 0, so a
    // missing text fails at once further down instead of polling.
    if (w.size() == 3 && (secs = seconds(w[2])) <= 0) return call.fail("expect's time must be seconds");
    const std::string text = w[1];
    // Captures a copy of the text so the check can outlive this call inside the timer.
    auto shows = [text] { return ui::ScreenOutline::capture().text().find(text) != std::string::npos; };
    if (shows()) {
        call.out() << "ok: the screen shows \"" << text << "\"" << std::endl;
        return call.finish();
    }
    if (secs <= 0) return call.fail("the screen does not show \"" + text + "\"");
    auto& loop = platform::RunLoop::main();
    double deadline = loop.now() + secs;
    // The inner pointer is filled only after every() returns, so the closure captures the outer
    // holder and reaches the timer through it.
    auto timer = std::make_shared<std::shared_ptr<platform::Timer>>();
    *timer = loop.every(0.1, [end = call.later(), shows, deadline, text, timer] {
        if (end.gone()) return;
        bool ok = shows();
        // Keeps ticking while the text is missing and time is left; with 1 second that is about
        // ten checks.
        if (!ok && platform::RunLoop::main().now() < deadline) return;
        (*timer)->invalidate();
        // The handle is copied into a local before the reset so it stays usable afterwards.
        auto finish = end;
        timer->reset();  // the timer held the closure that holds it
        if (ok) {
            finish.say("ok: the screen shows \"" + text + "\"");
            finish.finish();
        } else {
            finish.fail("the screen does not show \"" + text + "\"");
        }
    });
}

}  // namespace waiting_commands
