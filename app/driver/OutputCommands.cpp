// Output: help, show, echo, snapshot and quit.
#include <filesystem>
#include <system_error>

#include "app/driver/CommandWords.hpp"
#include "app/driver/DriverCall.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/services/ImageLoader.hpp"
#include "platform/ui/ScreenSnapshot.hpp"

namespace ui = platform::ui;
using namespace command_words;

namespace {

// How long a snapshot waits for pictures still loading.
constexpr double kPictureWaitSeconds = 5;

// Runs `then` at once when no picture is loading, else once the last has
// arrived (a turn later, with the answers of views that share it) or at
// the deadline.
void afterPicturesArrive(double deadline, std::function<void()> then) {
    auto& loop = platform::RunLoop::main();
    // With nothing pending, then runs inside this call, before afterPicturesArrive returns.
    if (platform::ImageLoader::shared().pendingCount() == 0) return then();
    // next checks the deadline first: once now reaches it, then runs even with pictures still
    // loading; otherwise the whole check starts over.
    auto next = [deadline, then = std::move(then)]() mutable {
        if (platform::RunLoop::main().now() >= deadline) return then();
        afterPicturesArrive(deadline, std::move(then));
    };
    // Polls every 0.02 seconds; with the 5 second wait that is about 250 polls at most.
    loop.after(0.02, [next = std::move(next)]() mutable {
        // When the count has just reached zero, next is posted rather than called, which leaves
        // one more turn of the loop before it runs; next then finds zero pending and runs then.
        if (platform::ImageLoader::shared().pendingCount() == 0)
            return platform::RunLoop::main().post(std::move(next));
        // Still loading: next either gives up at the deadline or arms another poll.
        next();
    });
}

}  // namespace

// A literal text that help prints as it stands, ahead of the app's own commands and the openers;
// it is not built from the registry table, so a renamed command needs an edit here too.
const char* const kDriverHelp =
    "commands (N is a number from the screen's outline):\n"
    "  tap N | tap \"text\"   tap a button, bar button, row, tab, switch, field or tappable view\n"
    "  tap \"text\" in \"row\"  tap what reads text inside the first row reading row\n"
    "  tap player           tap the picture: show or hide the player's own controls\n"
    "  doubletap N | doubletap \"text\" | doubletap player   tap twice (the player: full screen and back)\n"
    "  row SECTION ROW      tap a row (or a collection's item) of the list shown by its index path\n"
    "  type N TEXT          type into text field N (or \"its text or placeholder\")\n"
    "  return N             press return in text field N (or \"its text or placeholder\")\n"
    "  clear N              empty text field N (or \"its text or placeholder\")\n"
    "  back                 tap the back (or close) button of the screen on top\n"
    "  tab N                select tab N (1 = the first)\n"
    "  pull                 pull the list down to refresh\n"
    "  scroll up|down       scroll the list shown by a screenful\n"
    "  swipe N [left|right] show row N's buttons, or turn the page of what holds N (the banner)\n"
    "  alert BUTTON         press the alert's (or sheet's) button by title or number\n"
    "  wait SECONDS         let the app run that long\n"
    "  open NAME [ARG]      open a screen by name (see below)\n"
    "  network wifi|cellular|none|real   the network the phone is on (real: this machine's)\n"
    "  notifications        list the local notifications pending and in the notification centre\n"
    "  fire N               tap notification N in the notification centre: the app opens with it\n"
    "  clock forward SECONDS   set the phone's clock forward: what falls due meanwhile comes due\n"
    "  home                 press the home button: the app goes to the background\n"
    "  tap icon             tap the app's icon: it comes back to the front\n"
    "  tap statusbar        tap the status bar: the list shown scrolls to its top\n"
    "  push [PATH] \"TEXT\"   a remote push (PATH video/ID or match/ID) with TEXT as its alert\n"
    "  pushservice fail N|answer   the push service fails its next N answers, or answers again\n"
    "  share TARGET|cancel  end the share sheet: weibo, wechat, moments, qq, sms, mail, copy, or cancel\n"
    "  authorize granted|refused   answer the outside authorisation the app asked for\n"
    "  expect \"TEXT\" [SECONDS]  fail unless the screen shows TEXT (within SECONDS)\n"
    "  echo TEXT            print TEXT\n"
    "  show                 print the screen again\n"
    "  snapshot FILE.png    draw the screen into a PNG file\n"
    "  help                 this text\n"
    "  quit                 end the app\n"
    "lines starting with # are comments.\n";

namespace output_commands {

// Prints the fixed text, then the app's own commands under a heading printed only when there are
// any, then the openers under a heading printed even when there are none.
void help(DriverCall& call) {
    auto& out = call.out();
    out << kDriverHelp;
    if (!CommandDriver::commands().empty()) out << "the app's own commands:\n";
    for (auto& c : CommandDriver::commands()) out << "  " << c.name << " " << c.help << "\n";
    out << "screens to open:\n";
    for (auto& o : CommandDriver::openers()) out << "  " << o.name << ": " << o.help << "\n";
    // The lines end with "\n", which does not flush, so the flush puts the whole text out before
    // the command ends.
    out << std::flush;
    call.finish();
}

void show(DriverCall& call) {
    // Prints at once, without waiting for the screen to settle as acted does.
    call.driver.show();
    call.finish();
}

void quit(DriverCall& call) {
    // call.quit only marks that no further command runs; finish must still end this one.
    call.quit();
    call.finish();
}

void echo(DriverCall& call) {
    // Prints everything after the command word with outer quotes dropped: `echo "hi"` prints hi,
    // and a bare `echo` prints an empty line.
    call.out() << restAfter(call.line, 1) << std::endl;
    call.finish();
}

void snapshot(DriverCall& call) {
    auto& w = call.w;
    // Exactly one word, longer than its suffix: "a.png" (5 characters) passes and ".png" fails;
    // the comparison is case-sensitive, so "A.PNG" fails.
    if (w.size() != 2 || w[1].size() < 5 || w[1].substr(w[1].size() - 4) != ".png")
        return call.fail("snapshot needs one file name ending in .png");
    std::filesystem::path file = w[1];
    auto& dir = call.driver.snapshotDir;
    // An absolute path, or any path when no snapshot folder is set, is written as given.
    if (file.is_relative() && !dir.empty()) {
        // The folder named on the command line is made when first used.
        std::error_code ec;
        // The error_code overload keeps a failure here from throwing.
        std::filesystem::create_directories(dir, ec);
        // For example, folder shots and file home.png give shots/home.png.
        file = dir / file;
    }
    // Pictures still on their way are waited for a moment, as a person
    // looking at the screen would.
    afterPicturesArrive(platform::RunLoop::main().now() + kPictureWaitSeconds, [later = call.later(), file] {
        // The callback may run seconds later, so it holds a LaterEnd rather than the call; once
        // the driver is gone, nothing is written.
        if (later.gone()) return;
        // write gives back an error only when it fails, and that error's description becomes the
        // command's one error line.
        if (auto e = ui::ScreenSnapshot::write(file)) return later.fail(e->description);
        // The path printed is the joined one, folder included.
        later.say("snapshot: " + file.string());
        later.finish();
    });
}

}  // namespace output_commands
