/*
 * Moves register bytes between a caller's buffer and a camera, and reads or sets one time-out
 * register of the grabber's host core. A camera call resolves its handle, takes the master link
 * and control packet size from the camera's record, runs the device's remote-port transfer, then
 * logs and translates the result. Both record fields must therefore be filled in before the first
 * transfer. The camera calls come in two kinds that differ in what they take for a failure and in
 * the code they return, so one cannot simply replace the other. The time-out pair works by grabber
 * index and needs no camera.
 */
#include "cameras/CameraRegisters.h"

#include "core/FGLibLogger.h"
#include "VNHWControllerAccess.h"
#include "VNHWRegisters.h"
#include "core/StatusCodes.h"
#include "device/VNFG_Device.h"
#include "records/CameraHandleCheck.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/GrabberTable.h"
#include "device/DeviceFactory.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

// The transfer's own default time-out.
constexpr uint32_t kDefaultTimeout = 0xFFFFFFFF;

// A handle that names no camera fails the transfer with the status of an
// unknown handle, so that the ports and detection see a failure.
constexpr uint32_t kUnknownCameraResult = 0x83000000 | (FGSTATUS_UNKNOWN_HANDLE & 0xFFF);

// The top bit marks a failure: 0x83000001 is negative as a signed value and fails, while a small
// positive result such as 5 passes. ReadCameraRegs and WriteCameraRegs are stricter and accept
// only 0.
bool Failed(uint32_t result) { return static_cast<int32_t>(result) < 0; }

// Expects a camera already accepted by FindReachableCamera, as the grabber, device and camera
// pointers are used unchecked. The control packet size of the record is passed as the transfer's
// burst size, so a changed record takes effect with the next call.
uint32_t Read(const CheckedCamera& camera, uint64_t address, void* buffer, uint32_t size) {
    return camera.grabber->device->RemotePortRead(camera.camera->info.masterLink, address, buffer, size, true,
                                                  camera.camera->controlPacketDataSize, kDefaultTimeout);
}

uint32_t Write(const CheckedCamera& camera, uint64_t address, const void* data, uint32_t size) {
    return camera.grabber->device->RemotePortWrite(camera.camera->info.masterLink, address, data, size, true,
                                                   camera.camera->controlPacketDataSize, kDefaultTimeout);
}

// A camera whose registers can be reached: a valid handle of a grabber with
// a device object.
bool FindReachableCamera(unsigned int handle, CheckedCamera* camera) {
    // The order matters: the grabber pointer is looked at only once CheckCamera has succeeded and
    // filled in the structure.
    return CheckCamera(handle, camera) == FGSTATUS_OK && camera->grabber->device != nullptr;
}

}  // namespace

unsigned int ReadCameraRegsNew(unsigned int cameraHandle, unsigned long address, void* buffer, unsigned int length) {
    CheckedCamera camera;
    if (!FindReachableCamera(cameraHandle, &camera)) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return kUnknownCameraResult;
    }
    // The device's result is passed on as it is, on success too, so a positive value reaches the
    // caller and must not be compared with FGSTATUS_OK.
    const uint32_t result = Read(camera, address, buffer, length);
    if (Failed(result)) {
        VNLOG(Poco::Message::PRIO_ERROR, "CAMERA READ: Transfer failed for camera 0x%X on link: %u, for address: 0x%lX",
              cameraHandle, camera.camera->info.masterLink, address);
        VNFG_LOG_EXIT_ERROR("res", result);
        return result;
    }
    VNLOG(Poco::Message::PRIO_DEBUG, "CAMERA READ: Good camera 0x%X read. Link: %u, address: 0x%lX, size(BYTES): %u",
          cameraHandle, camera.camera->info.masterLink, address, length);
    return result;
}

unsigned int WriteCameraRegsNew(unsigned int cameraHandle, unsigned long address, const void* buffer,
                                unsigned int length) {
    CheckedCamera camera;
    if (!FindReachableCamera(cameraHandle, &camera)) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return kUnknownCameraResult;
    }
    const uint32_t result = Write(camera, address, buffer, length);
    if (Failed(result)) {
        VNLOG(Poco::Message::PRIO_ERROR,
              "CAMERA WRITE: Transfer failed for camera 0x%X on link: %u, for address: 0x%lX", cameraHandle,
              camera.camera->info.masterLink, address);
        VNFG_LOG_EXIT_ERROR("res", result);
        return result;
    }
    VNLOG(Poco::Message::PRIO_DEBUG, "CAMERA WRITE: Good camera 0x%X write. Link: %u, address: 0x%lX, size(BYTES): %u",
          cameraHandle, camera.camera->info.masterLink, address, length);
    // Unlike the read, a success drops the device's own result and gives the fixed status. That
    // value is positive, so callers that test only the sign still see a success.
    return FGSTATUS_OK;
}

FGSTATUS ReadCameraRegs(unsigned int cameraHandle, uint64_t address, void* buffer, uint32_t size) {
    CheckedCamera camera;
    if (!FindReachableCamera(cameraHandle, &camera)) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    const uint32_t result = Read(camera, address, buffer, size);
    // Any nonzero result is a failure here, including a positive one that ReadCameraRegsNew would
    // let through. The raw result is mapped before it is returned, so callers see only FGSTATUS
    // values.
    if (result != 0) {
        VNLOG(Poco::Message::PRIO_ERROR, "CAMERA READ: Transfer failed for camera 0x%X on link: %u, for address: 0x%lX",
              cameraHandle, camera.camera->info.masterLink, static_cast<unsigned long>(address));
        VNFG_LOG_EXIT_ERROR("VN_RESULT2FGSTATUS(res)", VN_RESULT2FGSTATUS(result));
        return VN_RESULT2FGSTATUS(result);
    }
    VNLOG(Poco::Message::PRIO_DEBUG, "CAMERA READ: Good camera 0x%X read. Link: %u, address: 0x%lX, size(BYTES): %u",
          cameraHandle, camera.camera->info.masterLink, static_cast<unsigned long>(address), size);
    return FGSTATUS_OK;
}

