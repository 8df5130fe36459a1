/*
 * Builds and feeds the featured page's collection view: loadView makes the collection and
 * registers its cells and headers, and viewDidLoad starts the refresh spinner and the first load.
 * A load asks for the activity entry and the banner videos at once, and only when the banner reply
 * arrives does it ask for the categories, whose reply ends the spinner. Each reply lands in the
 * controller's fields and reloads the collection. Every data-source and layout method then reads
 * sections_, the categories with videos, through category(). Taps on items, banners and the
 * activity entry build a video page or a browser and hand it to the navigation controller of the
 * enclosing page.
 */
#include "screens/home/RecommendViewController.hpp"

#include "core/net/APIClient.hpp"
#include "core/net/ApiReply.hpp"
#include "core/util/Tools.hpp"
#include "core/util/VideoDetailPage.hpp"
#include "platform/foundation/Environment.hpp"
#include "platform/foundation/Strings.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Storyboard.hpp"
#include "screens/WebViewController.hpp"
#include "screens/home/FeaturedCells.hpp"

using platform::ui::CollectionReusableView;
using platform::ui::CollectionView;
using platform::ui::CollectionViewCell;
using platform::ui::Control;
using platform::ui::ControlEvent;
using platform::ui::IndexPath;
using platform::ui::RefreshControl;
using platform::ui::Size;
using platform::ui::View;

namespace {
double screenWidth() { return platform::Environment::current().screenSize.width; }

// True for any value that carries something: false for null, an empty object or array, and an
// empty string, while numbers and booleans always count. So a reply whose data is {} or "" leaves
// the activity model untouched.
bool hasText(const nlohmann::json& data) {
    if (data.is_null()) return false;
    if (data.is_object() || data.is_array() || data.is_string()) return !data.empty() && !(data.is_string() && data.get_ref<const std::string&>().empty());
    return true;
}
}  // namespace

void RecommendViewController::registerScene(platform::ui::Storyboard& storyboard) {
    storyboard.registerScene(kStoryboardIdentifier, [] { return std::make_shared<RecommendViewController>(); });
}

// The controller must be owned by a shared_ptr, as registerScene makes it with make_shared;
// otherwise shared_from_this throws and no weak handle can be given to the collection or the
// callbacks.
std::shared_ptr<RecommendViewController> RecommendViewController::self() {
    return std::static_pointer_cast<RecommendViewController>(shared_from_this());
}

void RecommendViewController::loadView() {
    UniversalViewController::loadView();
    auto root = view();
    collectionView_ = View::make<CollectionView>(root->bounds());
    // The collection takes the page's size whatever the pager gives it.
    collectionView_->autoresizingMask = View::FlexibleWidth | View::FlexibleHeight;
    collectionView_->backgroundColor = platform::ui::Color::white();
    collectionView_->scrollsToTop = scrollsToTop_;
    // Cells are made in code, not from the storyboard, so each factory calls awakeFromNib itself
    // to build the subviews.
    collectionView_->registerCell(SmallCell::kReuseIdentifier, [] {
        auto cell = View::make<SmallCell>();
        cell->awakeFromNib();
        return cell;
    });
    collectionView_->registerCell(BigCell::kReuseIdentifier, [] {
        auto cell = View::make<BigCell>();
        cell->awakeFromNib();
        return cell;
    });
    collectionView_->registerSupplementaryView(platform::ui::kCollectionElementKindSectionHeader,
                                               HeaderView::kReuseIdentifier, [] {
                                                   // The header keeps the banner's 640:350 shape: on a
                                                   // 320 pt screen it is 320 x 175, the same size
                                                   // referenceSizeForHeader gives section 0.
                                                   const double w = screenWidth();
                                                   auto header = View::make<HeaderView>(
                                                       platform::ui::Rect{0, 0, w, w * 350 / 640});
                                                   header->awakeFromNib();
                                                   return header;
                                               });
    collectionView_->registerSupplementaryView(platform::ui::kCollectionElementKindSectionFooter, kFooterIdentifier,
                                               [] { return View::make<CollectionReusableView>(); });
    // Data source and delegate are held weakly, so the collection does not keep the controller
    // alive.
    auto me = self();
    collectionView_->setDataSource(std::weak_ptr<platform::ui::CollectionViewDataSource>(me));
    collectionView_->setDelegate(std::weak_ptr<platform::ui::CollectionViewDelegate>(me));
    root->addSubview(collectionView_);
}

void RecommendViewController::viewDidLoad() {
    UniversalViewController::viewDidLoad();
    // Starts from empty lists, so until the replies come the collection has no sections.
    responsData_.clear();
    sections_.clear();
    bannerData_.clear();
    addRefresh();
    // The spinner shows from the first load until the category reply ends it in fetchCategories.
    refreshControl_->beginRefreshing();
    reloadCollectionViewDataSource();
}

