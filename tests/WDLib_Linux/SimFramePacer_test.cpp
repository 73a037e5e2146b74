// When a simulated camera's next frame is due: on a grid one period apart whatever a frame takes, late frames
// caught up while few, a new grid after a long stall.

#include <gtest/gtest.h>

#include <vector>

#include "dma/SimFramePacer.h"

namespace SimFramePacer_test {
namespace {

using Clock = SimFramePacer::Clock;
using std::chrono::microseconds;

struct Case {
    const char* name;
    int64_t period;
    std::vector<int64_t> made;  // when each frame was made, microseconds after the first
    std::vector<int64_t> due;   // when the next frame is due after each
};

TEST(SimFramePacer, FramesAreDueOnAGridOfThePeriod) {
    const Case cases[] = {
        {"made late by the time a frame takes: the grid holds", 1000, {0, 1100, 2300, 3050}, {1000, 2000, 3000, 4000}},
        {"a late frame is caught up", 1000, {0, 3500, 3600, 3700, 4000}, {1000, 2000, 3000, 4000, 5000}},
        {"more than four periods late: a new grid", 1000, {0, 1000, 7000, 8000}, {1000, 2000, 8000, 9000}},
        {"period 0: due at once", 0, {0, 5, 20}, {0, 5, 20}},
    };
    for (const Case& c : cases) {
        SimFramePacer pacer{microseconds(c.period)};
        const Clock::time_point start = Clock::now();
        for (size_t k = 0; k < c.made.size(); ++k) {
            const Clock::time_point due = pacer.FrameMade(start + microseconds(c.made[k]));
            EXPECT_EQ(std::chrono::duration_cast<microseconds>(due - start).count(), c.due[k]) << c.name << ", frame " << k;
        }
    }
}

}  // namespace
}  // namespace SimFramePacer_test
