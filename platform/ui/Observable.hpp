#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace platform::ui {

// Whether a weak pointer was made from an owner (even one now gone), as
// opposed to an empty one: "no owner" and "owner gone" differ.
inline bool hasOwner(const std::weak_ptr<const void>& w) {
    std::weak_ptr<const void> empty;
    return w.owner_before(empty) || empty.owner_before(w);
}

// A property that tells its observers synchronously on every set, the new
// and the old value, like key-value observation. An observer registered
// with an owner goes away once the owner is destroyed.
template <typename T>
class Observable {
public:
    using Handler = std::function<void(const T& now, const T& before)>;
    using Id = std::uint64_t;

    Observable() = default;
    explicit Observable(T initial) : value_(std::move(initial)) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    const T& get() const { return value_; }
    operator const T&() const { return value_; }

    void set(T v) {
        T before = std::exchange(value_, std::move(v));
        // A snapshot, so a handler may add or remove observers.
        auto snapshot = observers_;
        for (auto& o : snapshot) {
            if (o->owned && o->owner.expired()) continue;
            if (o->removed) continue;
            o->handler(value_, before);
        }
        snapshot.clear();
        dropGoneOwners();
    }

    Id observe(Handler h, std::weak_ptr<const void> owner = {}) {
        dropGoneOwners();
        auto e = std::make_shared<Entry>();
        e->id = nextId_++;
        e->handler = std::move(h);
        e->owned = hasOwner(owner);
        e->owner = std::move(owner);
        observers_.push_back(e);
        return e->id;
    }
    // Released at once (with whatever its handler captured); a change being
    // told right now holds it until its handler returns, and skips it.
    void removeObserver(Id id) {
        std::vector<std::shared_ptr<Entry>> gone;
        for (auto it = observers_.begin(); it != observers_.end();) {
            if ((*it)->id == id) {
                (*it)->removed = true;
                gone.push_back(std::move(*it));
                it = observers_.erase(it);
            } else {
                ++it;
            }
        }
        // gone is destroyed here, after the list is consistent again.
    }
    void removeAllObservers() {
        auto gone = std::move(observers_);
        observers_.clear();
        for (auto& o : gone) o->removed = true;
    }
    // Observers still registered whose owner (if any) lives.
    std::size_t observerCount() const {
        std::size_t n = 0;
        for (auto& o : observers_)
            if (!(o->owned && o->owner.expired())) ++n;
        return n;
    }

private:
    struct Entry {
        Id id = 0;
        Handler handler;
        std::weak_ptr<const void> owner;
        bool owned = false;
        bool removed = false;
    };
    void dropGoneOwners() {
        std::vector<std::shared_ptr<Entry>> gone;
        for (auto it = observers_.begin(); it != observers_.end();) {
            if ((*it)->owned && (*it)->owner.expired()) {
                gone.push_back(std::move(*it));
                it = observers_.erase(it);
            } else {
                ++it;
            }
        }
    }
    T value_{};
    std::vector<std::shared_ptr<Entry>> observers_;
    Id nextId_ = 1;
};

}  // namespace platform::ui
