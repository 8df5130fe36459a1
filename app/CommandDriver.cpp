/*
 * Runs the app from text commands. App-wide registries hold openers and extra commands, `handle`
 * runs one line, and there are two run modes, both on the main `RunLoop`. `runScript` reads the
 * next line only after the previous command's done has been posted. `runInteractive` reads on a
 * detached thread gated by a condition variable and posts each line to the loop. After an acting
 * command, `awaitQuiet` polls until no animation runs, no request is in flight and no web view
 * loads, or until the settle limit, and then prints the screen. Every callback holds a weak copy
 * of `alive_` and does nothing once the driver is destroyed.
 */
#include "app/CommandDriver.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>
#include <utility>

#include "app/driver/CommandWords.hpp"
#include "app/driver/DriverCall.hpp"
#include "app/driver/Launcher.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/net/NetworkActivityIndicator.hpp"
#include "platform/ui/Animation.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/ScreenOutline.hpp"
#include "platform/ui/Toast.hpp"
#include "platform/ui/Window.hpp"
#include "platform/web/WebView.hpp"

namespace ui = platform::ui;

namespace {

// A function-local static is built on first use, so the list exists whenever `registerOpener` is
// first called, whatever the order of static initialisation.
std::vector<CommandDriver::Opener>& openerList() {
    static std::vector<CommandDriver::Opener> list;
    return list;
}

std::vector<CommandDriver::Command>& commandList() {
    static std::vector<CommandDriver::Command> list;
    return list;
}

}  // namespace

// A replaced opener keeps its original position, so listing order stays first-registration order.
void CommandDriver::registerOpener(Opener opener) {
    auto& list = openerList();
    for (auto& o : list) {
        if (o.name == opener.name) {
            o = std::move(opener);
            return;
        }
    }
    list.push_back(std::move(opener));
}

const std::vector<CommandDriver::Opener>& CommandDriver::openers() { return openerList(); }

void CommandDriver::registerCommand(Command command) {
    auto& list = commandList();
    for (auto& c : list) {
        if (c.name == command.name) {
            c = std::move(command);
            return;
        }
    }
    list.push_back(std::move(command));
}

const std::vector<CommandDriver::Command>& CommandDriver::commands() { return commandList(); }

CommandDriver::CommandDriver(std::ostream& out) : out_(out) {}

// Leaves an existing key window with a root untouched. Otherwise it makes a window if there is
// none and roots it at a `Launcher` inside a navigation controller.
void CommandDriver::ensureScreen() {
    auto& app = ui::Application::shared();
    auto window = app.keyWindow();
    if (window && window->rootViewController()) return;
    if (!window) window = ui::Window::make();
    auto launcher = std::make_shared<Launcher>();
    launcher->setTitle(kLauncherTitle);
    window->setRootViewController(ui::NavigationController::withRoot(launcher));
    window->makeKeyAndVisible();
}

// Records identities only; the pointers are compared, never dereferenced.
CommandDriver::ScreenMark CommandDriver::markNow() {
    ScreenMark mark;
    mark.top = ui::shownControllers(ui::Application::shared().keyWindow()).top.get();
    mark.prompt = ui::promptOnTop().get();
    for (auto& t : ui::Toast::showing()) mark.toasts.push_back(t.get());
    return mark;
}

// Skipped while a command runs or a reprint is already pending. Arrival means the top screen
// changed, a new prompt appeared, or a toast is not in the last printed list. With printed toasts
// {A} and current {A,B}, B counts as new. With current {}, nothing arrived and the mark is just
// updated.
void CommandDriver::watchArrivals() {
    if (commandRunning_ || arrivalPending_) return;
    auto now = markNow();
    auto arrived = now.top != printedMark_.top || (now.prompt && now.prompt != printedMark_.prompt) ||
                   std::any_of(now.toasts.begin(), now.toasts.end(), [&](const void* t) {
                       return std::find(printedMark_.toasts.begin(), printedMark_.toasts.end(), t) ==
                              printedMark_.toasts.end();
                   });
    if (!arrived) {
        printedMark_ = now;  // what went away needs no print
        return;
    }
    arrivalPending_ = true;
    awaitQuiet([this] {
        arrivalPending_ = false;
        // A command typed meanwhile prints the screen itself.
        if (commandRunning_) return;
        out_ << "\n";
        show();
        out_ << "> " << std::flush;
    });
}

void CommandDriver::show() {
    printedMark_ = markNow();
    auto& opened = ui::Application::shared().openedURLs();
    // When the opened list has shrunk below the count already printed, counting restarts at zero.
    // With seen 3 and size 1, the one address is printed.
    if (openedSeen_ > opened.size()) openedSeen_ = 0;
    for (; openedSeen_ < opened.size(); ++openedSeen_) out_ << "opened outside the app: " << opened[openedSeen_] << "\n";
    out_ << ui::ScreenOutline::capture().text() << std::flush;
}

