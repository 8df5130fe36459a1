// Navigation: back, tab and open.
#include <algorithm>

#include "app/driver/CommandWords.hpp"
#include "app/driver/DriverCall.hpp"
#include "app/driver/ScreenOpening.hpp"
#include "platform/ui/TabBarController.hpp"

using namespace command_words;

namespace navigation_commands {

void back(DriverCall& call) {
    // Any word after back makes the command fail without acting.
    if (call.w.size() != 1) return call.fail("back takes nothing more");
    std::string error;
    bool ok = screen_opening::goBack(error);
    call.acted(ok, error);
}

void tab(DriverCall& call) {
    auto& w = call.w;
    auto tabs = call.outline.controllers().tabs;
    // n stays -1 unless exactly one word follows, so `tab` alone or `tab 1 2` fails with the range
    // message.
    long n = w.size() == 2 ? wholeNumber(w[1]) : -1;
    // The tab-bar check comes first, so a screen with no tab bar never reads viewControllers().
    if (!tabs) return call.fail("there is no tab bar on the screen");
    if (n < 1 || n > static_cast<long>(tabs->viewControllers().size()))
        return call.fail("tab needs a number from 1 to " + std::to_string(tabs->viewControllers().size()));
    // The person's number counts from 1 and the index from 0: `tab 2` taps index 1.
    call.acted(tabs->tapTab(n - 1), "the tab bar refused tab " + w[1]);
}

void open(DriverCall& call) {
    auto& w = call.w;
    if (w.size() < 2) return call.fail("open needs a screen's name (see help)");
    auto& list = CommandDriver::openers();
    // Names match exactly and the first matching opener wins.
    auto it = std::find_if(list.begin(), list.end(), [&](const CommandDriver::Opener& o) { return o.name == w[1]; });
    if (it == list.end()) return call.fail("there is no screen named \"" + w[1] + "\" (see help)");
    std::string error;
    // Everything after the screen's name becomes its argument: `open match 42` passes "42", and
    // `open x "a b"` passes a b without its quotes.
    bool ok = screen_opening::showScreen(*it, restAfter(call.line, 2), error);
    call.acted(ok, error);
}

}  // namespace navigation_commands
