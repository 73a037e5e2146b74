/*
 * Lays matrix headers over the caller's packed buffers and transposes from one to the other.
 */
#include "FrameTranspose.h"

#include <opencv2/core.hpp>

bool RotateCW90(const _VIDEO_PIXELIF& pixelIf, unsigned short channels, unsigned int rows, unsigned int cols,
                unsigned char* src, unsigned char* dst) {
    const int depth = pixelIf.data_width == DATA_WIDTH_8BIT ? CV_8U : CV_16U;
    const int type = CV_MAKETYPE(depth, channels);
    const cv::Mat source(static_cast<int>(rows), static_cast<int>(cols), type, src);
    // The size and type already match the result, so OpenCV writes into dst and allocates nothing.
    cv::Mat target(static_cast<int>(cols), static_cast<int>(rows), type, dst);
    cv::transpose(source, target);
    return true;
}
