#pragma once

// What the pixel-format and frame-display calls need of the grabber's and the
// camera's features, as one small interface: the calls take it so that they
// can be driven without a board. The library's own access goes through the
// feature calls of the parameter layer.

#include <GenApi.h>

#include <cstdint>

#include "FGStatus.h"
#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"
#include "VideoPixelIF.h"

struct FG_HANDLE_INFO;

// What an integer feature that cannot be read reads as.
constexpr int64_t VN_UNREADABLE_VALUE = 0x7FFFFFFFFFFFFFFF;

class VNFG_API PixelFeatureAccess {
public:
    virtual ~PixelFeatureAccess() = default;
    // Sets a per-camera grabber enumeration to the entry of that name.
    virtual FGSTATUS SetGrabberValueEnumByName(CAMHANDLE camHandle, const char* feature, const char* entry) = 0;
    // Writes a per-camera grabber integer or enumeration feature.
    virtual FGSTATUS SetGrabberValueInt(CAMHANDLE camHandle, const char* feature, int64_t value) = 0;
    // A camera integer feature; VN_UNREADABLE_VALUE when it cannot be read.
    virtual int64_t GetCameraValueInt(CAMHANDLE camHandle, const char* feature) = 0;
    // The camera's pixel format, as VNFG_DecodePixelFormat decodes it.
    virtual FGSTATUS DecodePixelFormat(CAMHANDLE camHandle, _VIDEO_PIXELIF* pif, int* pNumeric) = 0;
    // Whether the description of the camera's grabber has the feature; asks
    // quietly, so that a grabber without it logs nothing.
    virtual bool GrabberOffersFeature(CAMHANDLE /*camHandle*/, const char* /*feature*/) { return true; }
};

// The library's access.
VNFG_API PixelFeatureAccess& LibraryPixelFeatureAccess();

// The node map of an open camera; null while it has none.
GenApi::INodeMap* CameraNodeMap(FG_HANDLE_INFO& grabber, uint32_t cameraIndex);
