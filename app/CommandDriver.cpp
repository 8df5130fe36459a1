#include "app/CommandDriver.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>

#include "platform/foundation/RunLoop.hpp"
#include "platform/foundation/Strings.hpp"
#include "platform/net/Reachability.hpp"
#include "platform/services/ImageLoader.hpp"
#include "platform/services/LocalNotifications.hpp"
#include "platform/ui/AlertView.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/CollectionView.hpp"
#include "platform/ui/Control.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/ScreenOutline.hpp"
#include "platform/ui/ScreenSnapshot.hpp"
#include "platform/ui/SmallControls.hpp"
#include "platform/ui/SwipeableTableViewCell.hpp"
#include "platform/ui/TabBarController.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/Window.hpp"

namespace ui = platform::ui;

namespace {

// How long a snapshot waits for pictures still loading.
constexpr double kPictureWaitSeconds = 5;

// Runs `then` at once when no picture is loading, else once the last has
// arrived (a turn later, with the answers of views that share it) or at
// the deadline.
void afterPicturesArrive(double deadline, std::function<void()> then) {
    auto& loop = platform::RunLoop::main();
    if (platform::ImageLoader::shared().pendingCount() == 0) return then();
    auto next = [deadline, then = std::move(then)]() mutable {
        if (platform::RunLoop::main().now() >= deadline) return then();
        afterPicturesArrive(deadline, std::move(then));
    };
    loop.after(0.02, [next = std::move(next)]() mutable {
        if (platform::ImageLoader::shared().pendingCount() == 0)
            return platform::RunLoop::main().post(std::move(next));
        next();
    });
}

std::vector<CommandDriver::Opener>& openerList() {
    static std::vector<CommandDriver::Opener> list;
    return list;
}

std::vector<CommandDriver::Command>& commandList() {
    static std::vector<CommandDriver::Command> list;
    return list;
}

// One line for a local notification: when it fires (local time), what it
// says and where it leads.
std::string notificationLine(const platform::LocalNotification& n) {
    std::string when = "at once";
    if (n.fireDate) {
        auto t = static_cast<std::time_t>(n.fireDate->seconds);
        std::tm local{};
        char text[32];
        if (localtime_r(&t, &local) && std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local)) when = text;
    }
    std::string line = when + " \"" + n.alertBody + "\"";
    if (const auto* url = platform::find(n.userInfo, "url"); url && url->asString()) line += " (" + *url->asString() + ")";
    return line;
}

// Shows a screen as a person would reach it: pushed on the navigation
// stack shown, or presented over everything (in a navigation controller
// of its own when it is not one).
bool showScreen(const CommandDriver::Opener& opener, const std::string& arg, std::string& error) {
    auto window = ui::Application::shared().keyWindow();
    if (!window || !window->topViewController()) {
        error = "there is no screen to open it from";
        return false;
    }
    auto vc = opener.make(arg);
    if (!vc) {
        error = "the screen \"" + opener.name + "\" could not be made";
        return false;
    }
    auto shown = ui::shownControllers(window);
    std::shared_ptr<ui::NavigationController> nav = shown.navigation;
    if (!nav && shown.top) nav = shown.top->navigationController();
    if (!opener.modal && nav) {
        if (!nav->pushViewController(vc, true)) {
            error = "the navigation stack refused the screen";
            return false;
        }
        return true;
    }
    auto host = shown.top ? shown.top : window->topViewController();
    std::shared_ptr<ui::ViewController> presented = vc;
    if (!opener.modal && !std::dynamic_pointer_cast<ui::NavigationController>(vc))
        presented = ui::NavigationController::withRoot(vc);
    if (!host->presentViewController(presented, true)) {
        error = "the screen on top refused to present another";
        return false;
    }
    return true;
}

