/*
 * Runs the settings table. titles_ holds one vector of row titles per section, built by setdata:
 * two fixed sections, plus a sign-out section while a user is signed in. The data-source, cell and
 * selection methods all index into it by position. Taps lead to pushed screens, the store version
 * lookup, the mail composer, two action sheets or a sign-out alert. Their answers come back to the
 * two clickedButtonAtIndex overloads, which tell sheets apart by identity and alerts by tag. A
 * login-state observer rebuilds titles_ and reloads the table.
 */
#include "screens/settings/SettingsViewController.hpp"

#include <cstdio>

#include "core/store/AppConfig.hpp"
#include "core/store/UserModel.hpp"
#include "core/util/ColorExtensions.hpp"
#include "core/util/LocalizedStrings.hpp"
#include "core/util/StoreLookupReply.hpp"
#include "core/util/StringExtensions.hpp"
#include "core/util/Tools.hpp"
#include "core/util/VersionCompare.hpp"
#include "platform/foundation/Environment.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/net/URLCache.hpp"
#include "platform/services/ImageCache.hpp"
#include "platform/services/StoreLookup.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Control.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Storyboard.hpp"
#include "screens/settings/BackBarButton.hpp"

using platform::ui::ActivityIndicator;
using platform::ui::Color;
using platform::ui::Control;
using platform::ui::ControlEvent;
using platform::ui::IndexPath;
using platform::ui::Label;
using platform::ui::Rect;
using platform::ui::Switch;
using platform::ui::TableView;
using platform::ui::TableViewCell;
using platform::ui::View;

std::string SettingsViewController::feedbackAddress = "feedback@matchday.example";

namespace {

constexpr double kHeaderHeight = 50;
constexpr double kFooterHeight = 20;
constexpr double kLookupToastDelay = 1.0;
constexpr double kFailureToastDelay = 1.5;
constexpr double kClearedToastDelay = 1.0;

// The HTTP client's default instance: no base address, no parameters of the app's own.
platform::HttpClient& defaultHttpClient() {
    // Made on first use and never deleted; every version lookup goes through this one client.
    static auto* client = new platform::HttpClient("");
    return *client;
}

// The "SettingCell" prototype: a title label and a switch in the content view.
std::shared_ptr<TableViewCell> settingCellPrototype(std::weak_ptr<SettingsViewController> target) {
    // The label is added before the switch, but cellForRow tells the two apart by type, not by
    // position.
    auto cell = View::make<TableViewCell>(SettingsViewController::kSettingCellIdentifier);
    auto content = cell->contentView();
    content->addSubview(View::make<Label>(Rect{15, 11, 200, 22}));
    auto sw = View::make<Switch>(Rect{255, 6, 51, 31});
    sw->addTarget(
        [target](Control& sender) {
            if (auto me = target.lock()) me->videoPlaySettings(static_cast<Switch&>(sender));
        },
        ControlEvent::ValueChanged, target);
    content->addSubview(sw);
    return cell;
}

}  // namespace

void SettingsViewController::registerScene(platform::ui::Storyboard& storyboard) {
    storyboard.registerScene(kStoryboardIdentifier, [] { return std::make_shared<SettingsViewController>(); });
}

std::shared_ptr<SettingsViewController> SettingsViewController::instantiate() {
    return Tools::mainStoryboard().instantiate<SettingsViewController>(kStoryboardIdentifier);
}

std::shared_ptr<SettingsViewController> SettingsViewController::self() {
    // Requires the screen to be held by a shared_ptr, as the scene factory's make_shared does.
    return std::static_pointer_cast<SettingsViewController>(shared_from_this());
}

SettingsViewController::~SettingsViewController() {
    // Zero means no observer was added, so removal happens only when viewDidLoad registered one.
    if (loginObserver_) platform::NotificationCenter::defaultCenter().removeObserver(loginObserver_);
    // Cancels a lookup still held. Its handlers also lock a weak pointer and return if the screen
    // is gone.
    if (lookup_) lookup_->cancel();
}

