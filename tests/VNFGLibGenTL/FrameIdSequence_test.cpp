// The frame ids a stream hands to the consumer, from the image ids the board
// stamps on its frames: one more per frame across the 16-bit wrap, whichever
// way the board's ids wrap, and a gap where the board dropped a frame.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "FrameIdSequence.h"

namespace FrameIdSequence_test {
namespace {

using Source = FrameIdSequence::Source;

struct Case {
    const char* what;
    Source source;
    std::vector<uint16_t> imageIds;
    std::vector<uint64_t> frameIds;
};

std::vector<uint64_t> FrameIds(FrameIdSequence& sequence, const std::vector<uint16_t>& imageIds) {
    std::vector<uint64_t> ids;
    for (uint16_t imageId : imageIds) ids.push_back(sequence.Next(imageId));
    return ids;
}

TEST(FrameIdSequence, CountsUpByOneAcrossTheWrapAndLeavesAGapForADroppedFrame) {
    const Case cases[] = {
        {"CoaXPress image ids run through 0", Source::ImageId, {65534, 65535, 0, 1}, {65534, 65535, 65536, 65537}},
        {"CoaXPress image id 0 dropped", Source::ImageId, {65535, 1, 2}, {65535, 65537, 65538}},
        {"GVSP block ids skip 0", Source::GvspBlockId, {65534, 65535, 1, 2}, {65534, 65535, 65536, 65537}},
        {"GVSP block ids wrap twice", Source::GvspBlockId, {65535, 1, 65535, 1},
         {65535, 65536, 65536 + 65534, 65536 + 65535}},
        {"GVSP block 1 dropped", Source::GvspBlockId, {65535, 2}, {65535, 65537}},
        {"GVSP block 65535 dropped", Source::GvspBlockId, {65534, 1}, {65534, 65536}},
        {"GVSP block ids that run through 0 (64-bit ids cut to 16 bits)", Source::GvspBlockId,
         {65534, 65535, 0, 1, 65535, 0}, {65534, 65535, 65536, 65537, 2 * 65536 - 1, 2 * 65536}},
        {"no image id: the frames are counted", Source::FrameCount, {9, 9, 3}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        FrameIdSequence sequence(c.source);
        EXPECT_EQ(FrameIds(sequence, c.imageIds), c.frameIds) << c.what;
    }
}

// A new acquisition starts from the board's id again, and a GigE stream whose
// ids ran through 0 in the last one skips 0 again.
TEST(FrameIdSequence, ARestartBeginsAgainFromTheBoardsId) {
    FrameIdSequence sequence(Source::GvspBlockId);
    EXPECT_EQ(FrameIds(sequence, {65535, 0, 1}), (std::vector<uint64_t>{65535, 65536, 65537}));
    sequence.Restart();
    EXPECT_EQ(FrameIds(sequence, {65534, 65535, 1}), (std::vector<uint64_t>{65534, 65535, 65536}));
    FrameIdSequence counted;
    EXPECT_EQ(FrameIds(counted, {0, 0}), (std::vector<uint64_t>{0, 1}));
    counted.Restart();
    EXPECT_EQ(FrameIds(counted, {0}), (std::vector<uint64_t>{0}));
}

}  // namespace
}  // namespace FrameIdSequence_test
