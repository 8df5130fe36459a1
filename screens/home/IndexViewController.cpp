#include "screens/home/IndexViewController.hpp"

#include "core/util/ColorExtensions.hpp"
#include "core/util/Tools.hpp"
#include "platform/foundation/Environment.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Storyboard.hpp"
#include "platform/ui/TabBarController.hpp"
#include "screens/ScannerViewController.hpp"
#include "screens/home/HotLastViewController.hpp"
#include "screens/home/RecommendViewController.hpp"

using platform::ui::Color;
using platform::ui::Image;

void IndexViewController::registerScene(platform::ui::Storyboard& storyboard) {
    storyboard.registerScene(kStoryboardIdentifier, [] { return std::make_shared<IndexViewController>(); });
    RecommendViewController::registerScene(storyboard);
    HotLastViewController::registerScene(storyboard);
}

void IndexViewController::navigationSettings() {
    const auto screen = platform::Environment::current().screenSize;
    barColor = Color::clear();
    indicateColor = Color::white();
    barView()->setFrame({0, 0, kBarWidthShare * screen.width, 44});
    contentView()->setFrame({0, 0, screen.width, screen.height - kTabBarHeight - kTopBarsHeight});
    barItemWidth = kBarWidthShare * screen.width / 3;

    auto& storyboard = Tools::mainStoryboard();
    struct PageSpec {
        const char* identifier;
        ScreenType type;
        const char* title;
    };
    const PageSpec pages[] = {
        {RecommendViewController::kStoryboardIdentifier, ScreenTypeFeatured, RecommendViewController::kTitle},
        {HotLastViewController::kStoryboardIdentifier, ScreenTypeRanking, HotLastViewController::kRankingTitle},
        {HotLastViewController::kStoryboardIdentifier, ScreenTypeLatest, HotLastViewController::kLatestTitle},
    };
    viewControllers.clear();
    for (const auto& spec : pages) {
        auto page = storyboard.instantiate<UniversalViewController>(spec.identifier);
        if (!page) continue;
        page->setType(spec.type);
        page->setTitle(spec.title);
        viewControllers.push_back(page);
    }
}

void IndexViewController::viewDidLoad() {
    navigationSettings();
    UniversalNavigationController::viewDidLoad();

    // The bar moves into the navigation bar.
    barView()->removeFromSuperview();
    navigationItem().titleView = barView();
    std::weak_ptr<IndexViewController> weak = std::static_pointer_cast<IndexViewController>(shared_from_this());
    scannerButton_ = std::make_shared<platform::ui::BarButtonItem>();
    scannerButton_->image = Image::named(kScannerButtonImage);
    scannerButton_->action = [weak] {
        if (auto me = weak.lock()) me->showScanner();
    };
    navigationItem().setRightBarButtonItem(scannerButton_);

    auto selected = Image::named(kSelectedTabImage).withRenderingMode(Image::Rendering::AlwaysOriginal);
    tabBarItem().selectedImage = selected;
    // The tab shows the item of the navigation stack the root sits in.
    if (auto nav = navigationController()) nav->tabBarItem().selectedImage = selected;
    if (auto tabs = tabBarController())
        tabs->tabBar().barTintColor = ColorExtensions::colorWithHexString(kTabBarColor);
    if (auto nav = navigationController()) nav->navigationBar().backgroundImage = Image::named(kNavigationBackground);
}

void IndexViewController::showScanner() {
    auto scanner = Tools::mainStoryboard().instantiateViewController(ScannerViewController::kStoryboardIdentifier);
    if (!scanner) return;
    auto nav = navigationController();
    auto from = nav ? std::static_pointer_cast<platform::ui::ViewController>(nav) : shared_from_this();
    from->presentViewController(Tools::navigationController(scanner), true);
}
