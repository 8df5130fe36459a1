// The image loader against a scripted origin on 127.0.0.1: memory, disk,
// network in that order, one request per address, answers only for the
// address a view still shows, and every bad picture ends in the placeholder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/foundation/Digest.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/foundation/SharedInstance.hpp"
#include "platform/services/BitmapBudget.hpp"
#include "platform/services/ImageCache.hpp"
#include "platform/services/ImageDecoder.hpp"
#include "platform/services/ImageFetch.hpp"
#include "platform/services/ImageLoader.hpp"
#include "platform/ui/ImageView.hpp"
#include "tests/platform/services/ImageTestPictures.hpp"
#include "tests/support/AppHome.hpp"
#include "tests/support/ScriptedOrigin.hpp"

namespace {

namespace fs = std::filesystem;
using namespace imagetest;
using platform::ImageCache;
using platform::ImageLoader;
using platform::ui::Image;
using platform::ui::ImageView;
using platform::ui::View;
using testsupport::ScriptedResponse;

// Each test gets a fresh app home, an installed loader and the two sample pictures scripted on the
// origin. show makes an image view that asks for a path, settle waits for the loader to finish and
// deliver, and holdsPicture checks what a view ended with.
class ImageLoaderTest : public testsupport::AppHomeTest {
protected:
    void SetUp() override {
        AppHomeTest::SetUp();
        // Install comes before any view asks, and each test below that calls resetAll installs
        // again before its next view.
        ImageLoader::shared().install();
        // The scripted bodies are the sample files' exact bytes, so disk copies can be compared
        // with them.
        origin.on("GET", "/logo.png", ScriptedResponse::text(logoPng, "image/png"));
        origin.on("GET", "/thumb.jpg", ScriptedResponse::text(thumbJpeg, "image/jpeg"));
    }
    std::shared_ptr<ImageView> show(const std::string& path) {
        auto view = View::make<ImageView>();
        view->setImageWithURL(origin.url(path), Image::named("placeholder"));
        return view;
    }
    void settle() {
        waitFor([] { return ImageLoader::shared().pendingCount() == 0; });
        platform::RunLoop::main().advance(0);  // answers from memory come on the next turn
    }
    // Checks the decoded pixel size and that the image's size in points matches the pixel width.
    static bool holdsPicture(const ImageView& view, int width, int height) {
        return view.image && view.image->pixels && view.image->pixels->width == width &&
               view.image->pixels->height == height && view.image->size.width == width;
    }
    static std::size_t filesIn(const fs::path& folder) {
        std::error_code ec;
        std::size_t n = 0;
        // The error_code overloads make a missing or unreadable folder count as empty instead of
        // throwing.
        for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) ++n;
        return n;
    }

    const std::string logoPng = samplePicture("team-arsenal.png");
    const std::string thumbJpeg = samplePicture("thumb-101.jpg");
    testsupport::ScriptedOrigin origin;
};

// Five views of the logo are made before it lands and share one request, and the thumbnail needs
// its own, so there are two fetches in all. The view shown after settling is the one memory hit.
TEST_F(ImageLoaderTest, ManyViewsOfOneAddressCauseOneRequestAndLaterOnesComeFromMemory) {
    std::vector<std::shared_ptr<ImageView>> views;
    for (int i = 0; i < 5; ++i) views.push_back(show("/logo.png"));
    auto thumb = show("/thumb.jpg");
    EXPECT_EQ(views[0]->image->name, "placeholder");
    settle();
    for (auto& v : views) EXPECT_TRUE(holdsPicture(*v, 64, 64));
    EXPECT_TRUE(holdsPicture(*thumb, 160, 90));
    EXPECT_EQ(origin.requestsTo("/logo.png").size(), 1u);

    auto again = show("/logo.png");
    settle();
    EXPECT_TRUE(holdsPicture(*again, 64, 64));
    // Pointer equality: the memory cache hands out the same shared bitmap, not a copy.
    EXPECT_EQ(again->image->pixels, views[0]->image->pixels) << "the same decoded picture";
    EXPECT_EQ(origin.requestsTo("/logo.png").size(), 1u);
    EXPECT_EQ(ImageLoader::shared().counts().networkFetches, 2u);
    EXPECT_EQ(ImageLoader::shared().counts().memoryHits, 1u);
}

