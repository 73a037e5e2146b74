#pragma once

// Building and decoding grabber and camera handles.
//
//   FGHANDLE   (grabber index + 1) << 16                    0x10000 .. 0x80000
//   CAMHANDLE  FGHANDLE | (camera index + 1) << 8           camera byte 0: the grabber
//   stream     CAMHANDLE | stream slot + 1 in the low byte

#include <cstdint>

#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"

struct FG_HANDLE_INFO;

// The camera index that a camera byte of 0 decodes to: the grabber itself.
constexpr uint32_t GRABBER_ITSELF = 255;

constexpr FGHANDLE MakeGrabberHandle(uint32_t grabberIndex) { return (grabberIndex + 1) << 16; }
constexpr CAMHANDLE MakeCameraHandle(uint32_t grabberIndex, uint32_t cameraIndex) {
    return MakeGrabberHandle(grabberIndex) | ((cameraIndex + 1) << 8);
}

// Grabber index of any handle, 0 to 255 (only 0 to 7 name grabbers).
constexpr uint32_t GrabberIndexOfHandle(uint32_t handle) { return ((handle >> 16) - 1) & 0xFF; }
// Camera index of any handle; GRABBER_ITSELF for camera byte 0.
constexpr uint32_t CameraIndexOfHandle(uint32_t handle) { return ((handle >> 8) - 1) & 0xFF; }

// 0 and 0xFFFFFFFF are never valid.
constexpr bool IsNullOrInvalidHandle(uint32_t handle) { return handle - 1u > 0xFFFFFFFDu; }

// The record of an open grabber named by `handle` (any handle of it), or null
// for 0, 0xFFFFFFFF, a grabber index above 7 or a grabber that is not open.
VNFG_API FG_HANDLE_INFO* DecodeGrabberHandle(uint32_t handle);

struct DecodedCameraHandle {
    FG_HANDLE_INFO* record = nullptr;  // null: the handle was refused
    uint32_t grabberIndex = 0;
    uint32_t cameraIndex = GRABBER_ITSELF;  // GRABBER_ITSELF: the grabber itself
};

// Decodes a handle that names a grabber or one of its cameras: as
// DecodeGrabberHandle, and a camera index must be below the grabber's maximum
// camera count.
VNFG_API DecodedCameraHandle DecodeCameraHandle(uint32_t handle);
