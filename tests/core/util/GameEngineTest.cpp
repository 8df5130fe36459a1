/*
 * Exercises the shared GameEngine tick scheduler by calling timerAction directly and recording
 * GameEngine::tickCount() inside each registered callback. An action is due when the process-wide
 * counter is divisible by its period (isDue), not when a period has passed since it was
 * registered. The tests also cover switching actions on and off by name with setValid, callbacks
 * that change the action list during a tick, and page-bound actions that are dropped once their
 * page is destroyed. The last test drives the main RunLoop clock instead, to check the
 * sixty-per-second timer and gameOver/restart suspension.
 */
#include <gtest/gtest.h>

#include <climits>

#include "core/util/GameEngine.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "tests/support/AppHome.hpp"

namespace {

class GameEngineTest : public testsupport::AppHomeTest {
protected:
    // Always the process-wide singleton, so the counter and action list persist across calls
    // within a test.
    GameEngine& engine() { return GameEngine::sharedEngine(); }
    void ticks(int n) {
        // Calls timerAction synchronously without touching the run-loop clock, so the tick numbers
        // in the expectations are exact.
        for (int i = 0; i < n; ++i) engine().timerAction();
    }
    // Registers an action that records the counter at each firing.
    std::shared_ptr<std::vector<std::int32_t>> record(std::int32_t period, const std::string& name) {
        auto seen = std::make_shared<std::vector<std::int32_t>>();
        // The callback holds its own reference to the vector, so the returned pointer keeps seeing
        // pushes for as long as the engine holds the callback; each entry is the counter at the
        // firing tick.
        engine().registerAction([seen] { seen->push_back(GameEngine::tickCount()); }, period, name);
        return seen;
    }
};

TEST_F(GameEngineTest, FirstTickIsOneAndPeriodsCountFromTheProcessCounter) {
    auto every = record(1, "a");
    // 120 ticks is two seconds at sixty ticks per second.
    auto twoSeconds = record(120, "b");
    ticks(1);
    // The counter starts at zero for the test and is incremented before actions run, so the first
    // tick is numbered 1.
    EXPECT_EQ(GameEngine::tickCount(), 1);
    EXPECT_EQ(*every, (std::vector<std::int32_t>{1}));
    ticks(119);
    EXPECT_EQ(*twoSeconds, (std::vector<std::int32_t>{120}));
    // Registered at 220: first fires 20 ticks later, at 240, in phase with the others.
    ticks(100);
    // Registered with the counter at 220; 240 % 120 == 0, so the action first fires 20 ticks later
    // rather than 120.
    auto late = record(120, "c");
    ticks(20);
    EXPECT_EQ(*late, (std::vector<std::int32_t>{240}));
    EXPECT_EQ(twoSeconds->back(), 240);
}

TEST_F(GameEngineTest, DuplicateNamesFireTogetherAndSwitchTogether) {
    auto one = record(2, "CommentIlandMove");
    auto two = record(2, "CommentIlandMove");
    auto other = record(2, "Other");
    // Period 2 is due at tick 2 only, so each action fires once.
    ticks(2);
    EXPECT_EQ(one->size(), 1u);
    EXPECT_EQ(two->size(), 1u);
    // Every action carrying this name is switched off, including the duplicate.
    engine().setValid(false, "CommentIlandMove");
    engine().setValid(false, "nobody");
    ticks(2);
    EXPECT_EQ(one->size(), 1u);
    EXPECT_EQ(two->size(), 1u);
    EXPECT_EQ(other->size(), 2u) << "an unknown name changes nothing";
    engine().setValid(true, "CommentIlandMove");
    // Tick 5: 5 % 2 != 0, so the re-enabled action waits; tick 6 fires it.
    ticks(1);
    EXPECT_EQ(one->size(), 1u) << "no catching up: waits for the next due tick";
    ticks(1);
    EXPECT_EQ(one->size(), 2u);
}

TEST_F(GameEngineTest, NegativePeriodsFireLikePositiveAndZeroNever) {
    // Divisibility by a negative period matches its absolute value: -1 fires every tick and -3
    // fires at 3, 6 and 9; period 0 is due only at counter 0, which ticks 1 to 9 never reach.
    auto minusOne = record(-1, "m");
    auto minusThree = record(-3, "t");
    auto zero = record(0, "z");
    ticks(9);
    EXPECT_EQ(minusOne->size(), 9u);
    EXPECT_EQ(*minusThree, (std::vector<std::int32_t>{3, 6, 9}));
    EXPECT_TRUE(zero->empty());
}

TEST_F(GameEngineTest, DivisibilityIsDefinedAtTheEdgesOfTheRange) {
    struct Case {
        std::int32_t n, p;
        bool due;
    };
    // INT32_MIN % -1 overflows with the plain C++ remainder operator, so isDue must answer true
    // for it without computing it that way; zero counts as divisible by zero, any other number
    // does not, and INT32_MAX is not a multiple of INT32_MIN.
    for (auto c : std::vector<Case>{{INT32_MIN, -1, true},
                                    {INT32_MIN, 1, true},
                                    {INT32_MIN, INT32_MIN, true},
                                    {INT32_MIN, 2, true},
                                    {INT32_MAX, INT32_MIN, false},
                                    {INT32_MAX, INT32_MAX, true},
                                    {INT32_MAX, -1, true},
                                    {1, INT32_MIN, false},
                                    {0, 0, true},
                                    {5, 0, false},
                                    {0, 120, true},
                                    {-240, 120, true},
                                    {240, -120, true},
                                    {239, 120, false}})
        EXPECT_EQ(GameEngine::isDue(c.n, c.p), c.due) << c.n << " % " << c.p;
}

TEST_F(GameEngineTest, AnActionSwitchedOffBeforeItsTurnDoesNotFire) {
    auto later = std::make_shared<int>(0);
    // "first" is registered ahead of "later", so on each tick it switches "later" off before the
    // walk reaches it, and "later" never runs.
    engine().registerAction([this] { engine().setValid(false, "later"); }, 1, "first");
    engine().registerAction([later] { ++*later; }, 1, "later");
    ticks(3);
    EXPECT_EQ(*later, 0);
}

TEST_F(GameEngineTest, RegisteringInsideACallbackIsSafeAndWaitsForTheNextTick) {
    auto inner = std::make_shared<int>(0);
    bool registered = false;
    // The registered flag limits the 100 registrations to the first firing; on later ticks "outer"
    // returns at once.
    engine().registerAction(
        [this, inner, &registered] {
            if (registered) return;
            registered = true;
            // Enough to make the action list reallocate under the walk.
            for (int i = 0; i < 100; ++i) engine().registerAction([inner] { ++*inner; }, 1, "inner");
        },
        1, "outer");
    // Actions added while the list is being walked do not run on that same tick.
    ticks(1);
    EXPECT_EQ(*inner, 0);
    ticks(1);
    // On tick 2 each of the 100 inner actions fires exactly once.
    EXPECT_EQ(*inner, 100);
}

TEST_F(GameEngineTest, AnActionTiedToAGonePageNeverRunsAndIsDroppedWithWhatItCaptured) {
    struct Page {
        int moved = 0;
    };
    auto page = std::make_shared<Page>();
    auto captured = std::make_shared<int>(0);
    std::weak_ptr<int> capturedWatch = captured;
    // This overload takes the page as a shared_ptr and hands the callback a Page& only while the
    // page is alive. Once captured is reset, the callback's copy is its last owner, so
    // capturedWatch expires only when the engine frees the callback.
    engine().registerAction<Page>(page, [captured](Page& p) { ++p.moved; }, 1, "CommentIlandMove");
    captured.reset();
    auto plain = record(1, "plain");
    ticks(2);
    EXPECT_EQ(page->moved, 2);
    // The page-bound action plus the plain one.
    EXPECT_EQ(engine().actions().size(), 2u);
    page.reset();  // the page is left and destroyed
    ticks(1);      // would be a use after free if the callback held a raw pointer
    ASSERT_EQ(engine().actions().size(), 1u) << "only the plain action stays";
    EXPECT_EQ(engine().actions()[0]->name, "plain");
    EXPECT_TRUE(capturedWatch.expired()) << "the dropped callback's captures are released";
    EXPECT_EQ(plain->size(), 3u);

    // A page opened and closed while the ticks are suspended does not pile up either.
    engine().gameOver();
    for (int i = 0; i < 10; ++i) {
        auto p = std::make_shared<Page>();
        engine().registerAction<Page>(p, [](Page& pg) { ++pg.moved; }, 120, "CommentIlandMove");
    }
    // At most the plain action and one page action remain after ten open-and-close cycles.
    EXPECT_LE(engine().actions().size(), 2u);
}

TEST_F(GameEngineTest, TheTimerTicksSixtyTimesASecondOnTheClockAndCanBeSuspended) {
    auto seen = record(1, "a");
    auto& loop = platform::RunLoop::main();
    // Advancing by zero still makes one pass of the main loop, and that pass runs the first tick.
    loop.advance(0);
    EXPECT_EQ(seen->size(), 1u) << "the first tick comes at the first pass of the loop";
    loop.advance(1.0);
    // One second at sixty ticks per second gives 60 ticks plus the tick at time zero, so 61, with
    // a tolerance of one.
    EXPECT_NEAR(static_cast<double>(seen->size()), 61, 1);
    engine().gameOver();
    auto before = seen->size();
    loop.advance(10);
    EXPECT_EQ(seen->size(), before);
    // restart resumes at once: the next pass, with no time elapsed, runs one tick.
    engine().restart();
    loop.advance(0);
    EXPECT_EQ(seen->size(), before + 1);
}

}  // namespace
