#pragma once

// Camera register access over a camera's master link, as the camera ports and
// camera detection call it.

#include <cstdint>

#include "FGStatus.h"
#include "VNFGLibExport.h"

// Read and write `length` bytes of camera registers at `address` for a camera
// handle; a VN_RESULT, negative as a 32-bit signed value on failure.
VNFG_API unsigned int ReadCameraRegsNew(unsigned int cameraHandle, unsigned long address, void* buffer,
                                        unsigned int length);
VNFG_API unsigned int WriteCameraRegsNew(unsigned int cameraHandle, unsigned long address, const void* buffer,
                                         unsigned int length);

// The same as an FGSTATUS: FGSTATUS_UNKNOWN_HANDLE for a handle that names no
// camera of an open grabber, a failed transfer mapped from its VN_RESULT.
VNFG_API FGSTATUS ReadCameraRegs(unsigned int cameraHandle, uint64_t address, void* buffer, uint32_t size);
VNFG_API FGSTATUS WriteCameraRegs(unsigned int cameraHandle, uint64_t address, const void* buffer, uint32_t size);
