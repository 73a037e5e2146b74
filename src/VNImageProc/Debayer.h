#pragma once

// The software demosaicing of a stream's Bayer frames: the OpenCV colour
// conversion chosen for the stream's pattern, the frame geometry and the
// three-channel output image that every conversion reuses.

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "ImageProcExport.h"

// The conversion code of a stream without software conversion: OpenCV's count
// of conversion codes.
constexpr int kNoColorConversion = cv::COLOR_COLORCVT_MAX;

struct VN_IMAGEPROC_API DebayerConversion {
    int code = kNoColorConversion;
    int rows = 0;
    int cols = 0;
    // CV_8U or CV_16U.
    int depth = CV_8U;
    // Owned here, allocated by the first conversion and reused after it.
    cv::Mat output;

    bool Enabled() const { return code != kNoColorConversion; }

    // Converts one frame (rows x cols samples of `depth`, rows packed without
    // padding) into `output` and returns its first byte, valid until the next
    // conversion; null for a null frame, a conversion that is not enabled or
    // one OpenCV refuses (logged).
    unsigned char* Convert(const void* frame);
};
