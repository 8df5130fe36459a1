/*
 * Keeps the app's local notifications in three lists guarded by one mutex: the pending ones, the
 * centre's delivered ones, and a record of every one handed to the app. The first two are read
 * from property-list files in the Library at construction and rewritten whole after each change.
 * Due notifications leave the pending list in one of two ways. While a receiver is set, the
 * main-loop timer that arm() sets for the earliest fire date runs deliverDue(). Without a
 * receiver, collectDueLocked() moves them to the centre whenever a caller reads or changes the
 * lists. The receiver is only ever called with the mutex released.
 */
#include "platform/services/LocalNotifications.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/foundation/Environment.hpp"
#include "platform/foundation/PropertyList.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/foundation/SharedInstance.hpp"
#include "platform/ui/Application.hpp"

namespace platform {

namespace {

// Fields left empty (no fire date, no zone, no sound) are left out of the dictionary, and decode()
// reads a missing key back as that same default.
Value encode(const LocalNotification& n) {
    Dictionary d;
    if (n.fireDate) d["fireDate"] = *n.fireDate;
    if (!n.timeZone.empty()) d["timeZone"] = n.timeZone;
    d["alertBody"] = n.alertBody;
    if (!n.soundName.empty()) d["soundName"] = n.soundName;
    d["applicationIconBadgeNumber"] = static_cast<long long>(n.applicationIconBadgeNumber);
    d["userInfo"] = n.userInfo;
    return d;
}

// An entry that is not a dictionary is dropped, and a key holding the wrong kind of value leaves
// its field at the default, so a partly damaged file still yields what it can.
std::optional<LocalNotification> decode(const Value& v) {
    auto d = v.asDictionary();
    if (!d) return std::nullopt;
    LocalNotification n;
    if (auto f = find(*d, "fireDate")) n.fireDate = f->asDate();
    if (auto t = find(*d, "timeZone"); t && t->isString()) n.timeZone = *t->asString();
    if (auto b = find(*d, "alertBody"); b && b->isString()) n.alertBody = *b->asString();
    if (auto s = find(*d, "soundName"); s && s->isString()) n.soundName = *s->asString();
    if (auto b = find(*d, "applicationIconBadgeNumber")) n.applicationIconBadgeNumber = b->integerValue();
    if (auto u = find(*d, "userInfo"); u && u->asDictionary()) n.userInfo = *u->asDictionary();
    return n;
}

// A notification without a fire date is due at once, and one dated exactly now already counts as
// due.
bool isDue(const LocalNotification& n, double now) { return !n.fireDate || n.fireDate->seconds <= now; }

}  // namespace

LocalNotifications& LocalNotifications::shared() { return sharedInstance<LocalNotifications>(); }

std::filesystem::path LocalNotifications::storePath() {
    return Environment::current().library() / "LocalNotifications.plist";
}

std::filesystem::path LocalNotifications::deliveredStorePath() {
    return Environment::current().library() / "DeliveredNotifications.plist";
}

// A missing file, or one whose top value is not an array, leaves that list empty instead of
// failing.
LocalNotifications::LocalNotifications() {
    for (auto [path, list] : {std::pair{storePath(), &pending_}, std::pair{deliveredStorePath(), &delivered_}}) {
        auto stored = plist::readFile(path);
        if (!stored || !stored->asArray()) continue;
        for (auto& v : *stored->asArray()) {
            if (auto n = decode(v)) list->push_back(std::move(*n));
        }
    }
}

LocalNotifications::~LocalNotifications() {
    if (timer_) timer_->invalidate();
}

// The caller holds mutex_. Example: with pending dates 30, none and 10 and now at 20, the undated
// one (sorted as 0) and then the one at 10 are returned, and the one at 30 stays.
std::vector<LocalNotification> LocalNotifications::takeDueLocked() {
    double now = RunLoop::main().now();
    std::vector<LocalNotification> due;
    std::erase_if(pending_, [&](const LocalNotification& n) {
        if (!isDue(n, now)) return false;
        due.push_back(n);
        return true;
    });
    // Firing order is by date; equal dates keep their scheduling order.
    std::stable_sort(due.begin(), due.end(), [](auto& a, auto& b) {
        return (a.fireDate ? a.fireDate->seconds : 0) < (b.fireDate ? b.fireDate->seconds : 0);
    });
    return due;
}

void LocalNotifications::collectDueLocked() {
    // While the app runs its timer hands the due ones over at their date;
    // a question asked a moment before must not divert one to the centre.
    if (receiver_) return;
    auto due = takeDueLocked();
    for (auto& n : due) delivered_.push_back(std::move(n));
    // Saving only when something moved keeps a plain query from rewriting both files.
    if (!due.empty()) saveLocked();
}

// Both files are rewritten even when only one list changed.
void LocalNotifications::saveLocked() const {
    for (auto [path, list] : {std::pair{storePath(), &pending_}, std::pair{deliveredStorePath(), &delivered_}}) {
        Array all;
        for (auto& n : *list) all.push_back(encode(n));
        plist::writeFileAtomically(path, Value(std::move(all)));
    }
}

// With no receiver there is no timer work, because due ones are collected when the lists are next
// read. An undated pending notification counts as time 0, so the delay computed below comes out
// negative.
void LocalNotifications::arm() {
    std::optional<double> next;
    {
        std::lock_guard lock(mutex_);
        if (!receiver_) return;
        for (auto& n : pending_) {
            double at = n.fireDate ? n.fireDate->seconds : 0;
            if (!next || at < *next) next = at;
        }
    }
    // The old timer is cancelled before a new one is made, so at most one is outstanding.
    if (timer_) timer_->invalidate();
    timer_.reset();
    if (!next) return;
    auto& loop = RunLoop::main();
    timer_ = loop.after(*next - loop.now(), [this] { deliverDue(); });
}

// Timers live on the main loop, so a caller on another thread posts arm() there. The weak alive_
// lets the posted work notice that this object was destroyed first and skip.
void LocalNotifications::armFromAnyThread() {
    if (RunLoop::main().isMainThread()) return arm();
    std::weak_ptr<int> alive = alive_;
    RunLoop::main().post([this, alive] {
        if (alive.lock()) arm();
    });
}

bool LocalNotifications::appInFront() const {
    return ui::Application::shared().applicationState.get() == ui::ApplicationState::Active;
}

// Due ones reach the app only if it has a receiver and is active; otherwise they go to the centre,
// as if the app were not running. open() runs after the lock is released because it locks the same
// non-recursive mutex. The closing arm() sets the timer for the next date.
void LocalNotifications::deliverDue() {
    std::vector<LocalNotification> toApp;
    {
        std::lock_guard lock(mutex_);
        auto due = takeDueLocked();
        if (!due.empty()) {
            if (receiver_ && appInFront()) {
                toApp = std::move(due);
            } else {
                for (auto& n : due) delivered_.push_back(std::move(n));
            }
            saveLocked();
        }
    }
    for (auto& n : toApp) open(n);
    arm();
}

// A notification already due while no receiver is set moves straight on to the centre, which means
// a second save.
void LocalNotifications::schedule(LocalNotification notification) {
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(notification));
        saveLocked();
        collectDueLocked();
    }
    armFromAnyThread();
}