void RecommendViewController::addRefresh() {
    // The guard keeps a second call from adding a second control to the collection.
    if (refreshControl_) return;
    refreshControl_ = std::make_shared<RefreshControl>();
    // The control's target holds only a weak handle, so the control does not own the controller;
    // pulling it reloads everything.
    std::weak_ptr<RecommendViewController> weak = self();
    refreshControl_->addTarget(
        [weak](Control&) {
            if (auto me = weak.lock()) me->refreshCollectionView();
        },
        ControlEvent::ValueChanged, weak);
    collectionView_->addSubview(refreshControl_);
}

void RecommendViewController::refreshCollectionView() { reloadCollectionViewDataSource(); }

void RecommendViewController::reloadCollectionViewDataSource() {
    std::weak_ptr<RecommendViewController> weak = self();
    APIClient::sharedClient().GET(
        kActivityPath, {},
        [weak](const platform::RequestOperation&, const nlohmann::json& reply) {
            // A reply that arrives after the controller is gone is dropped.
            auto me = weak.lock();
            if (!me) return;
            ApiReply envelope(reply);
            // Only a 200 reply with data replaces the entry, and data that cannot be turned back
            // into JSON text clears it. Any other reply keeps the previous entry, and a failed
            // request neither changes it nor reloads.
            if (envelope.status() == 200 && hasText(envelope.data())) {
                if (auto text = Tools::dictionaryOrArrayToJsonString(envelope.data()))
                    me->activityModel_ = ActivityModel::fromJSONText(*text);
                else
                    me->activityModel_ = nullptr;
            }
            me->collectionView_->reloadData();
        },
        [](const platform::RequestOperation&, const platform::Error&) {});

    // Runs alongside the activity request. The category request is made from this reply whether it
    // failed or not, and a failed banner request keeps the old banners.
    VideoModel::videoList({{"type", std::string("banner")}},
                          [weak](std::vector<std::shared_ptr<VideoModel>> list, std::optional<platform::Error> error,
                                 std::optional<ListPosition>) {
                              auto me = weak.lock();
                              if (!me) return;
                              if (!error) {
                                  me->bannerData_ = std::move(list);
                                  me->collectionView_->reloadData();
                              }
                              me->fetchCategories();
                          });
}

void RecommendViewController::fetchCategories() {
    std::weak_ptr<RecommendViewController> weak = self();
    // The category reply ends the spinner whether it failed or not; a failed one keeps the
    // sections already shown.
    RecommendModel::videoList({{"type", std::string("cat")}},
                              [weak](std::vector<std::shared_ptr<RecommendModel>> list,
                                     std::optional<platform::Error> error, std::optional<ListPosition>) {
                                  auto me = weak.lock();
                                  if (!me) return;
                                  if (!error) {
                                      me->setCategories(std::move(list));
                                      me->collectionView_->reloadData();
                                  }
                                  me->collectionView_->reloadData();
                                  me->refreshControl_->endRefreshing();
                              });
}

// Keeps the server's list as it came, plus a second list of only the non-null categories that have
// videos. Example: categories A (3 videos), B (none) and C (2) give sections A and C, so C is
// section 1 and its title and taps come from C, not B.
void RecommendViewController::setCategories(std::vector<std::shared_ptr<RecommendModel>> list) {
    responsData_ = std::move(list);
    sections_.clear();
    for (auto& c : responsData_)
        if (c && !c->video().empty()) sections_.push_back(c);
}

// Returns a pointer into sections_, or null for a section outside it, and callers check before
// reading. The pointer is only good until sections_ is next replaced.
const std::shared_ptr<RecommendModel>* RecommendViewController::category(long section) const {
    if (section < 0 || section >= static_cast<long>(sections_.size())) return nullptr;
    return &sections_[static_cast<std::size_t>(section)];
}

long RecommendViewController::numberOfSections(CollectionView&) { return static_cast<long>(sections_.size()); }

long RecommendViewController::numberOfItems(CollectionView&, long section) {
    auto c = category(section);
    return c ? static_cast<long>((*c)->video().size()) : 0;
}

// An index outside the category still gets a cell, left as dequeued without a model.
std::shared_ptr<CollectionViewCell> RecommendViewController::cellForItem(CollectionView& cv, IndexPath ip) {
    auto c = category(ip.section);
    std::shared_ptr<VideoModel> video;
    if (c && ip.row >= 0 && ip.row < static_cast<long>((*c)->video().size()))
        video = (*c)->video()[static_cast<std::size_t>(ip.row)];
    // Section 0 has only small cells. Every later section starts with one big cell that also shows
    // the category's name, followed by small ones.
    if (ip.section > 0 && ip.row == 0) {
        auto cell = std::static_pointer_cast<BigCell>(cv.dequeueReusableCell(BigCell::kReuseIdentifier, ip));
        if (video) cell->updateCellWithModel(*video, (*c)->name());
        return cell;
    }
    auto cell = std::static_pointer_cast<SmallCell>(cv.dequeueReusableCell(SmallCell::kReuseIdentifier, ip));
    if (video) cell->updateCellWithModel(*video);
    return cell;
}

