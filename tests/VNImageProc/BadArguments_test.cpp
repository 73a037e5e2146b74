// Every exported image-processing call on arguments it cannot work with: it
// answers with its status (FGSTATUS_INVALID_VALUE or the failure its header
// names), leaves the caller's outputs alone and lets no exception out.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "Debayer.h"
#include "FieldCorrection.h"
#include "FrameDisplay.h"
#include "ImageFiles.h"
#include "YUV2RGB.h"

namespace BadArguments_test {
namespace {

// A sound matrix and sound offsets, so that in the YUV cases the null pointer is the only thing
// wrong.
constexpr VN_YUV_Matrix kIdentity = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
constexpr int kOffsets[3] = {0, 0, 0};
// Takes the place of a status when the call threw, so an escaped exception fails its own case as a
// mismatch and the cases after it still run.
constexpr uint32_t kThrew = 0xDEADDEAD;

// The call's status, or kThrew when an exception left it.
uint32_t StatusOf(const std::function<uint32_t()>& call) {
    // The bare catch takes exceptions of every C++ type, not only those derived from
    // std::exception.
    try {
        return call();
    } catch (...) {
        return kThrew;
    }
}

TEST(BadArguments, EachCallAnswersWithItsStatusAndThrowsNothing) {
    std::vector<uint8_t> pixels(16, 7);
    // The first frame is usable and the second is null, so a check that looks only at the list or
    // at its first entry does not pass the cases built on it.
    void* frames[2] = {pixels.data(), nullptr};
    std::vector<double> dark(16, 1.0), flat(16, 4096.0);
    // Builds calibration parameters around the shared buffers. nFrames is 2 to match both frame
    // arrays, and nPixels is 16, the length of each buffer. The result goes into a named variable
    // before each call because the calibration takes its parameters by reference and can write
    // dMinMean back.
    const auto calibration = [&](void** list, double* darkField, double* flatField) {
        VN_FieldCalibrationParams params;
        params.ppFrames = list;
        params.nFrames = 2;
        params.pDarkField = darkField;
        params.pFlatField = flatField;
        params.nPixels = pixels.size();
        return params;
    };
    void* sound[2] = {pixels.data(), pixels.data()};
    // Sets both fields, so a refused correction can only be due to the source or the destination.
    const auto correction = [&](const void* src, void* dst) {
        VN_FieldParameters params;
        params.pSrc = src;
        params.pDarkField = dark.data();
        params.pFlatField = flat.data();
        params.pDst = dst;
        params.nSize = pixels.size();
        return params;
    };
    const auto display = [&](const void* data, int32_t width, int32_t height) {
        VN_ShowFrameImage_DisplayParams params;
        params.pData = data;
        params.nWidth = width;
        params.nHeight = height;
        return params;
    };
    // -1 marks the results as unwritten; the check after the loop relies on it.
    double r = -1, g = -1, b = -1;
    // The lambdas capture the buffers and helpers by reference and run only in the loop below,
    // while those locals are still alive.
    const struct {
        const char* what;
        std::function<uint32_t()> call;
        uint32_t expected;
    } cases[] = {
        {"YUV2RGB without matrix",
         [&] { return VN_YUV2RGB<VN_YUV_Bitness_8>(1, 2, 3, r, g, b, nullptr, kOffsets); }, FGSTATUS_INVALID_VALUE},
        {"YUV2RGB without offsets",
         [&] { return VN_YUV2RGB<VN_YUV_Bitness_16>(1, 2, 3, r, g, b, &kIdentity, nullptr); },
         FGSTATUS_INVALID_VALUE},
        {"dark field without frames",
         [&] {
             auto params = calibration(nullptr, dark.data(), flat.data());
             return VN_CalibrateDarkField(params);
         },
         FGSTATUS_INVALID_VALUE},
        {"dark field with a null frame",
         [&] {
             auto params = calibration(frames, dark.data(), flat.data());
             return VN_CalibrateDarkField(params);
         },
         FGSTATUS_INVALID_VALUE},
        {"dark field without its field",
         [&] {
             auto params = calibration(sound, nullptr, flat.data());
             return VN_CalibrateDarkField(params);
         },
         FGSTATUS_INVALID_VALUE},
        {"flat field with a null frame",
         [&] {
             auto params = calibration(frames, dark.data(), flat.data());
             return VN_CalibrateFlatField(params);
         },
         FGSTATUS_INVALID_VALUE},
        {"flat field without the dark field",
         [&] {
             auto params = calibration(sound, nullptr, flat.data());
             return VN_CalibrateFlatField(params);
         },
         FGSTATUS_INVALID_VALUE},
        {"flat field without its field",
         [&] {
             auto params = calibration(sound, dark.data(), nullptr);
             return VN_CalibrateFlatField(params);
         },
         FGSTATUS_INVALID_VALUE},
        {"correction without source", [&] { return VN_ApplyFieldCorrection(correction(nullptr, pixels.data())); },
         FGSTATUS_INVALID_VALUE},
        {"correction without destination",
         [&] { return VN_ApplyFieldCorrection(correction(pixels.data(), nullptr)); }, FGSTATUS_INVALID_VALUE},
        {"copied frame of more bytes than 64 bits count",
         [&] {
             VN_WriteImag_Params params;
             params.pszFileName = "never.png";
             params.pData = pixels.data();
             // The size is INT_MAX * INT_MAX * 4 channels * 2 bytes, about 2^62 * 8 = 2^65, which
             // wraps in 64 bits. The buffer holds only 16 bytes, so the call has to fail before it
             // copies anything.
             params.nHeight = INT_MAX;
             params.nWidth = INT_MAX;
             params.nBits = 16;
             params.nChannels = 4;
             params.bCopyData = true;
             return VN_WriteImage(params);
         },
         FGSTATUS_IMAGE_WRITE_FAILED},
        {"display of a negative width", [&] { return VN_ShowFrameImage(display(pixels.data(), -4, 4)); },
         FGSTATUS_INVALID_VALUE},
        {"display of a negative height", [&] { return VN_ShowFrameImage(display(pixels.data(), 4, -4)); },
         FGSTATUS_INVALID_VALUE},
        {"display without data", [&] { return VN_ShowFrameImage(display(nullptr, 4, 4)); }, FGSTATUS_INVALID_VALUE},
    };
    // EXPECT rather than ASSERT, so one wrong status does not hide the cases behind it.
    for (const auto& c : cases) EXPECT_EQ(StatusOf(c.call), c.expected) << c.what;
    EXPECT_EQ(r, -1) << "no result without matrix or offsets";
    // One comparison after the loop covers all cases, because they share these vectors and none of
    // them refills the vectors in between.
    EXPECT_EQ(dark, std::vector<double>(16, 1.0)) << "refused calibrations leave the fields alone";
    EXPECT_EQ(flat, std::vector<double>(16, 4096.0));
    EXPECT_EQ(pixels, std::vector<uint8_t>(16, 7));
}

// A conversion OpenCV refuses gives no image instead of its exception.
TEST(BadArguments, ADemosaicingOpenCVRefusesGivesNoImage) {
    std::vector<uint8_t> frame(64, 9);
    // The first conversion needs three-channel input but gets a single-channel frame; the second
    // is a Bayer code with float samples, where OpenCV takes 8 or 16 bits.
    for (const DebayerConversion& refused : {DebayerConversion{cv::COLOR_BGR2GRAY, 8, 8, CV_8U, cv::Mat()},
                                              DebayerConversion{cv::COLOR_BayerRG2BGR, 8, 8, CV_32F, cv::Mat()}}) {
        DebayerConversion conversion = refused;
        // A non-null start value, never dereferenced, so the null expected below must come from
        // Convert.
        const unsigned char* image = reinterpret_cast<const unsigned char*>(1);
        EXPECT_NO_THROW(image = conversion.Convert(frame.data()));
        EXPECT_EQ(image, nullptr);
    }
}

}  // namespace
}  // namespace BadArguments_test
