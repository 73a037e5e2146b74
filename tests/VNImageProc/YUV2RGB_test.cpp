// YUV and YCbCr to RGB: the explicit-matrix and data-type forms, the reading
// of the coefficient file and the initialisation.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "ImageProcTestSupport.h"
#include "Internal/YUVConfiguration.h"
#include "YUV2RGB.h"

namespace YUV2RGB_test {
namespace {

using ImageProcTest::LogRecords;
using ImageProcTest::TempFolder;

// Checks the conversion to RGB at three levels: with a matrix and offsets given by the caller,
// with a data type that selects installed coefficients, and with coefficients read from a JSON
// file. The tests that convert YCbCr by data type first call VN_ImageProc_Initialize, whose result
// lasts beyond the call, so they must also pass when another test has already initialised the
// library. The tests of the reader write a file in their own folder and inspect the
// YUVConfiguration it fills. That structure can be passed straight to the explicit-matrix form.
constexpr VN_YUV_Matrix kIdentity = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};

// A coefficient file whose "YUV" section is `yuv`; the two others are sound.
std::string ConfigurationWithYUV(const std::string& yuv) {
    // The shifts are written as integers and the matrix entries with a decimal point, because the
    // reader refuses the other kind in either place. Sound sections keep the count of fault
    // records to those of the YUV section.
    const std::string sound =
        R"({"YUV_Shift": [-16, -128, -128], "CoefficientsSelector": "I",
            "I": [[1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0]]})";
    return R"({"YUV2RGB": {"YUV": )" + yuv + R"(, "YCBCR601": )" + sound + R"(, "YCBCR709": )" + sound + "}}";
}

class YUVConfigurationTest : public ::testing::Test {
protected:
    // Returns the configuration even when the status is not the expected one, so a caller can
    // inspect what a failed or partial read left behind. The file is closed before it is read, and
    // a second call in one test replaces it.
    YUVConfiguration Read(const std::string& text, uint32_t expected = FGSTATUS_OK) {
        const std::string path = m_folder.File("VN_ImageProc.JSON");
        ImageProcTest::WriteText(path, text);
        YUVConfiguration config;
        EXPECT_EQ(expected, ReadYUVConfiguration(path, config));
        return config;
    }

    TempFolder m_folder;
    // Collects from the start of the test, so its counts cover all reads made in it.
    LogRecords m_log{ImageProcTest::kLogger};
};

TEST(YUV2RGB, ExplicitMatrixAddsOffsetsAndClampsToTheBitness) {
    const int offsets[3] = {-16, 0, 10};
    double r = -1, g = -1, b = -1;
    EXPECT_EQ(VN_RESULT_IMAGEPROC_YUV_CONVERTED,
              VN_YUV2RGB<VN_YUV_Bitness_8>(116, 20, 30, r, g, b, &kIdentity, offsets));
    // The offsets are added before the matrix is applied: 116 - 16 = 100, 20 + 0 = 20 and 30 + 10
    // = 40.
    EXPECT_EQ(100.0, r);
    EXPECT_EQ(20.0, g);
    EXPECT_EQ(40.0, b);

    // Rows yield R, G and B, and columns weigh the three inputs. The first row overshoots the
    // range, the second goes negative, and the third gives 0.5 * 60000 + 0.5 * 3 = 30001.5.
    const VN_YUV_Matrix gain = {{10.0, 0.0, 0.0}, {-1.0, 0.0, 0.0}, {0.5, 0.5, 0.0}};
    const int none[3] = {0, 0, 0};
    const struct {
        unsigned int (*convert)(int, int, int, double&, double&, double&, const VN_YUV_Matrix*, const int*);
        double max;
    } bitnesses[] = {
        {VN_YUV2RGB<VN_YUV_Bitness_8>, 255.0},    {VN_YUV2RGB<VN_YUV_Bitness_10>, 1023.0},
        {VN_YUV2RGB<VN_YUV_Bitness_12>, 4095.0},  {VN_YUV2RGB<VN_YUV_Bitness_14>, 16383.0},
        {VN_YUV2RGB<VN_YUV_Bitness_16>, 65535.0},
    };
    for (const auto& bitness : bitnesses) {
        bitness.convert(60000, 3, 0, r, g, b, &gain, none);
        EXPECT_EQ(bitness.max, r);
        EXPECT_EQ(0.0, g);
        // Up to 14 bits the limit is lower than 30001.5 and wins. At 16 bits the fraction
        // survives, which shows that results are not rounded.
        EXPECT_EQ(std::min(30001.5, bitness.max), b);
    }
}

