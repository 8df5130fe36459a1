/*
 * Checks the store for a newer version of the running app and reminds the user through a local
 * notification. startWithAppleId first passes the once-a-day gate in shouldCheck. It then either
 * reuses a version it already knows, or runs a lookup on a serial queue made on first use, and the
 * main loop hands that result to lookupFinished. A newer version posts
 * kDidFindNewVersionNotification. If enableLocalNotification was called before that post, the post
 * registers a background observer, which schedules the reminder on the next entry to the
 * background. The reminder's text is built once from the localized "UpdateMessage" string, found
 * through the cached localized bundle folder.
 */
#include "core/util/Pigeon.hpp"

#include <algorithm>
#include <vector>

#include "core/util/StoreLookupReply.hpp"
#include "core/util/StringExtensions.hpp"
#include "core/util/VersionCompare.hpp"
#include "platform/foundation/DispatchQueue.hpp"
#include "platform/foundation/Environment.hpp"
#include "platform/foundation/PreferredLanguages.hpp"
#include "platform/foundation/PropertyList.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/foundation/SharedInstance.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/services/LocalNotifications.hpp"
#include "platform/services/StoreLookup.hpp"
#include "platform/ui/Application.hpp"

namespace fs = std::filesystem;

namespace {

constexpr const char* kStringsTable = "Localizable.strings";
// Seconds between the app entering the background and the reminder firing.
constexpr double kReminderDelaySeconds = 3;

// The error_code overload makes a missing or unreadable path read as false instead of throwing.
bool isDirectory(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// The languages a bundle is localised in: the names of its ".lproj" entries.
std::vector<std::string> localizationsOf(const fs::path& bundle) {
    std::vector<std::string> names;
    std::error_code ec;
    // The loop stops at the first iteration error, so an unreadable bundle yields an empty list
    // and chooseLanguage then finds nothing.
    for (auto it = fs::directory_iterator(bundle, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        auto p = it->path();
        if (p.extension() == ".lproj") names.push_back(p.stem().string());
    }
    return names;
}

// The first preferred language the bundle has; "zh-Hans-CN" also finds "zh-Hans".
std::optional<std::string> chooseLanguage(const std::vector<std::string>& preferred,
                                          const std::vector<std::string>& available) {
    // The tag is copied on each pass, so trimming it leaves the caller's list untouched, and the
    // order of preferred languages decides the match. Trace: preferred {"zh-Hans-CN"}, available
    // {"en", "zh-Hans"}: "zh-Hans-CN" misses, is cut at its last dash to "zh-Hans", and that is
    // returned.
    for (auto tag : preferred) {
        for (;;) {
            if (std::find(available.begin(), available.end(), tag) != available.end()) return tag;
            auto dash = tag.rfind('-');
            if (dash == std::string::npos) break;
            tag.erase(dash);
        }
    }
    return std::nullopt;
}

// Gives "en" when Info.plist cannot be read, is no dictionary, or has no text under
// CFBundleDevelopmentRegion.
std::string developmentRegionOf(const fs::path& bundle) {
    auto info = platform::plist::readFile(bundle / "Info.plist");
    if (info && info->asDictionary()) {
        if (auto r = platform::find(*info->asDictionary(), "CFBundleDevelopmentRegion"); r && r->isString()) {
            return *r->asString();
        }
    }
    return "en";
}

}  // namespace

// Built on the first call only. Building it fills the "%@" of the localized "UpdateMessage" with
// the app's display name, which also resolves and caches localizedBundle.
Pigeon& Pigeon::sharedInstance() {
    return platform::sharedInstance<Pigeon>([] {
        // A plain new is used because the constructor is private and std::make_unique could not
        // reach it.
        std::unique_ptr<Pigeon> p(new Pigeon());
        p->updateMessage_ = StringExtensions::fillFormat(p->localizedStringForKey("UpdateMessage"),
                                                         {platform::Environment::current().displayName()});
        return p;
    });
}

Pigeon::Pigeon() = default;

Pigeon::~Pigeon() {
    // A lookup still waiting on the network gives up; its result is dropped.
    cancelled_->store(true);
    queue_.reset();
    // Removing both observers stops notification callbacks from reaching this object after it is
    // gone.
    if (foundObserver_) platform::NotificationCenter::defaultCenter().removeObserver(*foundObserver_);
    if (backgroundObserver_) platform::NotificationCenter::defaultCenter().removeObserver(*backgroundObserver_);
}

void Pigeon::enableLocalNotification() {
    // A second call returns here, so only one observer ever listens for
    // kDidFindNewVersionNotification.
    if (foundObserver_) return;
    foundObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        kDidFindNewVersionNotification, [this](const platform::Notification&) {
            addObserverOnApplicationDidEnterBackground();
        },
        lifetime_);
}

void Pigeon::startWithAppleId(const std::string& appleId) {
    appleId_ = appleId;
    // The gate runs before the cached version is consulted. Within the interval nothing is posted,
    // even when a newer version is already known.
    if (!shouldCheck()) return;
    if (latestVersion_) {
        if (!isLatestVersion()) platform::NotificationCenter::defaultCenter().post(kDidFindNewVersionNotification);
        return;
    }
    fetchLatestVersionFromAppStore();
}

void Pigeon::fetchLatestVersionFromAppStore() {
    // The queue is made once on the first lookup and reused by later ones.
    if (!queue_) queue_ = std::make_unique<platform::DispatchQueue>(kQueueLabel);
    // The queue only waits on the network; the answer is read back on the
    // main loop, where this object lives.
    auto url = platform::StoreLookup::shared().lookupUrl(appleId_, countyCode_);
    // The main-loop hand-back checks this weak handle, so a result arriving after destruction is
    // dropped. lookupsInFlight_ then stays raised, because only lookupFinished lowers it.
    std::weak_ptr<int> alive = lifetime_;
    ++lookupsInFlight_;
    // The cancellation flag is captured by shared pointer, so it outlives this object for a fetch
    // still running on the queue.
    queue_->async([this, url, alive, cancelled = cancelled_] {
        auto reply = platform::StoreLookup::fetch(url, cancelled.get());
        std::optional<std::string> version;
        // A failed request or a body without "results"[0]["version"] leaves version empty.
        if (reply.ok) version = StoreLookupReply::latestVersion(reply.body);
        platform::RunLoop::main().post([this, alive, version = std::move(version)]() mutable {
            if (alive.lock()) lookupFinished(std::move(version));
        });
    });
}

void Pigeon::lookupFinished(std::optional<std::string> version) {
    --lookupsInFlight_;
    // A failed lookup keeps what an earlier one found.
    if (version) latestVersion_ = std::move(version);
    // The notification goes out after every finished lookup that does not find the running version
    // current. With enableLocalNotification on, this arranges the background reminder.
    if (!isLatestVersion()) platform::NotificationCenter::defaultCenter().post(kDidFindNewVersionNotification);
}

// Example with the default interval of 86400 s: after a check at t = 1000, every call up to t =
// 87400 returns false, and the first call after that passes and stores its own time.
bool Pigeon::shouldCheck() {
    double now = platform::RunLoop::main().now();
    auto& defaults = platform::UserDefaults::standard();
    // The key holds a single-precision number (a multiple of 128 s today).
    double last = static_cast<float>(defaults.doubleForKey(kLastCheckedTimeKey));
    // The comparison uses <=, so a call exactly one interval after the last check still waits.
    if (now <= last + notifyInterval_) return false;
    // Stored before the lookup runs, so a failed lookup also waits a day.
    defaults.setObject(kLastCheckedTimeKey, static_cast<double>(static_cast<float>(now)));
    return true;
}

bool Pigeon::isLatestVersion() const {
    return version::isLatest(latestVersion_, platform::Environment::current().shortVersion());
}

void Pigeon::addObserverOnApplicationDidEnterBackground() {
    // One reminder per process, however many detections lead here.
    if (backgroundObserver_) return;
    backgroundObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        kApplicationDidEnterBackgroundNotification,
        [this](const platform::Notification&) { scheduleUpdateNotification(); }, lifetime_);
}

