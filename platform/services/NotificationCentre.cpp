/*
 * Merges the delivered local notifications and delivered pushes into one list ordered by date.
 * Each entry keeps its index in its own service, so opening or launching is forwarded there. The
 * list is rebuilt on every call, so an index holds only against an entries() result with no change
 * to either service in between.
 */
#include "platform/services/NotificationCentre.hpp"

#include <algorithm>

#include "platform/services/LocalNotifications.hpp"
#include "platform/services/RemoteNotifications.hpp"

namespace platform {

namespace {

// A missing key or a value that is not text yields an empty string.
std::string textOf(const Dictionary& d, const char* key) {
    const auto* v = find(d, key);
    return v && v->asString() ? *v->asString() : std::string();
}

// A push's text: "aps" "alert" as text or as an object's "body".
std::string pushText(const Dictionary& payload) {
    const auto* aps = find(payload, "aps");
    const auto* apsObject = aps ? aps->asDictionary() : nullptr;
    const auto* alert = apsObject ? find(*apsObject, "alert") : nullptr;
    if (alert && alert->asString()) return *alert->asString();
    if (alert && alert->asDictionary()) return textOf(*alert->asDictionary(), "body");
    return "";
}

// Both kinds with their place in their own service, in arrival order.
struct Placed {
    NotificationCentre::Entry entry;
    std::size_t index;
};

// Local entries go in before pushes, and the stable sort keeps that order on equal dates, so a
// local notification precedes a push of the same time. An undated local one counts as 0 and comes
// first.
std::vector<Placed> placedEntries() {
    std::vector<Placed> all;
    auto local = LocalNotifications::shared().delivered();
    for (std::size_t i = 0; i < local.size(); ++i) {
        const auto& n = local[i];
        all.push_back({{false, n.fireDate ? n.fireDate->seconds : 0, n.alertBody, textOf(n.userInfo, "url")}, i});
    }
    const auto& pushes = RemoteNotifications::shared().delivered();
    for (std::size_t i = 0; i < pushes.size(); ++i) {
        const auto& p = pushes[i];
        all.push_back({{true, p.arrived, pushText(p.payload), textOf(p.payload, "url")}, i});
    }
    std::stable_sort(all.begin(), all.end(), [](auto& a, auto& b) { return a.entry.date < b.entry.date; });
    return all;
}

}  // namespace

std::vector<NotificationCentre::Entry> NotificationCentre::entries() {
    std::vector<Entry> out;
    for (auto& p : placedEntries()) out.push_back(p.entry);
    return out;
}

bool NotificationCentre::open(std::size_t index) {
    auto all = placedEntries();
    if (index >= all.size()) return false;
    const auto& p = all[index];
    return p.entry.remote ? RemoteNotifications::shared().openDelivered(p.index)
                          : LocalNotifications::shared().openDelivered(p.index);
}

// A push is handed over with its whole payload, while a local one carries only its alert body and
// user info, each under its kind's launch key. None when the index is out of range or the service
// no longer has that notification.
std::optional<Dictionary> NotificationCentre::takeForLaunch(std::size_t index) {
    auto all = placedEntries();
    if (index >= all.size()) return std::nullopt;
    const auto& p = all[index];
    if (p.entry.remote) {
        auto payload = RemoteNotifications::shared().takeDelivered(p.index);
        if (!payload) return std::nullopt;
        return Dictionary{{kLaunchRemoteNotificationKey, *payload}};
    }
    auto n = LocalNotifications::shared().takeDelivered(p.index);
    if (!n) return std::nullopt;
    return Dictionary{{kLaunchLocalNotificationKey, Dictionary{{"alertBody", n->alertBody}, {"userInfo", n->userInfo}}}};
}

}  // namespace platform
