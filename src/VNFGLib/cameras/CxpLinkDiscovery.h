#pragma once

// CoaXPress link discovery: which host links carry a camera, at which speed
// they lock, which link is a camera's master connection and which extension
// links belong to it. The results go into the grabber's link records, from
// which detection creates the cameras. The automatic discovery resets the
// cameras and may rewrite their ConnectionConfig; the silent one finds them
// without changing their configuration.

#include <cstdint>

#include "FGStatus.h"
#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"
#include "records/LINK_INFO.h"

// CoaXPress bootstrap registers of discovery (big-endian on the camera).
constexpr uint64_t kCxpStandardRegister = 0x0000;
constexpr uint64_t kCxpRevisionRegister = 0x0004;
constexpr uint64_t kConnectionResetRegister = 0x4000;
constexpr uint64_t kDeviceConnectionIdRegister = 0x4004;
constexpr uint64_t kConnectionConfigDefaultRegister = 0x4018;
constexpr uint64_t kVersionsSupportedRegister = 0x4044;
constexpr uint64_t kVersionUsedRegister = 0x4048;
// What Standard reads on a synchronised link.
constexpr uint32_t kCxpStandardMagic = 0xC0A79AE5;

// Per-link channel-control registers of the CoaXPress host core.
constexpr uint32_t kChannelSpeedRegister = 0x04;
constexpr uint32_t kChannelStatusRegister = 0x08;
constexpr uint32_t kChannelResyncRegister = 0x1C;
// Host-core registers: resynchronisation when the links are not resynchronised
// through channel control, and the one silent discovery clears first.
constexpr uint64_t kHostCoreResyncRegister = 0x1C;
constexpr uint64_t kHostCoreSilentRegister = 0x400;

// The text of a CoaXPress speed code ("1.25 Gbps" .. "12.5 Gbps"; "Wrong speed").
VNFG_API const char* CxpSpeedText(uint32_t speed);

// The host connection id of a master link:
// ((grabber index + 1) << 16) | ((master link + 1) << 8).
constexpr uint32_t CxpHostConnectionId(uint32_t grabberIndex, uint32_t masterLink) {
    return ((grabberIndex + 1) << 16) | ((masterLink + 1) << 8);
}

// One 4-byte camera register on a link, swapped from or to big-endian;
// VN_RESULT2FGSTATUS of the transfer.
VNFG_API FGSTATUS indirect_read_device_reg(uint32_t grabberIndex, uint32_t link, uint64_t address, uint32_t* value,
                                           bool checkStatus = true);
VNFG_API FGSTATUS indirect_write_device_reg(uint32_t grabberIndex, uint32_t link, uint64_t address, uint32_t value,
                                            bool checkStatus = true);

// MASTER when DeviceConnectionID reads 0, SLAVE for another value,
// DISCONNECTED when the read fails.
VNFG_API LINK_STATE detect_link_role(uint32_t grabberIndex, uint32_t link);
// Groups the extension links of `candidateMask` with the master; the
// ConnectionConfig that holds, 0 when none does, or a failed read's status.
VNFG_API uint32_t assign_links(uint32_t grabberIndex, uint32_t masterLink, uint32_t candidateMask, uint32_t linkConfig);
// Synchronises the links of `linkMask` at `speed`, forcing the speed first
// when `changeSpeed`.
VNFG_API void sync_link(uint8_t grabberIndex, uint32_t linkMask, uint32_t speed, bool changeSpeed);
// Writes a camera's ConnectionConfig and regroups its links; on true
// `*linkConfig` holds the ConnectionConfig that holds.
VNFG_API bool change_linkconfig_value(uint8_t grabberIndex, uint32_t masterLink, uint32_t linkMask,
                                      uint32_t* linkConfig);
// Resets the cameras on the links of `linkMask` that are not synchronised.
VNFG_API void reset_camera_links(uint8_t grabberIndex, uint32_t linkMask);

// The two discovery procedures.
VNFG_API FGSTATUS resetLinkConnection(FGHANDLE handle, uint32_t linkMask);
VNFG_API FGSTATUS silentLinkConnection(FGHANDLE handle, uint32_t linkMask);
// Brings one link to one speed; FGSTATUS_UNKNOWN_ERROR when it does not lock.
VNFG_API FGSTATUS synchronizeLinkSpeed_CoaXPress(uint32_t handle, uint32_t link, uint32_t speed);

// A new ConnectionConfig for an open camera, and a camera reconnect.
VNFG_API FGSTATUS changeCameraSpeed(CAMHANDLE camera, uint32_t masterLink, uint32_t linkConfig);
VNFG_API FGSTATUS reconnectCamera(CAMHANDLE camera);
// Changes the connection speed and count of an open, connected camera,
// holding the board and its links when they are shared.
VNFG_API FGSTATUS CameraSpeedChange(CAMHANDLE camera, uint32_t connectionConfig);
