// The command reader driving real screens through scripts, on the real clock.
#include <gtest/gtest.h>

#include <cairo.h>

#include <ext/stdio_filebuf.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "app/AppDelegate.hpp"
#include "app/CommandDriver.hpp"
#include "core/store/DatabaseManager.hpp"
#include "core/store/UserModel.hpp"
#include "core/util/Tools.hpp"
#include "core/util/VideoCacheLayout.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/media/MoviePlayer.hpp"
#include "platform/net/Reachability.hpp"
#include "platform/services/LocalNotifications.hpp"
#include "platform/ui/AlertView.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/ScreenOutline.hpp"
#include "platform/ui/SmallControls.hpp"
#include "platform/ui/SwipeableTableViewCell.hpp"
#include "platform/ui/TabBarController.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/Toast.hpp"
#include "platform/ui/Window.hpp"
#include "screens/downloads/DownLoadViewController.hpp"
#include "tests/support/AppHome.hpp"
#include "tests/support/QrPicture.hpp"
#include "tests/support/RunningSampleServer.hpp"
#include "tests/support/ScriptedOrigin.hpp"
#include "tests/support/SnapshotPixels.hpp"

using namespace platform::ui;

namespace {

// What the test screen was asked to do.
struct Record {
    int buttonTaps = 0;
    int rowTaps = 0;
    long lastRow = -1;
    int pulls = 0;
    int deletes = 0;
    int returns = 0;
    long alertButton = -1;
};

// A screen with one of everything a command can reach.
class Form : public ViewController,
             public TableViewDataSource,
             public TableViewDelegate,
             public SwipeableTableViewCellDelegate {
public:
    explicit Form(std::shared_ptr<Record> r) : record(std::move(r)) {}
    std::shared_ptr<Record> record;
    std::shared_ptr<TableView> table;
    std::shared_ptr<TextField> field;
    std::shared_ptr<Switch> toggle;

    void viewDidLoad() override {
        auto root = view();
        root->backgroundColor = Color::white();
        auto button = View::make<Button>(Rect{10, 0, 100, 30}, Button::Type::System);
        button->setTitle("发送");
        button->addTarget([r = record](Control&) { ++r->buttonTaps; }, ControlEvent::TouchUpInside);
        root->addSubview(button);
        auto ask = View::make<Button>(Rect{120, 0, 100, 30}, Button::Type::System);
        ask->setTitle("询问");
        ask->addTarget(
            [r = record](Control&) {
                auto alert = AlertView::make("确认", "删除吗", {}, "取消", {"删除"});
                alert->onButton = [r](ButtonPrompt&, long i) { r->alertButton = i; };
                alert->show();
            },
            ControlEvent::TouchUpInside);
        root->addSubview(ask);
        field = View::make<TextField>(Rect{10, 40, 200, 30});
        field->placeholder = "说点什么";
        field->addTarget([r = record](Control&) { ++r->returns; }, ControlEvent::EditingDidEndOnExit);
        root->addSubview(field);
        toggle = View::make<Switch>(Rect{230, 40, 0, 0});
        root->addSubview(toggle);
        table = View::make<TableView>(Rect{0, 80, 320, 300});
        auto me = std::static_pointer_cast<Form>(shared_from_this());
        table->setDataSource(me);
        table->setDelegate(me);
        auto refresh = std::make_shared<RefreshControl>();
        refresh->addTarget(
            [r = record](Control& c) {
                ++r->pulls;
                static_cast<RefreshControl&>(c).endRefreshing();
            },
            ControlEvent::ValueChanged);
        table->addSubview(refresh);
        root->addSubview(table);
    }
    long numberOfRows(TableView&, long) override { return 30 - record->deletes; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& t, IndexPath ip) override {
        auto cell = std::dynamic_pointer_cast<SwipeableTableViewCell>(t.dequeueReusableCell("r"));
        if (!cell) cell = View::make<SwipeableTableViewCell>("r");
        cell->textLabel()->text = "比赛 " + std::to_string(ip.row);
        std::vector<std::shared_ptr<Button>> buttons;
        SwipeableTableViewCell::addUtilityButton(buttons, Color{1, 0, 0, 1}, "Delete");
        cell->setRightUtilityButtons(buttons);
        cell->delegate = std::static_pointer_cast<Form>(shared_from_this());
        return cell;
    }
    void didSelectRow(TableView&, IndexPath ip) override {
        ++record->rowTaps;
        record->lastRow = ip.row;
    }
    void didTriggerRightUtilityButtonWithIndex(SwipeableTableViewCell& cell, long) override {
        auto ip = table->indexPathForCell(cell);
        ++record->deletes;
        if (ip) table->deleteRows({*ip});
    }
};

class CommandDriverTest : public testsupport::AppHomeTest {
protected:
    void SetUp() override {
        AppHomeTest::SetUp();
        platform::RunLoop::main().useRealClock();
        AppDelegate::loadMainStoryboard();
        CommandDriver::registerAppOpeners();
        CommandDriver::registerOpener({"form", "a test screen", [r = record](const std::string&) {
                                           return std::make_shared<Form>(r);
                                       }});
        CommandDriver::registerOpener({"tabs", "two tabs", [](const std::string&) {
                                           auto tabs = std::make_shared<TabBarController>();
                                           auto a = std::make_shared<ViewController>();
                                           a->tabBarItem().title = "首页";
                                           auto b = std::make_shared<ViewController>();
                                           b->tabBarItem().title = "我的";
                                           tabs->setViewControllers({a, b});
                                           return tabs;
                                       },
                                       true});
    }
    // Runs a script; what it printed.
    std::string run(const std::string& script) {
        std::ostringstream out;
        CommandDriver driver(out);
        driver.snapshotDir = home;
        std::istringstream in(script);
        failures = driver.runScript(in);
        return out.str();
    }
    std::shared_ptr<Form> form() {
        auto top = shownControllers(Application::shared().keyWindow()).top;
        return std::dynamic_pointer_cast<Form>(top);
    }
    // The number the outline gives the item showing text.
    static std::string numberOf(const std::string& text) {
        auto outline = ScreenOutline::capture();
        auto item = outline.find(text);
        return item ? std::to_string(item->number) : "0";
    }
    std::shared_ptr<Record> record = std::make_shared<Record>();
    int failures = 0;
};

TEST_F(CommandDriverTest, EveryCommandActsOnTheScreenAsAPersonWould) {
    run("open form\n");
    ASSERT_TRUE(form()) << ScreenOutline::capture().text();
    auto out = run("tap " + numberOf("发送") + "\n" +                      // by number
                   "tap \"发送\"\n" +                                     // by text
                   "type " + numberOf("说点什么") + " 好球\n" +
                   "return " + numberOf("说点什么") + "\n" +
                   "tap " + numberOf("off") + "\n" +                      // the switch
                   "row 0 3\n"
                   "pull\n"
                   "scroll down\n");
    EXPECT_EQ(failures, 0) << out;
    auto f = form();
    EXPECT_EQ(record->buttonTaps, 2);
    EXPECT_EQ(f->field->text(), "好球");
    EXPECT_EQ(record->returns, 1);
    EXPECT_TRUE(f->toggle->isOn());
    EXPECT_EQ(record->lastRow, 3);
    EXPECT_EQ(record->pulls, 1);
    EXPECT_GT(f->table->contentOffset().y, 0);
    EXPECT_NE(out.find("field \"好球\""), std::string::npos) << out;

    out = run("scroll up\n");
    EXPECT_EQ(failures, 0) << out;
    const std::string swiped = ScreenOutline::capture().find("比赛 ")->text;
    out = run("swipe " + numberOf("比赛 ") + "\n");
    EXPECT_EQ(failures, 0) << out;
    EXPECT_EQ(f->table->contentOffset().y, 0);
    EXPECT_NE(out.find("swipe button \"Delete\""), std::string::npos) << out;
    out = run("tap \"Delete\" in \"" + swiped + "\"\ntap 询问\nalert 删除\n");
    EXPECT_EQ(failures, 0) << out;
    EXPECT_EQ(record->deletes, 1);
    EXPECT_EQ(record->alertButton, 1);
    EXPECT_NE(out.find("alert \"确认\""), std::string::npos) << out;

    out = run("wait 0.2\nshow\necho hello there\nexpect 比赛 1\nhelp\nsnapshot form.png\nquit\nshow\n");
    EXPECT_EQ(failures, 0) << out;
    EXPECT_NE(out.find("hello there"), std::string::npos);
    EXPECT_NE(out.find("ok: the screen shows \"比赛\""), std::string::npos);
    EXPECT_NE(out.find("snapshot FILE.png"), std::string::npos);  // help
    EXPECT_TRUE(std::filesystem::exists(home / "form.png"));
    // Nothing runs after quit: the last show printed nothing more.
    EXPECT_EQ(out.substr(out.size() - std::string("form.png\n").size()), "form.png\n") << out;

    out = run("open tabs\ntab 2\n");
    EXPECT_EQ(failures, 0) << out;
    auto tabs = shownControllers(Application::shared().keyWindow()).tabs;
    ASSERT_TRUE(tabs) << out;
    EXPECT_EQ(tabs->selectedIndex(), 1);
    EXPECT_NE(out.find("我的 *"), std::string::npos) << out;
}

TEST_F(CommandDriverTest, ABadCommandGetsOneLineAndChangesNothing) {
    run("open form\n");
    ASSERT_TRUE(form());
    const char* bad[] = {
        "frobnicate",  "tap",         "tap 999",        "tap \"no such thing\"", "row 0",      "row 0 999",
        "row a b",     "type 999 x",  "type 1",         "return 1",              "tab 1",      "scroll sideways",
        "swipe 1",     "alert 确认",  "wait",           "wait -1",               "wait soon",  "snapshot x.jpg",
        "open nowhere", "expect \"没有这个\"", "expect a b", "back now",  "type \"没有这个\" x",
        "network 5g",   "fire 0",     "fire 1",         "clock forward",         "clock back 60",         "notifications now",     "downloaded", "downloaded 101",
        "downloaded ../x", "tap \"发送\" in \"没有这行\"", "tap \"发送\" in \"比赛 1\"",
    };
    auto before = ScreenOutline::capture().text();
    for (const char* line : bad) {
        auto out = run(std::string(line) + "\n");
        EXPECT_EQ(failures, 1) << line;
        // The outline printed at the start, then exactly one error line.
        ASSERT_EQ(out.substr(0, before.size()), before) << line;
        auto rest = out.substr(before.size());
        EXPECT_EQ(rest.rfind("error: ", 0), 0u) << line << ": " << rest;
        EXPECT_EQ(std::count(rest.begin(), rest.end(), '\n'), 1) << line << ": " << rest;
        EXPECT_EQ(ScreenOutline::capture().text(), before) << line;
    }
    EXPECT_EQ(record->buttonTaps + record->rowTaps + record->pulls + record->deletes, 0);
}

// An alert takes every touch until it is answered: only its buttons are
// numbered, and a touch anywhere else answers one line and changes nothing.
TEST_F(CommandDriverTest, AnOpenAlertTakesEveryTouchUntilItIsAnswered) {
    run("open form\ntap 询问\n");
    ASSERT_EQ(failures, 0);
    auto outline = ScreenOutline::capture();
    ASSERT_EQ(outline.items().size(), 2u) << outline.text();
    for (auto& item : outline.items()) EXPECT_EQ(item.kind, OutlineItem::Kind::PromptButton) << item.text;
    EXPECT_NE(outline.text().find("(covered by the alert"), std::string::npos) << outline.text();
    EXPECT_NE(outline.text().find("button \"发送\""), std::string::npos) << "the screen under it is still listed";

    const auto before = outline.text();
    const char* touches[] = {"tap \"发送\"",    "tap 3",          "tap player",      "tap \"发送\" in \"比赛 1\"",
                             "doubletap \"发送\"", "row 0 1",      "swipe \"比赛 1\" left", "pull",
                             "scroll down",       "type \"说点什么\" 好", "return \"说点什么\"", "clear \"说点什么\"",
                             "back",              "tab 1",          "open downloads"};
    for (const char* line : touches) {
        auto out = run(std::string(line) + "\n");
        EXPECT_EQ(failures, 1) << line;
        EXPECT_EQ(out.substr(std::min(out.size(), before.size())), "error: an alert is open: answer it first\n")
            << line << "\n" << out;
        EXPECT_EQ(ScreenOutline::capture().text(), before) << line;
    }
    EXPECT_EQ(record->buttonTaps + record->rowTaps + record->pulls + record->deletes + record->returns, 0);
    EXPECT_EQ(form()->field->text(), "");

    // Its own buttons answer it, by number as by title; then the screen takes touches again.
    auto out = run("tap 2\ntap \"发送\"\n");
    EXPECT_EQ(failures, 0) << out;
    EXPECT_EQ(record->alertButton, 1);
    EXPECT_EQ(record->buttonTaps, 1);
}

// Interactive, between commands: what arrives on the screen by itself (a
// reminder's alert, a screen a notification pushed, a late reply's toast)
// is printed once the app is quiet, followed by a fresh prompt.
TEST_F(CommandDriverTest, WhatArrivesByItselfIsPrintedWithoutACommand) {
    run("open form\n");
    ASSERT_TRUE(form());
    struct Arrival {
        const char* name;
        std::function<void()> arrive;
        std::string printed;
    };
    const Arrival arrivals[] = {
        {"toast",
         [this] {
             auto toast = Toast::show(form()->view());
             toast->mode = Toast::Mode::Text;
             toast->labelText = "稍后到达的回复";
         },
         "toast: 稍后到达的回复"},
        {"alert",
         [] { AlertView::make("比赛提醒", "切尔西VS曼城的比赛将要开赛", {}, "知道了", {"查看"})->show(); },
         "alert \"比赛提醒\""},
        {"screen",
         [this] {
             auto page = std::make_shared<ViewController>();
             page->setTitle("推送的页面");
             form()->navigationController()->pushViewController(page, true);
         },
         "== 推送的页面 =="},
    };
    auto& loop = platform::RunLoop::main();
    for (auto& a : arrivals) {
        SCOPED_TRACE(a.name);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        __gnu_cxx::stdio_filebuf<char> buffer(fds[0], std::ios::in);
        std::istream typed(&buffer);
        std::ostringstream out;
        CommandDriver driver(out);
        loop.after(0.3, a.arrive);
        // The person reads the new screen, then ends the session.
        bool ended = false;
        auto reader = loop.every(0.05, [&] {
            if (ended || out.str().find(a.printed) == std::string::npos) return;
            ended = write(fds[1], "quit\n", 5) == 5;
        });
        auto limit = loop.after(30, [&] { ended = ended || write(fds[1], "quit\n", 5) == 5; });
        driver.runInteractive(typed);
        reader->invalidate();
        limit->invalidate();
        close(fds[1]);
        const std::string printed = out.str();
        auto at = printed.find(a.printed);
        ASSERT_NE(at, std::string::npos) << printed;
        // After the first prompt, with no command typed, and a prompt after it.
        EXPECT_LT(printed.find("> "), at) << printed;
        EXPECT_NE(printed.find("> ", at), std::string::npos) << printed;
        if (auto alert = AlertView::visibleAlerts(); !alert.empty()) alert.back()->pressButton(0L);
    }
}

// A row with buttons inside a paging view takes a sideways swipe and shows
// its buttons; a swipe that starts elsewhere in the pager turns its page.
TEST_F(CommandDriverTest, ASwipeOnARowInsideAPagerRevealsItsButtons) {
    run("open form\n");
    auto f = form();
    ASSERT_TRUE(f);
    auto pager = View::make<ScrollView>(Rect{0, 80, 320, 400});
    pager->pagingEnabled = true;
    pager->contentSize = {640, 400};
    f->table->removeFromSuperview();
    f->table->setFrame({0, 0, 320, 300});
    pager->addSubview(f->table);
    auto label = View::make<Label>(Rect{10, 320, 200, 20});
    label->setText("第一页");
    pager->addSubview(label);
    f->view()->addSubview(pager);

    auto out = run("swipe \"比赛 1\" left\n");
    EXPECT_EQ(failures, 0) << out;
    EXPECT_EQ(pager->contentOffset().x, 0) << out;
    EXPECT_NE(out.find("swipe button \"Delete\""), std::string::npos) << out;
    out = run("swipe \"第一页\" left\n");
    EXPECT_EQ(failures, 0) << out;
    EXPECT_EQ(pager->contentOffset().x, 320) << out;
}

TEST_F(CommandDriverTest, ATapOnTheLauncherOpensTheDownloadsPageAndBackClosesIt) {
    auto out = run("tap downloads\n");
    EXPECT_EQ(failures, 0) << out;
    auto top = shownControllers(Application::shared().keyWindow()).top;
    EXPECT_TRUE(std::dynamic_pointer_cast<DownLoadViewController>(top)) << out;
    EXPECT_NE(out.find("(empty list)"), std::string::npos) << out;
    out = run("back\n");
    EXPECT_EQ(failures, 0) << out;
    top = shownControllers(Application::shared().keyWindow()).top;
    EXPECT_EQ(top->title(), CommandDriver::kLauncherTitle) << out;
    // The launcher cannot go back any further.
    run("back\n");
    EXPECT_EQ(failures, 1);
}

// A download that has already ended is answered at once: no end
// notification will come for it.
TEST_F(CommandDriverTest, DownloadedAnswersAnEndedDownloadAtOnce) {
    const struct {
        const char* id;
        DownloadStatus status;
        const char* said;
        int failures;
    } cases[] = {
        {"301", DownloadStatusFinished, "download 301: finished", 0},
        {"302", DownloadStatusFailed, "download 302: failed", 1},
    };
    for (const auto& c : cases) {
        DownloadModel record;
        record.setVideo_id(c.id);
        record.setTitle("ended");
        record.setDownload_url("http://127.0.0.1:9/ended.mp4");
        record.setType(DownloadTypeFile);
        record.setStatus(c.status);
        ASSERT_TRUE(DatabaseManager::sharedDatabaseManager().insertDataForModel(record));
        auto out = run(std::string("downloaded ") + c.id + "\n");
        EXPECT_NE(out.find(c.said), std::string::npos) << out;
        EXPECT_EQ(out.find("waiting"), std::string::npos) << out;
        EXPECT_EQ(failures, c.failures) << out;
    }
}

TEST_F(CommandDriverTest, APresentedScreenClosesWithBack) {
    auto out = run("open scanner\n");
    EXPECT_EQ(failures, 0) << out;
    EXPECT_NE(shownControllers(Application::shared().keyWindow()).top->title(), CommandDriver::kLauncherTitle);
    out = run("back\n");
    EXPECT_EQ(failures, 0) << out;
    EXPECT_EQ(shownControllers(Application::shared().keyWindow()).top->title(), CommandDriver::kLauncherTitle) << out;
}

// A plain QR picture, as qrencode makes it, held up to the scanner: text
// shows in "扫描结果", an address opens the browser. One far too large for
// the camera to take in whole reads nothing.
TEST_F(CommandDriverTest, APlainQrPictureHeldToTheScannerScans) {
    testsupport::ScriptedOrigin origin;
    origin.on("GET", "/scanned.html",
              testsupport::ScriptedResponse::text("<html><head><title>扫到的页面</title></head></html>", "text/html"));
    auto text = testsupport::writeQrencodePicture(home / "text.png", "Hello from a plain QR picture");
    auto address = testsupport::writeQrencodePicture(home / "address.png", origin.url("/scanned.html"));
    auto huge = testsupport::writeQrencodePicture(home / "huge.png", "too close to read", 150);
    auto out = run("open scanner\nscan " + huge.string() + "\nwait 1\nscan " + text.string() +
                   "\nexpect \"扫描结果\" 5\nexpect \"Hello from a plain QR picture\"\nscan none\nalert 确认\nscan " +
                   address.string() + "\nexpect \"扫到的页面\" 10\n");
    EXPECT_EQ(failures, 0) << out;
    // The one too large is said to be so, in one line.
    EXPECT_NE(out.find("the picture is too large for the camera to read"), std::string::npos) << out;
    ASSERT_EQ(platform::ui::AlertView::shownHistory().size(), 1u) << out;
    EXPECT_EQ(platform::ui::AlertView::shownHistory()[0]->message, "Hello from a plain QR picture");
    EXPECT_EQ(origin.requestsTo("/scanned.html").size(), 1u);
}

// `back` taps the back button of a screen that hides the bar (as the video
// page does), so its own action runs (here: the bar comes back); a screen
// showing no back or close button is left alone with one error line.
TEST_F(CommandDriverTest, BackTapsTheBackButtonOfAScreenWithoutABar) {
    struct Bare : ViewController {
        bool withBackButton = false;
        void viewDidLoad() override {
            if (!withBackButton) return;
            auto back = View::make<Button>(Rect{10, 24, 32, 32});
            back->setImage(Image::named("btn_R"));
            std::weak_ptr<ViewController> weak = shared_from_this();
            back->addTarget(
                [weak](Control&) {
                    auto me = weak.lock();
                    if (!me) return;
                    auto nav = me->navigationController();
                    nav->setNavigationBarHidden(false);
                    nav->popViewController(true);
                },
                ControlEvent::TouchUpInside);
            view()->addSubview(back);
        }
        void viewWillAppear(bool animated) override {
            ViewController::viewWillAppear(animated);
            navigationController()->setNavigationBarHidden(true);
        }
    };
    for (bool withBackButton : {true, false}) {
        SCOPED_TRACE(withBackButton);
        CommandDriver::registerOpener({"bare", "no bar", [withBackButton](const std::string&) {
                                           auto vc = std::make_shared<Bare>();
                                           vc->withBackButton = withBackButton;
                                           vc->setTitle("无栏");
                                           return vc;
                                       }});
        auto out = run("open bare\n");
        EXPECT_EQ(failures, 0) << out;
        auto shown = shownControllers(Application::shared().keyWindow());
        ASSERT_EQ(shown.top->title(), "无栏") << out;
        EXPECT_FALSE(shown.navigation);
        out = run("back\n");
        shown = shownControllers(Application::shared().keyWindow());
        if (withBackButton) {
            EXPECT_EQ(failures, 0) << out;
            EXPECT_EQ(shown.top->title(), CommandDriver::kLauncherTitle) << out;
            EXPECT_TRUE(shown.navigation) << "the screen's own button brought the bar back";
        } else {
            EXPECT_EQ(failures, 1) << out;
            EXPECT_NE(out.find("error: the screen shows no back or close button"), std::string::npos) << out;
            EXPECT_EQ(shown.top->title(), "无栏") << out;
            shown.top->navigationController()->popViewController(false);
        }
    }
}

// The phone's own parts the driver plays: the network and the notifications.
TEST_F(CommandDriverTest, TheNetworkIsChosenAndNotificationsComeDueOrAreOpenedFromTheCentre) {
    auto& reach = platform::Reachability::shared();
    run("network cellular\n");
    EXPECT_EQ(reach.currentStatusForHost("x"), platform::Reachability::ReachableViaWWAN);
    run("network wifi\n");
    EXPECT_EQ(reach.currentStatusForHost("x"), platform::Reachability::ReachableViaWiFi);
    run("network real\n");
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(reach.currentStatusForHost("x"), platform::Reachability::statusFromInterfaces());

    // One came due before the app ran: it waits in the notification centre.
    std::vector<std::string> opened;
    auto& center = platform::LocalNotifications::shared();
    platform::LocalNotification early, later;
    early.fireDate = platform::Date{platform::RunLoop::main().now() - 60};
    early.alertBody = "早的";
    early.userInfo = {{"url", platform::Value("match/5020")}};
    later.fireDate = platform::Date{platform::RunLoop::main().now() + 3600};
    later.alertBody = "晚的";
    center.schedule(early);
    center.schedule(later);
    center.setReceiver([&](const platform::LocalNotification& n) { opened.push_back(n.alertBody); });
    auto out = run("notifications\nfire 1\nnotifications\nclock forward 3600\n");
    EXPECT_EQ(failures, 0) << out;
    EXPECT_NE(out.find("pending notifications:\n  - "), std::string::npos) << out;
    EXPECT_NE(out.find("in the notification centre:\n  1 "), std::string::npos) << out;
    EXPECT_NE(out.find("opened: "), std::string::npos) << out;
    EXPECT_NE(out.find("\"早的\" (match/5020)"), std::string::npos) << out;
    EXPECT_NE(out.find("in the notification centre: (none)"), std::string::npos) << out;
    EXPECT_NE(out.find("clock: "), std::string::npos) << out;
    // The phone's clock set forward: the later one came due by itself.
    EXPECT_EQ(opened, (std::vector<std::string>{"早的", "晚的"}));
    EXPECT_TRUE(center.scheduled().empty());
    run("fire 1\nclock forward\n");
    EXPECT_EQ(failures, 2);
    EXPECT_EQ(opened.size(), 2u);
}

// The README's guided tour against the sample server, as a newcomer runs it.
TEST_F(CommandDriverTest, TheGuidedTourPassesItsOwnChecksAndDrawsEachScreen) {
    testsupport::RunningSampleServer server;
    ASSERT_EQ(server.start(), "");
    env().apiBaseUrl = server->baseUrl();
    env().storeLookupBaseUrl = server->baseUrl();
    env().weChatApiBaseUrl = server->baseUrl();
    env().weiboApiBaseUrl = server->baseUrl();
    AppDelegate::loadMainStoryboard();
    auto delegate = std::make_shared<AppDelegate>();
    delegate->didFinishLaunchingWithOptions({});
    AppDelegate::loadMainWindow();
    // The phone opens the app with the Weibo application's answer.
    CommandDriver::setInboundAddressHandler([&delegate](const std::string& address, const std::string& source) {
        return delegate->openURL(address, source);
    });

    std::ifstream tour(std::filesystem::path(MATCHDAY_BUNDLE_DIR).parent_path() / "scripts" / "tour.txt");
    ASSERT_TRUE(tour);
    std::ostringstream out;
    CommandDriver driver(out);
    // A folder that does not exist yet, as a newcomer names one.
    driver.snapshotDir = home / "tour-snapshots";
    CommandDriver::scriptFolder = std::filesystem::path(MATCHDAY_BUNDLE_DIR).parent_path() / "scripts";
    int failed = driver.runScript(tour);
    CommandDriver::scriptFolder.clear();
    CommandDriver::setInboundAddressHandler(nullptr);
    server.stop();
    const std::string printed = out.str();
    EXPECT_EQ(failed, 0) << printed;
    EXPECT_NE(printed.find("== end of the tour"), std::string::npos) << printed;
    // Every screen of the tour is headed by its title or name, never its
    // class; every button by a title, caption or role, never an address.
    for (const char* never : {"ViewController ==", "(untitled)", "[button]", "btn_", "[http"})
        EXPECT_EQ(printed.find(never), std::string::npos) << never << "\n" << printed;
    for (const char* title : {"== 首页 ==", "== video page ==", "== match page ==", "== 登录 ==", "== settings ==",
                              "== share settings ==", "== push settings ==", "== scanner =="})
        EXPECT_NE(printed.find(title), std::string::npos) << title << "\n" << printed;

    // The download finished: its record and its folder with the playlist and segments.
    auto record = DatabaseManager::sharedDatabaseManager().getRecordWithVideoId("104");
    EXPECT_EQ(record->status(), DownloadStatusFinished);
    auto folder = VideoCacheLayout::path("104", DownloadTypeHLS);
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / VideoCacheLayout::kPlaylistFileName)) << folder;
    std::size_t segments = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        segments += entry.path().extension() == ".ts";
    EXPECT_GE(segments, 2u);

    // Offline playback read the page's loopback server: the player moved
    // on while its address was the local one (it never runs ahead of what it read).
    bool offlinePlayed = false;
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);)
        offlinePlayed |= line.rfind("player: playing ", 0) == 0 && line.find(" http://localhost:") != std::string::npos &&
                         line.find("playing 00:00 ") == std::string::npos;
    EXPECT_TRUE(offlinePlayed) << printed;

    // The reminder came due by itself and was opened; the demo account is signed in.
    bool reminded = false;
    for (auto& n : platform::LocalNotifications::shared().opened())
        reminded |= platform::find(n.userInfo, "match_id") != nullptr;
    EXPECT_TRUE(reminded);
    // Signed in once through Weibo's sample user, then with the demo account.
    EXPECT_NE(printed.find("微博看球"), std::string::npos) << printed;
    EXPECT_TRUE(Tools::isLogin());
    EXPECT_EQ(Tools::user().uid(), "800001");

    for (const char* png : {"01-start.png", "01a-ranking.png", "01b-latest.png", "01c-banner.png", "02-video.png",
                            "02a-paused.png", "02b-share-sheet.png", "03-download-added.png", "04-downloads.png",
                            "05-offline.png", "06-matches.png", "08-reminder-opened.png", "09-browser.png",
                            "10-scanner.png", "11-sign-in.png", "11a-weibo-signed-in.png", "12-personal.png", "13-comment.png",
                            "14-settings.png", "15-share-settings.png", "16-push-settings.png",
                            "17-recommended.png", "18-watch-later.png", "19-bonus.png"}) {
        auto* s = cairo_image_surface_create_from_png((home / "tour-snapshots" / png).c_str());
        EXPECT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS) << png;
        EXPECT_EQ(cairo_image_surface_get_width(s), 320) << png;
        cairo_surface_destroy(s);
    }

    // What identifies each screen is drawn as the outline lists it (regions
    // and colours, not the font's exact pixels).
    using testsupport::SnapshotPixels;
    auto shot = [&](const char* png) { return SnapshotPixels::read(home / "tour-snapshots" / png); };
    const std::uint32_t red = 0xef0d00, white = 0xffffff;
    // The home and match tabs: the bar's red (status bar 20, bar 44 points)
    // with the three page titles in white, a white line under the first.
    for (const char* png : {"01-start.png", "06-matches.png"}) {
        auto s = shot(png);
        ASSERT_EQ(s.width, 320) << png;
        EXPECT_GT(s.countNear(0, 0, 320, 20, red, 10), 320 * 20 / 2) << png;
        for (int page = 0; page < 3; ++page)
            EXPECT_GT(s.countNear(40 + 75 * page, 20, 70, 36, white, 30), 10) << png << " page " << page;
        EXPECT_GT(s.countNear(40, 57, 70, 3, white, 10), 40) << png;
        EXPECT_EQ(s.countNear(130, 57, 130, 3, white, 10), 0) << png;
    }
    // The sign-in form: the red confirm button, the page switch's red title.
    auto signIn = shot("11-sign-in.png");
    EXPECT_GT(signIn.countNear(0, 64, 320, 300, red, 10), 200 * 30) << "the confirm button";
    EXPECT_GT(signIn.countNear(200, 440, 120, 60, red, 60), 10) << "the page switch";
    // The personal tab's header: the signed-in user's name in white on the red bar.
    auto personal = shot("12-personal.png");
    EXPECT_GT(personal.countNear(0, 0, 320, 20, red, 10), 320 * 20 / 2);
    EXPECT_GT(personal.countNear(44, 20, 156, 44, white, 30), 20) << "the nickname";

    // The playing pages show the picture at the player's position, not a black
    // box: an mp4, the same HLS stream offline through the page's own server,
    // and an HLS stream on a match page. The player fills the top of the page.
    for (const char* png : {"02-video.png", "05-offline.png", "08-reminder-opened.png"}) {
        auto s = shot(png);
        EXPECT_TRUE(s.varies(0, 0, 320, 180)) << png;
        EXPECT_GT(s.count(0, 0, 320, 180, SnapshotPixels::colourful), 320 * 180 / 3) << png;
    }
}

}  // namespace
