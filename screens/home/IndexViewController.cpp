/*
 * Sets up the home tab. It registers its own scene and the two page controllers' scenes, builds a
 * three-page pager whose bar moves into the navigation bar, and adds a scanner button. viewDidLoad
 * configures the pages in navigationSettings before calling the base viewDidLoad, as the header
 * asks for the configuration before the pager is built.
 */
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
    // Registers the scenes whose identifiers navigationSettings names, alongside the home scene.
    RecommendViewController::registerScene(storyboard);
    HotLastViewController::registerScene(storyboard);
}

void IndexViewController::navigationSettings() {
    layOutNavigationBarPager(3);
    // Ranking and latest share one storyboard identifier; only the screen type tells them apart.
    makePages({
        {RecommendViewController::kStoryboardIdentifier, ScreenTypeFeatured, RecommendViewController::kTitle},
        {HotLastViewController::kStoryboardIdentifier, ScreenTypeRanking, HotLastViewController::kRankingTitle},
        {HotLastViewController::kStoryboardIdentifier, ScreenTypeLatest, HotLastViewController::kLatestTitle},
    });
}

void IndexViewController::viewDidLoad() {
    navigationSettings();
    UniversalNavigationController::viewDidLoad();
    moveBarIntoNavigationBar();

    std::weak_ptr<IndexViewController> weak = std::static_pointer_cast<IndexViewController>(shared_from_this());
    scannerButton_ = std::make_shared<platform::ui::BarButtonItem>();
    scannerButton_->image = Image::named(kScannerButtonImage);
    // The controller holds the button, and the button holds this action, so a strong capture would
    // keep the controller alive through its own button.
    scannerButton_->action = [weak] {
        if (auto me = weak.lock()) me->showScanner();
    };
    navigationItem().setRightBarButtonItem(scannerButton_);
    styleTab(kSelectedTabImage);
}

void IndexViewController::showScanner() {
    auto scanner = Tools::mainStoryboard().instantiateViewController(ScannerViewController::kStoryboardIdentifier);
    // If the storyboard gives no scanner, the tap does nothing.
    if (!scanner) return;
    auto nav = navigationController();
    // The scanner is presented from the navigation controller when there is one, else from this
    // controller.
    auto from = nav ? std::static_pointer_cast<platform::ui::ViewController>(nav) : shared_from_this();
    from->presentViewController(Tools::navigationController(scanner), true);
}
