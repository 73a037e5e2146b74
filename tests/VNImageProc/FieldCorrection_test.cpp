// Dark- and flat-field calibration and correction.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "FieldCorrection.h"
#include "Internal/VectorLevel.h"

namespace FieldCorrection_test {
namespace {

// Two 8-bit frames of three pixels: means 11, 21, 32.
class FieldCalibration : public ::testing::Test {
protected:
    VN_FieldCalibrationParams Params(int32_t bits, double minMean) {
        VN_FieldCalibrationParams p;
        p.ppFrames = bits < 9 ? m_frames8 : m_frames16;
        p.nFrames = 2;
        p.pDarkField = m_dark.data();
        p.pFlatField = m_flat.data();
        p.nPixels = 3;
        p.nBits = bits;
        p.dMinMean = minMean;
        return p;
    }

    std::vector<uint8_t> m_a8{10, 20, 30}, m_b8{12, 22, 34};
    std::vector<uint16_t> m_a16{1000, 2000, 3000}, m_b16{1200, 2200, 3400};
    void* m_frames8[2] = {m_a8.data(), m_b8.data()};
    void* m_frames16[2] = {m_a16.data(), m_b16.data()};
    std::vector<double> m_dark = std::vector<double>(3, -5.0);
    std::vector<double> m_flat = std::vector<double>(3, -5.0);
};

TEST_F(FieldCalibration, DarkFieldIsEachPixelsExcessOverTheDarkest) {
    VN_FieldCalibrationParams p = Params(8, 1e9);
    ASSERT_EQ(FGSTATUS_OK, VN_CalibrateDarkField(p));
    EXPECT_EQ(11.0, p.dMinMean);
    EXPECT_EQ((std::vector<double>{0.0, 10.0, 21.0}), m_dark);

    // A starting value below every mean keeps the plain means.
    p = Params(8, 0.0);
    ASSERT_EQ(FGSTATUS_OK, VN_CalibrateDarkField(p));
    EXPECT_EQ(0.0, p.dMinMean);
    EXPECT_EQ((std::vector<double>{11.0, 21.0, 32.0}), m_dark);
}

TEST_F(FieldCalibration, FlatFieldGainsBringEveryPixelToTheBrightestMean) {
    VN_FieldCalibrationParams p = Params(8, 1e9);
    ASSERT_EQ(FGSTATUS_OK, VN_CalibrateDarkField(p));
    ASSERT_EQ(FGSTATUS_OK, VN_CalibrateFlatField(p));
    // maxMean 32: k = 131072; every mean exceeds its dark value by 11.
    EXPECT_EQ(std::vector<double>(3, 131072.0 / 11.0), m_flat);

    // A dark value at or above the mean gives k itself.
    m_dark = {11.0, 30.0, 0.0};
    ASSERT_EQ(FGSTATUS_OK, VN_CalibrateFlatField(p));
    EXPECT_EQ((std::vector<double>{131072.0, 131072.0, 131072.0 / 32.0}), m_flat);
}

// Up to 8 bits the frames are bytes, from 9 bits 16-bit samples.
TEST_F(FieldCalibration, NineBitsSelectSixteenBitSamples) {
    VN_FieldCalibrationParams p = Params(9, 1e9);
    ASSERT_EQ(FGSTATUS_OK, VN_CalibrateDarkField(p));
    EXPECT_EQ(1100.0, p.dMinMean);
    EXPECT_EQ((std::vector<double>{0.0, 1000.0, 2100.0}), m_dark);
    ASSERT_EQ(FGSTATUS_OK, VN_CalibrateFlatField(p));
    EXPECT_EQ(std::vector<double>(3, 3200.0 * 4096.0 / 1100.0), m_flat);
}

TEST_F(FieldCalibration, CalibrationWithoutFramesIsRefusedAndTouchesNothing) {
    VN_FieldCalibrationParams p = Params(8, 1e9);
    p.nFrames = 0;
    EXPECT_EQ(FGSTATUS_INVALID_VALUE, VN_CalibrateDarkField(p));
    EXPECT_EQ(FGSTATUS_INVALID_VALUE, VN_CalibrateFlatField(p));
    EXPECT_EQ(std::vector<double>(3, -5.0), m_dark);
    EXPECT_EQ(std::vector<double>(3, -5.0), m_flat);
    EXPECT_EQ(1e9, p.dMinMean);

    p.nFrames = 2;
    p.nPixels = 0;
    EXPECT_EQ(FGSTATUS_OK, VN_CalibrateDarkField(p));
    EXPECT_EQ(FGSTATUS_OK, VN_CalibrateFlatField(p));
    EXPECT_EQ(std::vector<double>(3, -5.0), m_dark);
}

struct CorrectionCase {
    uint16_t sample;
    double dark;
    double gain;  // 0: no flat field
    int32_t bits;
    uint16_t expected;
};

TEST(FieldCorrection, SamplesLoseTheirDarkValueAndTakeTheirGain) {
    const CorrectionCase cases[] = {
        {5, 7.5, 0.0, 8, 0},              // dark above the sample
        {100, 20.7, 0.0, 8, 79},          // truncated toward zero
        {100, 20.7, 8192.0, 8, 158},      // a gain of 2
        {100, 100.0, 8192.0, 8, 0},       // dark equal to the sample
        {200, 0.0, 8192.0, 8, 255},       // saturates at the 8-bit maximum
        {60000, 0.0, 8192.0, 16, 65535},  // saturates at the 16-bit maximum
        {3000, 0.0, 8192.0, 12, 4095},    // a 12-bit sample saturates at 4095, not at 65535
        {1000, 0.0, 6144.0, 10, 1023},    // a 10-bit one at 1023
        {100, 0.0, 8192.0, 6, 63},        // a 6-bit one at 63
        {1000, 0.5, 4096.0, 12, 999},
        {300, -10.0, 0.0, 8, 255},  // a negative dark value cannot overflow the sample
    };
    for (const CorrectionCase& c : cases) {
        uint16_t src16 = c.sample, dst16 = 0xEEEE;
        uint8_t src8 = static_cast<uint8_t>(c.sample), dst8 = 0xEE;
        const bool bytes = c.bits < 9;
        if (bytes && c.sample > 255) src8 = 255;
        VN_FieldParameters p;
        p.pSrc = bytes ? static_cast<const void*>(&src8) : &src16;
        p.pDst = bytes ? static_cast<void*>(&dst8) : &dst16;
        p.pDarkField = &c.dark;
        p.pFlatField = c.gain != 0.0 ? &c.gain : nullptr;
        p.nSize = bytes ? 1 : 2;
        p.nBits = c.bits;
        ASSERT_EQ(FGSTATUS_OK, VN_ApplyFieldCorrection(p));
        EXPECT_EQ(c.expected, bytes ? dst8 : dst16) << c.sample << " dark " << c.dark << " gain " << c.gain;
    }
}

// nSize counts bytes: 2000 bytes of a 16-bit frame are 1000 samples.
TEST(FieldCorrection, SixteenBitFramesAreSizedInBytes) {
    std::vector<uint16_t> src(1001, 500), dst(1001, 7);
    std::vector<double> dark(1001, 100.0);
    VN_FieldParameters p;
    p.pSrc = src.data();
    p.pDst = dst.data();
    p.pDarkField = dark.data();
    p.nSize = 2000;
    p.nBits = 12;
    ASSERT_EQ(FGSTATUS_OK, VN_ApplyFieldCorrection(p));
    EXPECT_EQ(std::vector<uint16_t>(1000, 400), std::vector<uint16_t>(dst.begin(), dst.begin() + 1000));
    EXPECT_EQ(7, dst[1000]);
}

TEST(FieldCorrection, WithoutDarkFieldNothingIsCorrected) {
    const uint8_t src[2] = {10, 20};
    uint8_t dst[2] = {1, 2};
    const double flat[2] = {8192.0, 8192.0};
    VN_FieldParameters p;
    p.pSrc = src;
    p.pDst = dst;
    p.pFlatField = flat;
    p.nSize = 2;
    EXPECT_EQ(FGSTATUS_OK, VN_ApplyFieldCorrection(p));
    EXPECT_EQ(1, dst[0]);
    EXPECT_EQ(2, dst[1]);
}

// Frames that the correction cannot take as they are (packed samples, a
// depth it does not know, half a 16-bit sample) are refused and nothing is
// written.
TEST(FieldCorrection, FramesOfAnotherLayoutAreRefused) {
    const struct {
        const char* what;
        int32_t bits;
        uint32_t packedMode;
        uint64_t size;
        FGSTATUS status;
    } cases[] = {
        {"packed 12-bit", 12, 1, 6, FGSTATUS_FEATURE_NOT_IMPLEMENTED},
        {"packed reverse 10-bit", 10, 3, 6, FGSTATUS_FEATURE_NOT_IMPLEMENTED},
        {"0 bits", 0, 0, 6, FGSTATUS_INVALID_VALUE},
        {"17 bits", 17, 0, 6, FGSTATUS_INVALID_VALUE},
        {"odd size of 16-bit samples", 12, 0, 5, FGSTATUS_INVALID_VALUE},
    };
    for (const auto& c : cases) {
        const uint8_t src[6] = {10, 20, 30, 40, 50, 60};
        uint8_t dst[6] = {1, 2, 3, 4, 5, 6};
        const double dark[6] = {1, 1, 1, 1, 1, 1};
        VN_FieldParameters p;
        p.pSrc = src;
        p.pDst = dst;
        p.pDarkField = dark;
        p.nSize = c.size;
        p.nBits = c.bits;
        p.nPackedMode = c.packedMode;
        EXPECT_EQ(c.status, VN_ApplyFieldCorrection(p)) << c.what;
        EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4, 5, 6}), std::vector<uint8_t>(dst, dst + 6)) << c.what;
    }
}

