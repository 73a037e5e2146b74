/*
 * Carries register reads and writes to a camera and turns two control writes into host-side
 * actions. An ordinary access goes to the camera first and then to the reflector at the same
 * address, so a failed transfer returns before the reflector is called. A reset or
 * link-configuration write that qualifies ends in its own branch, with neither the plain register
 * write nor the reflector call.
 */
#include "ports/DeviceLogicalRegsCamera.h"

#include <cstring>

#include "VNFGLibCamera.h"
#include "cameras/CameraRegisters.h"
#include "cameras/CxpLinkDiscovery.h"
#include "core/FGLibLogger.h"
#include "device/DemoGrabberProduct.h"
#include "records/FG_CAMERA_INTERNAL_INFO.h"
#include "records/FG_HANDLE_INFO.h"

VNFG_BIND_UNIT_LOGGER("vn_shared");

namespace {

constexpr long kDeviceReset = 0x4000;
constexpr long kCameraRegsConnectionConfig = 0x4014;

// At most four bytes go into a zeroed word, so a null buffer or a length of zero or less gives 0.
// On a little-endian host the two bytes 01 02 give 0x0201.
uint32_t CameraRegsFirstWord(const void* buffer, long length) {
    uint32_t word = 0;
    if (buffer != nullptr && length > 0) std::memcpy(&word, buffer, static_cast<std::size_t>(length < 4 ? length : 4));
    return word;
}

}  // namespace

DeviceLogicalRegsCamera::DeviceLogicalRegsCamera(unsigned int handle, FG_HANDLE_INFO& info,
                                                 FG_CAMERA_INTERNAL_INFO& camera, unsigned long size)
    : DeviceLogicalRegs_Abstract(handle, info, size), m_cameraRecord(&camera) {}

FGSTATUS DeviceLogicalRegsCamera::Read(void* buffer, long address, long length) {
    const FGSTATUS status =
        ReadCameraRegs(m_handle, static_cast<uint64_t>(address), buffer, static_cast<uint32_t>(length));
    if (status != FGSTATUS_OK) {
        VNFG_LOG_EXIT_ERROR("_status", status);
        return status;
    }
    return Reflect(buffer, address, length);
}

FGSTATUS DeviceLogicalRegsCamera::Write(const void* buffer, long address, long length) {
    // With a demo product or an invalid camera handle, both special addresses fall through to the
    // plain register write below.
    const bool linkCamera =
        !IsDemoGrabberProduct(m_handleInfo->productId) && m_cameraRecord->cameraHandle != INVALID_CAMERA_HANDLE;
    const bool silent = m_handleInfo->silentDiscovery != 0;
    const uint32_t value = CameraRegsFirstWord(buffer, length);
    // In silent discovery the reset register is left alone whatever the value;
    // otherwise a zero is written to the camera as any other register.
    if (linkCamera && address == kDeviceReset && (silent || value != 0)) {
        if (silent) {
            VNLOG(Poco::Message::PRIO_ERROR,
                  "Wasn't able to issue camera reset because FG is in Silent Discovery Mode");
            VNFG_LOG_EXIT_ERROR("FGSTATUS_FEATURE_NOT_IMPLEMENTED", FGSTATUS_FEATURE_NOT_IMPLEMENTED);
            return FGSTATUS_FEATURE_NOT_IMPLEMENTED;
        }
        VNLOG(Poco::Message::PRIO_DEBUG, "VN_GenApi_Transport issue camera 0x%X reset", m_cameraRecord->cameraHandle);
        // The stop comes before the reconnect, and the reconnect's status is the result of the
        // write.
        VNFG_CameraStop(m_cameraRecord->cameraHandle);
        return reconnectCamera(m_cameraRecord->cameraHandle);
    }
    if (linkCamera && address == kCameraRegsConnectionConfig) {
        if (silent) {
            VNLOG(Poco::Message::PRIO_ERROR,
                  "Wasn't able to configure new camera speed because FG is in Silent Discovery Mode");
            VNFG_LOG_EXIT_ERROR("FGSTATUS_FEATURE_NOT_IMPLEMENTED", FGSTATUS_FEATURE_NOT_IMPLEMENTED);
            return FGSTATUS_FEATURE_NOT_IMPLEMENTED;
        }
        // The word was loaded in host order, so the swap turns big-endian register bytes into a
        // number: 00 01 00 28 loads as 0x28000100 and is passed as 0x00010028. The reset test
        // above needs no swap, since zero is zero in either order.
        if (CameraSpeedChange(m_cameraRecord->cameraHandle, __builtin_bswap32(value)) == FGSTATUS_OK)
            return FGSTATUS_OK;
        VNLOG(Poco::Message::PRIO_ERROR, "Wasn't able to configure new camera speed");
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_ERROR", FGSTATUS_UNKNOWN_ERROR);
        return FGSTATUS_UNKNOWN_ERROR;
    }
    const FGSTATUS status =
        WriteCameraRegs(m_handle, static_cast<uint64_t>(address), buffer, static_cast<uint32_t>(length));
    if (status != FGSTATUS_OK) {
        VNFG_LOG_EXIT_ERROR("_status", status);
        return status;
    }
    return Reflect(buffer, address, length);
}
