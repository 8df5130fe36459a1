// The app: runs start-up against the API server, then the main loop until
// SIGINT/SIGTERM or the time given with --for. With --interactive (or on
// a terminal without --for) or --script it is driven by commands.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/AppDelegate.hpp"
#include "app/AppShutdown.hpp"
#include "app/LaunchArguments.hpp"
#include "app/CommandDriver.hpp"
#include "app/UnreachableServerReport.hpp"
#include "platform/foundation/Environment.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/services/ImageLoader.hpp"
#include "platform/services/NotificationCentre.hpp"
#include "platform/services/PushClient.hpp"

namespace {

void usage(FILE* out) {
    std::fprintf(out,
                 "usage: matchday [--home DIR] [--api URL] [--store URL] [--wechat-api URL]\n"
                 "                [--weibo-api URL] [--for SECONDS]\n"
                 "  --home DIR       the app home (Documents, Library, Caches); default\n"
                 "                   $XDG_DATA_HOME/matchday or ~/.local/share/matchday\n"
                 "  --api URL        the API server's base address (http or https);\n"
                 "                   default http://127.0.0.1:8787/\n"
                 "  --store URL      the application store's lookup service for update\n"
                 "                   checks; default https://itunes.apple.com/\n"
                 "  --wechat-api URL the WeChat open platform's API host (the outside\n"
                 "                   sign-in's code exchange); default https://api.weixin.qq.com/\n"
                 "  --weibo-api URL  the Weibo open platform's API host (the outside\n"
                 "                   sign-in's user request); default https://api.weibo.com/\n"
                 "  --for SECONDS    run the main loop that long, then end\n"
                 "  --interactive    read commands from the terminal (the default on a\n"
                 "                   terminal without --for); `help` lists them\n"
                 "  --script FILE    run the commands of FILE, then end (status 1 when\n"
                 "                   any failed)\n"
                 "  --snapshots DIR  where snapshots with a relative name are written\n"
                 "  --open-notification N  launch by tapping notification N of the\n"
                 "                   notification centre (as `notifications` lists it)\n"
                 "  --push-service-fails N  the push service fails its first N answers\n"
                 "                   (the channel binding at launch among them)\n"
                 "  --help           this text\n");
}

}  // namespace

int main(int argc, char** argv) {
    platform::Environment env = platform::Environment::defaults();
    auto launch = LaunchArguments::parse(std::vector<std::string>(argv + 1, argv + argc), env);
    if (launch.outcome == LaunchArguments::Outcome::Help) {
        usage(stdout);
        return 0;
    }
    if (launch.outcome == LaunchArguments::Outcome::Invalid) {
        std::fprintf(stderr, "matchday: %s\n", launch.message.c_str());
        if (launch.message.starts_with("unknown")) usage(stderr);
        return 2;
    }
    const double runFor = launch.runFor;

    // Signals are taken by a thread of their own, which asks the main loop
    // to stop; every thread started later inherits the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::thread([stopSignals] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        platform::RunLoop::main().stop();
    }).detach();

    platform::Environment::install(env);
    // A tap on a notification in the notification centre launches the app
    // with it; asked before anything starts a thread.
    platform::Dictionary launchOptions;
    if (launch.openNotification > 0) {
        auto options = platform::NotificationCentre::takeForLaunch(launch.openNotification - 1);
        if (!options) {
            std::fprintf(stderr, "matchday: the notification centre has no notification %zu\n", launch.openNotification);
            return 2;
        }
        launchOptions = std::move(*options);
    }
    // The push service is down when the app starts: its binding at launch
    // is answered with failures (as `pushservice fail N` does later on).
    if (launch.pushServiceFails > 0) {
        platform::PushClient::shared().failNextAnswers(static_cast<int>(launch.pushServiceFails));
    }
    // Image views load their addresses through the platform's loader.
    platform::ImageLoader::shared().install();
    // A wrong or dead server address would otherwise only show as empty
    // screens: one line when requests stop reaching it.
    reportUnreachableApiServer([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    auto& loop = platform::RunLoop::main();
    auto delegate = AppDelegate::launch(launchOptions);
    // The phone opens the app with an outside application's answer.
    CommandDriver::setInboundAddressHandler([weak = std::weak_ptr<AppDelegate>(delegate)](
                                                const std::string& address, const std::string& source) {
        auto app = weak.lock();
        return app && app->openURL(address, source);
    });
    int status = 0;
    if (!launch.script.empty() || launch.interactive || (runFor <= 0 && isatty(STDIN_FILENO))) {
        status = CommandDriver::runFromCommandLine(launch.script, launch.snapshots);
    } else {
        if (runFor > 0) loop.after(runFor, [&loop] { loop.stop(); });
        loop.run();
    }
    // However it ended, the app leaves through the background, and the
    // background work stops before main returns.
    AppShutdown::enterBackground();
    delegate.reset();
    AppShutdown::run();
    return status;
}
