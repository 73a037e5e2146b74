/*
 * Checks a described frame, wraps its memory uncopied in a matrix header and passes it with a
 * formatted title to ShowMat, whose body here is empty. Refused parameters and OpenCV exceptions
 * share one exit: a logged FGSTATUS_INVALID_VALUE.
 */
#include "FrameDisplay.h"

#include <cstdio>
#include <string>

#include "Internal/ImageProcLogger.h"

VNIP_BIND_UNIT_LOGGER();

namespace {

constexpr size_t kTitleSize = 1024;

}  // namespace

void ShowMat(cv::Mat&, const char*) {}

std::string FrameDisplayTitle(VN_ShowFrameImage_DisplayParams const& params) {
    const char* name = params.pUserParams != nullptr && params.pUserParams->pszImageName != nullptr
                           ? params.pUserParams->pszImageName
                           : "";
    char title[kTitleSize];
    // A longer title is cut to 1023 characters and still terminated; only a negative result, an
    // encoding error, gives an empty title.
    if (std::snprintf(title, sizeof title, "VN_ShowFrameImage WxHxDxC: %dx%dx%dx%d, User's image name: %s",
                      params.nWidth, params.nHeight, params.nDepth, params.nChannels, name) < 0)
        return std::string();
    return title;
}

FGSTATUS VN_ShowFrameImage(VN_ShowFrameImage_DisplayParams const& params) {
    try {
        // Zero width or height passes; the throw joins the catch below.
        if (params.nChannels < 1 || params.nChannels > CV_CN_MAX || params.pData == nullptr || params.nWidth < 0 ||
            params.nHeight < 0)
            throw cv::Exception();
        // The mask keeps three bits, so depth 10 is taken as 2.
        const int type = CV_MAKETYPE(params.nDepth & 7, params.nChannels);
        cv::Mat frame(params.nHeight, params.nWidth, type, const_cast<void*>(params.pData));
        const std::string title = FrameDisplayTitle(params);
        ShowMat(frame, title.c_str());
        return FGSTATUS_OK;
    } catch (const std::exception&) {
        VNLOG(Poco::Message::PRIO_ERROR, "Frame %dx%d, depth %d, %d channels cannot be shown", params.nWidth,
              params.nHeight, params.nDepth, params.nChannels);
        return FGSTATUS_INVALID_VALUE;
    }
}
