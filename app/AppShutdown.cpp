#include "app/AppShutdown.hpp"

#include "platform/foundation/Environment.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/net/DownloadEngine.hpp"
#include "platform/net/HttpEngine.hpp"
#include "platform/services/ImageLoader.hpp"
#include "platform/ui/Application.hpp"
#include "platform/web/PageFetch.hpp"

void AppShutdown::enterBackground(double seconds) {
    platform::ui::Application::shared().pressHome();
    platform::RunLoop::main().runUntil([] { return false; }, seconds);
}

void AppShutdown::run() {
    auto& loop = platform::RunLoop::main();
    // Nothing runs on the main loop any more; its tasks and timers go
    // first, since they may hold screens and players.
    loop.reset();

    // The screens: with the window go the players (each joins its media
    // reader), the video page's loopback server (stopped, its threads
    // joined) and the fetches of pages and pictures (cancelled).
    platform::ui::Application::shared().reset();
    platform::NotificationCenter::defaultCenter().reset();

    // Pictures: disk reads and decodes not yet begun are dropped, the one
    // running ends, the queue's thread is joined.
    platform::ImageLoader::stopBackgroundWork();

    // Every shared instance, newest first: the download manager stops its
    // transfers (their partial data stays for the next launch) and runs
    // its queue dry, the update check's lookup is cancelled and joined, the
    // HTTP network thread is joined, the database is closed.
    platform::shared::resetAll();
    loop.reset();  // what the resets handed back

    // The threads that live for the process: the downloads' network
    // thread, the HTTP one (should a reset have asked for it again), then
    // the page parser, which the HTTP thread feeds.
    platform::download::DownloadEngine::shutdownShared();
    platform::HttpEngine::shutdown();
    platform::PageFetch::stopParsing();
}
