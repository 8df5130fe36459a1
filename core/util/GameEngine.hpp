#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.hpp"

// A named periodic action of the ticker.
class GameAction {
public:
    std::function<void()> callback;
    std::int32_t timer = 0;  // period in ticks
    std::string name;
    bool isValid = true;
    // Set for an action registered with an owner: held weakly, and the
    // action is dropped once the owner is gone.
    std::weak_ptr<const void> owner;
    bool owned = false;
};

// The process-wide ticker: one repeating timer on the main run loop, 60
// ticks a second, running named periodic actions, switched on and off by
// name. A plain action stays for the life of the process; one registered
// with an owner (a page) is dropped once that owner is gone, so opening
// pages does not grow the list for ever.
//
// A tick adds 1 to a process-wide 32-bit counter (wrapping from
// 2147483647 to -2147483648) and fires, in registration order, every valid
// action whose period p divides the counter n: for p != 0 when n % p == 0
// (so p and -p alike, 1 and -1 every tick), for p == 0 only when n is 0.
// The arithmetic is done on magnitudes, so no value of n or p overflows.
// Actions registered during a tick wait for the next one.
class GameEngine {
public:
    static constexpr double kTickInterval = 1.0 / 60.0;

    static GameEngine& sharedEngine();

    void registerAction(std::function<void()> callback, std::int32_t period, const std::string& name);
    // The same, for a callback tied to an owner: the owner is held weakly,
    // the callback never runs once it is gone, and the action is dropped
    // (at the next tick or registration).
    template <typename T>
    void registerAction(const std::shared_ptr<T>& owner, std::function<void(T&)> callback, std::int32_t period,
                        const std::string& name) {
        std::weak_ptr<T> weak = owner;
        add(
            [weak, callback = std::move(callback)] {
                if (auto o = weak.lock()) callback(*o);
            },
            period, name, std::weak_ptr<const void>(owner), owner != nullptr);
    }

    void setValid(bool valid, const std::string& name);
    // One tick (the timer's work).
    void timerAction();
    // Suspends the ticks (next firing in the distant future) / resumes them at the next pass of the loop.
    void gameOver();
    void restart();

    const std::vector<std::shared_ptr<GameAction>>& actions() const { return actions_; }
    // The process-wide counter after the last tick.
    static std::int32_t tickCount();
    // Whether period p is due at counter n (exposed for tests).
    static bool isDue(std::int32_t n, std::int32_t p);

    ~GameEngine();

private:
    GameEngine();
    void add(std::function<void()> callback, std::int32_t period, const std::string& name,
             std::weak_ptr<const void> owner, bool owned);
    void dropActionsOfGoneOwners();
    std::shared_ptr<platform::Timer> timer_;
    std::vector<std::shared_ptr<GameAction>> actions_;
    bool ticking_ = false;  // the walk over actions_ is running
};
