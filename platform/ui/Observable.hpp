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
        std::erase_if(observers_, [](auto& o) { return o->removed || (o->owned && o->owner.expired()); });
    }

    Id observe(Handler h, std::weak_ptr<const void> owner = {}) {
        auto e = std::make_shared<Entry>();
        e->id = nextId_++;
        e->handler = std::move(h);
        e->owned = hasOwner(owner);
        e->owner = std::move(owner);
        observers_.push_back(e);
        return e->id;
    }
    void removeObserver(Id id) {
        for (auto& o : observers_)
            if (o->id == id) o->removed = true;
    }
    void removeAllObservers() {
        for (auto& o : observers_) o->removed = true;
        observers_.clear();
    }
    std::size_t observerCount() const { return observers_.size(); }

private:
    struct Entry {
        Id id = 0;
        Handler handler;
        std::weak_ptr<const void> owner;
        bool owned = false;
        bool removed = false;
    };
    T value_{};
    std::vector<std::shared_ptr<Entry>> observers_;
    Id nextId_ = 1;
};

}  // namespace platform::ui
