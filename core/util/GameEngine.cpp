#include "core/util/GameEngine.hpp"

#include "platform/foundation/Environment.hpp"

namespace {

// Kept unsigned so the increment wraps by definition; read as the signed counter.
std::uint32_t counter = 0;

GameEngine*& instance() {
    static GameEngine* engine = nullptr;
    return engine;
}

std::uint32_t magnitude(std::int32_t v) {
    // |v| without negating a signed value (|INT32_MIN| = 2^31 fits unsigned).
    auto u = static_cast<std::uint32_t>(v);
    return v < 0 ? 0u - u : u;
}

constexpr double kDistantFuture = 63113904000.0;  // seconds since 1970, far beyond any run

}  // namespace

GameEngine& GameEngine::sharedEngine() {
    auto& e = instance();
    if (!e) {
        e = new GameEngine();
        static bool registered = false;
        if (!registered) {
            registered = true;
            // Tests start from a fresh engine and counter; the app never resets.
            platform::shared::onReset([] {
                delete instance();
                instance() = nullptr;
                counter = 0;
            });
        }
    }
    return *e;
}

GameEngine::GameEngine() {
    auto& loop = platform::RunLoop::main();
    // The engine lives until the process ends (or a test reset deletes it
    // and invalidates the timer first), so the raw pointer cannot dangle.
    timer_ = loop.every(kTickInterval, [this] { timerAction(); });
    timer_->setFireDate(loop.now());  // first tick at the next pass of the loop
}

GameEngine::~GameEngine() {
    if (timer_) timer_->invalidate();
}

std::int32_t GameEngine::tickCount() { return static_cast<std::int32_t>(counter); }

bool GameEngine::isDue(std::int32_t n, std::int32_t p) {
    if (p == 0) return n == 0;
    return magnitude(n) % magnitude(p) == 0;
}

void GameEngine::registerAction(std::function<void()> callback, std::int32_t period, const std::string& name) {
    add(std::move(callback), period, name, {}, false);
}

void GameEngine::add(std::function<void()> callback, std::int32_t period, const std::string& name,
                     std::weak_ptr<const void> owner, bool owned) {
    if (!ticking_) dropActionsOfGoneOwners();
    auto a = std::make_shared<GameAction>();
    a->callback = std::move(callback);
    a->timer = period;
    a->name = name;
    a->isValid = true;
    a->owner = std::move(owner);
    a->owned = owned;
    actions_.push_back(std::move(a));
}

void GameEngine::dropActionsOfGoneOwners() {
    // Moved out first: a dropped callback's captures may be destroyed here,
    // and must not find the list half erased.
    std::vector<std::shared_ptr<GameAction>> gone;
    for (auto it = actions_.begin(); it != actions_.end();) {
        if ((*it)->owned && (*it)->owner.expired()) {
            gone.push_back(std::move(*it));
            it = actions_.erase(it);
        } else {
            ++it;
        }
    }
}

void GameEngine::setValid(bool valid, const std::string& name) {
    for (auto& a : actions_)
        if (a->name == name) a->isValid = valid;
}

void GameEngine::timerAction() {
    ++counter;
    const auto n = static_cast<std::int32_t>(counter);
    const std::uint32_t mag = magnitude(n);
    // Walk by index up to the count at the start: actions are only ever
    // appended, so a callback that registers more cannot disturb the walk.
    const std::size_t count = actions_.size();
    ticking_ = true;
    bool ownerGone = false;
    for (std::size_t i = 0; i < count; ++i) {
        GameAction* a = actions_[i].get();
        if (a->owned && a->owner.expired()) {
            ownerGone = true;
            continue;
        }
        if (!a->isValid) continue;
        const std::int32_t p = a->timer;
        const bool due = p == 0 ? n == 0 : mag % magnitude(p) == 0;
        if (!due || !a->callback) continue;
        // Hold the action and a copy of its callback while it runs, so a
        // callback that replaces itself does not destroy what is running.
        auto keep = actions_[i];
        auto run = keep->callback;
        run();
    }
    ticking_ = false;
    // Only when the walk met one: the list is not walked twice every tick.
    if (ownerGone) dropActionsOfGoneOwners();
}

void GameEngine::gameOver() {
    if (timer_) timer_->setFireDate(kDistantFuture);
}

void GameEngine::restart() {
    if (timer_) timer_->setFireDate(platform::RunLoop::main().now());
}
