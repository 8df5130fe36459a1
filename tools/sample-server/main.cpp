// matchday-sample-server: the API server with the sample data set, for trying
// the app on one machine. Listens on 127.0.0.1 only.
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <malloc.h>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>

#include "tools/sample-server/SampleServer.hpp"

#ifndef MATCHDAY_SAMPLE_DATA_DIR
#define MATCHDAY_SAMPLE_DATA_DIR "tools/sample-data"
#endif

namespace {

void usage(std::ostream& out) {
    out << "usage: matchday-sample-server [--port N] [--data DIR] [--state FILE]\n"
           "  --port N      port on 127.0.0.1 (default 8787; 0 = any free port)\n"
           "  --data DIR    sample data folder (default " MATCHDAY_SAMPLE_DATA_DIR ")\n"
           "  --state FILE  keep accounts, sessions, comments and watch-later lists in FILE\n"
           "                across restarts (default: in memory, lost when the server stops)\n"
           "Prints its base address, then one line per request: method, path, status.\n";
}

bool parsePort(const std::string& text, int& port) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    port = std::stoi(text);
    return port <= 65535;
}

}  // namespace

int main(int argc, char** argv) {
    // A comment list is a reply of megabytes. By default malloc gives such
    // a reply its own mapping, or hands a worker's freed memory back to the
    // kernel, so every reply faults its pages in afresh; kept, the next
    // reply reuses them. A list holds at most 4 MiB, so an arena keeps at
    // most 8 MiB it does not use. Two arenas, not one a worker: a save
    // builds the whole state out of many small values, and what each
    // arena kept of them added up past 300 MB.
    mallopt(M_MMAP_THRESHOLD, 8 << 20);
    mallopt(M_TRIM_THRESHOLD, 8 << 20);
    mallopt(M_ARENA_MAX, 2);
    int port = 8787;
    std::string dataDir = MATCHDAY_SAMPLE_DATA_DIR;
    std::string stateFile;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage(std::cout);
            return 0;
        } else if (arg == "--port" && i + 1 < argc) {
            if (!parsePort(argv[++i], port)) {
                std::cerr << "matchday-sample-server: bad port " << argv[i] << "\n";
                return 2;
            }
        } else if (arg == "--data" && i + 1 < argc) {
            dataDir = argv[++i];
        } else if (arg == "--state" && i + 1 < argc) {
            stateFile = argv[++i];
        } else {
            std::cerr << "matchday-sample-server: unknown argument " << arg << "\n";
            usage(std::cerr);
            return 2;
        }
    }

    // SIGINT and SIGTERM are taken by one waiting thread, never by a handler,
    // so stopping the server happens outside signal context.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Request lines are flushed by a thread of their own, a tenth of a second
    // apart at most, rather than with a write of their own each.
    std::mutex outMutex;
    std::condition_variable outDone;
    bool done = false;
    std::thread flusher([&] {
        std::unique_lock lock(outMutex);
        while (!outDone.wait_for(lock, std::chrono::milliseconds(100), [&] { return done; })) std::cout.flush();
        std::cout.flush();
    });
    auto stopFlusher = [&] {
        {
            std::lock_guard lock(outMutex);
            done = true;
        }
        outDone.notify_all();
        flusher.join();
    };
    sampleserver::SampleServer::Options options;
    options.stateFile = stateFile;
    options.log = [&outMutex](const std::string& line) {
        std::lock_guard lock(outMutex);
        std::cout << line << '\n';
    };
    std::string error;
    auto server = sampleserver::SampleServer::create(dataDir, options, error);
    if (!server) {
        std::cerr << "matchday-sample-server: " << error << "\n";
        stopFlusher();
        return 1;
    }
    if (server->bind(port) < 0) {
        std::cerr << "matchday-sample-server: " << server->bindError() << "\n";
        stopFlusher();
        return 1;
    }
    {
        std::lock_guard lock(outMutex);
        std::cout << server->baseUrl() << std::endl;
    }

    std::thread waiter([&server, stopSignals] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        server->stop();
    });
    const bool served = server->run();
    if (!served) {
        // run() ended without a signal: wake the waiter so it can be joined.
        pthread_kill(waiter.native_handle(), SIGTERM);
    }
    waiter.join();
    server.reset();
    stopFlusher();
    return served ? 0 : 1;
}
