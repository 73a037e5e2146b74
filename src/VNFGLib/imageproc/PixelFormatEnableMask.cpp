// The grabber's pixel-format transformation mask: the PixelIFTransformEnable
// entry named after the camera's pixel format, with the grabber's own
// PixelFormat feature set to Normal (0).

#include "imageproc/PixelFormatEnableMask.h"

#include "VNFGPixelFormat.h"
#include "core/FGLibLogger.h"
#include "imageproc/PixelFeatureAccess.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

constexpr const char* kTransformEnable = "PixelIFTransformEnable";
constexpr const char* kGrabberPixelFormat = "PixelFormat";
constexpr int64_t kNone = 0;  // no transformation; PixelFormat "Normal"

}  // namespace

FGSTATUS SetPixelFormatEnableMask(PixelFeatureAccess& access, CAMHANDLE camHandle, long pixelFormatValue) {
    // A grabber without a pixel transform (the camera-simulator board, which
    // plays a camera) has no mask to set.
    if (!access.GrabberOffersFeature(camHandle, kTransformEnable)) {
        VNLOG(Poco::Message::PRIO_DEBUG, "The grabber has no %s: no pixel transform to set", kTransformEnable);
        return FGSTATUS_OK;
    }
    std::string name = VNLIB_PixelFormatVal2Name(pixelFormatValue);
    FGSTATUS status;
    if (!name.empty()) {
        status = access.SetGrabberValueEnumByName(camHandle, kTransformEnable, name.c_str());
    } else {
        // A value the list does not know: the camera's current format decides.
        int numeric = 0;
        status = access.DecodePixelFormat(camHandle, nullptr, &numeric);
        if (status != FGSTATUS_OK) {
            VNLOG(Poco::Message::PRIO_ERROR, "Unable to decode Camera PixelFormat and set it to Frame Grabber");
            access.SetGrabberValueInt(camHandle, kTransformEnable, kNone);
            return status;
        }
        name = VNLIB_PixelFormatVal2Name(numeric);
        if (!name.empty()) {
            status = access.SetGrabberValueEnumByName(camHandle, kTransformEnable, name.c_str());
        } else {
            VNLOG(Poco::Message::PRIO_WARNING, "No suitabe transformation was found for requested PixelFormat: 0x%X",
                  static_cast<unsigned>(numeric));
            status = access.SetGrabberValueInt(camHandle, kTransformEnable, kNone);
        }
    }
    if (status == FGSTATUS_OK)
        access.SetGrabberValueInt(camHandle, kGrabberPixelFormat, kNone);
    else
        access.SetGrabberValueInt(camHandle, kTransformEnable, kNone);
    return status;
}

FGSTATUS SetGrabberPixelFormatEnableMask(CAMHANDLE camHandle, long pixelFormatValue) {
    return SetPixelFormatEnableMask(LibraryPixelFeatureAccess(), camHandle, pixelFormatValue);
}
