#pragma once

// One entry of a board's shared cameras table, as the processes that share
// the board read and write it: bytes 0 to 405 mirror the first 406 bytes of
// the camera's description, then the master link's ConnectionConfig and the
// id of the process that has the camera open.

#include <cstdint>
#include <cstring>

#include "VNHWCamerasTable.h"

namespace SharedCameraEntry {

constexpr std::size_t kMasterLinkOffset = 4;
constexpr std::size_t kLinkMaskOffset = 5;
constexpr std::size_t kDescriptionSize = 406;
constexpr std::size_t kConnectionConfigOffset = 406;
constexpr std::size_t kOwnerPidOffset = 410;
// Master-link byte of an entry that holds no camera.
constexpr uint8_t kFree = 0xFF;

// The entry of a camera-record index; null without a table or for an index
// beyond it.
inline uint8_t* Entry(VNHWSharedCamerasTable* table, uint32_t index) {
    return table != nullptr && index < VNHW_CAMERAS_TABLE_RECORDS ? table->records[index] : nullptr;
}

inline uint32_t OwnerPid(const uint8_t* entry) {
    uint32_t pid;
    std::memcpy(&pid, entry + kOwnerPidOffset, sizeof pid);
    return pid;
}

inline void SetOwnerPid(uint8_t* entry, uint32_t pid) { std::memcpy(entry + kOwnerPidOffset, &pid, sizeof pid); }

}  // namespace SharedCameraEntry
