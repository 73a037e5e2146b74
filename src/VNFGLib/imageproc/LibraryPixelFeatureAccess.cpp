// The library's access to the features that pixel-format and frame-display
// calls use: the grabber's per-camera features through the library's own
// feature calls, the camera's through the exported camera calls, and the
// camera's node map from its record.

#include "VNFGLibParameters.h"
#include "VNFGPixelFormat.h"
#include "core/FGLibLogger.h"
#include "imageproc/PixelFeatureAccess.h"
#include "parameters/GrabberValues.h"
#include "records/Handles.h"
#include "records/FG_HANDLE_INFO.h"

namespace {

class LibraryAccess : public PixelFeatureAccess {
public:
    FGSTATUS SetGrabberValueEnumByName(CAMHANDLE camHandle, const char* feature, const char* entry) override {
        return SetGrabberValueEnum_ByValueName(camHandle, feature, entry, false);
    }

    FGSTATUS SetGrabberValueInt(CAMHANDLE camHandle, const char* feature, int64_t value) override {
        return ::SetGrabberValueInt(camHandle, feature, value, false);
    }

    int64_t GetCameraValueInt(CAMHANDLE camHandle, const char* feature) override {
        return VNFG_GetCameraValueInt(camHandle, feature);
    }

    FGSTATUS DecodePixelFormat(CAMHANDLE camHandle, _VIDEO_PIXELIF* pif, int* pNumeric) override {
        return VNFG_DecodePixelFormat(camHandle, pif, pNumeric, nullptr);
    }

    bool GrabberOffersFeature(CAMHANDLE camHandle, const char* feature) override {
        FG_HANDLE_INFO* record = DecodeGrabberHandle(camHandle);
        if (record == nullptr) return true;  // the feature call refuses the handle itself
        try {
            return record->nodes._GetNode(feature) != nullptr;
        } catch (const GenICam::GenericException&) {
            return false;
        }
    }
};

}  // namespace

PixelFeatureAccess& LibraryPixelFeatureAccess() {
    // Never destroyed: threads still in the library use it while the process exits.
    static LibraryAccess& access = *new LibraryAccess;
    return access;
}

GenApi::INodeMap* CameraNodeMap(FG_HANDLE_INFO& grabber, uint32_t cameraIndex) {
    if (cameraIndex >= VN_MAX_CAMERAS) return nullptr;
    const VN_NODES& nodes = grabber.cameras[cameraIndex].nodes;
    return nodes.primary ? nodes.primary->_Ptr : nullptr;
}