// Shown when start-up leaves the window without a screen: one row a screen
// the driver can open.
class Launcher : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    void loadView() override {
        ViewController::loadView();
        auto root = view();
        root->backgroundColor = ui::Color::white();
        table_ = ui::View::make<ui::TableView>(root->bounds());
        table_->setDataSource(std::static_pointer_cast<Launcher>(shared_from_this()));
        table_->setDelegate(std::static_pointer_cast<Launcher>(shared_from_this()));
        root->addSubview(table_);
    }
    void viewWillAppear(bool) override {
        auto b = view()->bounds();
        table_->setFrame({0, 0, b.width, b.height});
    }
    long numberOfRows(ui::TableView&, long) override { return static_cast<long>(CommandDriver::openers().size()); }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, ui::IndexPath ip) override {
        auto cell = table.dequeueReusableCell("opener");
        if (!cell) cell = ui::View::make<ui::TableViewCell>("opener", ui::TableViewCell::Subtitle);
        const auto& o = CommandDriver::openers().at(static_cast<std::size_t>(ip.row));
        cell->textLabel()->text = o.name;
        cell->detailTextLabel()->text = o.help;
        cell->accessoryType = ui::TableViewCell::DisclosureIndicator;
        return cell;
    }
    void didSelectRow(ui::TableView& table, ui::IndexPath ip) override {
        table.deselectRow(ip, true);
        const auto& list = CommandDriver::openers();
        if (ip.row < 0 || ip.row >= static_cast<long>(list.size())) return;
        std::string error;
        showScreen(list[static_cast<std::size_t>(ip.row)], "", error);
    }

private:
    std::shared_ptr<ui::TableView> table_;
};

// Taps the collection item a cell shows: the one whose cell it is.
bool tapCollectionItem(const std::shared_ptr<ui::CollectionViewCell>& cell) {
    for (auto p = cell->superview(); p; p = p->superview()) {
        auto list = std::dynamic_pointer_cast<ui::CollectionView>(p);
        if (!list) continue;
        for (long s = 0; s < list->numberOfSections(); ++s)
            for (long i = 0; i < list->numberOfItems(s); ++i)
                if (list->cellForItem({s, i}) == cell) return list->tapItem({s, i});
        return false;
    }
    return false;
}

// The item reading `text` inside the first row that reads `rowText`.
const ui::OutlineItem* findInRow(const ui::ScreenOutline& outline, const std::string& text, const std::string& rowText,
                                 std::string& error) {
    const ui::OutlineItem* row = nullptr;
    for (auto& i : outline.items())
        if (i.kind == ui::OutlineItem::Kind::Row && i.text.find(rowText) != std::string::npos) {
            row = &i;
            break;
        }
    if (!row) {
        error = "no row on the screen reads \"" + rowText + "\"";
        return nullptr;
    }
    auto inside = [row](const ui::OutlineItem& i) {
        for (auto v = i.view; v; v = v->superview())
            if (v == row->view) return &i != row;
        return false;
    };
    for (int exact = 1; exact >= 0; --exact)
        for (auto& i : outline.items())
            if (inside(i) && (exact ? i.text == text : i.text.find(text) != std::string::npos)) return &i;
    error = "nothing in the row \"" + row->text + "\" reads \"" + text + "\"";
    return nullptr;
}

// Words of a command: spaces separate them, double quotes keep one together.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (any) out.push_back(cur);
            cur.clear();
            any = false;
        } else {
            cur += c;
            any = true;
        }
    }
    if (any) out.push_back(cur);
    return out;
}

// The text after the first n words, trimmed; outer quotes removed.
std::string restAfter(const std::string& line, int n) {
    std::size_t i = 0;
    for (int k = 0; k < n; ++k) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            if (line[i] == '"') quoted = !quoted;
            ++i;
        }
    }
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::string rest = line.substr(i);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r')) rest.pop_back();
    if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') rest = rest.substr(1, rest.size() - 2);
    return rest;
}

// A whole non-negative number, or -1.
long wholeNumber(const std::string& s) {
    if (s.empty() || s.size() > 9 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    return std::stol(s);
}

// Seconds given as a plain positive number (up to a day), or -1.
double seconds(const std::string& s) {
    if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; }))
        return -1;
    double v = platform::strings::doubleValue(s);
    return v > 0 && v <= 86400 ? v : -1;
}

