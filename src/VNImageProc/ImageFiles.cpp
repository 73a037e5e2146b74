/*
 * Saves callers' frames as image files and loads 16-bit single-channel images back. A write goes
 * from VN_WriteImage, which may copy the frame first, through VN_WriteImageImpl, which turns
 * exceptions into a status, to EncodeFrame, where samples are aligned, put in the encoders'
 * channel order and encoded. The steps that change samples write to a new matrix, because the
 * first matrix lies over the caller's memory. A load decodes the file, checks the sample type,
 * resizes if needed and copies the samples out.
 */
#include "ImageFiles.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "ImageFileAccess.h"
#include "Internal/ImageProcLogger.h"
#include "Internal/ImageProcSettings.h"

VNIP_BIND_UNIT_LOGGER();

namespace {

// Alignment choices of VN_WriteImag_Params::nTifAlignment.
constexpr uint32_t kAlignAsSetting = 0;
constexpr uint32_t kAlignToMsb = 1;

// PNG without compression, JPEG at quality 100, TIFF without compression.
const std::vector<int>& EncoderOptions() {
    // Keys and values alternate. An encoder looks only for its own keys, so one list serves every
    // format.
    static const std::vector<int> options{cv::IMWRITE_PNG_COMPRESSION,  0, cv::IMWRITE_JPEG_QUALITY, 100,
                                          cv::IMWRITE_TIFF_COMPRESSION, 1};
    return options;
}

constexpr int32_t kRgbaChannels = 4;

// Bytes per sample. The copy in VN_WriteImage and the row step in FrameMatrix both use it, so the
// two agree on the frame's size.
size_t SampleSize(int32_t bits) { return bits == 8 ? 1 : 2; }

bool AlignsToMsb(const VN_WriteImag_Params& params) {
    // The setting is consulted only when the caller leaves the choice open. Samples of 8 bits have
    // their own type and samples of 16 bits leave no room to shift, so only 9 to 15 bits qualify.
    const bool align =
        params.nTifAlignment == kAlignAsSetting ? SaveTifAsMSBSetting() : params.nTifAlignment == kAlignToMsb;
    return align && params.nBits >= 9 && params.nBits <= 15;
}

// The caller's frame as a matrix over its own memory.
cv::Mat FrameMatrix(const VN_WriteImag_Params& params) {
    // CV_MAKETYPE packs the count into a few bits of the type, so a count out of range must be
    // stopped before it turns into some other type.
    if (params.nChannels < 1 || params.nChannels > CV_CN_MAX)
        throw std::runtime_error("unsupported channel count " + std::to_string(params.nChannels));
    const size_t sampleSize = SampleSize(params.nBits);
    const int type = CV_MAKETYPE(sampleSize == 1 ? CV_8U : CV_16U, params.nChannels);
    // Widened to size_t before multiplying, so the row's byte count is not computed in 32 bits.
    const size_t step = static_cast<size_t>(params.nWidth) * params.nChannels * sampleSize;
    // cv::Mat takes no const pointer. The cast holds only as long as later steps write to matrices
    // of their own.
    return cv::Mat(params.nHeight, params.nWidth, type, const_cast<void*>(params.pData), step);
}

// Whether the file name's extension names a format that keeps a fourth
// (alpha) channel: PNG and TIFF.
bool FormatKeepsAlpha(const std::string& fileName) {
    const size_t dot = fileName.find_last_of('.');
    // A slash after the last dot puts the dot in a folder name: "/a.png/frame" has no extension.
    if (dot == std::string::npos || fileName.find('/', dot) != std::string::npos) return false;
    std::string extension = fileName.substr(dot + 1);
    // Lower case lets "PNG" match "png"; the unsigned char parameter keeps negative char values
    // away from tolower.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == "png" || extension == "tif" || extension == "tiff";
}

FGSTATUS EncodeFrame(const VN_WriteImag_Params& params) {
    if (params.pszFileName == nullptr) throw std::runtime_error("no file name");
    // The other encoders would drop the alpha samples without a word.
    if (params.nChannels == kRgbaChannels && !FormatKeepsAlpha(params.pszFileName)) {
        VNLOG(Poco::Message::PRIO_ERROR, "'%s': the format keeps no alpha channel; write four channels as PNG or TIFF",
              params.pszFileName);
        return FGSTATUS_IMAGE_WRITE_FAILED;
    }
    cv::Mat image = FrameMatrix(params);
    if (AlignsToMsb(params)) {
        // A new matrix: the caller's frame stays as it is.
        cv::Mat aligned;
        // The factor is 2^(16 - nBits): 10 bits give 64, so 1023 becomes 65472. convertTo
        // saturates, so a 10-bit frame's stray 1024 becomes 65535 and does not wrap to 0.
        image.convertTo(aligned, image.type(), static_cast<double>(1 << (16 - params.nBits)));
        image = aligned;
    }
    VNLOG(Poco::Message::PRIO_INFORMATION, "Writing file '%s'...", params.pszFileName);
    if (params.nChannels > 1) {
        // The frame holds R, G, B (and A); the encoders take B, G, R (and A).
        cv::Mat bgr;
        // Two channels, or more than four, make cvtColor throw, which VN_WriteImageImpl reports as
        // a failed write.
        cv::cvtColor(image, bgr, params.nChannels == kRgbaChannels ? cv::COLOR_RGBA2BGRA : cv::COLOR_RGB2BGR);
        image = bgr;
    }
    if (!WriteImageFile(params.pszFileName, image, EncoderOptions())) {
        VNLOG(Poco::Message::PRIO_ERROR, "imwrite failed for '%s'", params.pszFileName);
        return FGSTATUS_IMAGE_WRITE_FAILED;
    }
    return FGSTATUS_OK;
}

// "16UC1" and the like: the depth, "C" and the channel count.
std::string TypeText(const cv::Mat& image) {
    // In the order of OpenCV's depth numbers, 0 to 6, so that the depth serves as the index.
    static const char* const depths[] = {"8U", "8S", "16U", "16S", "32S", "32F", "64F"};
    const int depth = image.depth();
    const char* depthText = depth >= 0 && depth < 7 ? depths[depth] : "User";
    return std::string(depthText) + "C" + std::to_string(image.channels() % 10);
}

}  // namespace

