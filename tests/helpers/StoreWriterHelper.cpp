// Rewrites the settings file and the database over and over in a given app
// home until it is killed (or for at most 60 s), so tests can cut a write
// off with SIGKILL and check what is left.
//   store_writer_helper <app home> <first generation>
// For each generation g from the first upward it stores, in this order:
//   the settings "killGeneration" = g and "killPayload" = storeWriterPayload(g), in one write;
//   the play position of "main" = g;
//   the download record "main" with video_size and numberOfFinished g and savepath storeWriterPayload(g);
//   a new download record "row<g>", and deletes "row<g - 8>";
// and then prints "g\n" on its standard output. It prints "ready\n" first,
// once both stores are open.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/store/AppConfig.hpp"
#include "core/store/DatabaseManager.hpp"
#include "platform/foundation/Environment.hpp"
#include "tests/helpers/StoreWriterPayload.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <app home> <first generation>\n", argv[0]);
        return 2;
    }
    platform::Environment env = platform::Environment::defaults();
    env.home = argv[1];
    platform::Environment::install(env);
    auto& config = AppConfig::sharedInstance();
    auto& db = DatabaseManager::sharedDatabaseManager();
    if (::write(1, "ready\n", 6) != 6) return 1;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (long g = std::strtol(argv[2], nullptr, 10); std::chrono::steady_clock::now() < end; ++g) {
        std::string payload = storeWriterPayload(g);
        config.setValues({{"killGeneration", platform::Value(g)}, {"killPayload", platform::Value(payload)}});
        db.recordVideoPlayProgressWithVideoId("main", float(g));
        DownloadModel main;
        main.setVideo_id("main");
        main.setTitle("main");
        main.setType(DownloadTypeFile);
        main.setStatus(DownloadStatusDownloading);
        main.setVideo_size(g);
        main.setNumberOfFinished(g);
        main.setSavepath(payload);
        db.insertDataForModel(main);
        DownloadModel row = main;
        row.setVideo_id("row" + std::to_string(g));
        row.setTitle(payload);
        db.insertDataForModel(row);
        db.deleteDataForVideoId("row" + std::to_string(g - 8));
        std::string line = std::to_string(g) + "\n";
        if (::write(1, line.data(), line.size()) != ssize_t(line.size())) return 1;
    }
    return 0;
}