TEST(YUV2RGB, DataTypesOtherThanYUVAndYCbCrAreRefused) {
    // Three different starting values show that a refused call leaves its outputs alone.
    double r = 1, g = 2, b = 3;
    for (_video_data_type type : {DATA_TYPE_RGB, DATA_TYPE_MONO, DATA_TYPE_BAYER, DATA_TYPE_INVALID}) {
        EXPECT_EQ(VN_RESULT_IMAGEPROC_UNSUPPORTED_DATA_TYPE, VN_YUV2RGB<VN_YUV_Bitness_10>(5, 5, 5, r, g, b, type));
        EXPECT_EQ(1.0, r);
        EXPECT_EQ(2.0, g);
        EXPECT_EQ(3.0, b);
    }
}

// The file installed beside the library: ITU-R BT.601 and BT.709 in studio
// range, so black and white of both land on 0 and the maximum.
TEST(YUV2RGB, TheInstalledFileConvertsStudioRangeYCbCr) {
    // The null argument leaves the library to its own defaults. The conversions below mean nothing
    // without coefficients, so a failure ends the test here.
    ASSERT_EQ(FGSTATUS_OK, VN_ImageProc_Initialize(nullptr));
    for (_video_data_type type : {DATA_TYPE_YCBCR601, DATA_TYPE_YCBCR709}) {
        double r = -1, g = -1, b = -1;
        VN_YUV2RGB<VN_YUV_Bitness_8>(16, 128, 128, r, g, b, type);
        EXPECT_NEAR(0.0, r, 1e-6);
        EXPECT_NEAR(0.0, g, 1e-6);
        EXPECT_NEAR(0.0, b, 1e-6);
        // 940 and 512 are the 8-bit white codes 235 and 128 times four.
        VN_YUV2RGB<VN_YUV_Bitness_10>(940, 512, 512, r, g, b, type);
        // White gives 4 * 255 = 1020, not the 10-bit limit of 1023, because the offsets grow by
        // four while the matrix stays the same: (940 - 64) * 255 / 219 = 1020.
        EXPECT_NEAR(1020.0, r, 0.01);
        EXPECT_NEAR(1020.0, g, 0.01);
        EXPECT_NEAR(1020.0, b, 0.01);
    }
    // Pure red of BT.601 8-bit (Y 81, Cb 90, Cr 240) and of BT.709 (63, 102, 240).
    double r, g, b;
    // The input codes are rounded to whole numbers, hence the wider tolerance. With the usual
    // BT.601 factors red is about 1.164 * 65 + 1.596 * 112 = 254.4.
    VN_YUV2RGB<VN_YUV_Bitness_8>(81, 90, 240, r, g, b, DATA_TYPE_YCBCR601);
    EXPECT_NEAR(255.0, r, 1.5);
    EXPECT_NEAR(0.0, g, 1.5);
    EXPECT_NEAR(0.0, b, 1.5);
    VN_YUV2RGB<VN_YUV_Bitness_8>(63, 102, 240, r, g, b, DATA_TYPE_YCBCR709);
    EXPECT_NEAR(255.0, r, 1.5);
    EXPECT_NEAR(0.0, g, 1.5);
    EXPECT_NEAR(0.0, b, 1.5);
    // Full-range YUV: grey stays grey.
    VN_YUV2RGB<VN_YUV_Bitness_8>(77, 128, 128, r, g, b, DATA_TYPE_YUV);
    // Both chroma values cancel against their offset of -128, so the comparison can be exact.
    EXPECT_EQ(77.0, r);
    EXPECT_EQ(77.0, g);
    EXPECT_EQ(77.0, b);
}

