// The frame clock of simulated streams: which buffer each frame completes
// (queue order, a buffer queued twice once, removal, rings with and without
// wrap), waiting while nothing is queued, stop and restart, and the rate
// over many frames.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "SimulatedStreamClock.h"

namespace SimulatedStreamClock_test {
namespace {

// The buffer ids the clock completed, in order.
class Completed {
public:
    void Add(uint64_t id) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_ids.push_back(id);
        m_changed.notify_all();
    }
    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::seconds(10), [&] { return m_ids.size() >= count; });
    }
    std::vector<uint64_t> Ids() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_ids;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<uint64_t> m_ids;
};

struct Case {
    const char* name;
    std::vector<uint64_t> queued;  // before the start
    std::vector<uint64_t> removed;
    std::vector<uint64_t> ring;
    bool wrap;
    std::vector<uint64_t> expected;  // the first frames
};

TEST(SimulatedStreamClock, EachFrameCompletesTheNextBufferInItsOrder) {
    const Case cases[] = {
        {"queue order", {3, 1, 2}, {}, {}, true, {3, 1, 2}},
        {"a buffer queued twice waits once", {1, 2, 1}, {}, {}, true, {1, 2}},
        {"a removed buffer is skipped", {0, 1, 2}, {1}, {}, true, {0, 2}},
        {"a ring wraps", {}, {}, {2, 0, 1}, true, {2, 0, 1, 2, 0, 1, 2}},
        {"a ring without wrap ends", {}, {}, {0, 1, 2}, false, {0, 1, 2}},
        {"a ring replaces the queue", {5, 6}, {}, {0, 1}, true, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        Completed completed;
        SimulatedStreamClock clock([&](uint64_t id) { completed.Add(id); });
        for (uint64_t id : c.queued) clock.Queue(id);
        for (uint64_t id : c.removed) clock.Remove(id);
        clock.Start(std::chrono::microseconds(0), c.ring, c.wrap);
        ASSERT_TRUE(completed.WaitFor(c.expected.size())) << c.name;
        clock.Stop();
        const std::vector<uint64_t> ids = completed.Ids();
        // Whatever ran on before the stop continues the same order.
        ASSERT_GE(ids.size(), c.expected.size()) << c.name;
        EXPECT_EQ(std::vector<uint64_t>(ids.begin(), ids.begin() + c.expected.size()), c.expected) << c.name;
        if (c.ring.empty() || !c.wrap) {
            EXPECT_EQ(ids.size(), c.expected.size()) << c.name << ": nothing more to complete";
        }
    }
}

TEST(SimulatedStreamClock, WaitsForAQueuedBufferAndRunsAgainAfterARestart) {
    Completed completed;
    SimulatedStreamClock clock([&](uint64_t id) { completed.Add(id); });
    clock.Start(std::chrono::microseconds(1000), {}, true);
    EXPECT_TRUE(clock.IsRunning());
    clock.Queue(4);
    ASSERT_TRUE(completed.WaitFor(1));
    clock.Queue(5);
    ASSERT_TRUE(completed.WaitFor(2));
    clock.Stop();
    EXPECT_FALSE(clock.IsRunning());
    clock.Queue(6);
    clock.Clear();
    clock.Queue(7);
    clock.Start(std::chrono::microseconds(0), {}, true);
    clock.Start(std::chrono::microseconds(0), {}, true);  // running already: nothing happens
    ASSERT_TRUE(completed.WaitFor(3));
    clock.Stop();
    EXPECT_EQ(completed.Ids(), (std::vector<uint64_t>{4, 5, 7}));
}

// Over 100 frames the clock keeps the set rate on average, although each
// completion takes a good part of the period (it copies a 1 MiB frame, as a
// consumer's callback may): frames are due on a fixed grid, not a period
// after the last one ended (which made the average a tenth or more too
// long). The average is the slope of the frame times over the frame numbers
// (least squares), which a frame that a loaded machine holds back barely
// moves, unlike the span from the first frame to the last. A loaded machine
// can still stretch one run; the grid shows in the best of up to three,
// within 5 %. The period is short so that the test is.
std::chrono::microseconds AverageIntervalOverFrames(std::chrono::microseconds period, size_t intervals) {
    std::vector<std::chrono::steady_clock::time_point> times;
    times.reserve(intervals + 8);
    std::vector<char> frame(1u << 20, 1);
    std::vector<char> copy(frame.size());
    std::mutex lock;
    std::condition_variable changed;
    SimulatedStreamClock clock([&](uint64_t) {
        std::memcpy(copy.data(), frame.data(), frame.size());
        frame[0] = static_cast<char>(frame[0] + copy[frame.size() - 1]);
        std::lock_guard<std::mutex> guard(lock);
        times.push_back(std::chrono::steady_clock::now());
        changed.notify_all();
    });
    clock.Start(period, {0, 1}, true);
    {
        std::unique_lock<std::mutex> guard(lock);
        if (!changed.wait_for(guard, std::chrono::seconds(30), [&] { return times.size() > intervals; })) {
            ADD_FAILURE() << "fewer than " << intervals << " frames in 30 s";
            return std::chrono::microseconds::max();
        }
    }
    clock.Stop();
    const double middle = intervals / 2.0;
    double meanTime = 0;
    for (size_t i = 0; i <= intervals; ++i)
        meanTime += std::chrono::duration<double, std::micro>(times[i] - times[0]).count() / double(intervals + 1);
    double covariance = 0;
    double variance = 0;
    for (size_t i = 0; i <= intervals; ++i) {
        const double time = std::chrono::duration<double, std::micro>(times[i] - times[0]).count();
        covariance += (double(i) - middle) * (time - meanTime);
        variance += (double(i) - middle) * (double(i) - middle);
    }
    return std::chrono::microseconds(static_cast<int64_t>(std::llround(covariance / variance)));
}

TEST(SimulatedStreamClock, KeepsTheSetRateOverManyFrames) {
    constexpr auto kPeriod = std::chrono::microseconds(4000);
    constexpr size_t kIntervals = 100;
    auto best = std::chrono::microseconds::max();
    for (int run = 0; run < 3 && std::abs(double(best.count()) - double(kPeriod.count())) > kPeriod.count() / 20.0;
         ++run)
        best = std::min(best, AverageIntervalOverFrames(kPeriod, kIntervals));
    EXPECT_NEAR(double(best.count()), double(kPeriod.count()), kPeriod.count() / 20.0)
        << "best average interval in microseconds over " << kIntervals << " frames";
}

}  // namespace
}  // namespace SimulatedStreamClock_test
