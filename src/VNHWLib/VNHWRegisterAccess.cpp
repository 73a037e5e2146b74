// Register access by device handle: every member checks the whole handle and
// forwards to the 32-bit block access of the board's driver table.

#include "DEVICE_INFO_DATA.h"
#include "Internal/VNHWHandleCheck.h"
#include "Internal/vnhw_regs.h"
#include "VNHWRegisters.h"
#include "VNHW_HANDLE_STRUCT.h"

namespace {

constexpr uint32_t REGISTER_BAR = 0;

enum class Direction { Read, Write };

// Every access below ends here. The handle checks run before the buffer check, so a bad handle
// with a null buffer reports the handle's error; a null buffer is refused even for 0 words.
VNHWSTATUS TransferWords(Direction direction, VNHWHANDLE device, uint32_t bar, uint64_t address, void* buffer,
                         uint32_t words) {
    VNHW_HANDLE_STRUCT* record = nullptr;
    const VNHWSTATUS status = VNHW_CheckDriverAccess(device, &record);
    if (status != HW_OK) return status;
    if (buffer == nullptr) return HW_WRONG_PARAMETER;
    // Must stay after the check above: both pointers are followed untested, on the strength of its
    // HW_OK.
    WD_Library& driver = *record->boardEntry->driverTable;
    if (direction == Direction::Read)
        return VNHW_RegisterRead_block(driver, record->driverDevice, bar, address, buffer, words);
    // Picks the overload that takes the driver and counts in words, not the handle-based function
    // of the same name below, which counts in bytes and leads back here.
    return VNHW_RegisterWrite_block(driver, record->driverDevice, bar, address, buffer, words);
}

// Byte counts move whole 32-bit words; a negative count is refused once the
// handle has passed its checks.
VNHWSTATUS TransferBytes(Direction direction, VNHWHANDLE device, uint64_t address, void* buffer, int64_t bytes) {
    // The sign needs its own test because -1 / 4 is 0 and would pass as an empty transfer. The
    // upper bound guards the narrowing cast below: 0x400000000 bytes are 0x100000000 words, which
    // would be cut to 0.
    if (bytes < 0 || bytes / 4 > UINT32_MAX) {
        VNHW_HANDLE_STRUCT* record = nullptr;
        const VNHWSTATUS status = VNHW_CheckDriverAccess(device, &record);
        return status != HW_OK ? status : HW_WRONG_PARAMETER;
    }
    // 10 bytes move 2 words; 3 bytes give 0 words, and the driver call is still made.
    return TransferWords(direction, device, REGISTER_BAR, address, buffer, static_cast<uint32_t>(bytes / 4));
}

}  // namespace

VNHWSTATUS VNHW_RegisterReadEx(VNHWHANDLE device, uint64_t address, void* buffer, uint32_t words) {
    return TransferWords(Direction::Read, device, REGISTER_BAR, address, buffer, words);
}

// The plain names forward to their Ex forms, so a change there reaches both.
VNHWSTATUS VNHW_RegisterRead(VNHWHANDLE device, uint64_t address, void* buffer, uint32_t words) {
    return VNHW_RegisterReadEx(device, address, buffer, words);
}

VNHWSTATUS VNHW_RegisterWriteEx(VNHWHANDLE device, uint64_t address, void* buffer, uint32_t words) {
    return TransferWords(Direction::Write, device, REGISTER_BAR, address, buffer, words);
}

VNHWSTATUS VNHW_RegisterWrite(VNHWHANDLE device, uint64_t address, void* buffer, uint32_t words) {
    return VNHW_RegisterWriteEx(device, address, buffer, words);
}

VNHWSTATUS VNHW_RegisterReadByteEx(VNHWHANDLE device, uint64_t address, void* buffer, int64_t bytes) {
    return TransferBytes(Direction::Read, device, address, buffer, bytes);
}

VNHWSTATUS VNHW_RegisterReadByte(VNHWHANDLE device, uint64_t address, void* buffer, int64_t bytes) {
    return VNHW_RegisterReadByteEx(device, address, buffer, bytes);
}

VNHWSTATUS VNHW_RegisterWriteByteEx(VNHWHANDLE device, uint64_t address, void* buffer, int64_t bytes) {
    return TransferBytes(Direction::Write, device, address, buffer, bytes);
}

VNHWSTATUS VNHW_RegisterWriteByte(VNHWHANDLE device, uint64_t address, void* buffer, int64_t bytes) {
    return VNHW_RegisterWriteByteEx(device, address, buffer, bytes);
}

// The count is unsigned, so no range test applies: -4 passed by a caller arrives as 0xFFFFFFFC and
// asks for 0x3FFFFFFF words.
VNHWSTATUS VNHW_RegisterRead_blockEx(VNHWHANDLE device, uint32_t bar, uint64_t address, void* buffer, uint32_t bytes) {
    return TransferWords(Direction::Read, device, bar, address, buffer, bytes >> 2);
}

VNHWSTATUS VNHW_RegisterRead_block(VNHWHANDLE device, uint32_t bar, uint64_t address, void* buffer, uint32_t bytes) {
    return VNHW_RegisterRead_blockEx(device, bar, address, buffer, bytes);
}

// The caller's BAR number is handed on as given, unlike the calls above, which fix it to
// REGISTER_BAR.
VNHWSTATUS VNHW_RegisterWrite_blockEx(VNHWHANDLE device, uint32_t bar, uint64_t address, void* buffer, uint32_t bytes) {
    return TransferWords(Direction::Write, device, bar, address, buffer, bytes >> 2);
}

VNHWSTATUS VNHW_RegisterWrite_block(VNHWHANDLE device, uint32_t bar, uint64_t address, void* buffer, uint32_t bytes) {
    return VNHW_RegisterWrite_blockEx(device, bar, address, buffer, bytes);
}