void Pigeon::scheduleUpdateNotification() {
    // The observer is removed first, so later background entries schedule nothing more.
    // backgroundObserver_ keeps its id, so addObserverOnApplicationDidEnterBackground will not
    // register again either.
    if (backgroundObserver_) platform::NotificationCenter::defaultCenter().removeObserver(*backgroundObserver_);
    platform::LocalNotification n;
    // Example: leaving the app at t = 500 sets the fire date to t = 503.
    n.fireDate = platform::Date{platform::RunLoop::main().now() + kReminderDelaySeconds};
    n.timeZone = platform::LocalNotifications::systemTimeZoneName();
    n.alertBody = updateMessage_;
    n.userInfo = {{"source", "new_version"}};
    platform::LocalNotifications::shared().schedule(std::move(n));
}

void Pigeon::openInAppStore() {
    platform::ui::Application::shared().openURL(platform::StoreLookup::storePageUrl(appleId_));
}

// The result is computed once and cached; later changes to the preferred languages are not seen.
// The resources come from Pigeon.bundle inside the app bundle when that folder exists, else from
// the app bundle itself. With no matching language, the resources folder itself is used.
const fs::path& Pigeon::localizedBundle() {
    if (localizedBundle_) return *localizedBundle_;
    const auto& env = platform::Environment::current();
    fs::path resources = env.bundle / "Pigeon.bundle";
    if (!isDirectory(resources)) resources = env.bundle;
    fs::path chosen = resources;
    if (auto lang = chooseLanguage(platform::PreferredLanguages::get(), localizationsOf(resources))) {
        chosen = resources / (*lang + ".lproj");
        // If the chosen language folder is not a directory, en.lproj under the same resources is
        // used instead.
        if (!isDirectory(chosen)) chosen = resources / "en.lproj";
    }
    localizedBundle_ = chosen;
    return *localizedBundle_;
}

// Reads the table in the chosen folder, or else the table in the development region's folder under
// that path. A key with no text entry comes back unchanged; for example, a missing "UpdateMessage"
// yields "UpdateMessage".
std::string Pigeon::localizedStringForKey(const std::string& key) {
    const auto& bundle = localizedBundle();
    auto table = bundle / kStringsTable;
    // A bundle without a table of its own speaks its development language.
    std::error_code ec;
    if (!fs::exists(table, ec)) table = bundle / (developmentRegionOf(bundle) + ".lproj") / kStringsTable;
    auto strings = platform::plist::readFile(table);
    if (strings && strings->asDictionary()) {
        if (auto v = platform::find(*strings->asDictionary(), key); v && v->isString()) return *v->asString();
    }
    return key;
}
