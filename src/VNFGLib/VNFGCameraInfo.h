#pragma once

// The public description of a detected camera.

#include <cstdint>

constexpr uint32_t VNFGCAMERA_TEXT_SIZE = 65;

#pragma pack(push, 1)
typedef struct _camera_info2 {
    // Layout chosen by the caller: 0 ends after virtualCamera, 1 adds
    // deviceFirmwareVersion.
    uint32_t version;
    // The grabber link that carries the camera's control channel.
    uint8_t masterLink;
    // Bit n: grabber link n belongs to the camera.
    uint8_t linkMask;
    // Link bit-rate code (the low 16 bits of the connection configuration).
    uint32_t linkSpeed;
    uint32_t streamId;
    char deviceVersion[VNFGCAMERA_TEXT_SIZE];
    char deviceVendorName[VNFGCAMERA_TEXT_SIZE];
    char deviceManufacturerInfo[VNFGCAMERA_TEXT_SIZE];
    char deviceModelName[VNFGCAMERA_TEXT_SIZE];
    // The camera's serial number on CoaXPress.
    char deviceID[VNFGCAMERA_TEXT_SIZE];
    char deviceUserID[VNFGCAMERA_TEXT_SIZE];
    // 1 for a camera that the board itself presents.
    uint8_t outputCamera;
    // 1 for a virtual camera defined by the board's descriptor.
    uint8_t virtualCamera;
    // Version 1 only.
    char deviceFirmwareVersion[VNFGCAMERA_TEXT_SIZE];
} VNFGCAMERA_INFO2;
#pragma pack(pop)
static_assert(sizeof(VNFGCAMERA_INFO2) == 471, "the camera description is packed");

// The older public description: natural alignment, no version and no
// firmware text.
typedef struct _camera_info {
    uint8_t masterLink;
    uint8_t linkMask;
    uint32_t linkSpeed;
    uint32_t streamId;
    char deviceVersion[VNFGCAMERA_TEXT_SIZE];
    char deviceVendorName[VNFGCAMERA_TEXT_SIZE];
    char deviceManufacturerInfo[VNFGCAMERA_TEXT_SIZE];
    char deviceModelName[VNFGCAMERA_TEXT_SIZE];
    char deviceID[VNFGCAMERA_TEXT_SIZE];
    char deviceUserID[VNFGCAMERA_TEXT_SIZE];
    uint8_t outputCamera;
    uint8_t virtualCamera;
} VNFGCAMERA_INFO;
