#pragma once
#include <filesystem>
#include <functional>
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
    };
    // App-wide; a second registration of a name replaces the first. A
    // built-in command's name is never looked up here.
    static void registerCommand(Command command);
    static const std::vector<Command>& commands();
    // The app's screens that can be opened by name (see DriverOpeners.cpp).
    static void registerAppOpeners();

    // The program's driven mode: a script when given (status 1 when a
    // command failed, 2 when it cannot be read), else the terminal.
    static int runFromCommandLine(const std::string& script, const std::filesystem::path& snapshotDir);

    static constexpr const char* kLauncherTitle = "matchday";
    static constexpr double kDefaultSettleSeconds = 0.5;

    explicit CommandDriver(std::ostream& out);
    CommandDriver(const CommandDriver&) = delete;
    CommandDriver& operator=(const CommandDriver&) = delete;

    // Relative snapshot file names are written here (default: the current folder).
    std::filesystem::path snapshotDir;
    // How long the main loop runs after an acting command before the screen
    // is printed (animated transitions take 0.35 s).
    double settleSeconds = kDefaultSettleSeconds;
    // Interactive: a prompt after each answer.
    bool prompt = false;

    // Shows the launcher when there is no key window with a screen in it.
    void ensureScreen();
    // Prints the outline of the key window.
    void show();

    // Runs the commands of a script, one a line, each after the previous one
    // has settled, on the main loop; returns when the script ends, `quit`
    // runs or the loop is stopped. The number of failed commands.
    int runScript(std::istream& in);
    // Reads commands from standard input on a thread of its own while the
    // main loop runs; ends at end of input, `quit` or when the loop is stopped.
    int runInteractive();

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

    std::ostream& out_;
    int failures_ = 0;
    bool quit_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
