#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Value.hpp"

namespace platform {

struct Notification {
    std::string name;
    const void* sender = nullptr;
    Dictionary userInfo;
};

// Named broadcasts. Delivery is synchronous, in registration order, on the
// main thread; a post from another thread is delivered on the main loop.
class NotificationCenter {
public:
    using ObserverId = std::uint64_t;
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // The observer goes away by itself once `owner` is destroyed; without an
    // owner it stays until removed by id.
    ObserverId addObserver(const std::string& name, Handler handler,
                           std::weak_ptr<const void> owner = {});
    void removeObserver(ObserverId id);
    // Removes every observer registered with this owner.
    void removeObservers(const void* owner);

    void post(const std::string& name, const void* sender = nullptr, Dictionary userInfo = {});

    // The latest kHistoryLimit posts, oldest first, for tests; cleared by reset().
    static constexpr std::size_t kHistoryLimit = 1000;
    std::vector<Notification> history() const;
    std::size_t countPosted(const std::string& name) const;
    void reset();

private:
    struct Entry {
        ObserverId id;
        std::string name;
        Handler handler;
        std::weak_ptr<const void> owner;
        bool owned;
        const void* ownerKey;
    };
    void deliver(const Notification& n);
    template <class Pred>
    std::vector<std::shared_ptr<Entry>> takeEntries(Pred pred);

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Entry>> entries_;
    std::deque<Notification> history_;
    ObserverId nextId_ = 1;
};

}  // namespace platform
