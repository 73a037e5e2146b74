/*
 * Exercises event objects with the Windows calling style: creating, setting, resetting, waiting
 * and closing. Single waits run through a table that crosses the reset mode with the initial
 * state. Waits on several events use a fixture whose events start clear, and tests set them before
 * or during the wait. The reset mode links these calls, since a successful wait clears an
 * auto-reset event and leaves a manual-reset one set.
 */
#include "VNHWEvents.h"

#include <gtest/gtest.h>

#include <ostream>
#include <thread>
#include <vector>

namespace VNHWEvents_test {
namespace {

// The two waits follow each other on the same event, so the second shows what the first did to it.
// A result of 0 means signalled and 1 means not.
struct SingleCase {
    const char* name;
    BOOL manualReset;
    BOOL initialState;
    DWORD firstWait;
    DWORD secondWait;
};

void PrintTo(const SingleCase& c, std::ostream* os) { *os << c.name; }

class WaitForSingle : public ::testing::TestWithParam<SingleCase> {};

TEST_P(WaitForSingle, ReturnsZeroWhenSignalledElseOne) {
    const SingleCase& c = GetParam();
    // The name is given to show that it does not stand in the way of creating the event.
    HANDLE event = CreateEvent(nullptr, c.manualReset, c.initialState, "ignored");
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), c.firstWait);
    // A limit of 1 ms also takes the path that really waits, where the first call merely polls.
    EXPECT_EQ(WaitForSingleObject(event, 1), c.secondWait);
    EXPECT_EQ(CloseHandle(event), TRUE);
}

INSTANTIATE_TEST_SUITE_P(Cases, WaitForSingle,
                         ::testing::Values(SingleCase{"AutoClear", FALSE, FALSE, 1, 1},
                                           SingleCase{"AutoSetIsTakenOnce", FALSE, TRUE, 0, 1},
                                           SingleCase{"ManualClear", TRUE, FALSE, 1, 1},
                                           SingleCase{"ManualSetStaysSet", TRUE, TRUE, 0, 0}),
                         [](const ::testing::TestParamInfo<SingleCase>& tested) { return tested.param.name; });

TEST(VNHWEvents, SetAndResetReportTrue) {
    HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(SetEvent(event), TRUE);
    EXPECT_EQ(WaitForSingleObject(event, 0), 0u);
    EXPECT_EQ(ResetEvent(event), TRUE);
    EXPECT_EQ(WaitForSingleObject(event, 0), 1u);
    CloseHandle(event);
}

// A null handle is reported through the return value. The wait gives 1, the same as for an event
// that is not signalled.
TEST(VNHWEvents, NullHandleFails) {
    EXPECT_EQ(CloseHandle(nullptr), FALSE);
    EXPECT_EQ(SetEvent(nullptr), FALSE);
    EXPECT_EQ(ResetEvent(nullptr), FALSE);
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), 1u);
}

class MultipleEvents : public ::testing::Test {
protected:
    void TearDown() override {
        for (HANDLE event : events) CloseHandle(event);
    }
    // The middle event is manual-reset and the outer two are auto-reset.
    std::vector<HANDLE> events{CreateEvent(nullptr, FALSE, FALSE, nullptr), CreateEvent(nullptr, TRUE, FALSE, nullptr),
                               CreateEvent(nullptr, FALSE, FALSE, nullptr)};
};

TEST_F(MultipleEvents, TimeOutZeroOnClearEventsGivesWaitTimeout) {
    EXPECT_EQ(WaitForMultipleObjects(3, events.data(), FALSE, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForMultipleObjects(3, events.data(), TRUE, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForMultipleObjects(3, events.data(), FALSE, 5), WAIT_TIMEOUT);
}

TEST_F(MultipleEvents, AnyGivesTheIndexOfTheSignalledEvent) {
    SetEvent(events[2]);
    EXPECT_EQ(WaitForMultipleObjects(3, events.data(), FALSE, 0), WAIT_OBJECT_0 + 2);
    // The first wait consumed the auto-reset event, so the same call finds nothing left.
    EXPECT_EQ(WaitForMultipleObjects(3, events.data(), FALSE, 0), WAIT_TIMEOUT);
}

TEST_F(MultipleEvents, AllWaitsForTheLastOne) {
    SetEvent(events[0]);
    SetEvent(events[1]);
    // A failed wait for all must not consume the two events that were already set. If it did, the
    // endless wait below would never return.
    EXPECT_EQ(WaitForMultipleObjects(3, events.data(), TRUE, 0), WAIT_TIMEOUT);
    // Sets the missing event from another thread, so the wait may already be blocked when the last
    // signal comes.
    std::thread setter([this] { SetEvent(events[2]); });
    EXPECT_EQ(WaitForMultipleObjects(3, events.data(), TRUE, INFINITE), WAIT_OBJECT_0);
    setter.join();
}

TEST_F(MultipleEvents, UnusableArgumentsGiveWaitFailed) {
    std::vector<HANDLE> withNull{events[0], nullptr};
    // One more than the 64 handles that Windows allows in a single wait.
    std::vector<HANDLE> tooMany(65, events[0]);
    EXPECT_EQ(WaitForMultipleObjects(2, withNull.data(), FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForMultipleObjects(65, tooMany.data(), FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForMultipleObjects(1, nullptr, FALSE, 0), WAIT_FAILED);
}

}  // namespace
}  // namespace VNHWEvents_test
