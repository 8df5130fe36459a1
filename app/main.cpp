// The app: runs start-up against the API server, then the main loop until
// SIGINT/SIGTERM or the time given with --for.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "app/AppDelegate.hpp"
#include "platform/foundation/Environment.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/foundation/Strings.hpp"

namespace {

void usage(FILE* out) {
    std::fprintf(out,
                 "usage: matchday [--home DIR] [--api URL] [--store URL] [--for SECONDS]\n"
                 "  --home DIR       the app home (Documents, Library, Caches); default\n"
                 "                   $XDG_DATA_HOME/matchday or ~/.local/share/matchday\n"
                 "  --api URL        the API server's base address (http or https);\n"
                 "                   default http://127.0.0.1:8787/\n"
                 "  --store URL      the application store's lookup service for update\n"
                 "                   checks; default https://itunes.apple.com/\n"
                 "  --for SECONDS    run the main loop that long, then end\n"
                 "  --help           this text\n");
}


}  // namespace

int main(int argc, char** argv) {
    platform::Environment env = platform::Environment::defaults();
    double runFor = -1;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "matchday: %s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 0;
        } else if (arg == "--home") {
            env.home = value();
        } else if (arg == "--api") {
            env.apiBaseUrl = value();
            if (!platform::strings::isWebAddress(env.apiBaseUrl)) {
                std::fprintf(stderr, "matchday: --api must be an http or https address\n");
                return 2;
            }
            if (env.apiBaseUrl.back() != '/') env.apiBaseUrl += '/';
        } else if (arg == "--store") {
            env.storeLookupBaseUrl = value();
            if (!platform::strings::isWebAddress(env.storeLookupBaseUrl)) {
                std::fprintf(stderr, "matchday: --store must be an http or https address\n");
                return 2;
            }
        } else if (arg == "--for") {
            std::string text = value();
            runFor = platform::strings::doubleValue(text);
            if (runFor <= 0) {
                std::fprintf(stderr, "matchday: --for needs a positive number of seconds\n");
                return 2;
            }
        } else {
            std::fprintf(stderr, "matchday: unknown argument %s\n", arg.c_str());
            usage(stderr);
            return 2;
        }
    }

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
    auto& loop = platform::RunLoop::main();
    AppDelegate::loadMainStoryboard();
    auto delegate = std::make_shared<AppDelegate>();
    delegate->didFinishLaunchingWithOptions({});
    // As on the phone, the window shows once launching has finished.
    AppDelegate::loadMainWindow();
    if (runFor > 0) loop.after(runFor, [&loop] { loop.stop(); });
    loop.run();
    return 0;
}
