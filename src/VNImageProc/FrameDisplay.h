#pragma once

// The frame-display call for applications. In this library the display hook
// shows nothing: the call describes the frame and hands it to ShowMat.

#include <cstdint>
#include <string>

#include <opencv2/core.hpp>

#include "FGStatus.h"
#include "ImageProcExport.h"

// The caller's record: it begins with the image's name (may be null); the
// caller's own fields follow.
struct VN_ShowFrameImage_UserParams {
    const char* pszImageName = nullptr;
};

struct VN_ShowFrameImage_DisplayParams {
    const void* pData = nullptr;
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    // OpenCV depth, taken modulo 8: 0 8-bit, 2 16-bit.
    int32_t nDepth = 0;
    int32_t nChannels = 1;
    VN_ShowFrameImage_UserParams* pUserParams = nullptr;
};

// Wraps the frame in a matrix and passes it to ShowMat with the title
// "VN_ShowFrameImage WxHxDxC: <w>x<h>x<d>x<c>, User's image name: <name>".
// FGSTATUS_OK; FGSTATUS_INVALID_VALUE when the frame cannot be wrapped (no
// data, a negative size, a channel count OpenCV cannot hold).
VN_IMAGEPROC_API FGSTATUS VN_ShowFrameImage(VN_ShowFrameImage_DisplayParams const& params);

// The display hook: shows nothing.
VN_IMAGEPROC_API void ShowMat(cv::Mat& matrix, const char* title);

// The title VN_ShowFrameImage gives ShowMat (at most 1023 characters).
std::string FrameDisplayTitle(VN_ShowFrameImage_DisplayParams const& params);
