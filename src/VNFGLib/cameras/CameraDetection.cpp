#include "cameras/CameraDetection.h"

#include <atomic>

#include "core/FGLibLogger.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

std::atomic<CameraRegsRead_t> s_readCameraRegs{nullptr};
std::atomic<CameraRegsWrite_t> s_writeCameraRegs{nullptr};

}  // namespace

void set_detection_interfaces(CameraRegsRead_t read, CameraRegsWrite_t write) {
    s_readCameraRegs = read;
    s_writeCameraRegs = write;
}

FGSTATUS __LinksDetetion(FGHANDLE handle) {
    FG_HANDLE_INFO* record = DecodeGrabberHandle(handle);
    if (record == nullptr) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    // No link is known to carry a camera until discovery has run on it.
    VNLOG(Poco::Message::PRIO_DEBUG, "Grabber 0x%X: %u links, none discovered", handle, record->maxAvailableLinks);
    return FGSTATUS_OK;
}

FGSTATUS __PerCameraInitialization(FGHANDLE handle) {
    if (DecodeGrabberHandle(handle) == nullptr) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    return FGSTATUS_OK;
}
