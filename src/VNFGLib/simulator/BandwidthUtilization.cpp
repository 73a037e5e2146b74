// The link bandwidth a camera's image settings need, as a share of what its
// link configuration carries.

#include "simulator/BandwidthUtilization.h"

#include <cstdint>

#include "FGStatus.h"
#include "VNFGLibParameters.h"
#include "VNFGPixelFormat.h"
#include "VideoPixelIF.h"
#include "core/FGLibLogger.h"
#include "records/CameraHandleCheck.h"
#include "records/FG_CAMERA_INTERNAL_INFO.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;
constexpr float kInvalidSubtype = static_cast<float>(FGSTATUS_CONFIG_NOT_LOADED);

// Bytes per pixel of a pixel interface; 0 for a YUV or YCbCr sampling it does not know.
unsigned BandwidthBytesPerPixel(const _VIDEO_PIXELIF& pif) {
    const unsigned component = pif.data_width == DATA_WIDTH_8BIT ? 1 : 2;
    switch (pif.data_type) {
    case DATA_TYPE_RGBA: return 4 * component;
    case DATA_TYPE_PLANAR: return (pif.data_subtype == 1 ? 2 : 3) * component;
    case DATA_TYPE_RGB: return 3 * component;
    case DATA_TYPE_YUV:
    case DATA_TYPE_YCBCR601:
    case DATA_TYPE_YCBCR709: return pif.data_subtype >= 1 && pif.data_subtype <= 3 ? pif.data_subtype * component : 0;
    default: return component;
    }
}

// Bytes per second one connection carries at a CoaXPress bit-rate code; 0 for any other code.
double BandwidthPerConnection(uint32_t code) {
    switch (code) {
    case 0x28: return kGiB;
    case 0x30: return 2.0 * kGiB;
    case 0x38: return 2.5 * kGiB;
    case 0x40: return 4.0 * kGiB;
    case 0x48: return 5.0 * kGiB;
    default: return 0.0;
    }
}

// A feature value that the camera gave (the reads return INT64_MAX when they fail), else 0.
double BandwidthFeature(CAMHANDLE camera, const char* name) {
    const int64_t value = VNFG_GetCameraValueInt(camera, name);
    return value > 0 && value != INT64_MAX ? static_cast<double>(value) : 0.0;
}

}  // namespace

float check_bandwidth_utilization(CAMHANDLE camera, double frameRate) {
    CheckedCamera checked;
    if (CheckCamera(camera, &checked) != FGSTATUS_OK) return 0.0f;
    const double width = BandwidthFeature(camera, "Width");
    const double height = BandwidthFeature(camera, "Height");
    _VIDEO_PIXELIF pif{};
    VNFG_DecodePixelFormat(camera, &pif, nullptr, nullptr);
    const unsigned bytesPerPixel = BandwidthBytesPerPixel(pif);
    if (bytesPerPixel == 0) {
        VNLOG(Poco::Message::PRIO_ERROR, "Invalid VIDEO_DATA_SUBTYPE 0x%X in PixelFormat", pif.data_subtype);
        VNFG_LOG_EXIT_ERROR("FGSTATUS_CONFIG_NOT_LOADED", FGSTATUS_CONFIG_NOT_LOADED);
        return kInvalidSubtype;
    }
    const int64_t config = VNFG_GetCameraValueEnum(camera, checked.camera->linkConfigName.c_str());
    if (config == INT64_MAX) return 0.0f;
    const uint32_t connections = static_cast<uint32_t>(config >> 16) & 0xFFFF;
    const double capacity = connections * BandwidthPerConnection(static_cast<uint32_t>(config & 0xFFFF));
    if (capacity <= 0.0) return 0.0f;
    const double ratio = width * height * bytesPerPixel * frameRate / capacity;
    return ratio >= 1.0 ? 100.0f : static_cast<float>(ratio * 100.0);
}
