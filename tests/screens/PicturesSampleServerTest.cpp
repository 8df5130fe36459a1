// Pictures from their addresses in the screens, against the project's
// sample API server and its sample pictures, through the platform's image
// loader: the home tab's banner, cells and activity icon, a match row's
// logos, the signed-in user's avatar and a comment's avatar end holding the
// decoded picture; an address already shown costs no second request, not
// even after a restart; reused rows keep their own pictures; clearing the
// cache in the settings empties the picture folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "core/models/CommentModel.hpp"
#include "core/store/UserModel.hpp"
#include "core/util/CustomImageView.hpp"
#include "core/util/Tools.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/foundation/SharedInstance.hpp"
#include "platform/services/ImageCache.hpp"
#include "platform/services/ImageLoader.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Storyboard.hpp"
#include "platform/ui/Window.hpp"
#include "playback/CommendCell.hpp"
#include "screens/home/FeaturedCells.hpp"
#include "screens/home/HeaderView.hpp"
#include "screens/home/HotLastViewController.hpp"
#include "screens/home/IndexViewController.hpp"
#include "screens/home/RankLastCell.hpp"
#include "screens/home/RecommendViewController.hpp"
#include "screens/matches/MatchCell.hpp"
#include "screens/matches/MatchListViewController.hpp"
#include "screens/matches/MatchViewController.hpp"
#include "screens/personal/MeViewController.hpp"
#include "screens/settings/SettingsViewController.hpp"
#include "screens/shell/MainTabBarController.hpp"
#include "tests/support/AppHome.hpp"
#include "tests/support/SampleServerTest.hpp"

namespace {

namespace fs = std::filesystem;
using platform::ImageCache;
using platform::ImageLoader;
using platform::ui::ImageView;

// Fixture that runs the screens against the sample API server and counts the pictures it serves,
// using the request lines it logs. The server's log hook and the test's counting both touch log,
// so every access to it holds mutex.
class PicturesSampleServerTest : public testsupport::SampleServerTest {
protected:
    // Starts from the clockedAtStart() options and adds a log hook that appends each served line
    // under the lock; requestsFor and pictureRequests later count these lines.
    sampleserver::SampleServer::Options serverOptions() override {
        auto options = clockedAtStart();
        options.log = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex);
            log.push_back(line);
        };
        return options;
    }
    void SetUp() override {
        SampleServerTest::SetUp();
        // If the base setup already failed fatally there is no server to point the screens at, so
        // nothing else is set up.
        if (HasFatalFailure()) return;
        // The loader is installed before any screen exists, so every image view the tabs create
        // fetches through it and its cache.
        ImageLoader::shared().install();
        auto& storyboard = Tools::mainStoryboard();
        IndexViewController::registerScene(storyboard);
        MatchViewController::registerScene(storyboard);
        MeViewController::registerScene(storyboard);
        MainTabBarController::registerScene(storyboard);
        // The four scenes are registered just above, before the initial controller is built; a
        // type other than MainTabBarController leaves tabs null and fails the assertion.
        tabs = std::dynamic_pointer_cast<MainTabBarController>(storyboard.instantiateInitialViewController());
        ASSERT_TRUE(tabs);
        platform::ui::Application::shared().ensureKeyWindow()->setRootViewController(tabs);
    }
    // Also until no picture is on its way.
    bool settle(const std::function<bool()>& pred) {
        // Each poll moves the clock 0.05 s so timers and retries fire. The wait ends only when the
        // caller's condition holds and the loader has no picture pending, or after 30 seconds.
        return waitFor([&] {
            platform::RunLoop::main().advance(0.05);
            return pred() && ImageLoader::shared().pendingCount() == 0;
        }, 30);
    }
    // Requests the server got for this picture address.
    std::size_t requestsFor(const std::string& url) {
        std::string path = url.substr(server->baseUrl().size() - 1);
        std::lock_guard<std::mutex> lock(mutex);
        return std::count_if(log.begin(), log.end(), [&](auto& line) { return line.starts_with("GET " + path + " "); });
    }
    std::size_t pictureRequests() {
        std::lock_guard<std::mutex> lock(mutex);
        // Counts every picture request, whatever the address, by the "GET /img/" prefix.
        return std::count_if(log.begin(), log.end(), [](auto& line) { return line.starts_with("GET /img/"); });
    }
    // Checks in order: an image is set, its name matches the view's current address (so a reused
    // view is not showing an older picture), it has decoded pixels and is not the placeholder, and
    // it has the expected size. It returns an AssertionResult, so EXPECT_TRUE prints which check
    // failed.
    static ::testing::AssertionResult holds(const std::shared_ptr<ImageView>& view, int width, int height) {
        if (!view || !view->image) return ::testing::AssertionFailure() << "no image";
        const auto& image = *view->image;
        if (image.name != view->imageURL()) return ::testing::AssertionFailure() << "shows " << image.name;
        if (!image.pixels) return ::testing::AssertionFailure() << "placeholder " << image.name << " for " << view->imageURL();
        if (image.pixels->width != width || image.pixels->height != height)
            return ::testing::AssertionFailure() << image.pixels->width << " x " << image.pixels->height;
        return ::testing::AssertionSuccess();
    }
    // The featured page is the first child of the home tab. It waits for its data and the end of
    // the refresh, then reloads and lays out the collection so visible cells exist and start their
    // fetches, then waits again until those pictures arrive.
    std::shared_ptr<RecommendViewController> featuredLoaded() {
        auto home = std::dynamic_pointer_cast<IndexViewController>(tabs->tabRoot(0));
        auto featured = home ? std::dynamic_pointer_cast<RecommendViewController>(home->viewControllers[0]) : nullptr;
        EXPECT_TRUE(featured);
        if (!featured) return nullptr;
        settle([&] { return featured->activityModel() && !featured->refreshControl()->isRefreshing(); });
        featured->collectionView()->reloadIfNeeded();
        featured->collectionView()->layoutIfNeeded();
        settle([] { return true; });
        return featured;
    }

    std::shared_ptr<MainTabBarController> tabs;
    std::mutex mutex;
    std::vector<std::string> log;
};

