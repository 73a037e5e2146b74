#pragma once

// Camera detection over a grabber's links.

#include "FGStatus.h"
#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"

typedef unsigned int (*CameraRegsRead_t)(unsigned int cameraHandle, unsigned long address, void* buffer,
                                         unsigned int length);
typedef unsigned int (*CameraRegsWrite_t)(unsigned int cameraHandle, unsigned long address, const void* buffer,
                                          unsigned int length);

// Installs the camera register functions that detection uses; every grabber
// open calls it.
VNFG_API void set_detection_interfaces(CameraRegsRead_t read, CameraRegsWrite_t write);

// Discovers the grabber's camera links; grabber open calls it unless links
// are detected lazily.
VNFG_API FGSTATUS __LinksDetetion(FGHANDLE handle);

// Prepares the per-camera records after an eager link detection.
VNFG_API FGSTATUS __PerCameraInitialization(FGHANDLE handle);
