// The library's access to the features that pixel-format and frame-display
// calls use.
//
// The typed grabber and camera feature calls (SetGrabberValueEnum_ByValueName,
// SetGrabberValue, VNFG_GetCameraValueInt) and the camera's node map come with
// the parameter layer and camera open. Until they are built, the writes fail
// with FGSTATUS_FEATURE_NOT_IMPLEMENTED, camera features read as unreadable
// and no camera has a node map; each method below is where its call goes.

#include "VNFGPixelFormat.h"
#include "core/FGLibLogger.h"
#include "imageproc/PixelFeatureAccess.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

class LibraryAccess : public PixelFeatureAccess {
public:
    FGSTATUS SetGrabberValueEnumByName(CAMHANDLE, const char* feature, const char* entry) override {
        VNLOG(Poco::Message::PRIO_ERROR, "Grabber feature '%s' cannot be set to '%s': no grabber feature calls",
              feature, entry);
        return FGSTATUS_FEATURE_NOT_IMPLEMENTED;
    }

    FGSTATUS SetGrabberValueInt(CAMHANDLE, const char* feature, int64_t) override {
        VNLOG(Poco::Message::PRIO_ERROR, "Grabber feature '%s' cannot be written: no grabber feature calls", feature);
        return FGSTATUS_FEATURE_NOT_IMPLEMENTED;
    }

    int64_t GetCameraValueInt(CAMHANDLE, const char*) override { return VN_UNREADABLE_VALUE; }

    FGSTATUS DecodePixelFormat(CAMHANDLE camHandle, _VIDEO_PIXELIF* pif, int* pNumeric) override {
        return VNFG_DecodePixelFormat(camHandle, pif, pNumeric, nullptr);
    }
};

}  // namespace

PixelFeatureAccess& LibraryPixelFeatureAccess() {
    static LibraryAccess access;
    return access;
}

GenApi::INodeMap* CameraNodeMap(FG_HANDLE_INFO&, uint32_t) { return nullptr; }