const char* kHelp =
    "commands (N is a number from the screen's outline):\n"
    "  tap N | tap \"text\"   tap a button, bar button, row, tab, switch, field or tappable view\n"
    "  tap \"text\" in \"row\"  tap what reads text inside the first row reading row\n"
    "  row SECTION ROW      tap a row of the list shown by its index path\n"
    "  type N TEXT          type into text field N (or \"its text or placeholder\")\n"
    "  return N             press return in text field N (or \"its text or placeholder\")\n"
    "  back                 the back (or close) button of the screen on top\n"
    "  tab N                select tab N (1 = the first)\n"
    "  pull                 pull the list down to refresh\n"
    "  scroll up|down       scroll the list shown by a screenful\n"
    "  swipe N              swipe row N to show its buttons\n"
    "  alert BUTTON         press the alert's (or action sheet's) button by title or number\n"
    "  wait SECONDS         let the app run that long\n"
    "  open NAME [ARG]      open a screen by name (see below)\n"
    "  network wifi|cellular|none|real   the network the phone is on (real: this machine's)\n"
    "  notifications        list the local notifications pending and delivered\n"
    "  fire N               pending notification N fires now and is opened, as when tapped\n"
    "  expect \"TEXT\" [SECONDS]  fail unless the screen shows TEXT (within SECONDS)\n"
    "  echo TEXT            print TEXT\n"
    "  show                 print the screen again\n"
    "  snapshot FILE.png    draw the screen into a PNG file\n"
    "  help                 this text\n"
    "  quit                 end the app\n"
    "lines starting with # are comments.\n";

}  // namespace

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

void CommandDriver::show() { out_ << ui::ScreenOutline::capture().text() << std::flush; }

void CommandDriver::help() {
    out_ << kHelp;
    if (!commands().empty()) out_ << "the app's own commands:\n";
    for (auto& c : commands()) out_ << "  " << c.name << " " << c.help << "\n";
    out_ << "screens to open:\n";
    for (auto& o : openers()) out_ << "  " << o.name << ": " << o.help << "\n";
    out_ << std::flush;
}

void CommandDriver::fail(const std::string& message, const Done& done) {
    ++failures_;
    out_ << "error: " << message << std::endl;
    done();
}

void CommandDriver::settleThenShow(const Done& done) {
    std::weak_ptr<bool> alive = alive_;
    platform::RunLoop::main().after(settleSeconds, [this, alive, done] {
        if (alive.expired()) return;
        show();
        done();
    });
}

void CommandDriver::expect(const std::string& text, double secs, Done done) {
    auto shows = [text] { return ui::ScreenOutline::capture().text().find(text) != std::string::npos; };
    if (shows()) {
        out_ << "ok: the screen shows \"" << text << "\"" << std::endl;
        done();
        return;
    }
    if (secs <= 0) {
        fail("the screen does not show \"" + text + "\"", done);
        return;
    }
    auto& loop = platform::RunLoop::main();
    double deadline = loop.now() + secs;
    std::weak_ptr<bool> alive = alive_;
    auto timer = std::make_shared<std::shared_ptr<platform::Timer>>();
    *timer = loop.every(0.1, [this, alive, shows, deadline, text, done, timer] {
        if (alive.expired()) return;
        bool ok = shows();
        if (!ok && platform::RunLoop::main().now() < deadline) return;
        (*timer)->invalidate();
        auto finish = done;
        timer->reset();  // the timer held the closure that holds it
        if (ok) {
            out_ << "ok: the screen shows \"" << text << "\"" << std::endl;
            finish();
        } else {
            fail("the screen does not show \"" + text + "\"", finish);
        }
    });
}

bool CommandDriver::openScreen(const Opener& opener, const std::string& arg, std::string& error) {
    return showScreen(opener, arg, error);
}