void CommandDriver::fail(const std::string& message, const Done& done) {
    ++failures_;
    out_ << "error: " << message << std::endl;
    done();
}

void CommandDriver::settleThenShow(const Done& done) {
    awaitQuiet([this, done] {
        show();
        done();
    });
}

void CommandDriver::settleFirstScreen(const Done& done) {
    // Start-up has sent the screen's requests by the time this runs, so it
    // is printed as soon as they are answered.
    awaitQuiet([this, done] {
        show();
        done();
    });
}

// Quiet requires the last animation's end time to be no later than now, a zero activity count and
// no web view loading.
bool CommandDriver::appIsQuiet() {
    auto& loop = platform::RunLoop::main();
    return ui::Animation::runningUntil() <= loop.now() &&
           platform::NetworkActivityIndicator::shared().activityCount() == 0 && !platform::WebView::anyLoading();
}

// The polling function holds itself only through a weak pointer, and the strong references live in
// the scheduled closures (`again`). When the chain stops scheduling, the function is freed with no
// reference cycle.
void CommandDriver::awaitQuiet(const Done& done) {
    auto& loop = platform::RunLoop::main();
    const double deadline = loop.now() + settleLimitSeconds;
    std::weak_ptr<bool> alive = alive_;
    // Each look comes after the loop has turned once: what the command
    // posted or set due at once (a reply's delivery, a reload) runs first.
    auto look = std::make_shared<std::function<void()>>();
    *look = [alive, deadline, done, weakLook = std::weak_ptr<std::function<void()>>(look)] {
        if (alive.expired()) return;
        auto& loop = platform::RunLoop::main();
        auto again = weakLook.lock();
        if (!again) return;
        // Once quiet or past the deadline, the check is repeated after a zero-delay timer and then
        // a posted task. `done` runs only if the app is still quiet or the deadline has passed;
        // otherwise polling resumes.
        if (loop.now() >= deadline || appIsQuiet()) {
            // Quiet for one more turn of timers (those due by now fire
            // before it) and of posted tasks: nothing they start.
            loop.after(0, [alive, deadline, done, again] {
                platform::RunLoop::main().post([alive, deadline, done, again] {
                    if (alive.expired()) return;
                    if (platform::RunLoop::main().now() >= deadline || appIsQuiet()) return done();
                    platform::RunLoop::main().after(0, [again] { (*again)(); });
                });
            });
            return;
        }
        // An animation ends at a known time; a request is looked at again soon.
        double wait = std::max(ui::Animation::runningUntil() - loop.now(), kQuietPollSeconds);
        loop.after(std::min(wait, deadline - loop.now()), [again] { (*again)(); });
    };
    loop.after(0, [look] { (*look)(); });
}

// Reads word `at` as an item number from the outline. A missing word, a number that is not
// positive, or a number with no matching item sets `error` and returns null.
const ui::OutlineItem* DriverCall::itemArg(std::size_t at, std::string& error) const {
    if (w.size() <= at) {
        error = cmd() + " needs the number of something on the screen";
        return nullptr;
    }
    long n = command_words::wholeNumber(w[at]);
    const ui::OutlineItem* item = n > 0 ? outline.item(static_cast<int>(n)) : nullptr;
    if (!item) error = "there is no [" + w[at] + "] on the screen";
    return item;
}

// Trailing CR, space and tab characters are stripped, and blank lines and lines starting with '#'
// finish at once. Built-in commands are looked up first, so a registered command with a built-in's
// name is never reached. While a prompt is open, built-ins that touch under it are refused with
// one error.
void CommandDriver::handle(const std::string& rawLine, Done done) {
    std::string line = rawLine;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    auto w = command_words::words(line);
    if (w.empty() || w[0].front() == '#') {
        done();
        return;
    }
    if (auto builtin = findDriverCommand(w[0])) {
        DriverCall call{*this, line, w, ui::ScreenOutline::capture(), std::move(done)};
        if (call.outline.prompt() && touchesUnderPrompt(w[0])) return call.fail(call.promptIsOpen());
        builtin(call);
        return;
    }
    const std::string& cmd = w[0];
    if (auto it = std::find_if(commands().begin(), commands().end(), [&](const Command& c) { return c.name == cmd; });
        it != commands().end()) {
        std::weak_ptr<bool> alive = alive_;
        // Shared by the finished callback so that only its first call counts; later calls are
        // ignored.
        auto once = std::make_shared<bool>(false);
        auto say = [this, alive](const std::string& text) {
            if (!alive.expired()) out_ << text << std::endl;
        };
        it->run(command_words::restAfter(line, 1), say, [this, alive, once, done, showsScreen = it->showsScreen](const std::string& err) {
            if (alive.expired() || *once) return;
            *once = true;
            // An error line counts a failure. A command that shows no screen finishes at once;
            // otherwise the screen is printed once the app settles.
            if (!err.empty()) return fail(err, done);
            if (!showsScreen) return done();
            settleThenShow(done);
        });
        return;
    }
    fail("unknown command \"" + cmd + "\" (try help)", done);
}