TEST_F(PicturesSampleServerTest, HomeBannerCellsAndActivityIconShowTheirPicturesFetchedOnceEach) {
    auto featured = featuredLoaded();
    ASSERT_TRUE(featured);
    auto header = std::dynamic_pointer_cast<HeaderView>(
        featured->collectionView()->supplementaryView(platform::ui::kCollectionElementKindSectionHeader, 0));
    ASSERT_TRUE(header);
    ASSERT_EQ(header->bannerImages().size(), 5u);
    // All five banners must be decoded 160 x 90 pictures, and the activity icon must be 80 x 80.
    for (auto& banner : header->bannerImages()) EXPECT_TRUE(holds(banner, 160, 90));
    EXPECT_TRUE(holds(header->iconImage(), 80, 80));
    auto cells = featured->collectionView()->visibleCells();
    ASSERT_FALSE(cells.empty());
    for (auto& cell : cells) {
        std::shared_ptr<ImageView> icon;
        // A featured cell is either a SmallCell or a BigCell; whichever it is provides the icon.
        if (auto small = std::dynamic_pointer_cast<SmallCell>(cell)) icon = small->iconImage();
        if (auto big = std::dynamic_pointer_cast<BigCell>(cell)) icon = big->iconImage();
        ASSERT_TRUE(icon);
        EXPECT_TRUE(holds(icon, 160, 90));
        // Exactly one server request per address, even when several cells or banners use the same
        // picture.
        EXPECT_EQ(requestsFor(icon->imageURL()), 1u) << icon->imageURL();
    }
    for (auto& banner : header->bannerImages()) EXPECT_EQ(requestsFor(banner->imageURL()), 1u);

    // The ranking page, loaded beside it, shows some of the same videos: each
    // address was still fetched once.
    auto home = std::dynamic_pointer_cast<IndexViewController>(tabs->tabRoot(0));
    auto ranking = std::dynamic_pointer_cast<HotLastViewController>(home->viewControllers[1]);
    // The ranking page is the home tab's second child; tapping the second bar button shows it and
    // starts its load.
    ASSERT_TRUE(home->barView()->buttons()[1]->tap());
    settle([&] { return !ranking->refreshControl()->isRefreshing() && ranking->tableView()->numberOfRows(0) > 0; });
    ranking->tableView()->layoutIfNeeded();
    settle([] { return true; });
    for (auto& cell : ranking->tableView()->visibleCells()) {
        auto row = std::dynamic_pointer_cast<RankLastCell>(cell);
        ASSERT_TRUE(row);
        EXPECT_TRUE(holds(row->iconImage(), 160, 90));
        EXPECT_EQ(requestsFor(row->iconImage()->imageURL()), 1u) << row->iconImage()->imageURL();
    }

    // Scrolled to its end and back, each reused row shows its own video's
    // picture, those shown before from memory.
    const auto before = ImageLoader::shared().counts();
    auto table = ranking->tableView();
    // The first drag to the bottom may start loading more rows, so the test waits until that load
    // is done. The second drag reaches the new end, and the drag back to the top makes rows get
    // reused.
    table->dragTo({0, table->contentSize.height - table->frame().height});
    settle([&] { return !ranking->isLoadMore(); });
    table->dragTo({0, table->contentSize.height - table->frame().height});
    settle([] { return true; });
    table->dragTo({0, 0});
    settle([] { return true; });
    for (auto& ip : table->indexPathsForVisibleRows()) {
        auto row = std::dynamic_pointer_cast<RankLastCell>(table->cellForRow(ip));
        ASSERT_TRUE(row);
        // A reused row must hold the address of the data at its own index, not the one it showed
        // before.
        EXPECT_EQ(row->iconImage()->imageURL(), ranking->responseData()[std::size_t(ip.row)]->video_thumbimg());
        EXPECT_TRUE(holds(row->iconImage(), 160, 90)) << ip.row;
        EXPECT_EQ(requestsFor(row->iconImage()->imageURL()), 1u) << row->iconImage()->imageURL();
    }
    // Pictures seen again after scrolling back come from memory, so the hit count grows while the
    // request counts stay at one.
    EXPECT_GT(ImageLoader::shared().counts().memoryHits, before.memoryHits);

    // A restart: memory is gone, the folder stays; the banner comes from disk.
    const auto requests = pictureRequests();
    const auto bannerUrl = header->bannerImages()[0]->imageURL();
    // resetAll drops the shared instances, including the in-memory cache, while the files on disk
    // stay. The loader is then installed again, as a fresh launch would do.
    platform::shared::resetAll();
    ImageLoader::shared().install();
    auto view = platform::ui::View::make<ImageView>();
    view->setImageWithURL(bannerUrl, platform::ui::Image::named("beijing"));
    settle([] { return true; });
    EXPECT_TRUE(holds(view, 160, 90));
    // Exactly one disk hit and no new picture request: the banner was read from the folder.
    EXPECT_EQ(ImageLoader::shared().counts().diskHits, 1u);
    EXPECT_EQ(pictureRequests(), requests);
}

