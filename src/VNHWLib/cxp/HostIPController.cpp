/*
 * Refuses register accesses and camera transfers with HW_OPERATION_BLOCKED, leaving the caller's
 * value and buffer untouched, and answers no to any speed; derived controllers override what their
 * core can do.
 */
#include "HostIPController.h"

VNHWSTATUS HostIPController::ChannelControlRead(uint32_t, uint32_t, uint32_t*) { return HW_OPERATION_BLOCKED; }

VNHWSTATUS HostIPController::ChannelControlWrite(uint32_t, uint32_t, uint32_t) { return HW_OPERATION_BLOCKED; }

VNHWSTATUS HostIPController::RemotePortTransfer(uint32_t, uint64_t, void*, uint64_t, uint64_t, uint32_t,
                                                HostTransferDirection, bool) {
    return HW_OPERATION_BLOCKED;
}

bool HostIPController::IsSpeedSupported(uint32_t) const { return false; }
