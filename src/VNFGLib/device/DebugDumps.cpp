#include "device/DebugDumps.h"

#include "VNHWRegisters.h"
#include "core/FGLibLogger.h"
#include "records/FG_HANDLE_INFO.h"

VNFG_BIND_UNIT_LOGGER("VNFG_Device");

namespace {
constexpr uint32_t kDumpWordBytes = 4;
}

void DUMP_TESSARO_REGISTERS(const char* /*title*/, FG_HANDLE_INFO& /*grabber*/) {}

void DUMP_TESSARO_BAR0(FG_HANDLE_INFO& grabber, uint32_t start, uint32_t length) {
    // 64-bit addresses, so that a range that ends at the top of the 32-bit
    // space does not wrap around and run forever.
    const uint64_t end = uint64_t{start} + length;
    for (uint64_t address = start; address < end; address += kDumpWordBytes) {
        uint32_t value = 0;
        if (VNHW_RegisterReadByte(grabber.hwHandle, address, &value, kDumpWordBytes) == HW_OK) {
            VNLOG(Poco::Message::PRIO_INFORMATION, "at 0x%08X: 0x%08X", static_cast<uint32_t>(address), value);
        } else {
            VNLOG(Poco::Message::PRIO_WARNING, "at 0x%08X: Failed to read", static_cast<uint32_t>(address));
        }
    }
}