TEST_F(FieldCalibration, PackedFramesAndUnknownDepthsAreRefusedAndTouchNothing) {
    const struct {
        int32_t bits;
        uint32_t packedMode;
        FGSTATUS status;
    } cases[] = {{12, 1, FGSTATUS_FEATURE_NOT_IMPLEMENTED},
                 {10, 3, FGSTATUS_FEATURE_NOT_IMPLEMENTED},
                 {0, 0, FGSTATUS_INVALID_VALUE},
                 {32, 0, FGSTATUS_INVALID_VALUE}};
    for (const auto& c : cases) {
        VN_FieldCalibrationParams p = Params(c.bits, 1e9);
        p.nPackedMode = c.packedMode;
        EXPECT_EQ(c.status, VN_CalibrateDarkField(p)) << c.bits << " bits, packed " << c.packedMode;
        EXPECT_EQ(std::vector<double>(3, -5.0), m_dark);
        m_dark = {0.0, 0.0, 0.0};
        EXPECT_EQ(c.status, VN_CalibrateFlatField(p)) << c.bits << " bits, packed " << c.packedMode;
        EXPECT_EQ(std::vector<double>(3, -5.0), m_flat);
        EXPECT_EQ(1e9, p.dMinMean);
        m_dark = std::vector<double>(3, -5.0);
    }
}

