#pragma once

// Camera detection over a grabber's links.

#include <cstdint>
#include <vector>

#include "FGStatus.h"
#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"
#include "records/CAMERA_DETECTION_DETAILS.h"

typedef unsigned int (*CameraRegsRead_t)(unsigned int cameraHandle, unsigned long address, void* buffer,
                                         unsigned int length);
typedef unsigned int (*CameraRegsWrite_t)(unsigned int cameraHandle, unsigned long address, const void* buffer,
                                          unsigned int length);

// How detection finds the cameras.
enum DetectionMode : uint32_t {
    DETECTION_AUTOMATIC = 0,
    DETECTION_SILENT = 1,
    DETECTION_MANUAL = 2,
};

// Installs the camera register functions that detection uses; every grabber
// open calls it.
VNFG_API void set_detection_interfaces(CameraRegsRead_t read, CameraRegsWrite_t write);

// Determines the grabber's link count once: the CoaXPress host core's link
// register on a CoaXPress frame grabber (else the grabber information's
// count), 4 on any other board.
VNFG_API FGSTATUS __LinksDetetion(FGHANDLE handle);

// Gives every camera slot of the grabber its default connection and stream
// settings, once per open grabber.
VNFG_API FGSTATUS __PerCameraInitialization(FGHANDLE handle);

// Finds the cameras on the links of `linkMask` (or those `list` describes, in
// manual mode) and registers them into the grabber's camera records after
// the `*count` already there; *count grows by the cameras added and `handles`
// receives their handles. The first uses one discovery pass per link, the
// second the device's connections monitor.
VNFG_API FGSTATUS detectConnectedCameras(FGHANDLE handle, uint32_t mode, std::vector<CAMERA_DETECTION_DETAILS>& list,
                                         CAMHANDLE* handles, int* count, bool retainOpenCameras, uint32_t linkMask);
VNFG_API FGSTATUS detectConnectedCameras_new(FGHANDLE handle, uint32_t mode,
                                             std::vector<CAMERA_DETECTION_DETAILS>& list, CAMHANDLE* handles,
                                             int* count, bool retainOpenCameras, uint32_t linkMask);
