/*
 * Reads and writes single 32-bit words through the register transport of the grabber's device.
 * Both calls test the address before the device, so a bad address is reported as such even without
 * a port.
 */
#include "streams/GrabberLogicalRegs.h"

#include "device/VNFG_Device.h"
#include "ports/VN_GenApi_Transport_Abstract.h"
#include "records/FG_HANDLE_INFO.h"

namespace {

// Bit 31 marks a logical address: 0x80000010 passes, 0x3001 does not. All ones has that bit set
// too and therefore needs its own test.
bool IsLogicalAddress(uint64_t address) {
    return address != FGSTATUS_UNKNOWN_HANDLE && address != 0 && address != 0xFFFFFFFFFFFFFFFFull &&
           (address & 0x80000000ull) != 0;
}

}  // namespace

FGSTATUS GrabberLogicalRead(FG_HANDLE_INFO& grabber, uint64_t address, uint32_t* word) {
    if (!IsLogicalAddress(address)) return FGSTATUS_OUT_OF_RANGE_ADDRESS;
    if (!grabber.device || !grabber.device->RegistersTransport()) return FGSTATUS_UNKNOWN_HANDLE;
    return grabber.device->RegistersTransport()->VNHW_Read(word, static_cast<int64_t>(address), sizeof *word) == HW_OK
               ? FGSTATUS_OK
               : FGSTATUS_HARDWARE_ERROR;
}

FGSTATUS GrabberLogicalWrite(FG_HANDLE_INFO& grabber, uint64_t address, uint32_t word) {
    if (!IsLogicalAddress(address)) return FGSTATUS_OUT_OF_RANGE_ADDRESS;
    if (!grabber.device || !grabber.device->RegistersTransport()) return FGSTATUS_UNKNOWN_HANDLE;
    return grabber.device->RegistersTransport()->VNHW_Write(&word, static_cast<int64_t>(address), sizeof word) == HW_OK
               ? FGSTATUS_OK
               : FGSTATUS_HARDWARE_ERROR;
}