TEST_F(ImageLoaderTest, AfterARestartThePictureComesFromTheDiskFileNamedByTheAddressHash) {
    show("/thumb.jpg");
    settle();
    auto file = ImageCache::shared().diskFile(origin.url("/thumb.jpg"));
    // The disk name is the MD5 hex of the whole URL, port included, and the file holds the served
    // bytes unchanged.
    EXPECT_EQ(file.filename().string(), platform::md5Hex(origin.url("/thumb.jpg")));
    EXPECT_EQ(file.parent_path(), env().caches() / ImageCache::kDefaultFolder);
    EXPECT_EQ(readBytes(file), thumbJpeg);
    EXPECT_EQ(filesIn(file.parent_path()), 1u) << "no temporary file left beside it";

    // A new process: nothing in memory, the same caches folder.
    platform::shared::resetAll();
    ImageLoader::shared().install();
    auto view = show("/thumb.jpg");
    settle();
    EXPECT_TRUE(holdsPicture(*view, 160, 90));
    EXPECT_EQ(origin.requestsTo("/thumb.jpg").size(), 1u);
    EXPECT_EQ(ImageLoader::shared().counts().diskHits, 1u);

    // A damaged cache file is dropped and the picture fetched again.
    platform::shared::resetAll();
    ImageLoader::shared().install();
    // Overwriting the cache file with four junk bytes makes the disk copy undecodable, so the
    // loader must fall back to the network and write the file again.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "junk";
    auto refetched = show("/thumb.jpg");
    settle();
    EXPECT_TRUE(holdsPicture(*refetched, 160, 90));
    EXPECT_EQ(origin.requestsTo("/thumb.jpg").size(), 2u);
    EXPECT_EQ(readBytes(file), thumbJpeg);

    // It goes also when the refetch fails.
    platform::shared::resetAll();
    ImageLoader::shared().install();
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "junk";
    // Now the refetch is a 404 while the disk copy is still junk. The view keeps the placeholder
    // and the junk file is deleted rather than left for next time.
    origin.on("GET", "/thumb.jpg", ScriptedResponse::text("gone", "text/plain", 404));
    auto failed = show("/thumb.jpg");
    settle();
    EXPECT_EQ(failed->image, Image::named("placeholder"));
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(ImageLoaderTest, AReusedViewKeepsThePictureOfTheAddressItShowsNow) {
    // Builds a handler that answers with the given bytes after 0.3 seconds, so in each case one
    // address is still in flight when the other answers.
    auto slowly = [](std::string bytes, std::string type) {
        return [bytes, type](const testsupport::RecordedRequest&) {
            auto r = ScriptedResponse::text(bytes, type);
            r.delaySeconds = 0.3;
            return r;
        };
    };
    origin.on("GET", "/slow.png", slowly(logoPng, "image/png"));
    origin.on("GET", "/slow.jpg", slowly(thumbJpeg, "image/jpeg"));
    struct Case {
        const char* shown;
        const char* reusedFor;
    } cases[] = {
        {"/slow.png", "/thumb.jpg"},  // the old address answers last
        {"/logo.png", "/slow.jpg"},   // the new address answers last
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reusedFor);
        auto row = show(c.shown);
        // The view is reassigned before either answer arrives. Whichever answers last, the view
        // must end with the thumbnail, and the image name records the URL it came from.
        row->setImageWithURL(origin.url(c.reusedFor), Image::named("placeholder"));  // reused for another row
        settle();
        EXPECT_TRUE(holdsPicture(*row, 160, 90));
        EXPECT_EQ(row->image->name, origin.url(c.reusedFor));
    }
    // The slow picture still lands in the cache for whoever shows it next.
    EXPECT_TRUE(ImageCache::shared().hasImageInMemory(origin.url("/slow.png")));
}

