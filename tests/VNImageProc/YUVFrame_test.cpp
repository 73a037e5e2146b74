// Whole YUV and YCbCr frames to RGB: every pixel equals what VN_YUV2RGB gives
// it, for every subtype, layout, bit depth and data type, in every build of
// the frame loops the processor runs, and for every 8-bit sample triple; bad
// requests write nothing.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ImageProcTestSupport.h"
#include "Internal/VectorLevel.h"
#include "Internal/YUVConfiguration.h"
#include "YUV2RGB.h"
#include "YUVFrame.h"

namespace YUVFrame_test {

// Runs `body` once with each build of the frame loops the processor can run.
template <class Body>
void AtEveryVectorLevel(Body body) {
    for (VectorLevel level : {VectorLevel::kBaseline, VectorLevel::kAvx2, VectorLevel::kAvx512}) {
        const VectorLevel previous = CapVectorLevel(level);
        if (ActiveVectorLevel() == level) {
            SCOPED_TRACE("vector level " + std::to_string(static_cast<int>(level)));
            body();
        }
        CapVectorLevel(previous);
    }
}

// R, G, B of one pixel through the exported per-pixel call.
template <class Bitness>
void PixelThroughYUV2RGB(int y, int u, int v, _video_data_type type, uint32_t* rgb) {
    double r = -1, g = -1, b = -1;
    VN_YUV2RGB<Bitness>(y, u, v, r, g, b, type);
    rgb[0] = static_cast<uint32_t>(r), rgb[1] = static_cast<uint32_t>(g), rgb[2] = static_cast<uint32_t>(b);
}

void PixelAt(uint32_t bits, int y, int u, int v, _video_data_type type, uint32_t* rgb) {
    switch (bits) {
    case 8: return PixelThroughYUV2RGB<VN_YUV_Bitness_8>(y, u, v, type, rgb);
    case 10: return PixelThroughYUV2RGB<VN_YUV_Bitness_10>(y, u, v, type, rgb);
    case 12: return PixelThroughYUV2RGB<VN_YUV_Bitness_12>(y, u, v, type, rgb);
    case 14: return PixelThroughYUV2RGB<VN_YUV_Bitness_14>(y, u, v, type, rgb);
    default: return PixelThroughYUV2RGB<VN_YUV_Bitness_16>(y, u, v, type, rgb);
    }
}

// The frame as the picture window converted it before: one call per pixel.
std::vector<uint32_t> PerPixel(const std::vector<uint16_t>& samples, uint32_t bits, uint32_t subtype, uint32_t layout,
                               _video_data_type type) {
    std::vector<uint32_t> rgb;
    uint32_t pixel[3];
    auto add = [&](int y, int u, int v) {
        PixelAt(bits, y, u, v, type, pixel);
        rgb.insert(rgb.end(), pixel, pixel + 3);
    };
    if (subtype == DATA_SUBTYPE_YUV_444) {
        for (size_t i = 0; i + 3 <= samples.size(); i += 3) add(samples[i], samples[i + 1], samples[i + 2]);
    } else {
        for (size_t i = 0; i + 4 <= samples.size(); i += 4) {
            const uint16_t* s = &samples[i];
            if (layout == 1) {
                add(s[0], s[1], s[3]), add(s[2], s[1], s[3]);
            } else {
                add(s[1], s[0], s[2]), add(s[3], s[0], s[2]);
            }
        }
    }
    return rgb;
}

// The frame through VN_ConvertYUVFrame, read back as 32-bit values; the
// destination has a guard of four values behind the pixels that must stay.
std::vector<uint32_t> Framed(const std::vector<uint16_t>& samples, uint32_t bits, uint32_t subtype, uint32_t layout,
                             _video_data_type type, size_t values) {
    constexpr uint16_t kGuard = 0xA5;
    VN_YUVFrame_Params params;
    params.nSamples = samples.size();
    params.nBits = bits;
    params.nSubtype = subtype;
    params.nLayout = layout;
    params.type = type;
    std::vector<uint32_t> out;
    if (bits == 8) {
        std::vector<uint8_t> src(samples.begin(), samples.end()), dst(values + 4, kGuard);
        params.pSrc = src.data(), params.pDst = dst.data();
        EXPECT_EQ(FGSTATUS_OK, VN_ConvertYUVFrame(params));
        for (size_t i = values; i < dst.size(); ++i) EXPECT_EQ(kGuard, dst[i]) << "guard " << i;
        out.assign(dst.begin(), dst.begin() + static_cast<std::ptrdiff_t>(values));
    } else {
        std::vector<uint16_t> dst(values + 4, kGuard);
        params.pSrc = samples.data(), params.pDst = dst.data();
        EXPECT_EQ(FGSTATUS_OK, VN_ConvertYUVFrame(params));
        for (size_t i = values; i < dst.size(); ++i) EXPECT_EQ(kGuard, dst[i]) << "guard " << i;
        out.assign(dst.begin(), dst.begin() + static_cast<std::ptrdiff_t>(values));
    }
    return out;
}

// Random frames over the whole sample range of each depth (so the clamps at
// 0 and the maximum are met), sizes that end in a partial block and in an
// incomplete sample group, and one that is converted in several stripes.
void ExpectRandomFramesEqualThePerPixelConversion() {
    std::mt19937 random(44);
    const struct {
        uint32_t subtype, layout;
    } orders[] = {{DATA_SUBTYPE_YUV_422, 1}, {DATA_SUBTYPE_YUV_422, 2}, {DATA_SUBTYPE_YUV_444, 1}};
    for (const auto& order : orders)
        for (uint32_t bits : {8u, 10u, 12u, 14u, 16u})
            for (_video_data_type type : {DATA_TYPE_YUV, DATA_TYPE_YCBCR601, DATA_TYPE_YCBCR709})
                for (size_t count : {size_t{2}, size_t{7}, size_t{3 * 1031 + 2}, size_t{4 * 70001 + 3}}) {
                    const bool striped = count > 100000;
                    if (striped && (type != DATA_TYPE_YCBCR601 || (bits != 8 && bits != 16))) continue;
                    std::uniform_int_distribution<int> sample(0, (1 << bits) - 1);
                    std::vector<uint16_t> samples(count);
                    for (auto& s : samples) s = static_cast<uint16_t>(sample(random));
                    const std::vector<uint32_t> expected = PerPixel(samples, bits, order.subtype, order.layout, type);
                    ASSERT_EQ(expected, Framed(samples, bits, order.subtype, order.layout, type, expected.size()))
                        << "subtype " << order.subtype << " layout " << order.layout << " bits " << bits << " type "
                        << type << " samples " << count;
                }
}

TEST(YUVFrame, EqualsThePerPixelConversionForEverySubtypeDepthAndType) {
    ASSERT_EQ(FGSTATUS_OK, VN_ImageProc_Initialize(nullptr));
    AtEveryVectorLevel(ExpectRandomFramesEqualThePerPixelConversion);
}

// The first pixel where two RGB byte frames differ, as text; empty if none.
std::string FirstDifference(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual) {
    if (expected.size() != actual.size()) return "sizes differ";
    for (size_t i = 0; i < expected.size(); ++i)
        if (expected[i] != actual[i])
            return "pixel " + std::to_string(i / 3) + " component " + std::to_string(i % 3) + ": " +
                   std::to_string(actual[i]) + " instead of " + std::to_string(expected[i]);
    return {};
}

// One 8-bit 4:2:2 frame that holds every Y, U, V triple once: a pair of
// pixels Y = 2k, 2k + 1 for every k and every U, V. `layout` 1 is Y0 U Y1 V,
// 2 U Y0 V Y1. The triple of pixel i is Y = i % 256, U = i / 65536,
// V = i / 256 % 256.
std::vector<uint8_t> EveryTripleFrame(uint32_t layout) {
    std::vector<uint8_t> frame(size_t{1} << 25);
    for (uint32_t pair = 0; pair < (1u << 23); ++pair) {
        const auto y0 = static_cast<uint8_t>(2 * (pair % 128)), y1 = static_cast<uint8_t>(y0 + 1);
        const auto u = static_cast<uint8_t>(pair >> 15), v = static_cast<uint8_t>(pair >> 7);
        uint8_t* s = &frame[4 * size_t{pair}];
        if (layout == 1) {
            s[0] = y0, s[1] = u, s[2] = y1, s[3] = v;
        } else {
            s[0] = u, s[1] = y0, s[2] = v, s[3] = y1;
        }
    }
    return frame;
}

// Every triple of `type` through the frame conversion, in both 4:2:2
// layouts, against one VN_YUV2RGB call per triple.
void ExpectEveryEightBitTripleAsPerPixel(_video_data_type type) {
    std::vector<uint8_t> expected(size_t{3} << 24);
    for (uint32_t i = 0; i < (1u << 24); ++i) {
        double r = -1, g = -1, b = -1;
        VN_YUV2RGB<VN_YUV_Bitness_8>(static_cast<int>(i % 256), static_cast<int>(i >> 16),
                                     static_cast<int>(i >> 8 & 0xFF), r, g, b, type);
        expected[3 * size_t{i}] = static_cast<uint8_t>(r);
        expected[3 * size_t{i} + 1] = static_cast<uint8_t>(g);
        expected[3 * size_t{i} + 2] = static_cast<uint8_t>(b);
    }
    for (uint32_t layout : {1u, 2u}) {
        const std::vector<uint8_t> frame = EveryTripleFrame(layout);
        std::vector<uint8_t> rgb(expected.size());
        VN_YUVFrame_Params params;
        params.pSrc = frame.data();
        params.nSamples = frame.size();
        params.nLayout = layout;
        params.type = type;
        params.pDst = rgb.data();
        ASSERT_EQ(FGSTATUS_OK, VN_ConvertYUVFrame(params));
        EXPECT_EQ("", FirstDifference(expected, rgb)) << "type " << type << " layout " << layout;
    }
}

// The integer loop of 8-bit 4:2:2 frames decides most pixels without the
// double formula: over every sample triple of every data type (whole-number
// sums included, where the double formula's rounding decides) it gives what
// the per-pixel call gives.
TEST(YUVFrame, EveryEightBitTripleEqualsThePerPixelConversion) {
    ASSERT_EQ(FGSTATUS_OK, VN_ImageProc_Initialize(nullptr));
    for (_video_data_type type : {DATA_TYPE_YUV, DATA_TYPE_YCBCR601, DATA_TYPE_YCBCR709})
        ExpectEveryEightBitTripleAsPerPixel(type);
}

// Coefficient files other than the installed one: binary fractions (many
// sums are whole numbers or halves), coefficients too large for 32-bit
// integer sums, and tiny negative ones. The unit reads the installed file
// again at the end.
class YUVFrameCoefficients : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string path = m_folder.File("VN_ImageProc.JSON");
        ImageProcTest::WriteText(path, R"({"YUV2RGB": {
            "YUV": {"YUV_Shift": [0, -128, -128], "CoefficientsSelector": "F",
                    "F": [[1.0, 0.5, 0.25], [1.0, -0.5, -0.75], [0.5, 1.5, -1.0]]},
            "YCBCR601": {"YUV_Shift": [-16, -128, -128], "CoefficientsSelector": "L",
                         "L": [[30000000.0, 0.0, 1.5], [1.0, -40000000.0, 0.0], [1.0, 2.0, 0.0]]},
            "YCBCR709": {"YUV_Shift": [-16, -128, -128], "CoefficientsSelector": "T",
                         "T": [[1.0e-9, -1.0e-12, 0.0], [-0.999999999, 0.0, 1.000000001], [1.0, 1.0, 1.0]]}}})");
        VN_ImageProc_InitParameters params;
        params.m_bForceInitialize = true;
        ASSERT_EQ(FGSTATUS_OK, InitializeImageProc(&params, path));
    }
    void TearDown() override {
        VN_ImageProc_InitParameters params;
        params.m_bForceInitialize = true;
        EXPECT_EQ(FGSTATUS_OK, VN_ImageProc_Initialize(&params));
    }

    ImageProcTest::TempFolder m_folder;
};

