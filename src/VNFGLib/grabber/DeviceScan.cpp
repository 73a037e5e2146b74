// The boards of the last scan, as the hardware layer describes them.

#include "VNFGLibGrabber.h"
#include "core/FGLibLogger.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

FGSTATUS VN_DeviceInfo(int index, VN_DEVICE_INFO* info) {
    const VNHWSTATUS status = VNHW_DeviceInfo(index, info);
    if (status == HW_OK) {
        VNLOG(Poco::Message::PRIO_INFORMATION, "Exit, Returning success FGSTATUS_OK (0x%X), device  %d",
              static_cast<unsigned>(FGSTATUS_OK), index);
        return FGSTATUS_OK;
    }
    if (status == HW_WRONG_PARAMETER) {
        VNLOG(Poco::Message::PRIO_ERROR, "device # %d", index);
        VNFG_LOG_EXIT_ERROR("FGSTATUS_INVALID_VALUE", FGSTATUS_INVALID_VALUE);
        return FGSTATUS_INVALID_VALUE;
    }
    VNLOG(Poco::Message::PRIO_ERROR, "device ?");
    VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_ERROR", FGSTATUS_UNKNOWN_ERROR);
    return FGSTATUS_UNKNOWN_ERROR;
}
