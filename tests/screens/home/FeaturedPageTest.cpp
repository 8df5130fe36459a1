// The featured page: its three requests, the header's carousel and
// activity entry, the category sections and cell sizes, and the taps.
#include <gtest/gtest.h>

#include "core/util/CustomImageView.hpp"
#include "screens/home/FeaturedCells.hpp"
#include "screens/home/RecommendViewController.hpp"
#include "tests/screens/home/HomeFixture.hpp"

using platform::ui::CollectionView;
using platform::ui::IndexPath;
using platform::ui::Size;
using platform::ui::kCollectionElementKindSectionFooter;
using platform::ui::kCollectionElementKindSectionHeader;
using testsupport::RecordedRequest;
using testsupport::ScriptedResponse;

namespace hometest {
namespace {

// `rank` reuses the id, so categories sort in the order their ids are given.
json category(const std::string& id, const std::string& name, json list) {
    return json{{"id", id}, {"name", name}, {"rank", id}, {"video", std::move(list)}};
}

class FeaturedPageTest : public HomeTest {
protected:
    // One handler answers every request by its parameters. A null activity still returns HTTP 200,
    // but with "404" in the JSON `status` field. `bannerFails` returns a plain-text HTTP 500
    // instead. Any other request gets an empty list.
    void serve(json banner, json categories, json activity, bool bannerFails = false) {
        answer([=](const RecordedRequest& r) {
            if (r.param("a") == "tobtob") return activity.is_null() ? reply("", "404") : reply(activity);
            if (r.param("type") == "banner")
                return bannerFails ? ScriptedResponse::text("down", "text/plain", 500) : reply(banner);
            if (r.param("type") == "cat") return reply(categories);
            return reply(json::array());
        });
    }
    // The activity request is separate from the refresh, so `withActivity` keeps waiting until its
    // model has arrived. `reloadIfNeeded` then brings sections and supplementary views up to date
    // before the test reads them.
    std::shared_ptr<RecommendViewController> open(bool withActivity = false) {
        auto page = Tools::mainStoryboard().instantiate<RecommendViewController>(
            RecommendViewController::kStoryboardIdentifier);
        nav = host(page);
        settle([&] {
            return !page->refreshControl()->isRefreshing() && (!withActivity || page->activityModel());
        });
        page->collectionView()->reloadIfNeeded();
        return page;
    }
    // This is null when section 0 has no header view, including when there are no sections at all.
    std::shared_ptr<HeaderView> header(const std::shared_ptr<RecommendViewController>& page) {
        return std::dynamic_pointer_cast<HeaderView>(
            page->collectionView()->supplementaryView(kCollectionElementKindSectionHeader, 0));
    }
    std::shared_ptr<platform::ui::NavigationController> nav;
};

TEST_F(FeaturedPageTest, SectionsComeFromTheCategoriesWithVideosAndKeepTheirOwnTitles) {
    serve(videos(1, 2),
          json::array({category("1", "A", videos(10, 3)), category("2", "Empty", json::array()),
                       category("3", "B", videos(20, 4))}),
          json{{"avatar", "http://127.0.0.1/a.png"}, {"title", "活动"}, {"url", "http://127.0.0.1/x"}, {"type", "web"}});
    auto page = open();
    auto cv = page->collectionView();
    // The empty category gets no section, so "B" becomes section 1.
    ASSERT_EQ(cv->numberOfSections(), 2);
    EXPECT_EQ(cv->numberOfItems(0), 3);
    EXPECT_EQ(cv->numberOfItems(1), 4);
    // The raw response keeps all three categories, including the empty one.
    EXPECT_EQ(page->responsData().size(), 3u);

    // On 320 pt: header 320 x 175, small cells 150 x 144, big cells 308 x 204.
    EXPECT_EQ(page->referenceSizeForHeader(*cv, 0), (Size{320, 175}));
    // Only section 0 carries the header. Other sections get a zero size and a 1 pt footer.
    EXPECT_EQ(page->referenceSizeForHeader(*cv, 1), (Size{0, 0}));
    EXPECT_EQ(page->referenceSizeForFooter(*cv, 1), (Size{320, 1}));
    // In section 1, item 0 is the full-width big cell and the following items are small.
    EXPECT_EQ(page->sizeForItem(*cv, {0, 0}), (Size{150, 144}));
    EXPECT_EQ(page->sizeForItem(*cv, {1, 0}), (Size{308, 204}));
    EXPECT_EQ(page->sizeForItem(*cv, {1, 1}), (Size{150, 144}));

    auto big = std::dynamic_pointer_cast<BigCell>(page->cellForItem(*cv, {1, 0}));
    ASSERT_TRUE(big);
    EXPECT_EQ(big->sectionTitle()->text, "B");
    EXPECT_EQ(big->titleLabel()->text, "title 20");
    EXPECT_EQ(big->infoLabel()->text, "播放:120 分享:220");
    auto small = std::dynamic_pointer_cast<SmallCell>(page->cellForItem(*cv, {0, 2}));
    ASSERT_TRUE(small);
    EXPECT_EQ(small->titleLabel()->text, "title 12");
    EXPECT_TRUE(small->titleLabel()->adjustsFontSizeToFitWidth);
    // The default duration of 95 s is shown as 01:35 with trailing padding.
    EXPECT_EQ(small->durationLabel()->text, "01:35   ");

    // A tap on B's second video opens that video, with its tags.
    page->didSelectItem(*cv, {1, 1});
    // Advancing by the transition time lets the push finish before the top of the stack is read.
    platform::RunLoop::main().advance(platform::ui::kTransitionDuration);
    auto video = topVideoPage(nav);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->video_id, "21");
    EXPECT_EQ(video->tags, "tag21");
    EXPECT_EQ(video->preview_url, "http://127.0.0.1/img/21.jpg");
    EXPECT_EQ(video->type, ScreenTypeVideoPage);
}

TEST_F(FeaturedPageTest, ABannerFailureShowsAnEmptyCarouselAndTheCategoriesStillCome) {
    serve(json::array(), json::array({category("1", "A", videos(10, 2))}), json(), /*bannerFails=*/true);
    auto page = open();
    // Categories are still requested exactly once even though the banner request failed.
    ASSERT_EQ(requests("cat").size(), 1u);
    EXPECT_EQ(page->collectionView()->numberOfSections(), 1);
    auto h = header(page);
    ASSERT_TRUE(h);
    EXPECT_TRUE(h->bannerImages().empty());
    EXPECT_EQ(h->pageControl()->numberOfPages(), 0);
    // With no pages the dots keep the identity scale.
    EXPECT_EQ(h->pageControl()->transform(), platform::ui::Transform::scale(1, 1));
    EXPECT_EQ(h->imageTitle()->text, "");
    // No activity entry: the placeholder icon, no title, a tap opens nothing.
    EXPECT_EQ(h->iconImage()->image->name, "btn_me");
    EXPECT_EQ(h->activityTitle()->text, "");
    // The activity button still accepts the tap, but nothing is pushed or presented.
    ASSERT_TRUE(h->activityClick()->tap());
    platform::RunLoop::main().advance(1);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_FALSE(nav->presentedViewController());
}

TEST_F(FeaturedPageTest, TwoBannersScaleTheDotsByTwoAndTheTitleFollowsTheSwipe) {
    serve(videos(1, 2), json::array({category("1", "A", videos(10, 1))}), json());
    auto page = open();
    auto h = header(page);
    ASSERT_TRUE(h);
    ASSERT_EQ(h->bannerImages().size(), 2u);
    EXPECT_EQ(h->pageControl()->numberOfPages(), 2);
    // Two banners scale the page control by 2.
    EXPECT_EQ(h->pageControl()->transform(), platform::ui::Transform::scale(2, 2));
    EXPECT_EQ(h->imageTitle()->text, "title 1");
    // Image `i` sits at x = 320·i, and its height is the 175 pt header minus 45, which is 130.
    EXPECT_EQ(h->bannerImages()[1]->frame(), (platform::ui::Rect{320, 0, 320, 175 - 45}));
    EXPECT_EQ(h->bannerImages()[1]->tag, 201);
    // The content width is 2 × 320 = 640, with no vertical extent.
    EXPECT_EQ(h->scrollView()->contentSize, (Size{640, 0}));

    // An offset of 320 is page 1, so the title switches to banner 2.
    h->scrollView()->swipeTo({320, 0});
    EXPECT_EQ(h->pageControl()->currentPage(), 1);
    EXPECT_EQ(h->imageTitle()->text, "title 2");

    // Configured again (a reload), the header replaces its images.
    page->collectionView()->reloadData();
    page->collectionView()->reloadIfNeeded();
    h = header(page);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->bannerImages().size(), 2u);

