#pragma once
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/CommandDriver.hpp"
#include "platform/ui/ScreenOutline.hpp"

// The end of a command that finishes later on the main loop. Every call
// does nothing once the driver is gone.
struct LaterEnd {
    CommandDriver* driver;
    std::weak_ptr<bool> alive;
    std::function<void()> done;

    bool gone() const { return alive.expired(); }
    void say(const std::string& text) const {
        if (!gone()) driver->out_ << text << std::endl;
    }
    void show() const {
        if (!gone()) driver->show();
    }
    void finish() const {
        if (!gone()) done();
    }
    void fail(const std::string& message) const {
        if (!gone()) driver->fail(message, done);
    }
};

// One command line being run: its words, the screen as it was when the
// line came, and the ways to end it. Every command ends through exactly
// one of finish, fail or acted.
struct DriverCall {
    CommandDriver& driver;
    std::string line;                   // trimmed at the end
    std::vector<std::string> w;         // its words; w[0] is the command
    platform::ui::ScreenOutline outline;
    std::function<void()> done;

    std::ostream& out() const { return driver.out_; }
    const std::string& cmd() const { return w[0]; }
    // The command ended with nothing to print.
    void finish() const { done(); }
    // One line of error; nothing else changes.
    void fail(const std::string& message) const { driver.fail(message, done); }
    // The command acted: the screen is printed once it has settled; else
    // it failed with error.
    void acted(bool ok, const std::string& error) const {
        if (ok) driver.settleThenShow(done);
        else driver.fail(error, done);
    }
    // The outline's item numbered by word `at`; none (with error) when the
    // word is missing or no such number is shown.
    const platform::ui::OutlineItem* itemArg(std::size_t at, std::string& error) const;
    // While an alert or sheet is on top it takes every touch: the one line
    // a touch elsewhere answers.
    std::string promptIsOpen() const {
        auto kind = outline.prompt() ? outline.prompt()->kindName() : std::string("alert");
        return std::string(kind.find_first_of("aeiou") == 0 ? "an " : "a ") + kind + " is open: answer it first";
    }
    // No command runs after this one.
    void quit() const { driver.quit_ = true; }
    // For a command that ends later.
    LaterEnd later() const { return {&driver, driver.alive_, done}; }
};

// A built-in command; the registry (DriverRegistry.cpp) names them.
using DriverCommand = void (*)(DriverCall& call);
// The built-in command of that name, or none.
DriverCommand findDriverCommand(const std::string& name);
// Whether the command touches the screen (an open alert or sheet refuses
// it); `tap` is judged by what it aims at.
bool touchesUnderPrompt(const std::string& name);
// The text `help` prints above the app's own commands.
extern const char* const kDriverHelp;

// Each group's commands (one file each).
namespace touch_commands {
void tap(DriverCall&);
void doubletap(DriverCall&);
void row(DriverCall&);
void swipe(DriverCall&);
void pull(DriverCall&);
void scroll(DriverCall&);
void alert(DriverCall&);
}  // namespace touch_commands
namespace text_commands {
void type(DriverCall&);
void clear(DriverCall&);
}  // namespace text_commands
namespace navigation_commands {
void back(DriverCall&);
void tab(DriverCall&);
void open(DriverCall&);
}  // namespace navigation_commands
namespace system_commands {
void network(DriverCall&);
void notifications(DriverCall&);
void fire(DriverCall&);
void clock(DriverCall&);
void share(DriverCall&);
void authorize(DriverCall&);
}  // namespace system_commands
namespace phone_commands {
void home(DriverCall&);
void tapIcon(DriverCall&);
void tapStatusBar(DriverCall&);
void push(DriverCall&);
void pushservice(DriverCall&);
}  // namespace phone_commands
namespace waiting_commands {
void wait(DriverCall&);
void expect(DriverCall&);
}  // namespace waiting_commands
namespace output_commands {
void help(DriverCall&);
void show(DriverCall&);
void quit(DriverCall&);
void echo(DriverCall&);
void snapshot(DriverCall&);
}  // namespace output_commands