// What the scene lays out: the table over the whole screen with the two
// cell prototypes, and the left bar button.
void SettingsViewController::loadView() {
    UniversalViewController::loadView();
    auto root = view();
    tableView_ = View::make<TableView>(root->bounds(), TableView::Grouped);
    std::weak_ptr<SettingsViewController> weak = self();
    // The table gets its data source and delegate as weak pointers, so it does not own the screen.
    tableView_->setDataSource(std::weak_ptr<platform::ui::TableViewDataSource>(self()));
    tableView_->setDelegate(std::weak_ptr<platform::ui::TableViewDelegate>(self()));
    // Each dequeue miss builds a fresh prototype bound weakly to this screen.
    tableView_->registerCell(kSettingCellIdentifier, [weak](const std::string&) { return settingCellPrototype(weak); });
    tableView_->registerCell(kDetailCellIdentifier,
                             [](const std::string&) { return View::make<TableViewCell>(kDetailCellIdentifier); });
    root->addSubview(tableView_);
    // The back button also holds the screen weakly; popping needs a navigation controller.
    navigationItem().setLeftBarButtonItem(makeSettingsBackButton([weak] {
        if (auto me = weak.lock()) me->pop();
    }));
}

void SettingsViewController::viewDidLoad() {
    UniversalViewController::viewDidLoad();
    tableView_->showsVerticalScrollIndicator = false;
    tableView_->showsHorizontalScrollIndicator = false;
    // setdata runs after loadView has made tableView_, so the user-number label can be attached to
    // the table here.
    setdata();
    setExtraCellLineHidden(tableView_);
    // Must follow loadView, which installed the left bar button whose custom view is mirrored.
    flipLeftBarButton(navigationItem());
    std::weak_ptr<SettingsViewController> weak = self();
    // The check stops a second viewDidLoad from adding a second observer; the destructor removes
    // the one that exists.
    if (!loginObserver_) {
        loginObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
            UserModel::kLoginStateNotification,
            [weak](const platform::Notification&) {
                if (auto me = weak.lock()) me->refreshLoginInfo();
            },
            weak);
    }
    // A clear header 50 points tall and screen-wide leaves space above the first section.
    auto header = View::make<View>(Rect{0, 0, platform::Environment::current().screenSize.width, kHeaderHeight});
    header->backgroundColor = Color::clear();
    tableView_->setTableHeaderView(header);
}

void SettingsViewController::viewWillAppear(bool animated) {
    UniversalViewController::viewWillAppear(animated);
    // The swipe back would be this screen's to allow; the toolkit here has
    // no interactive pop gesture, so nothing is wired.
}

void SettingsViewController::pop() {
    if (auto nav = navigationController()) nav->popViewController(true);
}

void SettingsViewController::setdata() {
    // Section 0 holds share, push, the Wi-Fi-only switch and the auto-play switch; section 1 holds
    // version, feedback, clear cache and rate. cellForRow and didSelectRow match on these exact
    // positions, so reordering here means changing them too.
    titles_ = {
        {kShareSettingsTitle, kPushSettingsTitle, kWifiOnlyTitle, kAutoPlayTitle},
        {StringExtensions::fillFormat(kCheckVersionFormat, {Tools::getAppVersion()}), kFeedbackTitle, kClearCacheTitle, kRateTitle},
    };
    if (Tools::isLogin()) {
        // Section 2 exists only while signed in, so numberOfSections returns 2 or 3.
        titles_.push_back({kSignOutTitle});
        // One label however often the user reloads: the one there is updated.
        if (!userInfo_) {
            double width = platform::Environment::current().screenSize.width;
            // Placed at y = -17, the 15-point label sits just above the table's content origin,
            // centred across the screen width.
            userInfo_ = View::make<Label>(Rect{0, -17, width, 15});
            userInfo_->textAlignment = platform::ui::TextAlignment::Center;
            userInfo_->font = platform::ui::Font::system(14);
            userInfo_->textColor = Color::gray();
        }
        userInfo_->setText(StringExtensions::fillFormat(kUserNumberFormat, {Tools::user().uid()}));
        // Attached once, and only after the table exists. A call made before loadView leaves the
        // label detached until the next setdata.
        if (tableView_ && userInfo_->superview() != tableView_) tableView_->addSubview(userInfo_);
    } else if (userInfo_) {
        // On sign-out the label is detached and dropped, so userInfo() returns null until someone
        // signs in again.
        userInfo_->removeFromSuperview();
        userInfo_->setText("");
        userInfo_.reset();
    }
}

