// The built-in commands by name; each group's file holds their code.
#include <algorithm>
#include <iterator>
#include <utility>

#include "app/driver/DriverCall.hpp"

// Searches the table in order. Some names share one function (exit with quit, return with type),
// so that function can tell which name was used only through call.cmd().
DriverCommand findDriverCommand(const std::string& name) {
    // Built once as a static const table; tapIcon and tapStatusBar have no name in it.
    static const std::pair<const char*, DriverCommand> kCommands[] = {
        // output
        {"help", output_commands::help},
        {"show", output_commands::show},
        {"quit", output_commands::quit},
        {"exit", output_commands::quit},
        {"echo", output_commands::echo},
        {"snapshot", output_commands::snapshot},
        // touch
        {"tap", touch_commands::tap},
        {"doubletap", touch_commands::doubletap},
        {"row", touch_commands::row},
        {"swipe", touch_commands::swipe},
        {"pull", touch_commands::pull},
        {"scroll", touch_commands::scroll},
        {"alert", touch_commands::alert},
        // text
        {"type", text_commands::type},
        {"return", text_commands::type},
        {"clear", text_commands::clear},
        // navigation
        {"back", navigation_commands::back},
        {"tab", navigation_commands::tab},
        {"open", navigation_commands::open},
        // waiting
        {"wait", waiting_commands::wait},
        {"expect", waiting_commands::expect},
        // system
        {"network", system_commands::network},
        {"notifications", system_commands::notifications},
        {"fire", system_commands::fire},
        {"clock", system_commands::clock},
        {"share", system_commands::share},
        {"authorize", system_commands::authorize},
        // the phone's life around the app
        {"home", phone_commands::home},
        {"push", phone_commands::push},
        {"pushservice", phone_commands::pushservice},
    };
    // Names are compared exactly and case-sensitively, so "Tap" finds nothing; an unknown name
    // gives nullptr, which the caller must check before calling.
    auto it = std::find_if(std::begin(kCommands), std::end(kCommands), [&](auto& c) { return name == c.first; });
    return it == std::end(kCommands) ? nullptr : it->second;
}

// tap, alert, wait, expect, the output commands and the system and phone commands are not listed,
// so they are not refused while an alert or sheet is open; tap is judged by what it aims at.
bool touchesUnderPrompt(const std::string& name) {
    static const char* const kTouches[] = {"doubletap", "row",  "swipe", "pull", "scroll", "type",
                                           "return",    "clear", "back", "tab",  "open"};
    // An exact, case-sensitive match; a name missing from the list gives false.
    return std::find_if(std::begin(kTouches), std::end(kTouches), [&](const char* c) { return name == c; }) !=
           std::end(kTouches);
}
