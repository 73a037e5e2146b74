#pragma once

// How detection found one camera: its host links in camera-connection order
// (master first), the speed code its links run at and, for a camera that the
// manual parameters describe, the camera-record index those parameters
// belong to (0 otherwise). Detection recognises a camera of an earlier scan
// by comparing these.

#include <cstdint>
#include <vector>

struct CAMERA_DETECTION_DETAILS {
    std::vector<uint8_t> links;
    uint32_t speed = 0;
    uint32_t cameraSlot = 0;

    // Same speed, same slot and the same links in the same order.
    bool operator==(const CAMERA_DETECTION_DETAILS& other) const {
        return speed == other.speed && cameraSlot == other.cameraSlot && links == other.links;
    }
    bool operator!=(const CAMERA_DETECTION_DETAILS& other) const { return !(*this == other); }
};