TEST_F(PicturesSampleServerTest, AMatchRowShowsBothTeamLogos) {
    auto root = std::dynamic_pointer_cast<MatchViewController>(tabs->tabRoot(1));
    ASSERT_TRUE(root);
    tabs->setSelectedIndex(1);
    root->loadViewIfNeeded();
    // The match tab's second child is the full list, shown by its second bar button.
    auto all = std::dynamic_pointer_cast<MatchListViewController>(root->viewControllers[1]);
    ASSERT_TRUE(all);
    ASSERT_TRUE(root->barView()->buttons()[1]->tap());
    settle([&] { return !all->refreshControl()->isRefreshing() && all->tableView()->numberOfSections() > 0; });
    all->tableView()->layoutIfNeeded();
    settle([] { return true; });
    auto cells = all->tableView()->visibleCells();
    ASSERT_FALSE(cells.empty());
    for (auto& cell : cells) {
        auto row = std::dynamic_pointer_cast<MatchCell>(cell);
        ASSERT_TRUE(row);
        // Home and away logos must be different addresses, each a decoded 64 x 64 picture.
        EXPECT_NE(row->homeLogo()->imageURL(), row->awayLogo()->imageURL());
        EXPECT_TRUE(holds(row->homeLogo(), 64, 64));
        EXPECT_TRUE(holds(row->awayLogo(), 64, 64));
    }
}