void SettingsViewController::refreshLoginInfo() {
    setdata();
    // setdata comes first, so the reload sees the new section count. tableView_ is null before the
    // view loads.
    if (tableView_) tableView_->reloadData();
}

long SettingsViewController::numberOfSections(TableView&) { return static_cast<long>(titles_.size()); }

long SettingsViewController::numberOfRows(TableView&, long section) {
    // A section outside titles_ gets zero rows instead of an out-of-range read.
    if (section < 0 || section >= static_cast<long>(titles_.size())) return 0;
    return static_cast<long>(titles_[section].size());
}

std::optional<double> SettingsViewController::heightForFooter(TableView&, long section) {
    // Only the last section has no footer gap. With three sections, sections 0 and 1 get 20 points
    // and section 2 gets 0.
    return section + 1 == static_cast<long>(titles_.size()) ? 0 : kFooterHeight;
}

std::shared_ptr<TableViewCell> SettingsViewController::cellForRow(TableView& table, IndexPath ip) {
    // at() throws std::out_of_range for an index path that titles_ does not hold.
    const auto& title = titles_.at(ip.section).at(ip.row);
    // Parsed once, on the first cell, and kept for the rest of the program.
    static const auto background = ColorExtensions::colorWithHexString(kCellBackground);
    // Rows 2 and 3 of section 0 hold the playback switches. The row number becomes the switch tag,
    // matching kWifiOnlySwitchTag (2) and kAutoPlaySwitchTag (3), which videoPlaySettings reads.
    if (ip.section == 0 && (ip.row == 2 || ip.row == 3)) {
        auto cell = table.dequeueReusableCell(kSettingCellIdentifier);
        if (!cell) cell = settingCellPrototype(self());
        bool on = ip.row == 2 ? Tools::onlyPlayVideoWithWifi() : Tools::isAutoPlayVideo();
        // A reused cell is reset every time: the switch from the stored setting and the label from
        // this row's title.
        for (auto& sub : cell->contentView()->subviews()) {
            if (auto sw = std::dynamic_pointer_cast<Switch>(sub)) {
                sw->setOn(on);
                sw->tag = static_cast<int>(ip.row);
            } else if (auto label = std::dynamic_pointer_cast<Label>(sub)) {
                label->setText(title);
            }
        }
        cell->accessoryType = TableViewCell::AccessoryNone;
        cell->selectionStyle = TableViewCell::SelectionNone;
        cell->backgroundColor = background;
        return cell;
    }
    auto cell = table.dequeueReusableCell(kDetailCellIdentifier);
    if (!cell) cell = View::make<TableViewCell>(kDetailCellIdentifier);
    cell->textLabel()->setText(title);
    // Sign-out rows in section 2 get no disclosure arrow, since they open an alert rather than a
    // screen.
    cell->accessoryType = ip.section == 2 ? TableViewCell::AccessoryNone : TableViewCell::DisclosureIndicator;
    cell->selectionStyle = TableViewCell::SelectionDefault;
    cell->backgroundColor = background;
    return cell;
}

void SettingsViewController::videoPlaySettings(Switch& sender) {
    // Tag 3 writes "AutomaticPlay" and tag 2 writes "OnlyPlayWithWifi"; any other tag stores
    // nothing.
    const char* key = sender.tag == kAutoPlaySwitchTag    ? "AutomaticPlay"
                      : sender.tag == kWifiOnlySwitchTag ? "OnlyPlayWithWifi"
                                                         : nullptr;
    if (!key) return;
    // Built in place: GCC 12 wrongly warns of an uninitialised value when a
    // temporary is moved into the optional here.
    std::optional<platform::Value> value(std::in_place, sender.isOn());
    AppConfig::sharedInstance().setValue(std::move(value), key);
}

