/*
 * Translates the two foreign result types into the library's own FGSTATUS: hardware-layer statuses
 * through a fixed table, and 32-bit transfer results by taking their bits apart. Neither direction
 * can be undone, as different inputs share one FGSTATUS.
 */
#include "core/StatusCodes.h"

namespace {
// The hardware layer's status for a full table; it has no name of its own.
constexpr uint32_t kHwTableFull = 0x1003;
}  // namespace

FGSTATUS VNHW2FGStatus(VNHWSTATUS status) {
    // Switches on the number and not on the enumeration, because the full-table status is known
    // here by its value alone and has to be usable as a case next to the named ones.
    switch (static_cast<uint32_t>(status)) {
    case HW_OK:
    // Finding the device already open counts as success, so a caller that checks for FGSTATUS_OK
    // can't tell this from a fresh open.
    case HW_ALREADY_OPEN: return FGSTATUS_OK;
    case HW_NOT_FOUND:
    case HW_TIMEOUT: return FGSTATUS_HARDWARE_ERROR;
    case kHwTableFull: return FGSTATUS_MAX_CONNECTIONS;
    case HW_WRONG_CHANNEL:
    case HW_WRONG_PARAMETER: return FGSTATUS_INVALID_VALUE;
    case HW_INCOMPATIBLE_BUFFER:
    case HW_ALLOCATION_FAILED: return FGSTATUS_MEMORY_ERROR;
    case HW_BUSY: return FGSTATUS_BUSY;
    case HW_FILE_READ_ERROR: return FGSTATUS_FILE_READ_ERROR;
    case HW_UPDATE_WRONG_VID: return FGSTATUS_UPDATE_WRONG_VID;
    case HW_UPDATE_WRONG_BOARD_ID: return FGSTATUS_UPDATE_WRONG_BOARD_ID;
    // Shares its result with HW_FILE_READ_ERROR, unlike the two update mismatches above, which
    // keep codes of their own.
    case HW_UPDATE_WRONG_CRC: return FGSTATUS_FILE_READ_ERROR;
    // A newly added hardware status ends here until it gets a case of its own.
    default: return FGSTATUS_UNKNOWN_ERROR;
    }
}

// Bits 12 to 30 play no part in the result: 0x83003017 and 0x80000017 both give 0x3017. Success
// depends on bit 31 alone, so a result with that bit clear gives FGSTATUS_OK even when its low
// bits are set.
FGSTATUS VN_RESULT2FGSTATUS(VN_RESULT result) {
    if ((result & 0x80000000u) == 0) return FGSTATUS_OK;
    const uint32_t code = result & 0xFFFu;
    // Has to come before the composition below, which would turn a failure such as 0x80000000 into
    // the bare base 0x3000.
    if (code == 0) return FGSTATUS_TRANSFER_FAILED;
    // Keeps the low byte and puts 0x30 into the byte above it, joined with bits 8 to 11 of the
    // code. For 0x84003FFE the code is 0xFFE: the low byte is 0xFE, the upper one 0xF | 0x30 =
    // 0x3F, and the result 0x3FFE.
    return static_cast<FGSTATUS>((code & 0xFFu) | (((code >> 8) | 0x30u) << 8));
}
