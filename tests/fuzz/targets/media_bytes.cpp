// Media bytes as the movie player's reader gets them (libavformat over the
// bytes in memory): opened, then read to their end.
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/media/MediaReader.hpp"
#include "tests/fuzz/FuzzHome.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto bytes = std::make_shared<const std::string>(fuzzsupport::text(data, size));
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    auto finish = [&] {
        std::lock_guard lock(mutex);
        done = true;
        cv.notify_all();
    };
    platform::media::MediaReader::Events events;
    events.progress = [&](std::uint64_t, double, bool ended) {
        if (ended) finish();
    };
    events.failed = [&](int, const std::string&) { finish(); };
    {
        // Everything there is: media time far beyond any duration.
        platform::media::MediaReader reader(bytes, events, 1e12);
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return done; });
    }
    return 0;
}