TEST_F(YUVFrameCoefficients, FramesStillEqualThePerPixelConversion) {
    AtEveryVectorLevel(ExpectRandomFramesEqualThePerPixelConversion);
}

TEST(YUVFrame, BadRequestsAreRefusedAndWriteNothing) {
    const uint8_t src[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    uint8_t dst[18];
    const auto untouched = [&] {
        for (uint8_t d : dst)
            if (d != 0xEE) return false;
        return true;
    };
    const struct {
        const char* what;
        const void* src;
        bool dst;
        uint32_t bits, subtype, layout;
        _video_data_type type;
        uint32_t expected;
    } cases[] = {
        {"no source", nullptr, true, 8, DATA_SUBTYPE_YUV_422, 1, DATA_TYPE_YUV, FGSTATUS_MEMORY_ERROR},
        {"no destination", src, false, 8, DATA_SUBTYPE_YUV_422, 1, DATA_TYPE_YUV, FGSTATUS_MEMORY_ERROR},
        {"9 bits", src, true, 9, DATA_SUBTYPE_YUV_422, 1, DATA_TYPE_YUV, FGSTATUS_INVALID_VALUE},
        {"4:1:1", src, true, 8, DATA_SUBTYPE_YUV_411, 1, DATA_TYPE_YUV, FGSTATUS_INVALID_VALUE},
        {"layout 3", src, true, 8, DATA_SUBTYPE_YUV_422, 3, DATA_TYPE_YUV, FGSTATUS_INVALID_VALUE},
        {"RGB data", src, true, 8, DATA_SUBTYPE_YUV_422, 1, DATA_TYPE_RGB, VN_RESULT_IMAGEPROC_UNSUPPORTED_DATA_TYPE},
    };
    for (const auto& c : cases) {
        std::fill(std::begin(dst), std::end(dst), 0xEE);
        VN_YUVFrame_Params params;
        params.pSrc = c.src;
        params.pDst = c.dst ? dst : nullptr;
        params.nSamples = sizeof src;
        params.nBits = c.bits;
        params.nSubtype = c.subtype;
        params.nLayout = c.layout;
        params.type = c.type;
        EXPECT_EQ(c.expected, VN_ConvertYUVFrame(params)) << c.what;
        EXPECT_TRUE(untouched()) << c.what;
    }
}

}  // namespace YUVFrame_test
