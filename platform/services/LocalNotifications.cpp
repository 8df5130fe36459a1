#include "platform/services/LocalNotifications.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/foundation/Environment.hpp"
#include "platform/foundation/PropertyList.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/foundation/SharedInstance.hpp"

namespace platform {

namespace {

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

bool isDue(const LocalNotification& n, double now) { return !n.fireDate || n.fireDate->seconds <= now; }

}  // namespace

LocalNotifications& LocalNotifications::shared() { return sharedInstance<LocalNotifications>(); }

std::filesystem::path LocalNotifications::storePath() {
    return Environment::current().library() / "LocalNotifications.plist";
}

LocalNotifications::LocalNotifications() {
    auto stored = plist::readFile(storePath());
    if (!stored || !stored->asArray()) return;
    for (auto& v : *stored->asArray()) {
        if (auto n = decode(v)) pending_.push_back(std::move(*n));
    }
}

void LocalNotifications::collectDueLocked() {
    double now = RunLoop::main().now();
    bool changed = false;
    // Keep firing order by date; equal dates keep their scheduling order.
    std::vector<LocalNotification> due;
    std::erase_if(pending_, [&](const LocalNotification& n) {
        if (!isDue(n, now)) return false;
        due.push_back(n);
        changed = true;
        return true;
    });
    std::stable_sort(due.begin(), due.end(), [](auto& a, auto& b) {
        return (a.fireDate ? a.fireDate->seconds : 0) < (b.fireDate ? b.fireDate->seconds : 0);
    });
    for (auto& n : due) delivered_.push_back(std::move(n));
    if (changed) saveLocked();
}

void LocalNotifications::saveLocked() const {
    Array all;
    for (auto& n : pending_) all.push_back(encode(n));
    plist::writeFileAtomically(storePath(), Value(std::move(all)));
}

void LocalNotifications::schedule(LocalNotification notification) {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(notification));
    saveLocked();
    collectDueLocked();
}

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

void LocalNotifications::setReceiver(Receiver receiver) {
    std::lock_guard lock(mutex_);
    receiver_ = std::move(receiver);
}

bool LocalNotifications::fire(std::size_t index) {
    LocalNotification n;
    {
        std::lock_guard lock(mutex_);
        collectDueLocked();
        if (index >= pending_.size()) return false;
        n = pending_[index];
        pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(index));
        delivered_.push_back(n);
        saveLocked();
    }
    open(n);
    return true;
}

void LocalNotifications::open(const LocalNotification& notification) {
    Receiver receiver;
    {
        std::lock_guard lock(mutex_);
        receiver = receiver_;
    }
    if (receiver) receiver(notification);
}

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