std::shared_ptr<CollectionReusableView> RecommendViewController::viewForSupplementaryElement(CollectionView& cv,
                                                                                            const std::string& kind,
                                                                                            IndexPath ip) {
    if (kind == platform::ui::kCollectionElementKindSectionHeader) {
        auto header = std::static_pointer_cast<HeaderView>(
            cv.dequeueReusableSupplementaryView(kind, HeaderView::kReuseIdentifier, ip));
        // Only section 0 gets a header with a size (see referenceSizeForHeader); the header
        // reports banner and activity taps back here through ClickHeaderView.
        header->delegate = std::weak_ptr<ClickHeaderView>(self());
        header->setScrollViewWithData(bannerData_);
        header->setActivityViewWithModel(activityModel_);
        return header;
    }
    return cv.dequeueReusableSupplementaryView(kind, kFooterIdentifier, ip);
}

std::optional<Size> RecommendViewController::sizeForItem(CollectionView&, IndexPath ip) {
    const double w = screenWidth();
    // Worked for a 320 pt screen: the big cell is 308 x 204.8, and small cells are 150 x 144, so
    // two of them leave 20 pt of the width.
    if (ip.section > 0 && ip.row == 0) return Size{w - 12, w * 255 / 400};
    return Size{(w - 20) * 0.5, w * 180 / 400};
}

std::optional<Size> RecommendViewController::referenceSizeForHeader(CollectionView&, long section) {
    const double w = screenWidth();
    if (section == 0) return Size{w, w * 350 / 640};
    return Size{0, 0};
}

std::optional<Size> RecommendViewController::referenceSizeForFooter(CollectionView&, long section) {
    auto c = category(section);
    // A 1 pt footer goes under each section that has videos; out-of-range sections get none.
    if (c && !(*c)->video().empty()) return Size{screenWidth(), 1};
    return Size{0, 0};
}

// When the controller sits inside a parent, the parent's navigation controller pushes the page,
// otherwise this controller's own does; with neither, nothing is pushed.
void RecommendViewController::pushVideoPage(const std::shared_ptr<platform::ui::ViewController>& page) {
    if (!page) return;
    auto parent = parentViewController();
    auto nav = parent ? parent->navigationController() : navigationController();
    if (nav) nav->pushViewController(page, true);
}

void RecommendViewController::didSelectItem(CollectionView&, IndexPath ip) {
    auto c = category(ip.section);
    // Reads the tapped video from the same sections_ entry the cell was drawn from; a tap outside
    // it or on a null video does nothing.
    if (!c || ip.row < 0 || ip.row >= static_cast<long>((*c)->video().size())) return;
    auto v = (*c)->video()[static_cast<std::size_t>(ip.row)];
    if (!v) return;
    auto page = Tools::setVideoPlayControllerWithVideoId(v->video_id(), "", v->video_thumbimg());
    if (!page) return;
    page->type = ScreenTypeVideoPage;
    page->video_url = v->video_url();
    page->text = v->video_title();
    page->tags = v->tags();
    pushVideoPage(page->viewController());
}

// Banner views carry kBannerTagBase plus their index, so the view tagged kBannerTagBase + 2 opens
// bannerData_[2]. The activity view has its own tag and goes to activityPush.
void RecommendViewController::pushToVideoDetailView(View& sender) {
    if (sender.tag == HeaderView::kActivityTag) {
        activityPush();
        return;
    }
    const long i = sender.tag - HeaderView::kBannerTagBase;
    if (i < 0 || i >= static_cast<long>(bannerData_.size()) || !bannerData_[static_cast<std::size_t>(i)]) return;
    auto v = bannerData_[static_cast<std::size_t>(i)];
    auto page = Tools::setVideoPlayControllerWithVideoId(v->video_id(), "", v->video_thumbimg());
    if (!page) return;
    page->type = ScreenTypeVideoPage;
    page->video_url = v->video_url();
    page->text = v->video_title();
    pushVideoPage(page->viewController());
}

void RecommendViewController::activityPush() {
    auto entry = activityModel_;
    if (!entry) return;
    // The entry's address comes from the server: only web addresses are opened.
    if (!platform::strings::isWebAddress(entry->url())) return;
    // A video entry is played straight from the entry's address, with the id of its linked video
    // when it has one. A web entry opens in the browser, presented in its own navigation
    // controller from the parent if there is one. Entries of any other type do nothing.
    if (entry->type() == kActivityVideo) {
        auto page = Tools::setVideoPlayControllerWithVideoId("", "", "");
        if (!page) return;
        page->type = ScreenTypeVideoPage;
        page->video_url = entry->url();
        page->text = entry->title();
        page->video_id = entry->video() ? entry->video()->video_id() : "";
        pushVideoPage(page->viewController());
    } else if (entry->type() == kActivityWeb) {
        auto browser = Tools::mainStoryboard().instantiate<WebViewController>(WebViewController::kStoryboardIdentifier);
        if (!browser) return;
        browser->URL = entry->url();
        auto nav = Tools::navigationController(browser);
        auto parent = parentViewController();
        (parent ? parent : shared_from_this())->presentViewController(nav, true);
    }
}

// The flag is kept so that loadView applies it to a collection made later; an existing collection
// takes it at once.
void RecommendViewController::setStatusBarClickEvent(bool enabled) {
    scrollsToTop_ = enabled;
    if (collectionView_) collectionView_->scrollsToTop = enabled;
}