FGSTATUS VN_WriteImageImpl(VN_WriteImag_Params const& params) {
    // The std::exception handler must stay last: it is the base of the other two types and would
    // catch them first.
    try {
        return EncodeFrame(params);
    } catch (const cv::Exception& e) {
        VNLOG(Poco::Message::PRIO_ERROR, "CV Exception: %s", e.what());
    } catch (const std::runtime_error& e) {
        VNLOG(Poco::Message::PRIO_ERROR, "Runtime Exception: %s", e.what());
    } catch (const std::exception& e) {
        VNLOG(Poco::Message::PRIO_ERROR, "Exception: %s", e.what());
    }
    return FGSTATUS_IMAGE_WRITE_FAILED;
}

FGSTATUS VN_WriteImage(VN_WriteImag_Params const& params) {
    if (!params.bCopyData) return VN_WriteImageImpl(params);
    size_t bytes = 0;
    // Checked at each multiplication, since a wrapped size would make the copy shorter than the
    // frame it stands for. 1920x1080 with 3 channels of 10 bits gives 2073600, 6220800 and then
    // 12441600 bytes. A dimension of zero or less leaves the size at 0 and the frame goes on to
    // VN_WriteImageImpl.
    if (params.nHeight > 0 && params.nWidth > 0 && params.nChannels > 0 &&
        (__builtin_mul_overflow(static_cast<size_t>(params.nHeight), static_cast<size_t>(params.nWidth), &bytes) ||
         __builtin_mul_overflow(bytes, static_cast<size_t>(params.nChannels), &bytes) ||
         __builtin_mul_overflow(bytes, SampleSize(params.nBits), &bytes))) {
        VNLOG(Poco::Message::PRIO_ERROR, "A frame of %dx%d with %d channels is too large to copy", params.nWidth,
              params.nHeight, params.nChannels);
        return FGSTATUS_IMAGE_WRITE_FAILED;
    }
    try {
        std::vector<uint8_t> copy(bytes);
        if (bytes != 0 && params.pData != nullptr) std::memcpy(copy.data(), params.pData, bytes);
        VN_WriteImag_Params onCopy = params;
        // A null pointer stays null, so the copying path passes on the same input as the direct
        // one.
        onCopy.pData = params.pData != nullptr ? copy.data() : nullptr;
        return VN_WriteImageImpl(onCopy);
    } catch (const std::exception& e) {
        VNLOG(Poco::Message::PRIO_ERROR, "No copy of the frame: %s", e.what());
    }
    return FGSTATUS_IMAGE_WRITE_FAILED;
}

FGSTATUS VN_LoadImage(VN_LoadImag_Params const& params) {
    if (params.pszFileName == nullptr || params.pDst == nullptr) {
        VNLOG(Poco::Message::PRIO_ERROR, "No file name or no destination");
        return FGSTATUS_IMAGE_LOAD_FAILED;
    }
    try {
        // Without this flag OpenCV would reduce 16-bit samples to 8 bits and the type check below
        // would refuse the file. As no colour flag is given, colour images arrive as one grey
        // channel.
        cv::Mat image = ReadImageFile(params.pszFileName, cv::IMREAD_ANYDEPTH);
        if (image.empty()) {
            VNLOG(Poco::Message::PRIO_ERROR, "imread failed for '%s'", params.pszFileName);
            return FGSTATUS_IMAGE_LOAD_FAILED;
        }
        VNLOG(Poco::Message::PRIO_INFORMATION, "Type of original image '%s': %s (%dx%d)", params.pszFileName,
              TypeText(image).c_str(), image.cols, image.rows);
        if (image.type() != CV_16UC1) {
            VNLOG(Poco::Message::PRIO_ERROR, "'%s' does not hold 16-bit unsigned samples", params.pszFileName);
            return FGSTATUS_IMAGE_LOAD_FAILED;
        }
        if (image.rows != params.nHeight || image.cols != params.nWidth) {
            cv::Mat resized;
            // With both scale factors 0 the size alone decides; a width or height of zero makes
            // resize throw, which ends in the handler below.
            cv::resize(image, resized, cv::Size(params.nWidth, params.nHeight), 0, 0, cv::INTER_LINEAR);
            image = resized;
        }
        // Bounded by both sides: a 640x480 image has 307200 samples, so nPixels of 400000 copies
        // 307200 and nPixels of 1000 copies 1000. One memcpy is enough because decoded and resized
        // matrices have no gaps between rows.
        const uint64_t samples = std::min<uint64_t>(params.nPixels, image.total());
        std::memcpy(params.pDst, image.ptr(), samples * sizeof(uint16_t));
        return FGSTATUS_OK;
    } catch (const cv::Exception& e) {
        VNLOG(Poco::Message::PRIO_ERROR, "CV Exception: %s", e.what());
        return FGSTATUS_IMAGE_LOAD_FAILED;
    }
}