// Frames are in points at two pixels each, and the divisor is the largest whole number whose
// result still covers the view's larger pixel need. For 200 x 100 that is 20, giving 204, since 21
// gives 195. For 640 it is 6, giving 682, since 7 gives 585. For 200 x 900 it is 4, giving 1024,
// since 5 gives 819.
TEST_F(ImageLoaderTest, AViewGetsNoMoreThanItShowsAndALargerViewHasThePictureDecodedAgain) {
    // The third argument, 200, is the value checked later in the first byte of the reused pixels.
    origin.on("GET", "/big.png", ScriptedResponse::text(plainPng(4096, 4096, 200), "image/png"));
    auto shown = [&](platform::ui::Rect frame) {
        auto view = View::make<ImageView>(frame);
        view->setImageWithURL(origin.url("/big.png"), Image::named("placeholder"));
        settle();
        return view;
    };
    // 100 x 50 points are 200 x 100 pixels: 4096 / 20 covers them.
    auto small = shown({0, 0, 100, 50});
    ASSERT_TRUE(holdsPicture(*small, 204, 204));
    // 640 x 640 pixels: 4096 / 6, decoded again from the disk file.
    auto large = shown({0, 0, 320, 320});
    EXPECT_TRUE(holdsPicture(*large, 682, 682));
    // The larger decode reads the disk file, not the origin, which still sees only one request.
    EXPECT_EQ(ImageLoader::shared().counts().diskHits, 1u);
    // What memory holds now serves the small view too.
    auto again = shown({0, 0, 100, 50});
    // A 682-pixel picture already covers the 200 x 100 need, so memory serves it without decoding
    // down again.
    ASSERT_TRUE(holdsPicture(*again, 682, 682));
    EXPECT_EQ(ImageLoader::shared().counts().memoryHits, 1u);
    EXPECT_EQ(origin.requestsTo("/big.png").size(), 1u);
    EXPECT_EQ(again->image->pixels->rgba[0], 200);
    // Larger in one dimension only (200 x 900 pixels): decoded again, 4096 / 4.
    auto tall = shown({0, 0, 100, 450});
    EXPECT_TRUE(holdsPicture(*tall, 1024, 1024));
    EXPECT_EQ(ImageLoader::shared().counts().diskHits, 2u);
}

TEST_F(ImageLoaderTest, PicturesPastTheBudgetKeepThePlaceholderUntilRoomIsMade) {
    using platform::BitmapBudget;
    // Room for exactly the logo, 16,384 bytes, and the thumbnail, 57,600 bytes, beyond what is
    // already used.
    BitmapBudget::setLimit(BitmapBudget::used() + 64 * 64 * 4 + 160 * 90 * 4);
    auto logo = show("/logo.png");
    auto thumb = show("/thumb.jpg");
    settle();
    ASSERT_TRUE(holdsPicture(*logo, 64, 64) && holdsPicture(*thumb, 160, 90));
    origin.on("GET", "/other.png", ScriptedResponse::text(logoPng, "image/png"));
    // other.png has the logo's bytes but its own address, so it is decoded anew, and that decode
    // is over budget.
    auto over = show("/other.png");
    settle();
    EXPECT_EQ(over->image, Image::named("placeholder"));
    ASSERT_FALSE(ImageLoader::shared().log().empty());
    // The refusal's log line carries a figure in MiB.
    EXPECT_NE(ImageLoader::shared().log().back().find("MiB"), std::string::npos) << ImageLoader::shared().log().back();

    // The logo's view goes and the cache lets its pixels go.
    logo.reset();
    // The view is released and the memory cache cleared, so no holder of the logo's pixels remains
    // and its bytes return to the budget.
    ImageCache::shared().clearMemory();
    auto later = show("/other.png");
    settle();
    EXPECT_TRUE(holdsPicture(*later, 64, 64));
}

