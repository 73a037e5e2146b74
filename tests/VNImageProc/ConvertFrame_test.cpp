// Display conversion of frames: the shift and window modes, histograms and
// the refusals.

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "ConvertFrame.h"
#include "ImageProcTestSupport.h"
#include "Internal/ConvertFrameModes.h"
#include "Internal/DisplayWindow.h"

namespace ConvertFrame_test {
namespace {

// The window formula sample by sample, as the display defines it: in
// integers, each quotient truncated.
uint8_t WindowReference(int64_t x, int32_t nMin, int32_t nMax) {
    // Widened before subtracting, since the distance between two 32-bit limits may not fit 32
    // bits. A reversed window gives a negative range; equal limits must not get here, as the range
    // is a divisor.
    const int64_t range = int64_t{nMax} - nMin;
    // The quotients are truncated separately, which is not the same as scaling x - nMin once. For
    // window [10, 138] sample 128 gives 32640 / 128 - 2550 / 128 = 255 - 19 = 236, while 118 * 255
    // / 128 would give 235.
    const int64_t v = x * 255 / range - int64_t{nMin} * 255 / range;
    return v > 255 ? 255 : v < 0 ? 0 : static_cast<uint8_t>(v);
}

// Describes whole vectors, with nSrcBits set to the full width of T; tests of narrower samples
// override it. The parameters hold raw pointers, so the vectors must outlive them and must not be
// reallocated before the call. The window limits and histograms are left for the test to set.
template <class T>
VN_ConvertFrame_Params Params(std::vector<T>& src, std::vector<uint8_t>& dst) {
    VN_ConvertFrame_Params p;
    p.pSrc = src.data();
    p.pDst = dst.data();
    p.nPixels = src.size();
    p.nSrcBits = 8 * sizeof(T);
    p.nDstBits = 8;
    return p;
}

struct ShiftCase {
    uint16_t sample;
    uint32_t srcBits;
    uint8_t expected;
};

TEST(ConvertFrame, ShiftModeKeepsTheTopBitsOfEachSample) {
    // The shift is srcBits - 8: 0x0123 with 12 bits moves right by 4 and gives 0x12, and 0x03FF
    // with 10 bits moves by 2 and gives 0xFF. For 40 bits it would be 32, which C++ leaves
    // undefined on a 32-bit operand, so the converter cannot simply apply it.
    const ShiftCase cases[] = {
        {0x0FFF, 12, 0xFF}, {0x0123, 12, 0x12}, {0x03FF, 10, 0xFF},
        {0xABCD, 16, 0xAB}, {0x0ABC, 8, 0xBC},  // no shift: the low 8 bits
        {0x00AB, 6, 0xAB},                      // a source narrower than the destination is not shifted
        {0xFFFF, 40, 0x00},                     // a shift past the sample's width leaves 0
    };
    for (const ShiftCase& c : cases) {
        std::vector<uint16_t> src{c.sample};
        // 0x55 is none of the expected values, so a byte that was never written fails the
        // comparison.
        std::vector<uint8_t> dst{0x55};
        VN_ConvertFrame_Params p = Params(src, dst);
        p.nSrcBits = c.srcBits;
        EXPECT_EQ(FGSTATUS_OK, ConvertFrameInMode<unsigned short>(p, CONVERT_FRAME_SHIFT));
        EXPECT_EQ(c.expected, dst[0]) << std::hex << c.sample << " " << std::dec << c.srcBits;
    }
}

TEST(ConvertFrame, ShiftModeLeavesHistogramsReset) {
    std::vector<uint16_t> src{1, 2, 3};
    std::vector<uint8_t> dst(3);
    std::vector<VN_HistogramData> histograms(1);
    // Old counts that the call has to clear. The samples 1, 2 and 3 would fall into these 16 bins,
    // so all zeros afterwards also shows that the shift mode counts nothing.
    histograms[0].bins.assign(16, 7.0);
    VN_ConvertFrame_Params p = Params(src, dst);
    p.pHistograms = &histograms;
    ASSERT_EQ(FGSTATUS_OK, ConvertFrameInMode<unsigned short>(p, CONVERT_FRAME_SHIFT));
    EXPECT_EQ(std::vector<double>(16, 0.0), histograms[0].bins);
    // The reset extremes are crossed: the minimum is the number of bins and the maximum is -1,
    // which marks a record that has seen no sample.
    EXPECT_EQ(16, histograms[0].nMinValue);
    EXPECT_EQ(-1, histograms[0].nMaxValue);
    EXPECT_EQ(-1.0, histograms[0].dPeak);
}

TEST(ConvertFrame, WindowSpreadsMinimumToMaximumOverTheDisplayRange) {
    // The window is 255 wide, so each step is one grey level: 227 becomes 227 - 100 = 127, while
    // 50 and 400 lie outside and are clamped to 0 and 255.
    std::vector<uint16_t> src{100, 355, 50, 400, 227};
    std::vector<uint8_t> dst(src.size());
    VN_ConvertFrame_Params p = Params(src, dst);
    p.nMin = 100;
    p.nMax = 355;
    ASSERT_EQ(FGSTATUS_OK, ConvertFrameInMode<unsigned short>(p, CONVERT_FRAME_WINDOW));
    EXPECT_EQ((std::vector<uint8_t>{0, 255, 0, 255, 127}), dst);
}

// Every possible sample against the formula, for windows whose scale is no
// exact binary fraction and for a reversed window.
TEST(ConvertFrame, WindowMatchesTheFormulaForEverySampleValue) {
    // One sample for each 16-bit value, with the index equal to the sample, so x below serves as
    // both.
    std::vector<uint16_t> src(65536);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint16_t>(i);
    // In {-300, 7} the upper limit itself shows 254: 1785 / 307 + 76500 / 307 = 5 + 249, and only
    // sample 8 reaches 255. In the reversed {900, 100} the range is -800, so sample 900 gives -286
    // + 286 = 0 and sample 100 gives -31 + 286 = 255: smaller samples show brighter.
    const std::pair<int32_t, int32_t> windows[] = {{0, 4095}, {0, 1023}, {17, 60000}, {-300, 7}, {900, 100}};
    for (const auto& [nMin, nMax] : windows) {
        std::vector<uint8_t> dst(src.size());
        VN_ConvertFrame_Params p = Params(src, dst);
        p.nMin = nMin;
        p.nMax = nMax;
        ASSERT_EQ(FGSTATUS_OK, ConvertFrameInMode<unsigned short>(p, CONVERT_FRAME_WINDOW));
        for (size_t x = 0; x < src.size(); ++x)
            ASSERT_EQ(WindowReference(static_cast<int64_t>(x), nMin, nMax), dst[x])
                << x << " in " << nMin << ".." << nMax;
    }
}

// Where the quotients' fractions would add up to a whole step in floating
// point, the integer formula keeps the truncated quotients apart: window
// [1, 10] shows sample 7 as 198 - 28 = 170, not 169.
TEST(ConvertFrame, WindowComputesInIntegers) {
    // The range is 9 and the truncated offset 255 / 9 = 28. Sample 1 gives 28 - 28 = 0, 10 gives
    // 283 - 28 = 255 and 4 gives 113 - 28 = 85.
    std::vector<uint16_t> wide{7, 1, 10, 4};
    std::vector<uint8_t> narrow{7, 1, 10, 4};
    for (const bool eightBits : {false, true}) {
        SCOPED_TRACE(eightBits ? "8-bit source" : "16-bit source");
        std::vector<uint8_t> dst(4);
        VN_ConvertFrame_Params p = eightBits ? Params(narrow, dst) : Params(wide, dst);
        p.nMin = 1;
        p.nMax = 10;
        // The template argument must match the vector behind p, because pSrc carries no type of
        // its own.
        ASSERT_EQ(FGSTATUS_OK, eightBits ? ConvertFrameInMode<unsigned char>(p, CONVERT_FRAME_WINDOW)
                                         : ConvertFrameInMode<unsigned short>(p, CONVERT_FRAME_WINDOW));
        EXPECT_EQ((std::vector<uint8_t>{170, 0, 255, 85}), dst);
    }
    // The table is indexed by the sample itself and has to agree with the frame conversion above.
    EXPECT_EQ(170, DisplayWindow16::For(1, 10).Table()[7]);
}

// Typical windows run the single-precision form, which the plan has checked
// against the formula; windows it cannot hold use the table.
TEST(ConvertFrame, WindowsChooseTheirForm) {
    EXPECT_TRUE(DisplayWindow16::For(100, 3995).UsesSinglePrecision());
    EXPECT_TRUE(DisplayWindow16::For(0, 4095).UsesSinglePrecision());
    // Two windows that must fall back to the table: one vastly wider than the sample range, and
    // one whose limits are reversed.
    EXPECT_FALSE(DisplayWindow16::For(0, 1 << 30).UsesSinglePrecision());
    EXPECT_FALSE(DisplayWindow16::For(900, 100).UsesSinglePrecision());
    EXPECT_EQ(127, DisplayWindow16::For(100, 355).Table()[227]);
}

// Long frames run the vector loops, also over their own source.
TEST(ConvertFrame, LongFramesConvertInPlaceToo) {
    std::vector<uint16_t> src(1000);
    // The remainder keeps every sample within 12 bits, which the shift by 4 further down relies on
    // to fit a byte.
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint16_t>(i * 37 % 4096);
    // The conversion overwrites its source, so the expected values must be computed from a copy.
    const std::vector<uint16_t> original = src;
    std::vector<uint8_t> unused;
    VN_ConvertFrame_Params p = Params(src, unused);
    // A null destination makes the source buffer receive the result. Byte i lands inside sample i
    // / 2, so a vector loop has to load a block of samples before it stores that block's bytes.
    p.pDst = nullptr;
    p.nMin = 100;
    p.nMax = 3995;
    ASSERT_EQ(FGSTATUS_OK, ConvertFrameInMode<unsigned short>(p, CONVERT_FRAME_WINDOW));
    const auto* bytes = reinterpret_cast<const uint8_t*>(src.data());
    for (size_t i = 0; i < original.size(); ++i) ASSERT_EQ(WindowReference(original[i], 100, 3995), bytes[i]) << i;

    // Assigning a vector of the same size reuses the storage, so p.pSrc and bytes still point at
    // the samples.
    src = original;
    p.nSrcBits = 12;
    ASSERT_EQ(FGSTATUS_OK, ConvertFrameInMode<unsigned short>(p, CONVERT_FRAME_SHIFT));
    for (size_t i = 0; i < original.size(); ++i) ASSERT_EQ(original[i] >> 4, bytes[i]) << i;
}

TEST(ConvertFrame, EightBitSourcesConvertInBothModes) {
    std::vector<uint8_t> src{0, 10, 128, 255};
    std::vector<uint8_t> dst(src.size());
    VN_ConvertFrame_Params p = Params(src, dst);
    ASSERT_EQ(FGSTATUS_OK, ConvertFrameInMode<unsigned char>(p, CONVERT_FRAME_SHIFT));
    // With 8 source bits and 8 destination bits the shift is 0, so the bytes come through
    // unchanged.
    EXPECT_EQ(src, dst);
    p.nMin = 10;
    p.nMax = 138;
    ASSERT_EQ(FGSTATUS_OK, ConvertFrameInMode<unsigned char>(p, CONVERT_FRAME_WINDOW));
    for (size_t i = 0; i < src.size(); ++i) EXPECT_EQ(WindowReference(src[i], 10, 138), dst[i]);
}

// 8-bit windows against the formula for every sample value, the full
// window (every value onto itself) among them, apart and in place.
TEST(ConvertFrame, EightBitWindowsMatchTheFormulaApartAndInPlace) {
    std::vector<uint8_t> src(256 * 3);
    // 7 is odd, so i * 7 modulo 256 takes each byte value exactly once per 256 samples; the frame
    // holds every value three times, in scattered order.
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 7);
    const std::pair<int32_t, int32_t> windows[] = {{0, 255}, {0, 254}, {1, 255}, {10, 138}, {-5, 300}, {200, 20}};
    for (const auto& [nMin, nMax] : windows) {
        SCOPED_TRACE(testing::Message() << nMin << ".." << nMax);
        std::vector<uint8_t> dst(src.size(), 0xEE);
        VN_ConvertFrame_Params p = Params(src, dst);
        p.nMin = nMin;
        p.nMax = nMax;
        ASSERT_EQ(FGSTATUS_OK, ConvertFrameInMode<unsigned char>(p, CONVERT_FRAME_WINDOW));
        std::vector<uint8_t> inPlace = src;
        VN_ConvertFrame_Params q = Params(inPlace, inPlace);
        // Params has just pointed the destination at the source; null instead selects the in-place
        // path through the missing destination.
        q.pDst = nullptr;
        q.nMin = nMin;
        q.nMax = nMax;
        ASSERT_EQ(FGSTATUS_OK, ConvertFrameInMode<unsigned char>(q, CONVERT_FRAME_WINDOW));
        for (size_t i = 0; i < src.size(); ++i) {
            ASSERT_EQ(WindowReference(src[i], nMin, nMax), dst[i]) << i;
            ASSERT_EQ(dst[i], inPlace[i]) << i;
        }
    }
}

// Red samples land in record 0, green in 1, blue in 2.
TEST(ConvertFrame, HistogramsTakeTheInterleavedChannelsInTurn) {
    std::vector<uint16_t> src{10, 20, 30, 12, 20, 33, 10, 25, 31};
    std::vector<uint8_t> dst(src.size());
    std::vector<VN_HistogramData> histograms(3);
    // Stale bins and a nonzero nReset, so the checks below can tell that the call starts each
    // record afresh and clears the flag.
    for (auto& h : histograms) {
        h.bins.assign(64, 5.0);
        h.nReset = 9;
    }
    VN_ConvertFrame_Params p = Params(src, dst);
    p.nMin = 0;
    // Window 0 to 255 maps each of these samples onto itself, so the final check also shows that
    // counting does not disturb the conversion.
    p.nMax = 255;
    p.pHistograms = &histograms;
    ASSERT_EQ(FGSTATUS_OK, ConvertFrameInMode<unsigned short>(p, CONVERT_FRAME_WINDOW));

    // Sample i belongs to record i % 3. Record 0 thus sees 10, 12 and 10: bin 10 holds 2, bin 12
    // holds 1, and the peak is the count 2, not the value 10.
    const struct {
        int32_t min, max;
        double peak;
        std::vector<std::pair<int, double>> counts;
    } expected[] = {
        {10, 12, 2.0, {{10, 2.0}, {12, 1.0}}},
        {20, 25, 2.0, {{20, 2.0}, {25, 1.0}}},
        {30, 33, 1.0, {{30, 1.0}, {31, 1.0}, {33, 1.0}}},
    };
    for (size_t c = 0; c < 3; ++c) {
        const VN_HistogramData& h = histograms[c];
        // Expands the sparse list to all 64 bins, so a count in an unexpected bin fails too.
        std::vector<double> bins(64, 0.0);
        for (const auto& [value, count] : expected[c].counts) bins[value] = count;
        EXPECT_EQ(bins, h.bins) << "channel " << c;
        EXPECT_EQ(expected[c].min, h.nMinValue) << "channel " << c;
        EXPECT_EQ(expected[c].max, h.nMaxValue) << "channel " << c;
        EXPECT_EQ(expected[c].peak, h.dPeak) << "channel " << c;
        EXPECT_EQ(0u, h.nReset);
    }
    EXPECT_EQ((std::vector<uint8_t>{10, 20, 30, 12, 20, 33, 10, 25, 31}), dst);
}

// A sample beyond the bins is counted nowhere, but the minimum and maximum
// follow it; the peak is the largest bin, 0 when no sample was counted; a
// record without bins still reports its extremes.
TEST(ConvertFrame, SamplesBeyondTheBinsAreCountedInNoBin) {
    // In the first case 3, 5 and 9 fit the 16 bins, which makes 3 counted samples with a peak of
    // 1, while 200 and 70 only move the maximum.
    const struct {
        std::vector<uint16_t> samples;
        size_t bins;
        int32_t min, max;
        double peak, counted;
    } cases[] = {
        {{3, 200, 5, 70, 9}, 16, 3, 200, 1.0, 3.0},
        {{200, 70, 20}, 16, 20, 200, 0.0, 0.0},  // every sample beyond the bins
        {{3, 200, 5, 70, 9}, 0, 3, 200, 0.0, 0.0},
        {{}, 16, 16, -1, 0.0, 0.0},  // no sample: the reset extremes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.samples) + " into " + std::to_string(c.bins) + " bins");
        std::vector<uint16_t> src = c.samples;
        src.push_back(0);  // not converted: keeps the source pointer valid for no samples
        std::vector<uint8_t> dst(src.size());
        std::vector<VN_HistogramData> histograms(1);
        histograms[0].bins.assign(c.bins, 4.0);
        VN_ConvertFrame_Params p = Params(src, dst);
        // Leaves out the extra 0 appended above, which would otherwise become the minimum and add
        // a count.
        p.nPixels = c.samples.size();
        p.nMin = 0;
        p.nMax = 255;
        p.pHistograms = &histograms;
        ASSERT_EQ(FGSTATUS_OK, ConvertFrameInMode<unsigned short>(p, CONVERT_FRAME_WINDOW));
        EXPECT_EQ(c.min, histograms[0].nMinValue);
        EXPECT_EQ(c.max, histograms[0].nMaxValue);
        EXPECT_EQ(c.peak, histograms[0].dPeak);
        EXPECT_EQ(c.counted, std::accumulate(histograms[0].bins.begin(), histograms[0].bins.end(), 0.0));
    }
}

TEST(ConvertFrame, AnEmptyHistogramListCountsAsNone) {
    std::vector<uint16_t> src{1, 2};
    std::vector<uint8_t> dst(2);
    std::vector<VN_HistogramData> none;
    VN_ConvertFrame_Params p = Params(src, dst);
    p.nMin = 0;
    p.nMax = 255;
    // The pointer is set but there is no record a sample could go to, so the call must convert as
    // if no histograms were given.
    p.pHistograms = &none;
    EXPECT_EQ(FGSTATUS_OK, ConvertFrameInMode<unsigned short>(p, CONVERT_FRAME_WINDOW));
    EXPECT_EQ((std::vector<uint8_t>{1, 2}), dst);
}

TEST(ConvertFrame, WithoutDestinationTheResultOverwritesTheSourceStart) {
    std::vector<uint16_t> src{0x0100, 0x0200, 0x0300, 0x0400};
    std::vector<uint8_t> unused;
    VN_ConvertFrame_Params p = Params(src, unused);
    p.pDst = nullptr;
    p.nSrcBits = 12;
    ASSERT_EQ(FGSTATUS_OK, ConvertFrameInMode<unsigned short>(p, CONVERT_FRAME_SHIFT));
    const auto* bytes = reinterpret_cast<const uint8_t*>(src.data());
    EXPECT_EQ((std::vector<uint8_t>{0x10, 0x20, 0x30, 0x40}), std::vector<uint8_t>(bytes, bytes + 4));
    // The four result bytes cover src[0] and src[1]; src[2] is the first sample behind them.
    EXPECT_EQ(0x0300, src[2]);  // beyond the first nPixels bytes nothing changes

    std::vector<uint16_t> window{100, 355, 227};
    // Built anew, which also returns nSrcBits from 12 to 16 and points p at the other vector.
    p = Params(window, unused);
    p.pDst = nullptr;
    p.nMin = 100;
    p.nMax = 355;
    ASSERT_EQ(FGSTATUS_OK, ConvertFrameInMode<unsigned short>(p, CONVERT_FRAME_WINDOW));
    bytes = reinterpret_cast<const uint8_t*>(window.data());
    EXPECT_EQ((std::vector<uint8_t>{0, 255, 127}), std::vector<uint8_t>(bytes, bytes + 3));
}

TEST(ConvertFrame, RefusalsWriteNothing) {
    std::vector<uint16_t> src{1, 2, 3};
    std::vector<uint8_t> dst(3, 0xAA);
    std::vector<VN_HistogramData> histograms(1);
    histograms[0].bins.assign(4, 2.0);
    VN_ConvertFrame_Params p = Params(src, dst);
    p.pHistograms = &histograms;

    // Equal limits give a range of 0, by which the window formula would divide.
    p.nMin = p.nMax = 7;
    EXPECT_EQ(FGSTATUS_INVALID_VALUE, ConvertFrameInMode<unsigned short>(p, CONVERT_FRAME_WINDOW));
    EXPECT_EQ(std::vector<uint8_t>(3, 0xAA), dst);
    // The old counts survive, so the arguments must be checked before the histograms are reset.
    EXPECT_EQ(std::vector<double>(4, 2.0), histograms[0].bins);

    // Gives the window a width again, so the null source is the only reason left for a refusal; it
    // has a status of its own.
    p.nMax = 8;
    p.pSrc = nullptr;
    EXPECT_EQ(FGSTATUS_MEMORY_ERROR, ConvertFrameInMode<unsigned short>(p, CONVERT_FRAME_WINDOW));
    EXPECT_EQ(std::vector<uint8_t>(3, 0xAA), dst);
    EXPECT_EQ(std::vector<double>(4, 2.0), histograms[0].bins);

    // A window without width is no concern of the shift.
    p.pSrc = src.data();
    p.nMax = 7;
    EXPECT_EQ(FGSTATUS_OK, ConvertFrameInMode<unsigned short>(p, CONVERT_FRAME_SHIFT));
}

TEST(ConvertFrame, NoSamplesConvertNothing) {
    std::vector<uint16_t> src{1};
    std::vector<uint8_t> dst{0xAA};
    VN_ConvertFrame_Params p = Params(src, dst);
    // The buffers are real and only the count is 0, so a converter that handles at least one
    // sample would change the 0xAA.
    p.nPixels = 0;
    p.nMin = 0;
    p.nMax = 10;
    EXPECT_EQ(FGSTATUS_OK, ConvertFrameInMode<unsigned short>(p, CONVERT_FRAME_WINDOW));
    EXPECT_EQ(FGSTATUS_OK, ConvertFrameInMode<unsigned short>(p, CONVERT_FRAME_SHIFT));
    EXPECT_EQ(0xAA, dst[0]);
}

TEST(ConvertFrame, AnUnknownModeOnlyResetsTheHistograms) {
    std::vector<uint16_t> src{1};
    std::vector<uint8_t> dst{0xAA};
    std::vector<VN_HistogramData> histograms(1);
    histograms[0].bins.assign(4, 2.0);
    VN_ConvertFrame_Params p = Params(src, dst);
    p.pHistograms = &histograms;
    // Mode 2 is neither shift nor window. It still reports success, so the status does not tell a
    // caller that nothing was converted.
    EXPECT_EQ(FGSTATUS_OK, ConvertFrameInMode<unsigned short>(p, 2));
    EXPECT_EQ(0xAA, dst[0]);
    EXPECT_EQ(std::vector<double>(4, 0.0), histograms[0].bins);
}

// Without the debug setting the library converts through the window.
TEST(ConvertFrame, TheLibraryCallUsesTheWindowByDefault) {
    std::vector<uint16_t> src{227};
    std::vector<uint8_t> dst(1);
    VN_ConvertFrame_Params p = Params(src, dst);
    p.nMin = 100;
    p.nMax = 355;
    // The result tells the modes apart: the window gives 227 - 100 = 127, while a shift by 16 - 8
    // bits would give 0.
    ASSERT_EQ(FGSTATUS_OK, VN_ConvertFrame<unsigned short>(p));
    EXPECT_EQ(127, dst[0]);
}

}  // namespace
}  // namespace ConvertFrame_test
