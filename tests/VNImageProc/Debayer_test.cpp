// The software demosaicing of Bayer frames.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <random>

#include "Debayer.h"

namespace Debayer_test {
namespace {

cv::Mat RandomFrame(int rows, int cols, int depth) {
    cv::Mat frame(rows, cols, CV_MAKETYPE(depth, 1));
    // The upper bound of randu is exclusive, so 256 and 65536 let the largest sample occur.
    cv::randu(frame, 0, depth == CV_8U ? 256 : 65536);
    return frame;
}

bool SameBytes(const cv::Mat& expected, const unsigned char* data) {
    // Compares the whole buffer of expected as one run, so data must hold at least that many bytes
    // without row padding.
    return std::equal(expected.datastart, expected.dataend, data);
}

TEST(Debayer, EveryPatternAndDepthConvertsAsOpenCV) {
    for (int code : {cv::COLOR_BayerBG2BGR, cv::COLOR_BayerGB2BGR, cv::COLOR_BayerRG2BGR, cv::COLOR_BayerGR2BGR}) {
        for (int depth : {CV_8U, CV_16U}) {
            const cv::Mat frame = RandomFrame(48, 64, depth);
            cv::Mat expected;
            cv::cvtColor(frame, expected, code);
            // Rows come before columns; the frame is deliberately not square, so swapping them
            // changes the result.
            DebayerConversion conversion{code, 48, 64, depth, cv::Mat()};
            const unsigned char* first = conversion.Convert(frame.data);
            ASSERT_NE(nullptr, first);
            EXPECT_EQ(CV_MAKETYPE(depth, 3), conversion.output.type());
            EXPECT_TRUE(SameBytes(expected, first)) << "code " << code << " depth " << depth;
            // The output image is reused by the next frame.
            EXPECT_EQ(first, conversion.Convert(RandomFrame(48, 64, depth).data));
        }
    }
}

TEST(Debayer, WithoutConversionOrFrameThereIsNoImage) {
    // A default-constructed conversion counts as disabled and must ignore even a valid frame.
    DebayerConversion none;
    const cv::Mat frame = RandomFrame(4, 4, CV_8U);
    EXPECT_FALSE(none.Enabled());
    EXPECT_EQ(nullptr, none.Convert(frame.data));
    // This one is fully set up, so only the null frame can explain the missing image.
    DebayerConversion some{cv::COLOR_BayerGR2BGR, 4, 4, CV_8U, cv::Mat()};
    EXPECT_EQ(nullptr, some.Convert(nullptr));
}

}  // namespace
}  // namespace Debayer_test