TEST_F(PicturesSampleServerTest, TheSignedInAvatarAndACommentAvatarShowTheirPictures) {
    auto me = std::dynamic_pointer_cast<MeViewController>(tabs->tabRoot(2));
    ASSERT_TRUE(me);
    tabs->setSelectedIndex(2);
    me->view();
    // The demo account's avatar address, as the server gives it at sign-in.
    const std::string avatar = server->baseUrl() + "img/avatar-800001.jpg";
    // Setting the user and posting the login notification is what makes the Me screen fetch and
    // show the avatar.
    UserModel::sharedUser().setUserInfoWithAttributes(platform::Dictionary{
        {"uid", "800001"}, {"nickname", "演示球迷"}, {"avatar", avatar}, {"level", "0"}, {"credits", "0"}});
    platform::NotificationCenter::defaultCenter().post(UserModel::kLoginStateNotification);
    // The wait ends once the button's image has pixels, not just a placeholder.
    settle([&] { return me->iconBtn()->currentImage() && me->iconBtn()->currentImage()->pixels; });
    EXPECT_TRUE(holds(me->avatarLoader(), 64, 64));
    EXPECT_EQ(me->iconBtn()->currentImage()->name, avatar);

    std::vector<std::shared_ptr<CommentModel>> comments;
    bool answered = false;
    // The callback only stores the list and raises the flag; settle turns the loop until it has
    // run.
    CommentModel::commentList({{"video_id", "101"}}, [&](auto list, auto, auto) {
        comments = std::move(list);
        answered = true;
    });
    settle([&] { return answered; });
    ASSERT_FALSE(comments.empty());
    auto cell = CommendCell::create();
    cell->updateCellWithModel(*comments[0]);
    // Right after the update, before the loop turns, the cell shows the placeholder named by
    // CommendCell.
    EXPECT_EQ(cell->iconImage()->image, platform::ui::Image::named(CommendCell::kPlaceholderImage));
    settle([] { return true; });
    EXPECT_TRUE(holds(cell->iconImage(), 64, 64)) << cell->iconImage()->imageURL();
}

TEST_F(PicturesSampleServerTest, ClearingTheCacheShowsItsRealSizeThenEmptiesThePictureFolder) {
    ASSERT_TRUE(featuredLoaded());
    auto& cache = ImageCache::shared();
    const auto bytes = cache.getSize();
    ASSERT_GT(bytes, 0u);
    ASSERT_GT(cache.memoryCount(), 0u);
    char expected[64];
    // The expected title converts the cache size to megabytes through a float and prints two
    // decimals; for example, 1572864 bytes gives "清除缓存(1.50M)".
    std::snprintf(expected, sizeof expected, "清除缓存(%.2fM)", double(float(bytes) / 1024 / 1024));

    auto nav = std::dynamic_pointer_cast<platform::ui::NavigationController>(tabs->viewControllers()[2]);
    ASSERT_TRUE(nav);
    tabs->setSelectedIndex(2);
    SettingsViewController::registerScene(Tools::mainStoryboard());
    // Instantiating needs the scene registered, and the registration is undone at once so later
    // tests find the registry unchanged.
    auto screen = SettingsViewController::instantiate();
    // The scene registry outlives the test: leave it as it was.
    Tools::mainStoryboard().unregister(SettingsViewController::kStoryboardIdentifier);
    ASSERT_TRUE(screen);
    nav->pushViewController(screen, false);
    screen->tableView()->reloadIfNeeded();
    // Section 1, row 2 is the clear-cache row; tapping it opens the sheet whose first button shows
    // the size and clears the cache.
    screen->tableView()->tapRow({1, 2});
    ASSERT_TRUE(screen->clearCacheSheet());
    EXPECT_EQ(screen->clearCacheSheet()->buttonTitleAtIndex(0), expected);
    screen->clearCacheSheet()->pressButton(0);

    // After clearing, the size, the memory count and the picture folder are all empty.
    EXPECT_EQ(cache.getSize(), 0u);
    EXPECT_EQ(cache.memoryCount(), 0u);
    EXPECT_TRUE(fs::is_empty(cache.diskPath()));
    screen->tableView()->tapRow({1, 2});
    // Opening the sheet again shows the size after clearing, formatted the same way.
    EXPECT_EQ(screen->clearCacheSheet()->buttonTitleAtIndex(0), "清除缓存(0.00M)");
}

}  // namespace
