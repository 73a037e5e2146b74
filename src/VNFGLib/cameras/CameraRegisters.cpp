#include "cameras/CameraRegisters.h"

#include "core/FGLibLogger.h"
#include "core/StatusCodes.h"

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