bool CommandDriver::back(std::string& error) {
    auto window = ui::Application::shared().keyWindow();
    auto shown = ui::shownControllers(window);
    if (!shown.top) {
        error = "there is no screen";
        return false;
    }
    if (auto nav = shown.navigation) {
        auto top = nav->topViewController();
        auto& ni = top->navigationItem();
        // A screen's own back or close button, where the system's would be.
        if (!ni.leftBarButtonItems.empty()) {
            auto item = ni.leftBarButtonItems.front();
            if (item->tap()) return true;
            if (auto b = std::dynamic_pointer_cast<ui::Button>(item->customView); b && b->tap()) return true;
            error = "the back button takes no touches";
            return false;
        }
        if (nav->viewControllers().size() > 1 && !ni.hidesBackButton) {
            nav->popViewController(true);
            return true;
        }
    }
    // A pushed screen that hides the bar has a back button of its own,
    // which the driver cannot tell from its other buttons; the phone's
    // swipe from the left edge pops it all the same.
    if (!shown.navigation) {
        auto nav = shown.top->navigationController();
        if (nav && nav->viewControllers().size() > 1 && nav->topViewController() == shown.top &&
            !shown.top->navigationItem().hidesBackButton) {
            nav->popViewController(true);
            return true;
        }
    }
    // A presented screen without a bar: its close button is one of its own;
    // the phone's way out of a presented screen is dismissing it.
    for (auto vc = shown.top; vc; vc = vc->parentViewController()) {
        if (vc->presentingViewController()) {
            vc->dismissViewController(true);
            return true;
        }
    }
    error = "there is nothing to go back to";
    return false;
}