// Each call of `step` reads one line, and its done posts the next call instead of calling it
// directly, so every line starts on a fresh loop turn. `step` stays alive through the local shared
// pointer until `loop.run` returns.
int CommandDriver::runScript(std::istream& in) {
    auto& loop = platform::RunLoop::main();
    ensureScreen();
    std::weak_ptr<bool> alive = alive_;
    auto step = std::make_shared<std::function<void()>>();
    *step = [this, alive, &in, &loop, weakStep = std::weak_ptr<std::function<void()>>(step)] {
        if (alive.expired()) return;
        std::string line;
        // `quit` or end of input stops the loop, and the number of failed commands is returned.
        if (quit_ || !std::getline(in, line)) {
            loop.stop();
            return;
        }
        // Set for scripts by `runFromCommandLine`, echoing each line after "> ".
        if (prompt) out_ << "> " << line << std::endl;
        handle(line, [&loop, weakStep] {
            loop.post([weakStep] {
                if (auto s = weakStep.lock()) (*s)();
            });
        });
    };
    // The first screen is printed once start-up's requests are answered.
    loop.post([this, alive, step] {
        if (!alive.expired()) settleFirstScreen(*step);
    });
    loop.run();
    return failures_;
}

int CommandDriver::runInteractive(std::istream& in) {
    auto& loop = platform::RunLoop::main();
    ensureScreen();
    out_ << "(help lists the commands)" << std::endl;
    // The reader waits for each command to finish before reading the next,
    // so answers and prompts come in order.
    struct Shared {
        std::mutex m;
        std::condition_variable cv;
        bool ready = false;  // set once the first screen is printed
        bool ended = false;
    };
    auto shared = std::make_shared<Shared>();
    std::weak_ptr<bool> alive = alive_;
    // Keeps `watchArrivals` from printing until the first screen has been printed.
    commandRunning_ = true;  // the first screen is on its way
    auto arrivals = loop.every(kArrivalPollSeconds, [this, alive] {
        if (!alive.expired()) watchArrivals();
    });
    loop.post([this, alive, shared] {
        if (alive.expired()) return;
        settleFirstScreen([this, shared] {
            commandRunning_ = false;
            out_ << "> " << std::flush;
            std::lock_guard lock(shared->m);
            shared->ready = true;
            shared->cv.notify_all();
        });
    });
    // The reader waits for `ready`, clears it, reads one line and posts it to the loop; the
    // driver's state is touched only on the loop. `ready` is set again only by a command's done,
    // so lines are handled one at a time.
    std::thread([shared, alive, &loop, &in, this] {
        std::string line;
        for (;;) {
            {
                std::unique_lock lock(shared->m);
                shared->cv.wait(lock, [&] { return shared->ready || shared->ended; });
                if (shared->ended) return;
                shared->ready = false;
            }
            if (!std::getline(in, line)) {
                // End of input stops the loop from a posted task, on the loop's own thread.
                loop.post([] { platform::RunLoop::main().stop(); });
                return;
            }
            loop.post([shared, alive, line, this, &loop] {
                if (alive.expired()) return;
                commandRunning_ = true;
                handle(line, [shared, this, &loop] {
                    commandRunning_ = false;
                    // `quit` stops the loop without setting `ready`, so the reader keeps waiting
                    // until `ended` is set.
                    if (quit_) {
                        loop.stop();
                        return;
                    }
                    out_ << "> " << std::flush;
                    std::lock_guard lock(shared->m);
                    shared->ready = true;
                    shared->cv.notify_all();
                });
            });
        }
    }).detach();
    loop.run();
    // After the loop returns, the arrival timer is stopped, and `ended` wakes a reader that is
    // still waiting for `ready`.
    arrivals->invalidate();
    {
        std::lock_guard lock(shared->m);
        shared->ended = true;
        shared->cv.notify_all();
    }
    return failures_;
}

// Interactive mode always returns 0. Script mode returns 2 when the file cannot be read, otherwise
// 0 or 1 according to failures. Relative picture names in the script are resolved against its
// absolute parent folder.
int CommandDriver::runFromCommandLine(const std::string& script, const std::filesystem::path& snapshotDir) {
    registerAppOpeners();
    CommandDriver driver(std::cout);
    driver.snapshotDir = snapshotDir;
    if (script.empty()) {
        driver.runInteractive();
        return 0;
    }
    std::ifstream in(script);
    if (!in) {
        std::fprintf(stderr, "matchday: cannot read the script %s\n", script.c_str());
        return 2;
    }
    driver.prompt = true;
    scriptFolder = std::filesystem::absolute(script).parent_path();
    return driver.runScript(in) == 0 ? 0 : 1;
}