    // A banner image opens its video, without tags.
    ASSERT_TRUE(h->bannerImages()[1]->tapGesture());
    platform::RunLoop::main().advance(platform::ui::kTransitionDuration);
    auto video = topVideoPage(nav);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->video_id, "2");
    EXPECT_EQ(video->video_url, "http://127.0.0.1/pages/video/2.html");
    EXPECT_EQ(video->text, "title 2");
    // Banner records reach the video page without tags, unlike category items.
    EXPECT_EQ(video->tags, "");
}

TEST_F(FeaturedPageTest, AWebActivityOpensTheBrowserInANewStackAndAVideoActivityTheVideoPage) {
    serve(videos(1, 1), json::array({category("1", "A", videos(10, 1))}),
          json{{"avatar", "http://127.0.0.1/a.png"},
               {"title", "周末活动"},
               {"url", origin.url("/activity")},
               {"type", "web"}});
    auto page = open(true);
    auto h = header(page);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->activityTitle()->text, "周末活动");
    EXPECT_EQ(h->activityClick()->tag, 1001);
    // A web activity is presented over the key window in its own navigation controller, not pushed
    // onto `nav`.
    ASSERT_TRUE(h->activityClick()->tap());
    auto presented = std::dynamic_pointer_cast<platform::ui::NavigationController>(
        platform::ui::Application::shared().keyWindow()->topViewController());
    ASSERT_TRUE(presented);
    auto browser = std::dynamic_pointer_cast<WebViewController>(presented->topViewController());
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->URL, origin.url("/activity"));
    // The presented stack is dismissed so the next check starts from `nav`.
    presented->dismissViewController(false);

    // The new handler only takes effect on the next request, which the pull to refresh makes.
    serve(videos(1, 1), json::array({category("1", "A", videos(10, 1))}),
          json{{"avatar", ""}, {"title", "集锦"}, {"url", "http://127.0.0.1/pages/video/7.html"}, {"type", "video"}, {"video", video("7")}});
    ASSERT_TRUE(page->refreshControl()->pull());
    // This waits specifically for the type to become "video", because the old web model is still
    // there until the refresh replaces it.
    settle([&] { return !page->refreshControl()->isRefreshing() && page->activityModel()->type() == "video"; });
    page->activityPush();
    platform::RunLoop::main().advance(platform::ui::kTransitionDuration);
    auto video = topVideoPage(nav);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->video_id, "7");
    EXPECT_EQ(video->video_url, "http://127.0.0.1/pages/video/7.html");
    EXPECT_EQ(video->text, "集锦");
    // The empty avatar of the activity leads to an empty preview URL.
    EXPECT_EQ(video->preview_url, "");
}

TEST_F(FeaturedPageTest, AnActivityAddressThatIsNotAWebAddressIsNotOpened) {
    serve(videos(1, 1), json::array({category("1", "A", videos(10, 1))}),
          json{{"avatar", ""}, {"title", "x"}, {"url", "javascript:alert(1)"}, {"type", "web"}});
    auto page = open(true);
    ASSERT_TRUE(page->activityModel());
    // A `javascript:` address under type "web" neither presents nor pushes anything.
    page->activityPush();
    EXPECT_FALSE(nav->presentedViewController());
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(FeaturedPageTest, WithoutCategoriesThereIsNoSectionAndNoHeader) {
    serve(videos(1, 2), json::array({category("1", "Empty", json::array())}), json());
    auto page = open();
    EXPECT_EQ(page->collectionView()->numberOfSections(), 0);
    EXPECT_FALSE(header(page));
    // Banners still load even when no section exists to show them.
    EXPECT_EQ(page->bannerData().size(), 2u);
}

}  // namespace
}  // namespace hometest
