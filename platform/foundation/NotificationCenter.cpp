/*
 * Keeps observers as shared entries in one vector under one mutex and delivers every post on the
 * main thread, forwarding posts made on other threads to the main run loop. A delivery records the
 * post in a bounded history, sweeps out entries whose owner has died and snapshots the entries
 * with a matching name. It then calls them with the lock released, checking before each call that
 * the entry is still registered. Whatever code removes entries moves them out under the lock and
 * destroys them only after releasing it.
 */
#include "platform/foundation/NotificationCenter.hpp"

#include <algorithm>

#include "platform/foundation/RunLoop.hpp"

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter() {
    // Allocated and never deleted, so the center is never destroyed during static destruction.
    static NotificationCenter* center = new NotificationCenter();
    return *center;
}

NotificationCenter::ObserverId NotificationCenter::addObserver(const std::string& name, Handler handler,
                                                               std::weak_ptr<const void> owner) {
    std::lock_guard lock(mutex_);
    auto e = std::make_shared<Entry>();
    e->id = nextId_++;
    e->name = name;
    e->handler = std::move(handler);
    // An empty or already expired owner makes the observer unowned: it stays until removed by id.
    e->owned = !owner.expired();
    // The raw address serves as the key for removeObservers, which gets a plain pointer and so
    // cannot compare weak pointers.
    e->ownerKey = owner.lock().get();
    e->owner = std::move(owner);
    entries_.push_back(e);
    return e->id;
}

// Entries are taken out under the lock and destroyed after it is released:
// destroying a handler may run code that adds or removes observers.
template <class Pred>
std::vector<std::shared_ptr<NotificationCenter::Entry>> NotificationCenter::takeEntries(Pred pred) {
    std::vector<std::shared_ptr<Entry>> taken;
    // stable_partition keeps the remaining entries in registration order, which delivery follows.
    auto keep = std::stable_partition(entries_.begin(), entries_.end(), [&](auto& e) { return !pred(e); });
    taken.assign(std::make_move_iterator(keep), std::make_move_iterator(entries_.end()));
    entries_.erase(keep, entries_.end());
    return taken;
}

void NotificationCenter::removeObserver(ObserverId id) {
    // Declared before the lock, so the taken entries are destroyed after the lock is released.
    std::vector<std::shared_ptr<Entry>> dropped;
    std::lock_guard lock(mutex_);
    dropped = takeEntries([&](auto& e) { return e->id == id; });
}

void NotificationCenter::removeObservers(const void* owner) {
    std::vector<std::shared_ptr<Entry>> dropped;
    std::lock_guard lock(mutex_);
    dropped = takeEntries([&](auto& e) { return e->owned && e->ownerKey == owner; });
}

void NotificationCenter::post(const std::string& name, const void* sender, Dictionary userInfo) {
    Notification n{name, sender, std::move(userInfo)};
    if (!RunLoop::main().isMainThread()) {
        // The task captures this, which holds because defaultCenter's instance is never destroyed.
        RunLoop::main().post([this, n = std::move(n)] { deliver(n); });
        return;
    }
    deliver(n);
}

void NotificationCenter::deliver(const Notification& n) {
    std::vector<std::shared_ptr<Entry>> dropped;
    std::vector<std::shared_ptr<Entry>> snapshot;
    {
        std::lock_guard lock(mutex_);
        history_.push_back(n);
        if (history_.size() > kHistoryLimit) history_.pop_front();
        // Dead owners are swept only here, at a post, not at the moment the owner dies.
        dropped = takeEntries([](auto& e) { return e->owned && e->owner.expired(); });
        for (auto& e : entries_) {
            if (e->name == n.name) snapshot.push_back(e);
        }
    }
    for (auto& e : snapshot) {
        // An observer removed by an earlier handler of this post is skipped;
        // an owned one is kept alive for the length of its call.
        std::shared_ptr<const void> keep;
        if (e->owned) {
            keep = e->owner.lock();
            if (!keep) continue;
        }
        bool live;
        {
            std::lock_guard lock(mutex_);
            // Compared by identity with the current list: an entry removed by an earlier handler
            // of this post is skipped.
            live = std::any_of(entries_.begin(), entries_.end(), [&](auto& x) { return x == e; });
        }
        // Called without the lock held, so a handler may post, add or remove observers.
        if (live && e->handler) e->handler(n);
    }
}

std::vector<Notification> NotificationCenter::history() const {
    std::lock_guard lock(mutex_);
    return {history_.begin(), history_.end()};
}

std::size_t NotificationCenter::countPosted(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(history_.begin(), history_.end(), [&](auto& n) { return n.name == name; }));
}

void NotificationCenter::reset() {
    // Declared first, so the entries are destroyed after the lock is released.
    std::vector<std::shared_ptr<Entry>> dropped;
    std::lock_guard lock(mutex_);
    // nextId_ is not reset, so ids handed out after a reset never repeat earlier ones.
    dropped.swap(entries_);
    history_.clear();
}

}  // namespace platform
