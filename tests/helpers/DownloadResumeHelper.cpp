// Runs downloads in a given app home until it is killed (or for at most
// 60 s), so tests can cut them off with SIGKILL and resume them in another
// process.
//   download_resume_helper <app home> <api base address> <video id>
//     starts the download of one record.
//   download_resume_helper <app home> <api base address> --all
//     starts as the app does: lists the records (which resumes those
//     downloading or paused), then retries every record still queued, as
//     the downloads row's retry does (a download stopped before its
//     playlist reply keeps status 0, which the listing leaves alone). Exits
//     0 once every record is finished, 3 when one fails, 4 at the limit.
//     Prints "ready" on its standard output once all of them are started.
#include <cstdio>
#include <cstring>

#include "core/store/DatabaseManager.hpp"
#include "downloads/VideoDownloadManager.hpp"
#include "platform/foundation/Environment.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/RunLoop.hpp"

namespace {

// 0 when every record is finished, 3 when one failed, -1 while some run.
int outcome() {
    bool running = false;
    for (auto& record : DatabaseManager::sharedDatabaseManager().getAllRecords()) {
        if (record->status() == DownloadStatusFailed) return 3;
        if (record->status() != DownloadStatusFinished) running = true;
    }
    return running ? -1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <app home> <api base address> <video id | --all>\n", argv[0]);
        return 2;
    }
    platform::Environment env = platform::Environment::defaults();
    env.home = argv[1];
    env.apiBaseUrl = argv[2];
    platform::Environment::install(env);
    auto& manager = VideoDownloadManager::sharedManager();
    auto& loop = platform::RunLoop::main();
    int code = 4;
    if (std::strcmp(argv[3], "--all") == 0) {
        auto records = manager.getTasks();
        for (auto& record : records) {
            if (record->status() == DownloadStatusQueued) manager.startTaskWithVideoId(record->video_id());
        }
        auto check = [&loop, &code] {
            int now = outcome();
            if (now < 0) return;
            code = now;
            loop.stop();
        };
        platform::NotificationCenter::defaultCenter().addObserver(VideoDownloadManager::kEndNotification,
                                                                  [check](const platform::Notification&) { check(); });
        std::puts("ready");
        std::fflush(stdout);
        check();  // nothing to do at all
    } else if (!manager.addTaskWithVideoId(argv[3])) {
        std::fprintf(stderr, "no download record for %s\n", argv[3]);
        return 1;
    }
    auto limit = loop.after(60, [&loop] { loop.stop(); });
    loop.run();
    return std::strcmp(argv[3], "--all") == 0 ? code : 0;
}