void SettingsViewController::didSelectRow(TableView& table, IndexPath ip) {
    auto push = [this](const char* identifier) {
        // Screens are found by storyboard identifier. Without a navigation controller, or without
        // such a scene, nothing is pushed.
        auto screen = Tools::mainStoryboard().instantiateViewController(identifier);
        if (auto nav = navigationController(); nav && screen) nav->pushViewController(screen, true);
    };
    if (ip.section == 0 && ip.row == 0) {
        push("ShareSettingsViewController");
    } else if (ip.section == 0 && ip.row == 1) {
        push("PushSettingsViewController");
    } else if (ip.section == 1 && ip.row == 0) {
        checkVersion();
    } else if (ip.section == 1 && ip.row == 1) {
        displayMailPicker();
    } else if (ip.section == 1 && ip.row == 2) {
        showClearCacheSheet();
    } else if (ip.section == 1 && ip.row == 3) {
        showRateSheet();
    } else if (ip.section == 2 && ip.row == 0) {
        loginOut();
    }
    // Selection is cleared after every tap, handled or not, without animation.
    if (auto selected = table.indexPathForSelectedRow()) table.deselectRow(*selected, false);
}

// The version check.

void SettingsViewController::checkVersion() {
    auto root = view();
    auto overlay = View::make<View>(root->bounds());
    // The overlay covers the whole view in black at 40% opacity while the lookup runs.
    overlay->backgroundColor = Color::black();
    overlay->alpha = 0.4;
    auto indicator = View::make<ActivityIndicator>(ActivityIndicator::WhiteLarge);
    auto screen = platform::Environment::current().screenSize;
    // The spinner is centred horizontally and 50 points above the vertical centre. On a 375×667
    // screen it lands at (187.5, 283.5).
    indicator->setCenter({screen.width / 2, screen.height / 2 - 50});
    root->addSubview(overlay);
    root->addSubview(indicator);
    indicator->startAnimating();
    // shouldUpdate takes over both views, and endLookup removes them when the lookup ends.
    shouldUpdate(overlay, indicator);
}

void SettingsViewController::shouldUpdate(std::shared_ptr<View> overlay, std::shared_ptr<ActivityIndicator> indicator) {
    // A second check while one runs would leave the first overlay behind.
    if (lookup_ && !lookup_->isFinished()) lookup_->cancel();
    // Also clears any overlay left from an earlier check before the new views are stored.
    endLookup();
    overlay_ = std::move(overlay);
    indicator_ = std::move(indicator);
    // The store identifier is sent as its decimal string, "604118297".
    auto url = platform::StoreLookup::shared().lookupUrl(std::to_string(kStoreIdentifier));
    std::weak_ptr<SettingsViewController> weak = self();
    lookup_ = defaultHttpClient().GET(
        url, {},
        [weak](const platform::RequestOperation&, const nlohmann::json& reply) {
            // A reply that arrives after the screen is gone is dropped.
            auto me = weak.lock();
            if (!me) return;
            // A reply of any other shape holds no newer version.
            auto store = StoreLookupReply::latestVersion(reply.dump());
            // If the store version is not the latest compared with the running short version, an
            // alert offers the store. Its tag, 300, routes the confirm button to openInAppStore.
            if (!version::isLatest(store, platform::Environment::current().shortVersion())) {
                auto alert = platform::ui::AlertView::make(kUpdateAlertTitle, kUpdateAlertMessage,
                                                           std::weak_ptr<platform::ui::AlertViewDelegate>(me),
                                                           kUpdateLaterTitle, {kUpdateGoTitle});
                alert->tag = kUpdateAlertTag;
                alert->show();
            } else {
                Tools::showHUDView(me->view(), kUpToDateText, kLookupToastDelay);
            }
            // On success the overlay goes after the alert or toast is shown; on failure it goes
            // before the toast.
            me->endLookup();
        },
        [weak](const platform::RequestOperation&, const platform::Error&) {
            auto me = weak.lock();
            if (!me) return;
            me->endLookup();
            Tools::showHUDView(me->view(), kLookupFailedText, kFailureToastDelay);
        });
}

void SettingsViewController::endLookup() {
    // Does nothing when the views are already gone. Both pointers are reset, so a later call finds
    // nothing to remove.
    if (indicator_) {
        indicator_->stopAnimating();
        indicator_->removeFromSuperview();
    }
    if (overlay_) overlay_->removeFromSuperview();
    indicator_.reset();
    overlay_.reset();
}

void SettingsViewController::openInAppStore() {
    platform::ui::Application::shared().openURL(
        platform::StoreLookup::storePageUrl(std::to_string(kStoreIdentifier)));
}

// Feedback mail.

