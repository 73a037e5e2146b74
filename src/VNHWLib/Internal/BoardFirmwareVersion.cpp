/*
 * Works out a board's firmware version from registers in BAR 2. The new-style registers are used
 * only when the system controller and the board's capability word both announce them and the major
 * register holds a real value; otherwise the single old-style word is split.
 */
#include "Internal/BoardFirmwareVersion.h"

#include "Internal/VNHWControllerRegs.h"
#include "SystemController.h"
#include "VNHW_HANDLE_STRUCT.h"

namespace {

constexpr uint32_t kIdentificationBar = 2;
constexpr uint32_t kOldVersionReg = 0x500C;    // major bits 16-31, minor bits 0-15
constexpr uint32_t kCapabilitiesReg = 0x5010;  // hardware capability word
constexpr uint32_t kNewMajorReg = 0x501C;
constexpr uint32_t kNewMinorReg = 0x5020;
constexpr uint32_t kNewThirdReg = 0x502C;
constexpr uint32_t kNewTimestampReg = 0x5028;
constexpr uint32_t kVersionRegistersBit = 1u << 9;
// What the new-style major register reads on a board without it.
constexpr uint32_t kNotImplemented = 0xDEADFACE;

uint32_t ReadVersionRegister(const VNHW_HANDLE_STRUCT& record, uint32_t offset) {
    // Starts at 0, so a read that stores nothing yields 0.
    uint32_t value = 0;
    VNHW_RecordRead32(record, kIdentificationBar, offset, &value);
    return value;
}

bool HasVersionRegisters(const VNHW_HANDLE_STRUCT& record) {
    // Without a system controller the capability word is not even read, and the old-style version
    // is used.
    if (!record.systemController || !record.systemController->HasCapability(SYSTEM_CAPABILITY_VersionRegisters))
        return false;
    return (ReadVersionRegister(record, kCapabilitiesReg) & kVersionRegistersBit) != 0;
}

}  // namespace

BoardFirmwareVersion ReadBoardFirmwareVersion(const VNHW_HANDLE_STRUCT& record) {
    BoardFirmwareVersion version;
    if (HasVersionRegisters(record)) {
        const uint32_t major = ReadVersionRegister(record, kNewMajorReg);
        if (major != kNotImplemented) {
            version.major = major;
            version.minor = ReadVersionRegister(record, kNewMinorReg);
            version.third = ReadVersionRegister(record, kNewThirdReg);
            version.timestamp = ReadVersionRegister(record, kNewTimestampReg);
            return version;
        }
    }
    const uint32_t old = ReadVersionRegister(record, kOldVersionReg);
    // For example, 0x00030012 gives major 3 and minor 18; third and timestamp keep their 0.
    version.major = old >> 16;
    version.minor = old & 0xFFFF;
    return version;
}
