/*
 * Reads the image size, pixel format and link configuration of an open camera and relates the data
 * rate they give to what the configured connections carry. Two local tables supply the bytes of a
 * pixel and the capacity of a connection, and each answers 0 for input it does not know. Such a 0
 * ends the calculation early, so it reaches neither the product nor the divisor.
 */
#include "simulator/BandwidthUtilization.h"

#include <cstdint>

#include "VNFGLibParameters.h"
#include "VNFGPixelFormat.h"
#include "core/FGLibLogger.h"
#include "records/CameraHandleCheck.h"
#include "records/FG_CAMERA_INTERNAL_INFO.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

constexpr double kGibibit = 1073741824.0;
constexpr float kWholeCapacity = 100.0f;
constexpr float kNoEstimate = 0.0f;
constexpr float kUnknownSubtype = static_cast<float>(FGSTATUS_CONFIG_NOT_LOADED);

// Bits a second one connection carries at a bit-rate code; 0 for an
// unknown code.
double ConnectionCapacity(uint32_t code) {
    switch (code) {
    case 0x28: return kGibibit;
    case 0x30: return 2 * kGibibit;
    case 0x38: return 2.5 * kGibibit;
    case 0x40: return 4 * kGibibit;
    case 0x48: return 5 * kGibibit;
    default: return 0.0;
    }
}

// Bytes a pixel of the format; 0 for a subtype without a size.
uint32_t BytesPerPixel(const _VIDEO_PIXELIF& format) {
    // A component of any width other than 8 bits counts as two whole bytes, so RGBA takes 4 bytes
    // at 8 bits and 8 otherwise.
    const uint32_t component = format.data_width == DATA_WIDTH_8BIT ? 1 : 2;
    switch (format.data_type) {
    case DATA_TYPE_RGBA: return 4 * component;
    case DATA_TYPE_PLANAR: return (format.data_subtype == 1 ? 2 : 3) * component;
    case DATA_TYPE_RGB: return 3 * component;
    // For these types the subtype is itself the number of components: subtype 2 at 8 bits gives 2
    // bytes, while 0 or 4 gives 0, which the caller reports as an error.
    case DATA_TYPE_YUV:
    case DATA_TYPE_YCBCR601:
    case DATA_TYPE_YCBCR709:
        return format.data_subtype >= 1 && format.data_subtype <= 3 ? format.data_subtype * component : 0;
    default: return component;
    }
}

}  // namespace

float check_bandwidth_utilization(CAMHANDLE camera, double frameRate) {
    CheckedCamera checked;
    if (CheckOpenCamera(camera, &checked) != FGSTATUS_OK) return kNoEstimate;
    const int64_t width = VNFG_GetCameraValueInt(camera, "Width");
    const int64_t height = VNFG_GetCameraValueInt(camera, "Height");
    _VIDEO_PIXELIF format{};
    // INT64_MAX is the value treated as a failed read; without this test it would enter the
    // product as a real size.
    if (width == INT64_MAX || height == INT64_MAX ||
        VNFG_DecodePixelFormat(camera, &format, nullptr, nullptr) != FGSTATUS_OK)
        return kNoEstimate;
    const uint32_t bytes = BytesPerPixel(format);
    if (bytes == 0) {
        VNLOG(Poco::Message::PRIO_ERROR, "Invalid VIDEO_DATA_SUBTYPE 0x%X in PixelFormat",
              static_cast<unsigned>(format.data_subtype));
        VNFG_LOG_EXIT_ERROR("FGSTATUS_CONFIG_NOT_LOADED", FGSTATUS_CONFIG_NOT_LOADED);
        return kUnknownSubtype;
    }
    const int64_t config = VNFG_GetCameraValueInt(camera, checked.camera->linkConfigName.c_str());
    if (config == INT64_MAX) return kNoEstimate;
    // The configuration packs the connection count above the bit-rate code: 0x40048 gives 4
    // connections and code 0x48.
    const uint32_t connections = static_cast<uint32_t>(config >> 16) & 0xFFFF;
    const double capacity = ConnectionCapacity(static_cast<uint32_t>(config) & 0xFFFF);
    // Keeps the divisor below from being 0.
    if (connections == 0 || capacity == 0.0) return kNoEstimate;
    const double ratio =
        static_cast<double>(width) * static_cast<double>(height) * bytes * frameRate / (connections * capacity);
    return ratio >= 1.0 ? kWholeCapacity : static_cast<float>(ratio * 100.0);
}