// The correction of one sample written out step by step: the difference
// truncated and saturated at the sample's largest value, then the product
// with the gain over 4096.
template <class T>
T CorrectedSample(T x, double dark, const double* gain, int32_t bits) {
    const double kMax = static_cast<double>((1u << bits) - 1u);
    const auto saturated = [&](double v) -> T {
        if (v >= kMax) return static_cast<T>(kMax);
        return v > 0.0 ? static_cast<T>(v) : T{0};
    };
    const T d = dark >= x ? T{0} : saturated(x - dark);
    return gain == nullptr ? d : saturated(static_cast<double>(d) * *gain * (1.0 / 4096.0));
}

// Whole frames (longer than the correction's blocks, of odd length) with
// fields that push samples below 0, above the maximum and into NaN, corrected
// in place and into another buffer, equal the step-by-step correction.
template <class T>
void ExpectFramesCorrectedSampleBySample(int32_t bits) {
    constexpr size_t kCount = 3 * 1024 + 5;
    std::mt19937 random(6);
    // Gains up to 300 saturate most samples, those up to 2 few.
    std::uniform_real_distribution<double> darkValue(-50.0, 300.0), gainValue(0.0, 4096.0 * 300.0),
        smallGain(0.0, 4096.0 * 2.0);
    std::uniform_int_distribution<int> sample(0, static_cast<int>((1u << bits) - 1u));
    std::vector<T> src(kCount);
    std::vector<double> dark(kCount), flat(kCount);
    for (size_t i = 0; i < kCount; ++i) {
        src[i] = static_cast<T>(sample(random));
        dark[i] = darkValue(random);
        flat[i] = i % 2 == 0 ? gainValue(random) : smallGain(random);
    }
    dark[7] = std::numeric_limits<double>::quiet_NaN();
    flat[9] = std::numeric_limits<double>::quiet_NaN();
    flat[11] = std::numeric_limits<double>::infinity();
    src[11] = 0;
    flat[12] = -4096.0;
    for (bool withGain : {false, true}) {
        std::vector<T> expected(kCount);
        for (size_t i = 0; i < kCount; ++i)
            expected[i] = CorrectedSample<T>(src[i], dark[i], withGain ? &flat[i] : nullptr, bits);
        VN_FieldParameters p;
        p.pSrc = src.data();
        p.pDarkField = dark.data();
        p.pFlatField = withGain ? flat.data() : nullptr;
        p.nSize = kCount * sizeof(T);
        p.nBits = bits;
        std::vector<T> dst(kCount);
        p.pDst = dst.data();
        ASSERT_EQ(FGSTATUS_OK, VN_ApplyFieldCorrection(p));
        EXPECT_EQ(expected, dst) << bits << " bits, gain " << withGain;
        std::vector<T> inPlace = src;
        p.pSrc = p.pDst = inPlace.data();
        ASSERT_EQ(FGSTATUS_OK, VN_ApplyFieldCorrection(p));
        EXPECT_EQ(expected, inPlace) << bits << " bits in place, gain " << withGain;
    }
}

// Every build of the correction loop the processor can run.
TEST(FieldCorrection, WholeFramesEqualTheCorrectionSampleBySample) {
    for (VectorLevel level : {VectorLevel::kBaseline, VectorLevel::kAvx2, VectorLevel::kAvx512}) {
        const VectorLevel previous = CapVectorLevel(level);
        if (ActiveVectorLevel() == level) {
            SCOPED_TRACE(static_cast<int>(level));
            ExpectFramesCorrectedSampleBySample<uint8_t>(6);
            ExpectFramesCorrectedSampleBySample<uint8_t>(8);
            ExpectFramesCorrectedSampleBySample<uint16_t>(10);
            ExpectFramesCorrectedSampleBySample<uint16_t>(12);
            ExpectFramesCorrectedSampleBySample<uint16_t>(16);
        }
        CapVectorLevel(previous);
    }
}

}  // namespace
}  // namespace FieldCorrection_test
