/*
 * Reads and writes runs of 32-bit board registers by grabber index. Both calls take the same
 * steps: check the buffer, find the open board, skip absent registers, then access the summed
 * address.
 */
#include "streams/VNFG_regs_interface.h"

#include "VNFGLibTypes.h"
#include "VNHWRegisters.h"
#include "records/GrabberTable.h"

namespace {

// The open board of a grabber index; INVALID_VNHWHANDLE when there is none.
VNHWHANDLE BoardOf(uint32_t grabberIndex) {
    if (grabberIndex >= VN_MAX_GRABBERS) return INVALID_VNHWHANDLE;
    return FG_HANDLES[grabberIndex].hwHandle;
}

bool Absent(uint32_t base, uint32_t offset) { return base == kAbsentRegister || offset == kAbsentRegister; }

// Widening before the sum prevents a 32-bit wrap: 0xFFFFFFF0 + 0x20 gives 0x100000010, not 0x10.
uint64_t Address(uint32_t base, uint32_t offset) { return uint64_t{base} + uint64_t{offset}; }

}  // namespace

FGSTATUS ReadRegs(uint32_t grabberIndex, uint32_t base, uint32_t offset, uint32_t count, uint32_t* data) {
    if (data == nullptr) return FGSTATUS_UNKNOWN_HANDLE;
    const VNHWHANDLE board = BoardOf(grabberIndex);
    if (board == INVALID_VNHWHANDLE) return FGSTATUS_UNKNOWN_HANDLE;
    // Tested after the board, so a closed grabber is an error even for an absent register. `data`
    // is not written here, so the caller keeps whatever it held.
    if (Absent(base, offset)) return FGSTATUS_OK;
    return VNHW_RegisterReadEx(board, Address(base, offset), data, count) == HW_OK ? FGSTATUS_OK
                                                                                   : FGSTATUS_HARDWARE_ERROR;
}

FGSTATUS WriteRegs(uint32_t grabberIndex, uint32_t base, uint32_t offset, uint32_t count, uint32_t* data) {
    if (data == nullptr) return FGSTATUS_UNKNOWN_HANDLE;
    const VNHWHANDLE board = BoardOf(grabberIndex);
    if (board == INVALID_VNHWHANDLE) return FGSTATUS_UNKNOWN_HANDLE;
    if (Absent(base, offset)) return FGSTATUS_OK;
    return VNHW_RegisterWriteEx(board, Address(base, offset), data, count) == HW_OK ? FGSTATUS_OK
                                                                                    : FGSTATUS_CONFIG_NOT_LOADED;
}