// The installed BT.601 coefficients against OpenCV's own studio-range BT.601
// conversion of UYVY frames, on a grid spanning the legal range of Y, Cb and
// Cr: each colour agrees to within one level (OpenCV works in 20-bit fixed
// point and rounds, the library keeps doubles).
TEST(YUV2RGB, TheInstalledBT601CoefficientsConvertAsOpenCV) {
    ASSERT_EQ(FGSTATUS_OK, VN_ImageProc_Initialize(nullptr));
    std::vector<cv::Vec4b> quads;  // U Y V Y: two pixels of the same Y, Cb and Cr
    // Luma runs in steps of 9 and ends at 232, and both chroma values run from 16 to 240 in steps
    // of 8. That makes 25 * 29 * 29 = 21025 colours.
    for (int y = 16; y <= 235; y += 9)
        for (int cb = 16; cb <= 240; cb += 8)
            for (int cr = 16; cr <= 240; cr += 8)
                quads.emplace_back(static_cast<uint8_t>(cb), static_cast<uint8_t>(y), static_cast<uint8_t>(cr),
                                   static_cast<uint8_t>(y));
    // The matrix uses the vector's memory without copying it, so the vector must not grow from
    // here on. A pixel has two bytes, so a quad of four bytes counts as two pixels.
    const cv::Mat uyvy(1, static_cast<int>(quads.size()) * 2, CV_8UC2, quads.data());
    cv::Mat rgb;
    cv::cvtColor(uyvy, rgb, cv::COLOR_YUV2RGB_UYVY);
    ASSERT_EQ(CV_8UC3, rgb.type());
    for (size_t i = 0; i < quads.size(); ++i) {
        const cv::Vec4b& q = quads[i];
        double r = -1, g = -1, b = -1;
        // The quad is stored as U, Y, V, Y, so luma is element 1, Cb element 0 and Cr element 2.
        ASSERT_EQ(VN_RESULT_IMAGEPROC_YUV_CONVERTED,
                  VN_YUV2RGB<VN_YUV_Bitness_8>(q[1], q[0], q[2], r, g, b, DATA_TYPE_YCBCR601));
        // Quad i covers pixels 2i and 2i + 1. They share one colour, so the first is enough.
        const cv::Vec3b& expected = rgb.at<cv::Vec3b>(0, static_cast<int>(2 * i));
        const double ours[3] = {r, g, b};
        for (int c = 0; c < 3; ++c) {
            // Our double is rounded to a level first, as OpenCV's result is already a whole
            // number.
            const int difference = std::abs(static_cast<int>(std::lround(ours[c])) - expected[c]);
            ASSERT_LE(difference, 1) << "Y " << int{q[1]} << " Cb " << int{q[0]} << " Cr " << int{q[2]} << " channel "
                                     << c << ": " << ours[c] << " against " << int{expected[c]};
        }
    }
}

TEST(YUV2RGB, InitializationRefusesOtherVersionsAndRunsOnce) {
    LogRecords log(ImageProcTest::kLogger);
    VN_ImageProc_InitParameters params;
    params.version = 2;
    // The refusal must not depend on whether an earlier test has initialised the library.
    EXPECT_EQ(VN_RESULT_IMAGEPROC_INVALID_CONFIG, VN_ImageProc_Initialize(&params));
    EXPECT_EQ(1, log.Count("unsupported 'version' 2 won't be applied", Poco::Message::PRIO_ERROR));

    params.version = 1;
    // Either initialises the library or finds that done, so the next call is a repeat in both
    // cases.
    ASSERT_EQ(FGSTATUS_OK, VN_ImageProc_Initialize(&params));
    EXPECT_EQ(FGSTATUS_OK, VN_ImageProc_Initialize(nullptr));
    // At least one, because the call before it also logs this when an earlier test came first.
    EXPECT_GE(log.Count("Already initialized", Poco::Message::PRIO_TRACE), 1);

    // The flag overrides the run-once rule and makes the same call load again.
    params.m_bForceInitialize = true;
    EXPECT_EQ(FGSTATUS_OK, VN_ImageProc_Initialize(&params));
    EXPECT_EQ(1, log.Count("Performing re-initialization forced by 'm_bForceInitialize' parameter",
                           Poco::Message::PRIO_WARNING));
}

