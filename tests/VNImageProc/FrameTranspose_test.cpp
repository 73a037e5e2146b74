// Transposition of frames.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FrameTranspose.h"

namespace FrameTranspose_test {
namespace {

// Transposes small frames and compares the result sample by sample. The arguments after the pixel
// description are channels, rows and columns, and the pixel at row r, column c moves to row c,
// column r.
TEST(FrameTranspose, RowsBecomeColumns) {
    unsigned char src[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
    unsigned char dst[6] = {};
    _VIDEO_PIXELIF mono8{DATA_WIDTH_8BIT, 0, DATA_TYPE_MONO};
    EXPECT_TRUE(RotateCW90(mono8, 1, 2, 3, src, dst));
    // The rows abc and def become ad, be and cf.
    EXPECT_EQ(std::string("adbecf"), std::string(dst, dst + 6));

    // 12-bit samples are 16-bit values; three of them make a pixel.
    uint16_t wide[2 * 1 * 3] = {1, 2, 3, 4, 5, 6};
    uint16_t turned[6] = {};
    _VIDEO_PIXELIF rgb12{DATA_WIDTH_12BIT, 0, DATA_TYPE_RGB};
    EXPECT_TRUE(
        RotateCW90(rgb12, 3, 1, 2, reinterpret_cast<unsigned char*>(wide), reinterpret_cast<unsigned char*>(turned)));
    // Two whole pixels keep their order in memory; 1, 4, 2, 5 would mean that channels were split.
    EXPECT_EQ((std::vector<uint16_t>{1, 2, 3, 4, 5, 6}), std::vector<uint16_t>(turned, turned + 6));
    uint16_t square[4] = {1, 2, 3, 4}, flipped[4] = {};
    // The channel argument sets the pixel size here, although the type is RGB.
    EXPECT_TRUE(RotateCW90(rgb12, 1, 2, 2, reinterpret_cast<unsigned char*>(square),
                           reinterpret_cast<unsigned char*>(flipped)));
    EXPECT_EQ((std::vector<uint16_t>{1, 3, 2, 4}), std::vector<uint16_t>(flipped, flipped + 4));
}

}  // namespace
}  // namespace FrameTranspose_test
