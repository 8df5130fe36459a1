/*
 * Loads pictures for image views through memory, disk and network in that order. loadImage answers
 * a memory hit that serves the requested fit. Otherwise it gathers every waiter for a URL in one
 * pending entry, widened to the largest fit asked. readFromDisk and decodeFetched read, decode and
 * write on imageQueue, then post back to the main loop. A disk file that cannot be used leads to
 * fetchFromNetwork. finish stores the image, answers and removes the pending entry, or logs a
 * failure. Each posted callback holds a weak copy of alive_ and returns once it has expired.
 */
#include "platform/services/ImageLoader.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/foundation/DispatchQueue.hpp"
#include "platform/foundation/Environment.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/foundation/SharedInstance.hpp"
#include "platform/services/ImageCache.hpp"
#include "platform/services/ImageDecoder.hpp"
#include "platform/services/ImageFetch.hpp"
#include "platform/ui/ImageView.hpp"

namespace platform {
namespace {

// The failure log keeps the last 256 lines and drops the oldest.
constexpr std::size_t kLogLines = 256;

// Disk reads, decoding and disk writes happen here, off the main thread;
// lives for the process (stopped, never destroyed, at exit).
DispatchQueue& imageQueue() {
    static DispatchQueue* queue = new DispatchQueue("image-decode");
    return *queue;
}

bool isWebAddress(const std::string& url) { return url.starts_with("http://") || url.starts_with("https://"); }

// A picture kept in memory serves a view unless it was scaled down below
// what that view shows.
bool serves(const ui::Image& image, PixelSize fit) {
    const auto& p = image.pixels;
    // An image without pixels, or one never reduced, always serves. A reduced 480 x 270 serves a
    // fit of 320 x 180 but not one of 640 x 360.
    return !p || !p->reduced || (p->width >= fit.width && p->height >= fit.height);
}

// Side by side: {320, 180} and {200, 400} give {320, 400}.
PixelSize larger(PixelSize a, PixelSize b) { return {std::max(a.width, b.width), std::max(a.height, b.height)}; }

}  // namespace

ImageLoader& ImageLoader::shared() { return sharedInstance<ImageLoader>(); }

ImageLoader::ImageLoader() : fetchDeadlineSeconds(ImageFetch::kDeadlineSeconds) {}

PixelSize ImageLoader::fitFor(ui::Size points) {
    // A view without a size yet is treated as the whole screen.
    if (points.width <= 0 || points.height <= 0) {
        const auto screen = Environment::current().screenSize;
        points = {screen.width, screen.height};
    }
    // Rounded up, so the fit never falls a fraction of a pixel short of the view.
    return {int(std::ceil(points.width * kPixelsPerPoint)), int(std::ceil(points.height * kPixelsPerPoint))};
}

PixelSize ImageLoader::screenFit() { return fitFor({}); }

void ImageLoader::stopBackgroundWork() { imageQueue().stop(); }

ImageLoader::~ImageLoader() {
    // The hook registered by install captures this, so it is cleared before the loader goes.
    if (installed_) ui::ImageView::setLoader({});
    for (auto& [url, pending] : pending_)
        if (pending.fetch) pending.fetch->cancel();
}

void ImageLoader::install() {
    installed_ = true;
    ui::ImageView::setLoader([this](const std::shared_ptr<ui::ImageView>& view, const std::string& url) {
        load(view, url);
    });
}

void ImageLoader::load(const std::shared_ptr<ui::ImageView>& view, const std::string& url) {
    // Held weakly: the loader never keeps a view alive, and a view gone by the answer gets
    // nothing.
    std::weak_ptr<ui::ImageView> weak = view;
    const auto bounds = view->bounds();
    loadImage(
        url,
        [weak, url](const std::optional<ui::Image>& image) {
            if (auto v = weak.lock()) v->finishImageLoad(url, image);
        },
        fitFor({bounds.width, bounds.height}));
}

void ImageLoader::loadImage(const std::string& url, Done done, PixelSize fit) {
    if (auto image = ImageCache::shared().imageFromMemory(url); image && serves(*image, fit)) {
        ++counts_.memoryHits;
        // Even a hit is posted, so done never runs inside loadImage.
        RunLoop::main().post([done = std::move(done), image = std::move(image)] { done(image); });
        return;
    }
    auto [it, first] = pending_.try_emplace(url);
    it->second.waiters.push_back(std::move(done));
    it->second.fit = larger(it->second.fit, fit);
    // A later request for a URL already in flight only joins the waiters and widens the fit.
    if (!first) return;
    if (!isWebAddress(url)) {
        // Answered on the next turn, like every other answer.
        std::weak_ptr<int> alive = alive_;
        RunLoop::main().post([this, alive, url] {
            if (alive.lock()) fail(url, "not an http or https address");
        });
        return;
    }
    // A picture never fetched has no file: it goes to the network at once,
    // sparing the disk queue a round trip (a stat here, no read).
    std::error_code ec;
    auto folder = ImageCache::shared().safeDiskPath();
    // With no usable folder, every load goes to the network, and writeFile later refuses the empty
    // folder.
    if (folder.empty() || !std::filesystem::exists(ImageCache::fileIn(folder, url), ec)) return fetchFromNetwork(url);
    // Uses the fit gathered so far; waiters joining during the read do not change it.
    readFromDisk(url, it->second.fit);
}

void ImageLoader::readFromDisk(const std::string& url, PixelSize fit) {
    std::weak_ptr<int> alive = alive_;
    // The folder is taken on the main thread and passed by value into the task.
    auto folder = ImageCache::shared().safeDiskPath();
    imageQueue().async([this, alive, folder, url, fit] {
        std::shared_ptr<const ui::Bitmap> pixels;
        std::optional<Error> noRoom;
        if (auto bytes = ImageCache::readFile(folder, url)) {
            auto decoded = decodeImage(*bytes, fit);
            if (auto* p = std::get_if<std::shared_ptr<const ui::Bitmap>>(&decoded)) {
                pixels = std::move(*p);
            } else if (std::get<Error>(decoded).code == kImageOverBudget) {
                // Refetching would only decode to the same size, so the waiters fail and the file
                // stays.
                noRoom = std::get<Error>(decoded);  // the file is sound: kept
            } else {
                // A damaged file is fetched again rather than kept.
                std::error_code ec;
                std::filesystem::remove(ImageCache::fileIn(folder, url), ec);
            }
        }
        RunLoop::main().post([this, alive, url, pixels = std::move(pixels), noRoom] {
            if (!alive.lock()) return;
            if (noRoom) return finish(url, nullptr, &*noRoom);
            // A missing, unreadable or removed file falls back to the network; the pending entry
            // is still there for it.
            if (!pixels) return fetchFromNetwork(url);
            ++counts_.diskHits;
            finish(url, pixels, nullptr);
        });
    });
}

void ImageLoader::fetchFromNetwork(const std::string& url) {
    auto it = pending_.find(url);
    // Nothing to do if the URL was finished meanwhile.
    if (it == pending_.end()) return;
    ++counts_.networkFetches;
    std::weak_ptr<int> alive = alive_;
    auto fetched = [this, alive, url](ImageFetch::Result result) {
        if (!alive.lock()) return;
        if (!result.ok) return finish(url, nullptr, &result.error);
        decodeFetched(url, std::move(result.bytes));
    };
    // The handle lives in the pending entry. finish erases it, and the handle's cancel then finds
    // the fetch answered and leaves the engine alone.
    it->second.fetch = ImageFetch::start(url, std::move(fetched), fetchDeadlineSeconds);
}

void ImageLoader::decodeFetched(const std::string& url, std::string bytes) {
    auto pending = pending_.find(url);
    if (pending == pending_.end()) return;
    std::weak_ptr<int> alive = alive_;
    auto folder = ImageCache::shared().safeDiskPath();
    // fit is read now, so waiters who joined during the fetch get a large enough picture.
    imageQueue().async([this, alive, folder, url, fit = pending->second.fit, bytes = std::move(bytes)] {
        auto decoded = decodeImage(bytes, fit);
        auto* pixels = std::get_if<std::shared_ptr<const ui::Bitmap>>(&decoded);
        // Only bytes that decode are kept, so the disk never answers with junk.
        if (pixels) ImageCache::writeFile(folder, url, bytes);
        RunLoop::main().post([this, alive, url, decoded = std::move(decoded)] {
            if (!alive.lock()) return;
            if (auto* p = std::get_if<std::shared_ptr<const ui::Bitmap>>(&decoded)) return finish(url, *p, nullptr);
            finish(url, nullptr, &std::get<Error>(decoded));
        });
    });
}

void ImageLoader::finish(const std::string& url, std::shared_ptr<const ui::Bitmap> pixels, const Error* error) {
    auto it = pending_.find(url);
    if (it == pending_.end()) return;
    // Waiters are taken and the entry erased before any runs, so a waiter asking for the same URL
    // starts a fresh load.
    auto waiters = std::move(it->second.waiters);
    pending_.erase(it);
    std::optional<ui::Image> image;
    if (pixels) {
        image = ui::Image{url, ui::Size{double(pixels->width), double(pixels->height)}, 1, std::nullopt};
        image->pixels = std::move(pixels);
        // Replaces any older entry for the URL, such as a reduced one that did not serve this fit.
        ImageCache::shared().storeImage(url, *image);
    } else {
        ++counts_.failures;
        std::string line = "image " + url + ": " + (error ? error->description : std::string("not loaded"));
        std::fprintf(stderr, "%s\n", line.c_str());
        // Oldest line dropped once kLogLines are held.
        if (log_.size() >= kLogLines) log_.erase(log_.begin());
        log_.push_back(std::move(line));
    }
    for (auto& done : waiters) done(image);
}

void ImageLoader::fail(const std::string& url, const std::string& why) {
    // Reported under kImageUnknownType with the given reason.
    Error error{kImageDecodeErrorDomain, kImageUnknownType, why};
    finish(url, nullptr, &error);
}

}  // namespace platform
