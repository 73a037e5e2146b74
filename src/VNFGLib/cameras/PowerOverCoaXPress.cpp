#include "cameras/PowerOverCoaXPress.h"

#include "VNHWOpenClose.h"
#include "core/FGLibLogger.h"
#include "device/VNFG_Device.h"
#include "records/GrabberTable.h"

VNFG_BIND_UNIT_LOGGER("cxp_control");

FGSTATUS pocxp_control(uint32_t grabberIndex, uint8_t state) {
    FG_HANDLE_INFO& record = FG_HANDLES[grabberIndex];
    if (!record.device || !record.device->should_pocxp_control()) return FGSTATUS_OK;
    VNLOG(Poco::Message::PRIO_DEBUG, "Grabber %u: power over CoaXPress state %u", grabberIndex,
          static_cast<unsigned>(state));
    return FGSTATUS_OK;
}

FGSTATUS complete_fg_reset(uint32_t grabberIndex) {
    VNLOG_SCOPE(scope);
    FG_HANDLE_INFO& record = FG_HANDLES[grabberIndex];
    VNHW_ResetDevice(record.hwHandle);
    if (record.device) record.device->Reset();
    return FGSTATUS_OK;
}
