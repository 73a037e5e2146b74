// Showing a frame of an open camera: its size and pixel format come from the
// camera's features.

#include "imageproc/CameraFrameDisplay.h"

#include "VNFGImageProc.h"
#include "core/FGLibLogger.h"
#include "imageproc/PixelFeatureAccess.h"

// Shows a raw frame buffer by asking the camera how to interpret it. ShowCameraFrame reads width
// and height, decodes the pixel format, translates it into an OpenCV depth and a channel count,
// and hands the filled display parameters on. The first step that fails ends the call with its
// status, and nothing is shown.
VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

bool ReadSize(PixelFeatureAccess& access, unsigned int camHandle, const char* feature, int32_t* value) {
    const int64_t read = access.GetCameraValueInt(camHandle, feature);
    // The access reports a failed read as this one reserved value, so it has to be caught before
    // the narrowing to 32 bits, which would turn it into -1.
    if (read == VN_UNREADABLE_VALUE) {
        VNLOG(Poco::Message::PRIO_ERROR, "Couldn't retrive parameter '%s'", feature);
        return false;
    }
    *value = static_cast<int32_t>(read);
    return true;
}

// The OpenCV depth of a data width: 8 and 16 bits only.
FGSTATUS DepthOf(uint8_t width, int32_t* depth) {
    switch (width) {
    case DATA_WIDTH_8BIT: *depth = CV_8U; return FGSTATUS_OK;
    case DATA_WIDTH_16BIT: *depth = CV_16U; return FGSTATUS_OK;
    case DATA_WIDTH_10BIT: VNLOG(Poco::Message::PRIO_ERROR, "Unsupported data width 10"); break;
    case DATA_WIDTH_12BIT: VNLOG(Poco::Message::PRIO_ERROR, "Unsupported data width 12"); break;
    case DATA_WIDTH_14BIT: VNLOG(Poco::Message::PRIO_ERROR, "Unsupported data width 14"); break;
    default: VNLOG(Poco::Message::PRIO_ERROR, "Unsupported data width"); break;
    }
    return FGSTATUS_INVALID_VALUE;
}

// Samples per pixel of a data type; YUV and YCbCr by their sampling.
FGSTATUS ChannelsOf(const _VIDEO_PIXELIF& pif, int32_t* channels) {
    switch (pif.data_type) {
    // One sample per pixel: Bayer data goes on as its raw mosaic and is not converted to colour
    // here.
    case DATA_TYPE_RAW:
    case DATA_TYPE_MONO:
    case DATA_TYPE_PLANAR:
    case DATA_TYPE_BAYER: *channels = 1; return FGSTATUS_OK;
    case DATA_TYPE_RGB: *channels = 3; return FGSTATUS_OK;
    case DATA_TYPE_RGBA: *channels = 4; return FGSTATUS_OK;
    case DATA_TYPE_YUV:
    case DATA_TYPE_YCBCR601:
    case DATA_TYPE_YCBCR709:
        // The subtype's number doubles as the channel count, so the range check must come first;
        // any other subtype would yield a meaningless count.
        if (pif.data_subtype >= DATA_SUBTYPE_YUV_411 && pif.data_subtype <= DATA_SUBTYPE_YUV_444) {
            *channels = pif.data_subtype;  // 4:1:1 one, 4:2:2 two, 4:4:4 three
            return FGSTATUS_OK;
        }
        VNLOG(Poco::Message::PRIO_ERROR, "Invalid VIDEO_DATA_SUBTYPE 0x%X in PixelFormat",
              static_cast<unsigned>(pif.data_subtype));
        return FGSTATUS_CONFIG_NOT_LOADED;
    default: VNLOG(Poco::Message::PRIO_ERROR, "Unsupported data type"); return FGSTATUS_INVALID_VALUE;
    }
}

}  // namespace

FGSTATUS ShowCameraFrame(PixelFeatureAccess& access, unsigned char* data, unsigned int camHandle,
                         VN_ShowFrameImage_UserParams* userParams) {
    VNLOG_SCOPE(scope);
    VN_ShowFrameImage_DisplayParams display;
    // The buffer is not measured against the camera's features, so it must hold a frame taken with
    // the current settings. For 8-bit RGB at 640x480 that means 640 * 480 * 3 = 921600 bytes when
    // tightly packed.
    display.pData = data;
    display.pUserParams = userParams;
    if (!ReadSize(access, camHandle, "Width", &display.nWidth) ||
        !ReadSize(access, camHandle, "Height", &display.nHeight))
        return FGSTATUS_INVALID_VALUE;
    VNLOG(Poco::Message::PRIO_INFORMATION, "Image size (WxH): %dx%d", display.nWidth, display.nHeight);

    _VIDEO_PIXELIF pif{};
    FGSTATUS status = access.DecodePixelFormat(camHandle, &pif, nullptr);
    if (status != FGSTATUS_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "Couldn't decode the camera's PixelFormat (0x%X)", status);
        return status;
    }
    if ((status = DepthOf(pif.data_width, &display.nDepth)) != FGSTATUS_OK) return status;
    if ((status = ChannelsOf(pif, &display.nChannels)) != FGSTATUS_OK) return status;
    VNLOG(Poco::Message::PRIO_INFORMATION, "Passing control to VN_ShowFrameImage(displayParams)");
    // The overload with a single argument does the actual display.
    return VN_ShowFrameImage(display);
}

FGSTATUS VN_ShowFrameImage(unsigned char* data, unsigned int camHandle, VN_ShowFrameImage_UserParams* userParams) {
    // Binds the library's own feature access; ShowCameraFrame itself works with any
    // implementation.
    return ShowCameraFrame(LibraryPixelFeatureAccess(), data, camHandle, userParams);
}
