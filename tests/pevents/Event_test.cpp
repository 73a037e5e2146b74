/*
 * Checks single events: a table of start states, sets and resets is followed by two zero-time
 * waits, whose outcomes show what was left signalled. The threaded tests count how many waiters a
 * set lets through, for auto-reset and for manual-reset events. Their waiters bump shared atomic
 * counters, which are compared once the threads are joined.
 */
#include "EventsTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>

#include <thread>
#include <vector>

namespace Event_test {

using namespace peventstest;

namespace {

struct StateCase {
    const char* name;
    bool manualReset;
    bool initialState;
    bool setFirst;
    bool resetAfterSet;
    bool firstWait;   // expected outcome of the first zero-time wait
    // For an auto-reset event this is false even when the first wait succeeded, since that wait
    // took the signal.
    bool secondWait;  // ... and of the one right after it
};

void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }

class EventState : public ::testing::TestWithParam<StateCase> {};

TEST_P(EventState, WaitsSeeWhatSetAndResetLeft) {
    const StateCase& c = GetParam();
    EventPtr event = MakeEvent(c.manualReset, c.initialState);
    // Ends the case on a null event, as the calls below need a real one.
    ASSERT_NE(event, nullptr);
    if (c.setFirst) {
        EXPECT_EQ(neosmart::SetEvent(event.get()), 0);
    }
    if (c.resetAfterSet) {
        EXPECT_EQ(neosmart::ResetEvent(event.get()), 0);
    }
    EXPECT_EQ(Poll(event.get()), c.firstWait);
    EXPECT_EQ(Poll(event.get()), c.secondWait);
}

// AutoSetTwiceIsStillOneRelease starts signalled and is set again, yet only the first wait
// succeeds: sets do not add up. ManualInitiallySetStaysSet passes both waits because waiting does
// not clear a manual-reset event.
INSTANTIATE_TEST_SUITE_P(
    Cases, EventState,
    ::testing::Values(StateCase{"AutoStartsClear", false, false, false, false, false, false},
                      StateCase{"AutoInitiallySetIsTakenOnce", false, true, false, false, true, false},
                      StateCase{"AutoSetIsTakenOnce", false, false, true, false, true, false},
                      StateCase{"AutoSetTwiceIsStillOneRelease", false, true, true, false, true, false},
                      StateCase{"AutoResetClears", false, false, true, true, false, false},
                      StateCase{"ManualStartsClear", true, false, false, false, false, false},
                      StateCase{"ManualInitiallySetStaysSet", true, true, false, false, true, true},
                      StateCase{"ManualSetStaysSet", true, false, true, false, true, true},
                      StateCase{"ManualResetClears", true, true, true, true, false, false}),
    [](const ::testing::TestParamInfo<StateCase>& tested) { return tested.param.name; });

TEST(Event, NullArgumentsAreRefused) {
    EXPECT_EQ(neosmart::SetEvent(nullptr), EINVAL);
    EXPECT_EQ(neosmart::ResetEvent(nullptr), EINVAL);
    EXPECT_EQ(neosmart::DestroyEvent(nullptr), EINVAL);
    EXPECT_EQ(neosmart::WaitForEvent(nullptr, 0), EINVAL);
}

TEST(Event, ShortTimeOutReturnsTheTimeOutValue) {
    EventPtr event = MakeEvent(false);
    EXPECT_EQ(neosmart::WaitForEvent(event.get(), 5), ETIMEDOUT);
}

TEST(Event, SetFromAnotherThreadEndsAnEndlessWait) {
    EventPtr event = MakeEvent(false);
    std::thread setter([&] { neosmart::SetEvent(event.get()); });
    EXPECT_EQ(neosmart::WaitForEvent(event.get()), 0);
    setter.join();
}

// Waiters on one auto-reset event, each also watching a manual "stop" event
// (index 1). Every set of the auto-reset event must release exactly one of
// them; the stop event then releases the rest, so the count of index-0
// returns is the count of releases.
TEST(Event, AutoResetReleasesExactlyOneWaiterPerSet) {
    constexpr int kWaiters = 6;
    constexpr int kSets = 3;
    EventPtr event = MakeEvent(false);
    EventPtr stop = MakeEvent(true);
    neosmart::Event* both[] = {event.get(), stop.get()};
    std::atomic<int> released{0};
    std::atomic<int> stopped{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i) {
        waiters.emplace_back([&] {
            int index = -1;
            ASSERT_EQ(neosmart::WaitForMultipleEvents(both, 2, false, neosmart::WAIT_INFINITE, index), 0);
            // The conditional yields the chosen counter itself, so the increment lands on released
            // or on stopped.
            ++(index == 0 ? released : stopped);
        });
    }
    for (int set = 1; set <= kSets; ++set) {
        neosmart::SetEvent(event.get());
        // Holds back the next set until this one has released a waiter. Two sets in a row could
        // merge into one signal, and released would then never reach 3.
        AwaitCount(released, set);
    }
    // This event is manual-reset, so one set lets out the remaining 6 - 3 = 3 waiters and the
    // joins can finish.
    neosmart::SetEvent(stop.get());
    for (std::thread& waiter : waiters) waiter.join();
    EXPECT_EQ(released.load(), kSets);
    EXPECT_EQ(stopped.load(), kWaiters - kSets);
    // Three sets made three releases, so no signal may be left over.
    EXPECT_FALSE(Poll(event.get()));
}

TEST(Event, ManualSetReleasesEveryWaiter) {
    constexpr int kWaiters = 5;
    EventPtr event = MakeEvent(true);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i) {
        waiters.emplace_back([&] {
            EXPECT_EQ(neosmart::WaitForEvent(event.get()), 0);
            ++released;
        });
    }
    // Some threads may not be waiting yet. The event stays signalled, so late ones pass as well.
    neosmart::SetEvent(event.get());
    for (std::thread& waiter : waiters) waiter.join();
    EXPECT_EQ(released.load(), kWaiters);
    EXPECT_TRUE(Poll(event.get()));
}

}  // namespace
}  // namespace Event_test
