// The deadline of the camera scan on the calling thread: fixed or moved by
// its owner from another thread, nested, and the pauses of discovery it ends.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "VNTestWait.h"
#include "cameras/ScanDeadline.h"

namespace ScanDeadline_test {
namespace {

using Clock = ScanDeadline::Clock;
constexpr int64_t kLongMs = 60000;

TEST(ScanDeadline, WaitsAreCutToTheInnermostEarliestDeadlineOfTheThread) {
    EXPECT_EQ(ScanDeadline::Bound(kLongMs), kLongMs) << "no deadline";
    EXPECT_FALSE(ScanDeadline::Passed());
    {
        const ScanDeadline outer(Clock::now() + std::chrono::seconds(10));
        EXPECT_LE(ScanDeadline::Bound(kLongMs), 10000);
        EXPECT_GT(ScanDeadline::Bound(kLongMs), 0);
        {
            const ScanDeadline later(Clock::now() + std::chrono::seconds(30));
            EXPECT_LE(ScanDeadline::Bound(kLongMs), 10000) << "an inner holder cannot extend the outer deadline";
        }
        std::thread other([] { EXPECT_EQ(ScanDeadline::Bound(kLongMs), kLongMs) << "another thread's scan"; });
        other.join();
        const ScanDeadline passed(Clock::now() - std::chrono::milliseconds(1));
        EXPECT_EQ(ScanDeadline::Bound(kLongMs), 0);
        EXPECT_TRUE(ScanDeadline::Passed());
    }
    EXPECT_EQ(ScanDeadline::Bound(kLongMs), kLongMs) << "the holders are gone";
}

// The owner of a moving deadline ends a scan that has none yet: a pause in
// progress on the scan's thread ends once the deadline moves to now.
TEST(ScanDeadline, AMovedDeadlineEndsAPauseInProgress) {
    ScanDeadline::Moving deadline{ScanDeadline::Unbounded()};
    std::atomic<bool> sleeping{false};
    std::atomic<bool> done{false};
    std::thread scan([&] {
        const ScanDeadline holder(deadline);
        EXPECT_EQ(ScanDeadline::Bound(kLongMs), kLongMs) << "no deadline yet";
        sleeping = true;
        ScanDeadline::Sleep(kLongMs);
        EXPECT_TRUE(ScanDeadline::Passed());
        done = true;
    });
    ASSERT_TRUE(VNTest::WaitUntil([&] { return sleeping.load(); }));
    deadline.store(ScanDeadline::Ticks(Clock::now()));
    EXPECT_TRUE(VNTest::WaitUntil([&] { return done.load(); })) << "the pause ran on";
    scan.join();
}

}  // namespace
}  // namespace ScanDeadline_test