void SettingsViewController::displayMailPicker() {
    // Without a mail account configured, only a toast is shown and no composer is built.
    if (!platform::MailComposer::canSendMail()) {
        Tools::showHUDView(view(), LocalizedStrings::lookup(kNoMailText), kFailureToastDelay);
        return;
    }
    auto composer = platform::MailComposer::create();
    composer->setMailComposeDelegate(std::weak_ptr<platform::MailComposeDelegate>(self()));
    composer->setSubject(StringExtensions::fillFormat(kFeedbackSubjectFormat, {Tools::appDisplayName(), Tools::getAppVersion()}));
    composer->setToRecipients({feedbackAddress});
    composer->setCcRecipients({});
    // The body opens with three blank lines for the user's text, followed by the system version.
    composer->setMessageBody("\n\n\n iOS " + platform::Environment::current().systemVersion, false);
    if (auto nav = navigationController()) nav->presentViewController(composer, true);
}

void SettingsViewController::mailComposeControllerDidFinish(platform::MailComposer& composer,
                                                            platform::MailComposeResult result,
                                                            const std::optional<platform::Error>&) {
    // Every result except Sent is dismissed with animation; Sent is dismissed without.
    composer.dismissViewController(result != platform::MailComposeResult::Sent);
}

// Clearing the caches and rating.

void SettingsViewController::showClearCacheSheet() {
    auto bytes = platform::ImageCache::shared().getSize();
    // For example, 5,242,880 bytes gives 5.0 MB, shown as "(5.00M)".
    float megabytes = static_cast<float>(bytes) / 1024 / 1024;
    auto title = LocalizedStrings::lookup(kClearCacheTitle);
    char size[64];
    // snprintf cuts the text at 63 characters plus the terminator, so the buffer cannot overrun.
    std::snprintf(size, sizeof size, "(%.2fM)", static_cast<double>(megabytes));
    clearCacheSheet_ = platform::ui::ActionSheet::make(
        title, std::weak_ptr<platform::ui::ActionSheetDelegate>(self()), kCancelTitle, "", {title + size});
    clearCacheSheet_->showInView(view());
}

void SettingsViewController::showRateSheet() {
    rateSheet_ = platform::ui::ActionSheet::make(kRateTitle, std::weak_ptr<platform::ui::ActionSheetDelegate>(self()),
                                                 kCancelTitle, "", {kRateButtonTitle});
    rateSheet_->showInView(view());
}

// Only what the image loader and the URL loading keep: downloads, cookies,
// settings and the database stay.
void SettingsViewController::clearCaches() {
    auto& images = platform::ImageCache::shared();
    // Clears the image cache on disk and in memory, then runs its disk clean. It also drops the
    // noComment3G default and all cached URL responses.
    images.clearDisk();
    images.clearMemory();
    images.cleanDisk();
    platform::UserDefaults::standard().removeObject(kNoComment3GKey);
    platform::URLCache::shared()->removeAllCachedResponses();
    Tools::showHUDView(view(), kCacheClearedText, kClearedToastDelay);
}

void SettingsViewController::clickedButtonAtIndex(platform::ui::ActionSheet& sheet, long index) {
    // A negative index or the cancel button does nothing. Both sheets stay stored, so identity
    // tells which one answered.
    if (index < 0 || index == sheet.cancelButtonIndex()) return;
    if (clearCacheSheet_ && &sheet == clearCacheSheet_.get()) {
        clearCaches();
    } else if (rateSheet_ && &sheet == rateSheet_.get()) {
        platform::ui::Application::shared().openURL(
            platform::StoreLookup::reviewPageUrl(std::to_string(kStoreIdentifier)));
    }
}

// Sign-out.

void SettingsViewController::loginOut() {
    auto alert = platform::ui::AlertView::make(kSignOutAlertTitle, kSignOutAlertMessage,
                                               std::weak_ptr<platform::ui::AlertViewDelegate>(self()), kCancelTitle,
                                               {kConfirmTitle});
    alert->tag = kSignOutAlertTag;
    alert->show();
}

void SettingsViewController::clickedButtonAtIndex(platform::ui::AlertView& alert, long index) {
    // Cancel does nothing. Otherwise tag 400 signs the user out and tag 300 opens the store page.
    if (index == alert.cancelButtonIndex()) return;
    if (alert.tag == kSignOutAlertTag) {
        Tools::user().userLoginOut();
    } else if (alert.tag == kUpdateAlertTag) {
        openInAppStore();
    }
}