void CommandDriver::handle(const std::string& rawLine, Done done) {
    std::string line = rawLine;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    auto w = words(line);
    if (w.empty() || w[0].front() == '#') {
        done();
        return;
    }
    const std::string& cmd = w[0];
    auto outline = ui::ScreenOutline::capture();
    auto itemArg = [&](std::size_t at, std::string& error) -> const ui::OutlineItem* {
        if (w.size() <= at) {
            error = cmd + " needs the number of something on the screen";
            return nullptr;
        }
        long n = wholeNumber(w[at]);
        const ui::OutlineItem* item = n > 0 ? outline.item(static_cast<int>(n)) : nullptr;
        if (!item) error = "there is no [" + w[at] + "] on the screen";
        return item;
    };
    std::string error;
    auto acted = [&](bool ok) {
        if (ok) settleThenShow(done);
        else fail(error, done);
    };

    if (cmd == "help") {
        help();
        done();
    } else if (cmd == "show") {
        show();
        done();
    } else if (cmd == "quit" || cmd == "exit") {
        quit_ = true;
        done();
    } else if (cmd == "echo") {
        out_ << restAfter(line, 1) << std::endl;
        done();
    } else if (cmd == "snapshot") {
        if (w.size() != 2 || w[1].size() < 5 || w[1].substr(w[1].size() - 4) != ".png") {
            fail("snapshot needs one file name ending in .png", done);
            return;
        }
        std::filesystem::path file = w[1];
        if (file.is_relative() && !snapshotDir.empty()) {
            // The folder named on the command line is made when first used.
            std::error_code ec;
            std::filesystem::create_directories(snapshotDir, ec);
            file = snapshotDir / file;
        }
        // Pictures still on their way are waited for a moment, as a person
        // looking at the screen would.
        std::weak_ptr<bool> alive = alive_;
        afterPicturesArrive(platform::RunLoop::main().now() + kPictureWaitSeconds, [this, alive, file, done] {
            if (alive.expired()) return;
            if (auto e = ui::ScreenSnapshot::write(file)) return fail(e->description, done);
            out_ << "snapshot: " << file.string() << std::endl;
            done();
        });
    } else if (cmd == "tap") {
        const ui::OutlineItem* item = nullptr;
        if (w.size() == 2 && wholeNumber(w[1]) > 0 && line.find('"') == std::string::npos) {
            item = itemArg(1, error);
        } else if (w.size() == 4 && w[2] == "in") {
            // A button of one row: `tap "[btn_clock]" in "切尔西"`.
            item = findInRow(outline, w[1], w[3], error);
        } else {
            // What reads the text exactly and takes touches comes before a
            // title or caption reading the same.
            std::string text = restAfter(line, 1);
            for (auto& i : outline.items())
                if (!item && i.text == text && i.kind != ui::OutlineItem::Kind::Label) item = &i;
            if (!item && !text.empty()) item = outline.find(text);
            if (!item) error = text.empty() ? "tap needs a number or a text" : "nothing on the screen reads \"" + text + "\"";
        }
        if (!item) return fail(error, done);
        bool ok = false;
        using K = ui::OutlineItem::Kind;
        switch (item->kind) {
            case K::Button: ok = std::static_pointer_cast<ui::Button>(item->view)->tap(); break;
            case K::BarButton:
                ok = item->barButton->tap();
                if (!ok)
                    if (auto b = std::dynamic_pointer_cast<ui::Button>(item->barButton->customView)) ok = b->tap();
                break;
            case K::Switch: ok = std::static_pointer_cast<ui::Switch>(item->view)->toggle(); break;
            case K::TextField: ok = std::static_pointer_cast<ui::TextField>(item->view)->becomeFirstResponder(); break;
            case K::Row: ok = item->table->tapRow(item->indexPath); break;
            case K::Tab: ok = outline.controllers().tabs && outline.controllers().tabs->tapTab(item->index); break;
            case K::UtilityButton: {
                auto cell = std::static_pointer_cast<ui::SwipeableTableViewCell>(item->view);
                ok = item->rightSide ? cell->pressRightUtilityButton(item->index)
                                     : cell->pressLeftUtilityButton(item->index);
                break;
            }
            case K::Label:
            case K::Tappable:
                // The tap lands on the nearest view that takes taps; in a
                // collection's item, the item is selected.
                for (auto v = item->view; v && !ok; v = v->superview()) {
                    if (auto c = std::dynamic_pointer_cast<ui::Button>(v)) ok = c->tap();
                    else ok = v->tapGesture();
                    if (std::dynamic_pointer_cast<ui::TableViewCell>(v)) break;
                    if (auto cell = std::dynamic_pointer_cast<ui::CollectionViewCell>(v); cell && !ok) {
                        ok = tapCollectionItem(cell);
                        break;
                    }
                }
                break;
        }
        if (!ok) error = "[" + std::to_string(item->number) + "] " + "\"" + item->text + "\" takes no touches";
        acted(ok);
    } else if (cmd == "row") {
        long s = w.size() == 3 ? wholeNumber(w[1]) : -1, r = w.size() == 3 ? wholeNumber(w[2]) : -1;
        if (s < 0 || r < 0) return fail("row needs a section and a row number", done);
        auto table = std::dynamic_pointer_cast<ui::TableView>(outline.mainScrollView());
        if (!table) return fail("there is no list on the screen", done);
        if (s >= table->numberOfSections() || r >= table->numberOfRows(s))
            return fail("the list has no row " + w[1] + " " + w[2], done);
        error = "the row takes no touches";
        acted(table->tapRow({s, r}));
    } else if (cmd == "type" || cmd == "return") {
        const ui::OutlineItem* item = nullptr;
        if (w.size() >= 2 && wholeNumber(w[1]) < 0) {
            // A field whose text reads so comes before any label or row that does.
            for (auto& candidate : outline.items())
                if (!item && candidate.kind == ui::OutlineItem::Kind::TextField && candidate.text == w[1])
                    item = &candidate;
            if (!item) item = outline.find(w[1]);
            if (!item) error = "nothing on the screen reads \"" + w[1] + "\"";
        } else {
            item = itemArg(1, error);
        }
        if (!item) return fail(error, done);
        auto field = std::dynamic_pointer_cast<ui::TextField>(item->view);
        if (!field || item->kind != ui::OutlineItem::Kind::TextField)
            return fail("[" + w[1] + "] is not a text field", done);
        if (cmd == "type") {
            std::string text = restAfter(line, 2);
            if (text.empty()) return fail("type needs a text", done);
            if (!field->isFirstResponder() && !field->becomeFirstResponder())
                return fail("the field does not take the keyboard", done);
            error = "the field refused the text";
            acted(field->typeText(text));
        } else {
            if (!field->isFirstResponder() && !field->becomeFirstResponder())
                return fail("the field does not take the keyboard", done);
            field->pressReturn();
            acted(true);
        }
    } else if (cmd == "back") {
        if (w.size() != 1) return fail("back takes nothing more", done);
        acted(back(error));
    } else if (cmd == "tab") {
        auto tabs = outline.controllers().tabs;
        long n = w.size() == 2 ? wholeNumber(w[1]) : -1;
        if (!tabs) return fail("there is no tab bar on the screen", done);
        if (n < 1 || n > static_cast<long>(tabs->viewControllers().size()))
            return fail("tab needs a number from 1 to " + std::to_string(tabs->viewControllers().size()), done);
        error = "the tab bar refused tab " + w[1];
        acted(tabs->tapTab(n - 1));
    } else if (cmd == "pull") {
        auto refresh = outline.refreshControl();
        if (!refresh) return fail("nothing on the screen refreshes by pulling", done);
        error = "the list is refreshing already";
        acted(refresh->pull());
    } else if (cmd == "scroll") {
        if (w.size() != 2 || (w[1] != "up" && w[1] != "down")) return fail("scroll needs up or down", done);
        auto sv = outline.mainScrollView();
        if (!sv) return fail("nothing on the screen scrolls", done);
        auto off = sv->contentOffset();
        double page = sv->bounds().height * 0.8;
        off.y += w[1] == "down" ? page : -page;
        off.y = std::clamp(off.y, sv->minContentOffset().y, std::max(sv->minContentOffset().y, sv->maxContentOffset().y));
        sv->swipeTo(off);
        acted(true);
    } else if (cmd == "swipe") {
        auto item = itemArg(1, error);
        if (!item) return fail(error, done);
        auto cell = std::dynamic_pointer_cast<ui::SwipeableTableViewCell>(item->view);
        if (!cell || item->kind != ui::OutlineItem::Kind::Row) return fail("[" + w[1] + "] is not a row with buttons", done);
        cell->beginSwipe();
        bool ok = !cell->rightUtilityButtons().empty() ? cell->swipeTo(ui::SwipeCellState::Right)
                                                       : cell->swipeTo(ui::SwipeCellState::Left);
        error = "the row has no buttons to show";
        acted(ok);
    } else if (cmd == "alert") {
        auto prompt = outline.prompt();
        if (!prompt) return fail("there is no alert on the screen", done);
        std::string button = restAfter(line, 1);
        if (button.empty()) return fail("alert needs a button's title or number", done);
        long n = wholeNumber(button);
        bool ok = false;
        for (long k = 0; k < prompt->numberOfButtons() && !ok; ++k)
            if (prompt->buttonTitleAtIndex(k) == button) ok = prompt->pressButton(k);
        if (!ok && n >= 0 && n < prompt->numberOfButtons()) ok = prompt->pressButton(n);
        error = "the alert has no button \"" + button + "\"";
        acted(ok);
    } else if (cmd == "wait") {
        double secs = w.size() == 2 ? seconds(w[1]) : -1;
        if (secs <= 0) return fail("wait needs a number of seconds", done);
        std::weak_ptr<bool> alive = alive_;
        platform::RunLoop::main().after(secs, [this, alive, done] {
            if (alive.expired()) return;
            show();
            done();
        });
    } else if (cmd == "open") {
        if (w.size() < 2) return fail("open needs a screen's name (see help)", done);
        auto& list = openers();
        auto it = std::find_if(list.begin(), list.end(), [&](const Opener& o) { return o.name == w[1]; });
        if (it == list.end()) return fail("there is no screen named \"" + w[1] + "\" (see help)", done);
        acted(openScreen(*it, restAfter(line, 2), error));
    } else if (cmd == "expect") {
        if (w.size() < 2 || w.size() > 3 || w[1].empty()) return fail("expect needs a text (and seconds)", done);
        double secs = 0;
        if (w.size() == 3 && (secs = seconds(w[2])) <= 0) return fail("expect's time must be seconds", done);
        expect(w[1], secs, done);
    } else if (cmd == "network") {
        using R = platform::Reachability;
        static const std::pair<const char*, std::optional<R::Status>> kinds[] = {
            {"wifi", R::ReachableViaWiFi}, {"cellular", R::ReachableViaWWAN}, {"none", R::NotReachable}, {"real", std::nullopt}};
        auto it = std::find_if(std::begin(kinds), std::end(kinds), [&](auto& k) { return w.size() == 2 && w[1] == k.first; });
        if (it == std::end(kinds)) return fail("network needs wifi, cellular, none or real", done);
        R::shared().setStatus(it->second);
        out_ << "network: " << w[1] << std::endl;
        done();
    } else if (cmd == "notifications") {
        if (w.size() != 1) return fail("notifications takes nothing more", done);
        auto& center = platform::LocalNotifications::shared();
        auto list = [this](const char* heading, const std::vector<platform::LocalNotification>& all) {
            out_ << heading << (all.empty() ? " (none)" : "") << "\n";
            for (std::size_t k = 0; k < all.size(); ++k)
                out_ << "  " << k + 1 << " " << notificationLine(all[k]) << "\n";
        };
        list("pending notifications:", center.scheduled());
        list("delivered notifications:", center.delivered());
        out_ << std::flush;
        done();
    } else if (cmd == "fire") {
        long n = w.size() == 2 ? wholeNumber(w[1]) : -1;
        if (n < 1) return fail("fire needs the number of a pending notification (see notifications)", done);
        auto& center = platform::LocalNotifications::shared();
        auto pending = center.scheduled();
        if (n > static_cast<long>(pending.size()))
            return fail("there is no pending notification " + w[1] + " (see notifications)", done);
        out_ << "fired: " << notificationLine(pending[static_cast<std::size_t>(n - 1)]) << std::endl;
        error = "the notification could not fire";
        acted(center.fire(static_cast<std::size_t>(n - 1)));
    } else if (auto it = std::find_if(commands().begin(), commands().end(),
                                      [&](const Command& c) { return c.name == cmd; });
               it != commands().end()) {
        std::weak_ptr<bool> alive = alive_;
        auto once = std::make_shared<bool>(false);
        auto say = [this, alive](const std::string& text) {
            if (!alive.expired()) out_ << text << std::endl;
        };
        it->run(restAfter(line, 1), say, [this, alive, once, done](const std::string& err) {
            if (alive.expired() || *once) return;
            *once = true;
            if (!err.empty()) return fail(err, done);
            settleThenShow(done);
        });
    } else {
        fail("unknown command \"" + cmd + "\" (try help)", done);
    }
}

