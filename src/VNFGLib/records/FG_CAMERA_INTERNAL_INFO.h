#pragma once

// What the library knows about one camera slot of a grabber: 32 per grabber
// record, each from the record's construction to its destruction. A camera
// handle selects one.

#include <cstdint>
#include <string>

#include "VNFGCameraInfo.h"
#include "VNFGLibExport.h"
#include "parameters/VN_NODES.h"
#include "records/CallbackSlots.h"

constexpr uint32_t INVALID_CAMERA_HANDLE = 0xFFFFFFFF;

struct VNFG_API FG_CAMERA_INTERNAL_INFO {
    FG_CAMERA_INTERNAL_INFO() { Reset(); }
    ~FG_CAMERA_INTERNAL_INFO() = default;
    FG_CAMERA_INTERNAL_INFO(const FG_CAMERA_INTERNAL_INFO&) = delete;
    FG_CAMERA_INTERNAL_INFO& operator=(const FG_CAMERA_INTERNAL_INFO&) = delete;

    // Closes the record and returns it to the empty state.
    void Reset();
    // Releases what an open camera holds and clears the opened flag; the
    // description stays.
    void Close();

    // The record's camera handle; INVALID_CAMERA_HANDLE for an empty slot.
    uint32_t cameraHandle = INVALID_CAMERA_HANDLE;
    bool opened = false;
    // Non-zero while the camera is not connected.
    uint32_t connectionLost = 0;
    // Always held in the version-1 layout.
    VNFGCAMERA_INFO2 info{};
    // The last GenICam exception of a call on this camera.
    std::string lastErrorDescription;
    std::string lastErrorDetail;
    // Failed link checks counted by link monitoring.
    uint8_t lostSyncCount = 0;
    // Set by the frame callback when a frame of this camera arrives.
    uint8_t frameSeen = 0;
    // The camera's node maps, their ports and the features' node contexts,
    // loaded while the camera is open.
    VN_NODES nodes;
    // The camera's parameter callback.
    ParameterCallbackSlot parameterCallback;
};
