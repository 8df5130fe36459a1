#pragma once
#include <filesystem>
#include <functional>
#include <iostream>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace platform::ui {
class ViewController;
}

// Drives the running app like a phone: prints the visible screen as an
// outline, takes touch-like commands one a line (from a terminal or a
// script) and writes snapshots. It uses only what the platform's views and
// controllers expose publicly, never a screen's own members. The main loop
// runs in real time between commands and while a command waits. Main
// thread only; needs the run loop's real clock.
class CommandDriver {
public:
    // A screen the driver can open by name (`open NAME [ARG]`), also listed
    // on the launcher shown when start-up leaves the window empty.
    struct Opener {
        std::string name;
        std::string help;
        // Makes the screen; ARG is the rest of the command (may be empty).
        std::function<std::shared_ptr<platform::ui::ViewController>(const std::string& arg)> make;
        bool modal = false;  // presented over everything, else pushed
        // Before making it: an error line when ARG names nothing to open.
        std::function<std::string(const std::string& arg)> refuse = {};
    };
    // App-wide; a second registration of a name replaces the first.
    static void registerOpener(Opener opener);
    static const std::vector<Opener>& openers();

    // A command the app adds beside the built-in ones (`NAME ARG...`). It
    // may print lines through `say` and take its time on the main loop; it
    // calls finished once, with an error line or an empty text. Both do
    // nothing once the driver is gone.
    struct Command {
        using Say = std::function<void(const std::string& line)>;
        using Finished = std::function<void(const std::string& error)>;
        std::string name;
        std::string help;  // one line: its arguments and what it does
        std::function<void(const std::string& arg, Say say, Finished finished)> run;
        // False for a command that changes nothing on screen: it answers
        // at once, without printing the screen.
        bool showsScreen = true;
    };
    // App-wide; a second registration of a name replaces the first. A
    // built-in command's name is never looked up here.
    static void registerCommand(Command command);
    static const std::vector<Command>& commands();
    // How the phone opens the app with an address (an outside application's
    // answer): the app's handler, set at start-up.
    using InboundAddressHandler = std::function<bool(const std::string& address, const std::string& sourceApp)>;
    static void setInboundAddressHandler(InboundAddressHandler handler);
    // Plays the WeChat or Weibo application answering the authorisation the
    // app asked it for; false (with error) when none is open.
    static bool answerOutsideAuthorization(bool granted, std::string& error);

    // The app's screens that can be opened by name (see DriverOpeners.cpp).
    static void registerAppOpeners();

    // The program's driven mode: a script when given (status 1 when a
    // command failed, 2 when it cannot be read), else the terminal.
    static int runFromCommandLine(const std::string& script, const std::filesystem::path& snapshotDir);

    static constexpr const char* kLauncherTitle = "matchday";
    static constexpr double kDefaultSettleLimitSeconds = 5;
    // How often a wait for quiet looks again while requests are in flight.
    static constexpr double kQuietPollSeconds = 0.005;

    explicit CommandDriver(std::ostream& out);
    CommandDriver(const CommandDriver&) = delete;
    CommandDriver& operator=(const CommandDriver&) = delete;

    // Relative snapshot file names are written here (default: the current folder).
    std::filesystem::path snapshotDir;
    // The folder of the script being run: a relative picture name it gives
    // (`scan`) is looked for there before the current folder.
    static inline std::filesystem::path scriptFolder;
    // After an acting command, and for the first screen, the screen is
    // printed once the app is quiet (appIsQuiet, for a turn of the loop),
    // or after settleLimitSeconds at most.
    double settleLimitSeconds = kDefaultSettleLimitSeconds;
    // Interactive: a prompt after each answer.
    bool prompt = false;
    // How often the screen is looked at for what arrived by itself.
    static constexpr double kArrivalPollSeconds = 0.1;

    // Shows the launcher when there is no key window with a screen in it.
    void ensureScreen();
    // Prints the addresses the app opened outside itself since the last
    // time (the store, mail, ...), then the outline of the key window.
    void show();

    // Runs the commands of a script, one a line, each after the previous one
    // has settled, on the main loop; returns when the script ends, `quit`
    // runs or the loop is stopped. The number of failed commands.
    int runScript(std::istream& in);
    // Reads commands from `in` on a thread of its own while the main loop
    // runs; ends at end of input, `quit` or when the loop is stopped. What
    // arrives on the screen by itself between commands (a reminder's alert,
    // a page a notification opened, a late reply's toast) is printed once
    // the app is quiet, as after a command.
    int runInteractive(std::istream& in = std::cin);

    int failures() const { return failures_; }

private:
    friend struct DriverCall;
    friend struct LaterEnd;
    using Done = std::function<void()>;
    // Runs one command line; calls done once it has finished (at once, or
    // after the loop ran for it). The built-in commands are in app/driver.
    void handle(const std::string& line, Done done);
    // One line of error; nothing else changes.
    void fail(const std::string& message, const Done& done);
    void settleThenShow(const Done& done);
    // The first screen: printed once start-up's requests are answered.
    void settleFirstScreen(const Done& done);
    // Runs the loop until the app is quiet (at most settleLimitSeconds), then done.
    void awaitQuiet(const Done& done);
    // Nothing moving on the screen (animations and transitions ended), no
    // request in flight and no page loading.
    static bool appIsQuiet();

    // What the screen showed when last printed, to tell what arrived since
    // by itself (an alert, a screen on top, a toast).
    struct ScreenMark {
        const void* top = nullptr;
        const void* prompt = nullptr;
        std::vector<const void*> toasts;
    };
    static ScreenMark markNow();
    // Interactive, between commands: prints the screen again once the app
    // is quiet when something arrived on it with no command.
    void watchArrivals();

    std::ostream& out_;
    ScreenMark printedMark_;
    bool commandRunning_ = false;
    bool arrivalPending_ = false;
    int failures_ = 0;
    bool quit_ = false;
    std::size_t openedSeen_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
