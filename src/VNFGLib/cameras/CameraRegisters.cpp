#include "cameras/CameraRegisters.h"

#include "core/FGLibLogger.h"
#include "core/StatusCodes.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

// A camera's registers are reached over the link that camera detection found
// for it; before detection no camera has one.
unsigned int ReadCameraRegsNew(unsigned int cameraHandle, unsigned long address, void* /*buffer*/,
                               unsigned int length) {
    VNLOG(Poco::Message::PRIO_ERROR, "Camera 0x%X has no link to read %u bytes at 0x%lX from", cameraHandle, length,
          address);
    return VN_RESULT_FAILED;
}

unsigned int WriteCameraRegsNew(unsigned int cameraHandle, unsigned long address, const void* /*buffer*/,
                                unsigned int length) {
    VNLOG(Poco::Message::PRIO_ERROR, "Camera 0x%X has no link to write %u bytes at 0x%lX to", cameraHandle, length,
          address);
    return VN_RESULT_FAILED;
}

FGSTATUS ReadCameraRegs(unsigned int cameraHandle, uint64_t address, void* buffer, uint32_t size) {
    const DecodedCameraHandle decoded = DecodeCameraHandle(cameraHandle);
    if (decoded.record == nullptr || decoded.cameraIndex == GRABBER_ITSELF || buffer == nullptr) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    return VN_RESULT2FGSTATUS(ReadCameraRegsNew(cameraHandle, address, buffer, size));
}

FGSTATUS WriteCameraRegs(unsigned int cameraHandle, uint64_t address, const void* buffer, uint32_t size) {
    const DecodedCameraHandle decoded = DecodeCameraHandle(cameraHandle);
    if (decoded.record == nullptr || decoded.cameraIndex == GRABBER_ITSELF || buffer == nullptr) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    return VN_RESULT2FGSTATUS(WriteCameraRegsNew(cameraHandle, address, buffer, size));
}
