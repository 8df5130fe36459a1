// Starts one download in a given app home and runs until it is killed (or
// for at most 60 s), so tests can cut a download off with SIGKILL and
// resume it in another process.
//   download_resume_helper <app home> <api base address> <video id>
#include <cstdio>

#include "downloads/VideoDownloadManager.hpp"
#include "platform/foundation/Environment.hpp"
#include "platform/foundation/RunLoop.hpp"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <app home> <api base address> <video id>\n", argv[0]);
        return 2;
    }
    platform::Environment env = platform::Environment::defaults();
    env.home = argv[1];
    env.apiBaseUrl = argv[2];
    platform::Environment::install(env);
    if (!VideoDownloadManager::sharedManager().addTaskWithVideoId(argv[3])) {
        std::fprintf(stderr, "no download record for %s\n", argv[3]);
        return 1;
    }
    auto& loop = platform::RunLoop::main();
    auto limit = loop.after(60, [&loop] { loop.stop(); });
    loop.run();
    return 0;
}
