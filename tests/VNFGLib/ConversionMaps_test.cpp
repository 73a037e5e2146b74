// The Bayer conversions of streams and the depth conversions of image files.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "Debayer.h"
#include "imageproc/ConversionMaps.h"

namespace ConversionMaps_test {
namespace {

// Every pattern at 8 and 16 bits converts as OpenCV's own demosaicing of
// that pattern does, byte for byte.
TEST(ColorConversionMap, BayerFramesConvertAsOpenCV) {
    const struct {
        _video_data_subtype pattern;
        int openCvCode;
    } patterns[] = {{DATA_SUBTYPE_BAYER_GR, cv::COLOR_BayerGR2BGR},
                    {DATA_SUBTYPE_BAYER_RG, cv::COLOR_BayerRG2BGR},
                    {DATA_SUBTYPE_BAYER_GB, cv::COLOR_BayerGB2BGR},
                    {DATA_SUBTYPE_BAYER_BG, cv::COLOR_BayerBG2BGR}};
    // Together with the four lookups below, this count proves that the map holds these patterns
    // and no further entry.
    EXPECT_EQ(4u, colorConversionMap.size());
    for (const auto& p : patterns) {
        const auto code = colorConversionMap.find({DATA_TYPE_BAYER, p.pattern, DATA_TYPE_RGB});
        ASSERT_NE(colorConversionMap.end(), code) << int{p.pattern};
        for (int depth : {CV_8U, CV_16U}) {
            cv::Mat frame(30, 40, CV_MAKETYPE(depth, 1));
            // The upper bound of randu is exclusive, so 256 and 65536 let the samples cover the
            // full range of their depth.
            cv::randu(frame, 0, depth == CV_8U ? 256 : 65536);
            cv::Mat expected;
            cv::cvtColor(frame, expected, p.openCvCode);
            DebayerConversion conversion{code->second, frame.rows, frame.cols, depth, cv::Mat()};
            const unsigned char* converted = conversion.Convert(frame.data);
            ASSERT_NE(nullptr, converted);
            // Compares raw bytes, 30 * 40 * 3 = 3600 at 8 bits and 7200 at 16, so the converted
            // frame must be packed without row padding and in OpenCV's BGR order.
            EXPECT_TRUE(std::equal(expected.datastart, expected.dataend, converted))
                << "pattern " << int{p.pattern} << " depth " << depth;
        }
    }
    EXPECT_EQ(0u, colorConversionMap.count({DATA_TYPE_MONO, DATA_SUBTYPE_NONE, DATA_TYPE_RGB}));
}

TEST(DepthConversionMap, ScalesEveryDepthToEveryWidth) {
    const struct {
        // For the integer depths the scale is 2 to the power of (target bits - source bits): 16 to
        // 12 bits gives 1/16 = 0.0625, 8 to 10 bits gives 4. Widths of 10 to 14 bits are stored in
        // CV_16U. Type -1 marks a source already in the wanted format, and CV_64F keeps its values
        // unscaled.
        int depth;
        _video_data_width width;
        int type;
        double scale;
    } rows[] = {
        {CV_8U, DATA_WIDTH_8BIT, -1, 1.0},        {CV_16U, DATA_WIDTH_8BIT, CV_8U, 1.0 / 256},
        {CV_8S, DATA_WIDTH_10BIT, CV_16U, 4.0},   {CV_16S, DATA_WIDTH_12BIT, CV_16U, 0.0625},
        {CV_16U, DATA_WIDTH_14BIT, CV_16U, 0.25}, {CV_8U, DATA_WIDTH_16BIT, CV_16U, 256.0},
        {CV_16U, DATA_WIDTH_16BIT, -1, 1.0},      {CV_16S, DATA_WIDTH_16BIT, CV_16U, 1.0},
        {CV_64F, DATA_WIDTH_16BIT, CV_16U, 1.0},
    };
    // The rows are a sample of nine, so an entry added or removed elsewhere shows only in this
    // count.
    EXPECT_EQ(23u, DepthConversionMap.size());
    for (const auto& row : rows) {
        const auto it = DepthConversionMap.find({row.depth, row.width});
        // Must be fatal, as the iterator is dereferenced next.
        ASSERT_NE(DepthConversionMap.end(), it) << row.depth << " " << int{row.width};
        EXPECT_EQ(row.type, it->second.first) << row.depth << " " << int{row.width};
        // Exact comparison of doubles works here because each scale is a power of two.
        EXPECT_EQ(row.scale, it->second.second) << row.depth << " " << int{row.width};
    }
    // Wide images reach only 16 bits.
    EXPECT_EQ(0u, DepthConversionMap.count({CV_32F, DATA_WIDTH_8BIT}));
}

}  // namespace
}  // namespace ConversionMaps_test