int CommandDriver::runScript(std::istream& in) {
    auto& loop = platform::RunLoop::main();
    ensureScreen();
    show();
    std::weak_ptr<bool> alive = alive_;
    auto step = std::make_shared<std::function<void()>>();
    *step = [this, alive, &in, &loop, weakStep = std::weak_ptr<std::function<void()>>(step)] {
        if (alive.expired()) return;
        std::string line;
        if (quit_ || !std::getline(in, line)) {
            loop.stop();
            return;
        }
        if (prompt) out_ << "> " << line << std::endl;
        handle(line, [&loop, weakStep] {
            loop.post([weakStep] {
                if (auto s = weakStep.lock()) (*s)();
            });
        });
    };
    loop.post(*step);
    loop.run();
    return failures_;
}

int CommandDriver::runInteractive() {
    auto& loop = platform::RunLoop::main();
    ensureScreen();
    show();
    out_ << "(help lists the commands)\n> " << std::flush;
    // The reader waits for each command to finish before reading the next,
    // so answers and prompts come in order.
    struct Shared {
        std::mutex m;
        std::condition_variable cv;
        bool ready = true;
        bool ended = false;
    };
    auto shared = std::make_shared<Shared>();
    std::weak_ptr<bool> alive = alive_;
    std::thread([shared, alive, &loop, this] {
        std::string line;
        for (;;) {
            {
                std::unique_lock lock(shared->m);
                shared->cv.wait(lock, [&] { return shared->ready || shared->ended; });
                if (shared->ended) return;
                shared->ready = false;
            }
            if (!std::getline(std::cin, line)) {
                loop.post([] { platform::RunLoop::main().stop(); });
                return;
            }
            loop.post([shared, alive, line, this, &loop] {
                if (alive.expired()) return;
                handle(line, [shared, this, &loop] {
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
    {
        std::lock_guard lock(shared->m);
        shared->ended = true;
        shared->cv.notify_all();
    }
    return failures_;
}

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
    return driver.runScript(in) == 0 ? 0 : 1;
}
