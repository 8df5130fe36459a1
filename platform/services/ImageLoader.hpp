#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/foundation/Error.hpp"
#include "platform/services/ImageDecoder.hpp"
#include "platform/ui/Geometry.hpp"

namespace platform {

namespace ui {
class ImageView;
}
class ImageFetch;

// Loads pictures by address for image views: from the shared ImageCache's
// memory, else its disk folder, else the network (the shared network
// thread), decoding off the main thread. However many views ask for one
// address, it is fetched once at a time; every answer is delivered on the
// main loop, and a view whose address changed meanwhile ignores it. A
// picture is decoded to no more than its view can show (the screen for a
// caller without a view), and a view that can show more than the memory
// cache holds has it decoded again. A picture that cannot be had (HTTP
// error, dead host, refused or broken data, no room left in the
// BitmapBudget) leaves the placeholder and writes one log line.
class ImageLoader {
public:
    using Done = std::function<void(const std::optional<ui::Image>& image)>;

    static ImageLoader& shared();
    ImageLoader();
    ~ImageLoader();
    ImageLoader(const ImageLoader&) = delete;
    ImageLoader& operator=(const ImageLoader&) = delete;

    // Makes every ImageView hand its addresses to this loader (until it goes).
    void install();
    // At exit: the disk reads, decodes and writes not yet begun are
    // dropped, the one running ends and the queue's thread is joined, so
    // nothing of it runs while the process tears its libraries down.
    // Pictures asked for afterwards get no answer.
    static void stopBackgroundWork();

    void load(const std::shared_ptr<ui::ImageView>& view, const std::string& url);
    // The same for a caller that is not a view; done runs on the main loop.
    void loadImage(const std::string& url, Done done, PixelSize fit = screenFit());

    // Pixels a point of the phone's screen takes.
    static constexpr double kPixelsPerPoint = 2;
    // What a view of this size shows; a view not laid out yet counts as
    // the whole screen.
    static PixelSize fitFor(ui::Size points);
    static PixelSize screenFit();
    // Seconds a picture's whole fetch may take, for the next fetches.
    double fetchDeadlineSeconds;

    // Where the answers came from, for tests and benchmarks.
    struct Counts {
        std::uint64_t memoryHits = 0;
        std::uint64_t diskHits = 0;
        std::uint64_t networkFetches = 0;
        std::uint64_t failures = 0;
    };
    const Counts& counts() const { return counts_; }
    // Addresses being read or fetched now.
    std::size_t pendingCount() const { return pending_.size(); }
    // One line for each picture that could not be had, oldest first (the
    // latest few hundred).
    const std::vector<std::string>& log() const { return log_; }

private:
    struct Pending {
        std::vector<Done> waiters;
        std::shared_ptr<ImageFetch> fetch;
        PixelSize fit;  // the largest any waiter asked for before decoding
    };
    void readFromDisk(const std::string& url, PixelSize fit);
    void fetchFromNetwork(const std::string& url);
    void decodeFetched(const std::string& url, std::string bytes);
    void finish(const std::string& url, std::shared_ptr<const ui::Bitmap> pixels, const Error* error);
    void fail(const std::string& url, const std::string& why);

    std::unordered_map<std::string, Pending> pending_;
    Counts counts_;
    std::vector<std::string> log_;
    bool installed_ = false;
    // Work handed to other threads holds this weakly: answers for a loader
    // that went (a reset between tests) are dropped.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace platform