TEST_F(ImageLoaderTest, BadPicturesLeaveThePlaceholderALogLineAndNothingOnDisk) {
    // The failures cover bad bodies (cut, truncated, oversized, text, inflating) and bad replies
    // (404, dropped, unscripted, too slow). They also cover a port nobody listens on and a scheme
    // other than HTTP.
    auto refusedPort = testsupport::ScriptedOrigin::unusedPort();
    origin.on("GET", "/truncated.png", ScriptedResponse::text(logoPng.substr(0, logoPng.size() / 2), "image/png"));
    origin.on("GET", "/truncated.jpg", ScriptedResponse::text(thumbJpeg.substr(0, thumbJpeg.size() / 2), "image/jpeg"));
    origin.on("GET", "/bomb.png", ScriptedResponse::text(pngHeader(100000, 100000), "image/png"));
    origin.on("GET", "/text.png", ScriptedResponse::text("<html>no picture here</html>", "image/png"));
    origin.on("GET", "/huge.png",
              ScriptedResponse::text(logoPng + std::string(platform::ImageLimits::kMaxBytes, '\0'), "image/png"));
    auto cut = ScriptedResponse::text(logoPng, "image/png");
    cut.dropConnection = true;
    origin.on("GET", "/cut.png", cut);
    origin.on("GET", "/not-found.png", ScriptedResponse::text(logoPng, "image/png", 404));
    origin.on("GET", "/inflates-past-its-rows.png",
              ScriptedResponse::text(rgbaPng(64, 64, 8, std::string(64 * (1 + 64 * 4), '\0'), 4 << 20), "image/png"));
    auto trickle = ScriptedResponse::text(logoPng, "image/png");
    // At two bytes a second the logo cannot arrive within the one-second deadline set below.
    trickle.bytesPerSecond = 2;
    origin.on("GET", "/trickle.png", trickle);
    std::vector<std::string> urls;
    for (const char* path : {"/truncated.png", "/truncated.jpg", "/bomb.png", "/text.png", "/huge.png", "/cut.png",
                             "/missing.png", "/not-found.png", "/inflates-past-its-rows.png", "/trickle.png"})
        urls.push_back(origin.url(path));
    urls.push_back("http://127.0.0.1:" + std::to_string(refusedPort) + "/dead.png");
    urls.push_back("ftp://127.0.0.1/logo.png");

    std::vector<std::shared_ptr<ImageView>> views;
    for (auto& url : urls) {
        // Only the trickle gets a short deadline: a busy machine must not
        // let the others time out before their own fault shows.
        ImageLoader::shared().fetchDeadlineSeconds =
            url.ends_with("/trickle.png") ? 1 : platform::ImageFetch::kDeadlineSeconds;
        views.push_back(View::make<ImageView>());
        views.back()->setImageWithURL(url, Image::named("placeholder"));
    }
    settle();
    for (std::size_t i = 0; i < urls.size(); ++i) {
        EXPECT_EQ(views[i]->image, Image::named("placeholder")) << urls[i];
        EXPECT_FALSE(views[i]->isLoadingImage()) << urls[i];
    }
    const auto& log = ImageLoader::shared().log();
    // There is one log line per failing URL, no more, and the count check below ties each line to
    // exactly one URL.
    ASSERT_EQ(log.size(), urls.size());
    for (auto& url : urls) {
        EXPECT_EQ(std::count_if(log.begin(), log.end(), [&](auto& line) { return line.find(url) != std::string::npos; }),
                  1)
            << url;
    }
    auto trickled = std::find_if(log.begin(), log.end(), [&](auto& line) { return line.find("/trickle.png") != std::string::npos; });
    ASSERT_NE(trickled, log.end());
    EXPECT_NE(trickled->find("请求超时。"), std::string::npos) << *trickled;  // the phone's time-out
    // No failure leaves a picture in memory, and the cache size reads zero.
    EXPECT_EQ(ImageCache::shared().memoryCount(), 0u);
    EXPECT_EQ(ImageCache::shared().getSize(), 0u);

    // A failure is not remembered: the next view asks again.
    origin.on("GET", "/missing.png", ScriptedResponse::text(logoPng, "image/png"));
    // The earlier 404 for this address left nothing behind that would stop this fresh fetch.
    auto later = show("/missing.png");
    settle();
    EXPECT_TRUE(holdsPicture(*later, 64, 64));
}

// Drives the memory cache directly with hand-made bitmaps and no network.
TEST_F(ImageLoaderTest, TheMemoryCacheDropsTheLeastRecentlyUsedPastItsBound) {
    auto& cache = ImageCache::shared();
    auto picture = [](int side) {
        Image image = Image::named("p");
        auto bitmap = std::make_shared<platform::ui::Bitmap>();
        bitmap->width = bitmap->height = side;
        bitmap->rgba.assign(std::size_t(side) * side * 4, 0);
        image.pixels = bitmap;
        return image;
    };
    // The bound fits three 100 x 100 pictures, 40,000 pixel bytes each, with 64 bytes apiece to
    // spare, so a fourth forces one out.
    cache.setMemoryLimit(3 * (100 * 100 * 4 + 64));
    cache.storeImage("a", picture(100));
    cache.storeImage("b", picture(100));
    cache.storeImage("c", picture(100));
    EXPECT_TRUE(cache.imageFromMemory("a"));  // a is now the most recent
    // a was just read, so b, the least recently used, is the one dropped.
    cache.storeImage("d", picture(100));
    EXPECT_TRUE(cache.hasImageInMemory("a"));
    EXPECT_FALSE(cache.hasImageInMemory("b"));
    EXPECT_TRUE(cache.hasImageInMemory("c") && cache.hasImageInMemory("d"));
    EXPECT_LE(cache.memoryBytes(), cache.memoryLimit());
    cache.storeImage("huge", picture(1000));  // larger than the whole bound: not kept, nothing dropped
    EXPECT_FALSE(cache.hasImageInMemory("huge"));
    // Still a, c and d.
    EXPECT_EQ(cache.memoryCount(), 3u);
}

}  // namespace
