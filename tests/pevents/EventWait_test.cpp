/*
 * Checks waits on several events at once, for any of them or for all together, with a fixture that
 * owns three events and addresses them by index. The table-driven tests set some events, make one
 * zero-time wait, then poll to see what that wait took. Further tests let waits run out or set
 * events from a second thread, and the last passes arguments that must give EINVAL. Polling itself
 * takes auto-reset events, so it comes after the wait under test.
 */
#include "EventsTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>

#include <array>
#include <thread>
#include <vector>

namespace EventWait_test {

using namespace peventstest;

namespace {

// Three events: auto-reset, manual-reset, auto-reset.
class ThreeEvents : public ::testing::Test {
protected:
    void Set(const std::vector<int>& which) {
        for (int i : which) neosmart::SetEvent(handles[i]);
    }
    int Wait(bool waitAll, uint64_t milliseconds, int& index) {
        return neosmart::WaitForMultipleEvents(handles.data(), 3, waitAll, milliseconds, index);
    }
    // Each poll takes a signalled auto-reset event, so a second call would report false for events
    // 0 and 2. Call it once per test.
    std::array<bool, 3> StillSignalled() { return {Poll(handles[0]), Poll(handles[1]), Poll(handles[2])}; }

    std::array<EventPtr, 3> events{MakeEvent(false), MakeEvent(true), MakeEvent(false)};
    // Must stay declared after events, because members are initialised in declaration order and
    // these raw pointers are read from it.
    std::array<neosmart::Event*, 3> handles{events[0].get(), events[1].get(), events[2].get()};
};

struct AnyCase {
    const char* name;
    std::vector<int> set;
    int result;
    // Compared only when result is 0; the -1 in the time-out row is a filler.
    int index;
    std::array<bool, 3> left;  // signalled after the wait
};

void PrintTo(const AnyCase& c, std::ostream* os) { *os << c.name; }

class WaitAny : public ThreeEvents, public ::testing::WithParamInterface<AnyCase> {};

TEST_P(WaitAny, TakesOnlyTheLowestSignalledEvent) {
    const AnyCase& c = GetParam();
    Set(c.set);
    int index = -1;
    EXPECT_EQ(Wait(false, 0, index), c.result);
    if (c.result == 0) {
        EXPECT_EQ(index, c.index);
    }
    EXPECT_EQ(StillSignalled(), c.left);
}

// LowestWinsOthersKept sets 0 and 2: the wait reports index 0 and takes that event, and the poll
// still finds 2, giving false, false, true. In ManualBeforeAuto event 1 wins but stays set, so
// both 1 and 2 remain.
INSTANTIATE_TEST_SUITE_P(Cases, WaitAny,
                         ::testing::Values(AnyCase{"NoneSetTimesOut", {}, ETIMEDOUT, -1, {false, false, false}},
                                           AnyCase{"LastOnly", {2}, 0, 2, {false, false, false}},
                                           AnyCase{"ManualStaysSet", {1}, 0, 1, {false, true, false}},
                                           AnyCase{"LowestWinsOthersKept", {0, 2}, 0, 0, {false, false, true}},
                                           AnyCase{"ManualBeforeAuto", {1, 2}, 0, 1, {false, true, true}}),
                         [](const ::testing::TestParamInfo<AnyCase>& tested) { return tested.param.name; });

struct AllCase {
    const char* name;
    std::vector<int> set;
    int result;
    std::array<bool, 3> left;
};

void PrintTo(const AllCase& c, std::ostream* os) { *os << c.name; }

class WaitAll : public ThreeEvents, public ::testing::WithParamInterface<AllCase> {};

TEST_P(WaitAll, TakesAllTogetherOrNone) {
    const AllCase& c = GetParam();
    Set(c.set);
    int index = -1;
    EXPECT_EQ(Wait(true, 0, index), c.result);
    if (c.result == 0) {
        EXPECT_EQ(index, 0);
    }
    EXPECT_EQ(StillSignalled(), c.left);
}

// In OneMissingTakesNothing the auto-reset event 0 must still be signalled after the time-out: a
// failed wait for all may not take the events it did find set.
INSTANTIATE_TEST_SUITE_P(Cases, WaitAll,
                         ::testing::Values(AllCase{"NoneSetTimesOut", {}, ETIMEDOUT, {false, false, false}},
                                           AllCase{"OneMissingTakesNothing", {0, 1}, ETIMEDOUT, {true, true, false}},
                                           AllCase{"AllSetTakesAutoKeepsManual", {0, 1, 2}, 0, {false, true, false}}),
                         [](const ::testing::TestParamInfo<AllCase>& tested) { return tested.param.name; });

TEST_F(ThreeEvents, ShortTimeOutsReturnTheTimeOutValue) {
    int index = -1;
    EXPECT_EQ(Wait(false, 5, index), ETIMEDOUT);
    Set({0, 1});
    EXPECT_EQ(Wait(true, 5, index), ETIMEDOUT);
    EXPECT_EQ(StillSignalled(), (std::array<bool, 3>{true, true, false}));
}

TEST_F(ThreeEvents, WaitAnyWakesOnASetFromAnotherThread) {
    // The set may land before or after the wait starts. Both orders must end the wait, because the
    // event stays signalled until a waiter takes it.
    std::thread setter([&] { neosmart::SetEvent(handles[2]); });
    int index = -1;
    EXPECT_EQ(Wait(false, neosmart::WAIT_INFINITE, index), 0);
    EXPECT_EQ(index, 2);
    setter.join();
}

TEST_F(ThreeEvents, WaitAllWakesWhenTheLastEventIsSet) {
    Set({0, 1});
    std::thread setter([&] { neosmart::SetEvent(handles[2]); });
    int index = -1;
    EXPECT_EQ(Wait(true, neosmart::WAIT_INFINITE, index), 0);
    setter.join();
    EXPECT_EQ(StillSignalled(), (std::array<bool, 3>{false, true, false}));
}

// A wait for all that is not yet satisfied must not hold back the events it
// watches: a single waiter on one of them still gets it.
TEST_F(ThreeEvents, PendingWaitAllLeavesEventsToOtherWaiters) {
    std::atomic<int> allDone{0};
    std::thread all([&] {
        int index = -1;
        EXPECT_EQ(Wait(true, neosmart::WAIT_INFINITE, index), 0);
        ++allDone;
    });
    Set({0});
    // Event 0 has been set only once, so this endless wait would hang if the pending wait for all
    // had taken it. It is consumed here and therefore set again below.
    EXPECT_EQ(neosmart::WaitForEvent(handles[0]), 0);
    Set({0, 1, 2});
    all.join();
    EXPECT_EQ(allDone.load(), 1);
}

TEST(EventWait, BadArgumentsAreRefused) {
    EventPtr event = MakeEvent(false);
    neosmart::Event* one[] = {event.get()};
    neosmart::Event* withNull[] = {event.get(), nullptr};
    // One entry over the limit, each filled with a valid event, so that the count alone is the
    // reason for refusal.
    neosmart::Event* tooMany[neosmart::MAXIMUM_WAIT_EVENTS + 1] = {};
    for (neosmart::Event*& handle : tooMany) handle = event.get();
    int index = -1;
    EXPECT_EQ(neosmart::WaitForMultipleEvents(nullptr, 1, false, 0, index), EINVAL);
    EXPECT_EQ(neosmart::WaitForMultipleEvents(one, 0, false, 0, index), EINVAL);
    EXPECT_EQ(neosmart::WaitForMultipleEvents(withNull, 2, false, 0, index), EINVAL);
    EXPECT_EQ(neosmart::WaitForMultipleEvents(tooMany, neosmart::MAXIMUM_WAIT_EVENTS + 1, false, 0, index), EINVAL);
}

}  // namespace
}  // namespace EventWait_test