FGSTATUS WriteCameraRegs(unsigned int cameraHandle, uint64_t address, const void* buffer, uint32_t size) {
    CheckedCamera camera;
    if (!FindReachableCamera(cameraHandle, &camera)) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    const uint32_t result = Write(camera, address, buffer, size);
    // The same strict test as in ReadCameraRegs: a positive result that WriteCameraRegsNew accepts
    // is mapped and returned as an error here.
    if (result != 0) {
        VNLOG(Poco::Message::PRIO_ERROR,
              "CAMERA WRITE: Transfer failed for camera 0x%X on link: %u, for address: 0x%lX", cameraHandle,
              camera.camera->info.masterLink, static_cast<unsigned long>(address));
        VNFG_LOG_EXIT_ERROR("VN_RESULT2FGSTATUS(res)", VN_RESULT2FGSTATUS(result));
        return VN_RESULT2FGSTATUS(result);
    }
    VNLOG(Poco::Message::PRIO_DEBUG, "CAMERA WRITE: Good camera 0x%X write. Link: %u, address: 0x%lX, size(BYTES): %u",
          cameraHandle, camera.camera->info.masterLink, static_cast<unsigned long>(address), size);
    return FGSTATUS_OK;
}

FGSTATUS set_data_payload(CAMHANDLE cameraHandle) {
    // StreamPacketSizeMax, big-endian 8192.
    const uint8_t packetSize[4] = {0x00, 0x00, 0x20, 0x00};
    // The bytes go out in the order they stand in the array, which is already the camera's order:
    // 0x00002000 is 8192. Nothing further down swaps them, so a plain uint32_t must not be put in
    // their place.
    const FGSTATUS status = WriteCameraRegs(cameraHandle, kStreamPacketSizeMaxRegister, packetSize, sizeof packetSize);
    if (status != FGSTATUS_OK) VNFG_LOG_EXIT_ERROR("_status", status);
    return status;
}

namespace {

// The host core's register of the transport register time-out.
constexpr uint64_t kTransportRegisterTimeoutOffset = 0x18;
// A second board class that set_rw_timeout treats like a frame grabber, provided its link type is
// 0 as well.
constexpr uint32_t kBoardClassCustomer = 0x101;

// The open grabber of the index, or null.
FG_HANDLE_INFO* OpenGrabber(uint8_t grabberIndex) {
    // The index is checked before it is used on the table. A record counts as open only with both
    // a valid hardware handle and a device object, since the callers use the two without further
    // tests.
    if (grabberIndex >= VN_MAX_GRABBERS) return nullptr;
    FG_HANDLE_INFO& record = FG_HANDLES[grabberIndex];
    return record.HasValidHardwareHandle() && record.device ? &record : nullptr;
}

bool HasCoaXPressHostCore(const VNFG_Device& device) {
    return (device.BoardClass() == BOARD_CLASS_GRABBER || device.BoardClass() == kBoardClassCustomer) &&
           device.LinkType() == 0;
}

}  // namespace

FGSTATUS set_rw_timeout(uint8_t grabberIndex, uint32_t timeout) {
    FG_HANDLE_INFO* record = OpenGrabber(grabberIndex);
    if (record == nullptr) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    // A board without this host core gives a success and no register is touched, so callers can
    // set the time-out without first asking for the board type.
    if (!HasCoaXPressHostCore(*record->device)) return FGSTATUS_OK;
    VNLOG(Poco::Message::PRIO_INFORMATION, "TransportRegisterTimeout is being set to %u", timeout);
    // The register lies at a fixed offset from the host core's base, which is asked for on each
    // call: with a base of 0x1000 the address would be 0x1018. This is a register of the grabber
    // itself, so no camera handle or link takes part.
    const uint64_t address = VNHW_HostIPAddress(record->hwHandle) + kTransportRegisterTimeoutOffset;
    const FGSTATUS status = VNHW2FGStatus(VNHW_RegisterWrite(record->hwHandle, address, &timeout, 1));
    if (status != FGSTATUS_OK) VNFG_LOG_EXIT_ERROR("_status", status);
    return status;
}

// FGSTATUS_OK alone does not prove that *timeout was written: the board test below returns it
// without touching the output. Callers should give the variable a value first.
FGSTATUS get_rw_timeout(uint8_t grabberIndex, uint32_t* timeout) {
    if (timeout == nullptr) return FGSTATUS_MEMORY_ERROR;
    FG_HANDLE_INFO* record = OpenGrabber(grabberIndex);
    if (record == nullptr) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    if (record->device->BoardClass() != BOARD_CLASS_GRABBER || record->device->LinkType() != 0) return FGSTATUS_OK;
    // The register is read into a local, and *timeout is set only once the read has succeeded, so
    // a failed read leaves the caller's value alone.
    uint32_t value = 0;
    const uint64_t address = VNHW_HostIPAddress(record->hwHandle) + kTransportRegisterTimeoutOffset;
    const FGSTATUS status = VNHW2FGStatus(VNHW_RegisterRead(record->hwHandle, address, &value, 1));
    if (status != FGSTATUS_OK) {
        VNFG_LOG_EXIT_ERROR("_status", status);
        return status;
    }
    *timeout = value;
    VNLOG(Poco::Message::PRIO_DEBUG, "'get_rw_timeout': TransportRegisterTimeout value is %u", value);
    return FGSTATUS_OK;
}
