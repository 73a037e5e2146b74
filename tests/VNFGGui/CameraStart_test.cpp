// The camera start's decisions that need no device: the stream path from the
// frame-start settings and the strategy, and the buffer layout with its
// rounding, size difference and overflow.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "CameraModel.h"

namespace CameraStart_test {
namespace {

using Path = CameraModel::StartPath;

TEST(CameraStartDecision, FollowsTheTableOfFrameStartCallbacksCapabilityAndStrategy) {
    struct Case {
        int64_t wanted, capable;
        int strategy;
        Path path;
        bool frameStart, switchToQueued, unsupported;
    };
    // The strategy alone picks the path until frame start is both wanted and capable. Then
    // strategies 0 and 7 also end on ApplicationManaged with switchToQueued set, while strategy 1
    // is already there and needs no switch. Wanted without capable keeps the strategy's own path
    // and only raises unsupported.
    const Case cases[] = {
        {0, 0, 0, Path::Cyclic, false, false, false},
        {0, 1, 1, Path::ApplicationManaged, false, false, false},
        {0, 1, 7, Path::NoStream, false, false, false},
        {1, 1, 1, Path::ApplicationManaged, true, false, false},
        {1, 1, 0, Path::ApplicationManaged, true, true, false},
        {1, 1, 7, Path::ApplicationManaged, true, true, false},
        {1, 0, 0, Path::Cyclic, false, false, true},
        {1, 0, 1, Path::ApplicationManaged, false, false, true},
        {1, 0, 7, Path::NoStream, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wanted << " " << c.capable << " " << c.strategy);
        const CameraModel::StartDecision d = CameraModel::DecideStart(c.wanted, c.capable, c.strategy);
        EXPECT_EQ(d.path, c.path);
        EXPECT_EQ(d.frameStart, c.frameStart);
        EXPECT_EQ(d.switchToQueued, c.switchToQueued);
        EXPECT_EQ(d.frameStartUnsupported, c.unsupported);
    }
}

TEST(CameraBufferLayout, RoundsToTheIncrementAddsTheDifferenceAndRefusesOverflow) {
    struct Case {
        uint64_t payload, increment;
        int64_t diff, buffers;
        bool ok;
        // Compared only in rows with ok true, so the zeros of a refused row are fillers.
        uint64_t bufferSize, total;
    };
    const uint64_t max = std::numeric_limits<uint64_t>::max();
    // 1000 rounds up to 16 * 64 = 1024, and four buffers make 4096. The refused rows overflow at
    // different steps: the next multiple of 64 above max - 10 would be 2^64, and 2^20 bytes times
    // 2^62 buffers is 2^82.
    const Case cases[] = {
        {1000, 64, 0, 4, true, 1024, 4096},
        {1024, 64, 0, 4, true, 1024, 4096},
        {1000, 0, 0, 2, true, 1000, 2000},   // a factor of 0 divides nothing
        {1000, 1, 24, 2, true, 1024, 2048},
        {1000, 1, -500, 2, true, 1000, 2000},  // a negative difference never shrinks a buffer
        {1000, 1, 0, 0, true, 1000, 0},
        {max - 10, 64, 0, 1, false, 0, 0},
        {1 << 20, 1, 0, int64_t(1) << 62, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.payload << " " << c.increment << " " << c.diff << " " << c.buffers);
        CameraModel::BufferLayout layout;
        // A wrong verdict ends the whole test here, before the sizes of a refused layout could be
        // compared.
        ASSERT_EQ(CameraModel::ComputeBufferLayout(c.payload, c.increment, c.diff, c.buffers, layout), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(layout.bufferSize, c.bufferSize);
        EXPECT_EQ(layout.total, c.total);
        // Catches a new row whose expected size is itself below the payload.
        EXPECT_GE(layout.bufferSize, c.payload);
    }
}

}  // namespace
}  // namespace CameraStart_test
