#pragma once

// Camera register access over a camera's master link, as the camera ports and
// camera detection call it.

#include <cstdint>

#include "VNFGLibExport.h"

// Read and write `length` bytes of camera registers at `address` for a camera
// handle; a VN_RESULT, negative as a 32-bit signed value on failure.
VNFG_API unsigned int ReadCameraRegsNew(unsigned int cameraHandle, unsigned long address, void* buffer,
                                        unsigned int length);
VNFG_API unsigned int WriteCameraRegsNew(unsigned int cameraHandle, unsigned long address, const void* buffer,
                                         unsigned int length);
