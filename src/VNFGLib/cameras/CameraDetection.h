#pragma once

// Camera detection over a grabber's links.

#include <cstdint>
#include <string>
#include <vector>

#include "FGStatus.h"
#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"
#include "cameras/CameraRegistration.h"
#include "records/CAMERA_DETECTION_DETAILS.h"
#include "records/LINK_INFO.h"

// How detection finds the cameras.
enum DetectionMode : uint32_t {
    DETECTION_AUTOMATIC = 0,
    DETECTION_SILENT = 1,
    DETECTION_MANUAL = 2,
};

// Determines the grabber's link count once: the CoaXPress host core's link
// register on a CoaXPress frame grabber (else the grabber information's
// count), 4 on any other board.
VNFG_API FGSTATUS __LinksDetetion(FGHANDLE handle);

// Gives every camera slot of the grabber its default connection and stream
// settings, once per open grabber.
VNFG_API FGSTATUS __PerCameraInitialization(FGHANDLE handle);

// Finds the cameras on the links of `linkMask` (or those `list` describes, in
// manual mode) by the grabber's link discovery and registers them: `handles`
// (room for one handle per camera record, VN_MAX_CAMERAS) receives the handles
// of the cameras added, `*count` their number. Links of
// cameras kept open (`retainOpenCameras`) are left out. Power over CoaXPress
// of links without a camera is switched off again at the end.
VNFG_API FGSTATUS detectConnectedCameras(FGHANDLE handle, uint32_t mode, std::vector<CAMERA_DETECTION_DETAILS>& list,
                                         CAMHANDLE* handles, int* count, bool retainOpenCameras, uint32_t linkMask);
// The automatic detection through the device's camera connections monitor;
// it counts the master connections found in `*count` and leaves `handles`
// alone (the scan collects the handles from the records). Another mode falls
// back to detectConnectedCameras.
VNFG_API FGSTATUS detectConnectedCameras_new(FGHANDLE handle, uint32_t mode,
                                             std::vector<CAMERA_DETECTION_DETAILS>& list, CAMHANDLE* handles,
                                             int* count, bool retainOpenCameras, uint32_t linkMask);

// The link discovery of Camera Link HS and 10GigE grabbers, with the
// synchronisation of one link that manual detection uses.
VNFG_API FGSTATUS resetLinkConnection_CLHS(FGHANDLE handle, uint32_t linkMask);
VNFG_API FGSTATUS new_resetLinkConnection_CLHS(FGHANDLE handle, uint32_t linkMask);
VNFG_API FGSTATUS resetLinkConnection_GigE(FGHANDLE handle, uint32_t linkMask);
VNFG_API FGSTATUS synchronizeLinkSpeed_CLHS(uint32_t handle, uint32_t link, uint32_t speed);
VNFG_API FGSTATUS synchronizeLinkSpeed_GigE(uint32_t handle, uint32_t link, uint32_t speed);
// One line describing the Camera Link HS record of `link`, for the discovery
// log: state, port id, slave assignment, link configuration and mask, and a
// master's connections.
VNFG_API std::string printLinkStatus_CLHS(const LINK_INFO* records, uint32_t link, const char* label);