// std::erase removes every equal entry, comparing all fields. Notifications already delivered are
// untouched.
void LocalNotifications::cancel(const LocalNotification& notification) {
    std::lock_guard lock(mutex_);
    if (std::erase(pending_, notification)) saveLocked();
}

void LocalNotifications::cancelAll() {
    std::lock_guard lock(mutex_);
    pending_.clear();
    saveLocked();
}

std::vector<LocalNotification> LocalNotifications::scheduled() {
    std::lock_guard lock(mutex_);
    collectDueLocked();
    return pending_;
}

std::vector<LocalNotification> LocalNotifications::delivered() {
    std::lock_guard lock(mutex_);
    collectDueLocked();
    return delivered_;
}

std::vector<LocalNotification> LocalNotifications::opened() {
    std::lock_guard lock(mutex_);
    return opened_;
}

// collectDueLocked() does nothing while a receiver is set, so clearing it first makes what is
// already due go to the centre. Only later fire dates reach the new receiver.
void LocalNotifications::setReceiver(Receiver receiver) {
    {
        std::lock_guard lock(mutex_);
        // What came due while the app was not running waits in the centre.
        receiver_ = nullptr;
        collectDueLocked();
        receiver_ = std::move(receiver);
    }
    armFromAnyThread();
}

bool LocalNotifications::openDelivered(std::size_t index) {
    LocalNotification n;
    {
        std::lock_guard lock(mutex_);
        collectDueLocked();
        // Both refusals happen before anything is removed, so the notification stays in the
        // centre.
        if (index >= delivered_.size() || !receiver_) return false;
        n = delivered_[index];
        delivered_.erase(delivered_.begin() + static_cast<std::ptrdiff_t>(index));
        saveLocked();
    }
    // The centre is pulled over the app: it is not active while the tap
    // hands the notification over, and the tap brings it to the front.
    auto& app = ui::Application::shared();
    app.setState(ui::ApplicationState::Inactive);
    open(n);
    app.setState(ui::ApplicationState::Active);
    return true;
}

// Unlike openDelivered(), this needs no receiver and does not call open(), so nothing is added to
// opened_.
std::optional<LocalNotification> LocalNotifications::takeDelivered(std::size_t index) {
    std::lock_guard lock(mutex_);
    collectDueLocked();
    if (index >= delivered_.size()) return std::nullopt;
    LocalNotification n = std::move(delivered_[index]);
    delivered_.erase(delivered_.begin() + static_cast<std::ptrdiff_t>(index));
    saveLocked();
    return n;
}

// The index is taken after due ones are collected, matching what scheduled() would return now.
// Without a receiver the notification is still removed and recorded.
bool LocalNotifications::fire(std::size_t index) {
    LocalNotification n;
    {
        std::lock_guard lock(mutex_);
        collectDueLocked();
        if (index >= pending_.size()) return false;
        n = pending_[index];
        pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(index));
        saveLocked();
    }
    open(n);
    return true;
}

// Copying the receiver under the lock and calling it outside lets it call back into this class,
// for example schedule(), without deadlock.
void LocalNotifications::open(const LocalNotification& notification) {
    Receiver receiver;
    {
        std::lock_guard lock(mutex_);
        receiver = receiver_;
        opened_.push_back(notification);
    }
    if (receiver) receiver(notification);
}

// A leading ':' in TZ is dropped and an empty TZ falls through to the link. From /etc/localtime
// the part after "zoneinfo/" is the name: "/usr/share/zoneinfo/Europe/Paris" gives "Europe/Paris".
// A file that is not a link, or a target without the marker, gives "UTC".
std::string LocalNotifications::systemTimeZoneName() {
    if (const char* tz = std::getenv("TZ"); tz && *tz) return *tz == ':' ? tz + 1 : tz;
    std::error_code ec;
    auto target = std::filesystem::read_symlink("/etc/localtime", ec);
    if (!ec) {
        auto s = target.string();
        const std::string marker = "zoneinfo/";
        if (auto at = s.find(marker); at != std::string::npos) return s.substr(at + marker.size());
    }
    return "UTC";
}

}  // namespace platform
