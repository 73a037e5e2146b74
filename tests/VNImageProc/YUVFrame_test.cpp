// Whole YUV and YCbCr frames to RGB: every pixel equals what VN_YUV2RGB gives
// it, for every subtype, layout, bit depth and data type; bad requests write
// nothing.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "YUV2RGB.h"
#include "YUVFrame.h"

namespace YUVFrame_test {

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
TEST(YUVFrame, EqualsThePerPixelConversionForEverySubtypeDepthAndType) {
    ASSERT_EQ(FGSTATUS_OK, VN_ImageProc_Initialize(nullptr));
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