TEST_F(YUVConfigurationTest, OffsetsOfWiderSamplesAreTheEightBitOnesShifted) {
    const YUVConfiguration config = Read(ConfigurationWithYUV(
        R"({"YUV_Shift": [16, 128, -128], "CoefficientsSelector": "M",
            "M": [[1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [0.0, 0.0, 1.0]]})"));
    // Each step adds two bits of sample width, so an offset grows by four: 16, 64, 256, 1024,
    // 4096. Negative offsets keep their sign. The first index runs from 8 to 16 bits.
    const int expected[5][3] = {
        {16, 128, -128}, {64, 512, -512}, {256, 2048, -2048}, {1024, 8192, -8192}, {4096, 32768, -32768}};
    for (int bitness = 0; bitness < 5; ++bitness)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(expected[bitness][k], config.yuv.offsets[bitness][k]);
    EXPECT_EQ(1.0, config.yuv.matrix[2][2]);
    EXPECT_EQ(-64, config.ycbcr709.offsets[1][0]);
    EXPECT_EQ(1.0, config.ycbcr709.matrix[1][1]);
}

TEST_F(YUVConfigurationTest, MissingSectionsKeepTheirZeros) {
    const YUVConfiguration config = Read(R"({"YUV2RGB": {"YCBCR709": {}}})");
    // Two sections are absent and the third is empty, which gives one warning each. The read as a
    // whole still succeeds.
    EXPECT_EQ(3, m_log.Count("'YUV_Shift' not found or is not an array", Poco::Message::PRIO_WARNING));
    EXPECT_EQ(0.0, config.ycbcr709.matrix[0][0]);
    EXPECT_EQ(0, config.yuv.offsets[0][1]);
}

// A fault ends its section; what came before it stays.
TEST_F(YUVConfigurationTest, EachFaultEndsItsSectionAndIsLogged) {
    // The matrix is stored entry by entry, so the place of a fault decides what remains. With the
    // first row [2.0, 1, 0.0] the 2.0 is kept and the integer 1 stops the section. A row of the
    // wrong length is refused before its entries are stored, so [2.0, 0.0] leaves 0.0.
    const struct {
        const char* section;
        const char* record;
        Poco::Message::Priority priority;
        int storedOffset;    // offsets[0][0] afterwards
        double storedEntry;  // matrix[0][0] afterwards
    } cases[] = {
        {R"({"YUV_Shift": 3})", "'YUV_Shift' not found or is not an array", Poco::Message::PRIO_WARNING, 0, 0.0},
        {R"({"YUV_Shift": [1, 2]})", "'YUV_Shift' size must be exactly 3 entries, 2 entries detected",
         Poco::Message::PRIO_WARNING, 0, 0.0},
        {R"({"YUV_Shift": [16.0, 1, 2]})", "an entry in 'YUV_Shift' is not double value", Poco::Message::PRIO_ERROR, 0,
         0.0},
        {R"({"YUV_Shift": [5, 6, 7]})", "'jsonCoefficientsSelector' not found or is not a string",
         Poco::Message::PRIO_WARNING, 5, 0.0},
        {R"({"YUV_Shift": [5, 6, 7], "CoefficientsSelector": "M"})", "'M' not found or is not an array",
         Poco::Message::PRIO_WARNING, 5, 0.0},
        {R"({"YUV_Shift": [5, 6, 7], "CoefficientsSelector": "M", "M": [[1.0, 0.0, 0.0]]})",
         "'M' must be exactly 3x3 matrix", Poco::Message::PRIO_WARNING, 5, 0.0},
        {R"({"YUV_Shift": [5, 6, 7], "CoefficientsSelector": "M", "M": [[2.0, 0.0, 0.0], 4, [0.0, 0.0, 1.0]]})",
         "1 row in 'M' not found or is not an array", Poco::Message::PRIO_WARNING, 5, 2.0},
        {R"({"YUV_Shift": [5, 6, 7], "CoefficientsSelector": "M", "M": [[2.0, 0.0], [0.0, 1.0, 0.0], []]})",
         "0 row in 'M' has not exactly 3 entries", Poco::Message::PRIO_WARNING, 5, 0.0},
        {R"({"YUV_Shift": [5, 6, 7], "CoefficientsSelector": "M", "M": [[2.0, 1, 0.0], [0.0, 1.0, 0.0], []]})",
         "an entry in 'M' is not double value", Poco::Message::PRIO_ERROR, 5, 2.0},
    };
    for (const auto& c : cases) {
        // A new collector for each case keeps the records of earlier cases out of the count.
        LogRecords log(ImageProcTest::kLogger);
        const YUVConfiguration config = Read(ConfigurationWithYUV(c.section));
        EXPECT_EQ(1, log.Count(c.record, c.priority)) << c.section;
        EXPECT_EQ(c.storedOffset, config.yuv.offsets[0][0]) << c.section;
        // Wider offsets follow a whole shift only.
        EXPECT_EQ(4 * c.storedOffset, config.yuv.offsets[1][0]) << c.section;
        EXPECT_EQ(c.storedEntry, config.yuv.matrix[0][0]) << c.section;
        // In the cases with a sound second row, the fault in the first row must have stopped the
        // reading before it.
        EXPECT_EQ(0.0, config.yuv.matrix[1][1]) << c.section;
    }
}

TEST_F(YUVConfigurationTest, UnreadableOrMalformedFilesAreReportedAndLeaveBlack) {
    YUVConfiguration config;
    EXPECT_EQ(VN_RESULT_IMAGEPROC_FILE_READ_ERROR, ReadYUVConfiguration(m_folder.File("missing.JSON"), config));
    EXPECT_EQ(1, m_log.Count("Couldn't load '", Poco::Message::PRIO_ERROR));
    config = Read("{ not json", VN_RESULT_IMAGEPROC_INVALID_CONFIG);
    EXPECT_EQ(1, m_log.Count("Couldn't parse '", Poco::Message::PRIO_ERROR));
    // This is valid JSON without the expected object at the top. The read reports success, and the
    // sections keep their zeros.
    config = Read(R"(["an array"])");

    // Without coefficients every pixel is black.
    double r = 1, g = 1, b = 1;
    // A matrix of zeros cancels the input whatever the offsets are.
    VN_YUV2RGB<VN_YUV_Bitness_8>(200, 100, 50, r, g, b, &config.ycbcr709.matrix, config.ycbcr709.offsets[0]);
    EXPECT_EQ(0.0, r);
    EXPECT_EQ(0.0, g);
    EXPECT_EQ(0.0, b);
}

}  // namespace
}  // namespace YUV2RGB_test
