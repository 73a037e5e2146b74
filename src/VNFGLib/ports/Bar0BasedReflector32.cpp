/*
 * Forwards a 4-byte access to one fixed board register and converts the byte order between the
 * port's buffer and the register value. The access address is checked for alignment only; the
 * register touched is the one given at construction. Both directions check the access before
 * reaching the hardware and turn its failures into the class's own two codes.
 */
#include "ports/Bar0BasedReflector32.h"

#include <cstring>

#include "FGStatus.h"
#include "VNHWRegisters.h"
#include "VNLogger.h"

VNLOGGER_BIND_FILE();

Bar0BasedReflector32::Bar0BasedReflector32(VNHWHANDLE board, uint64_t registerAddress, Endianness spaceOrder,
                                           Endianness registerOrder)
    : m_board(board), m_registerAddress(registerAddress) {
    endianness = {spaceOrder, registerOrder};
}

uint32_t Bar0BasedReflector32::ReflectWrite(const void* buffer, long address, long length) {
    if (address % 4 != 0) {
        VNLOG(Poco::Message::PRIO_ERROR, "Writing to not 4 - aligned address 0x%lX not allowed", address);
        return kCannotWriteRegister;
    }
    if (length != 4) {
        VNLOG(Poco::Message::PRIO_ERROR, "Writing not 4 bytes - %dld  - not allowed", static_cast<int>(length));
        return kCannotWriteRegister;
    }
    uint32_t value = 0;
    // Copied bytewise, since the caller's buffer need not be aligned for a 32-bit load.
    std::memcpy(&value, buffer, sizeof(value));
    // On a little-endian host the bytes 00 00 00 01 load as 0x01000000, and the swap gives the
    // register 1.
    if (SwapsBytes()) value = __builtin_bswap32(value);
    return VNHW_RegisterWrite(m_board, m_registerAddress, &value, 1) == HW_OK ? FGSTATUS_OK : kCannotWriteRegister;
}

uint32_t Bar0BasedReflector32::ReflectRead(void* buffer, long address, long length) {
    if (address % 4 != 0) {
        VNLOG(Poco::Message::PRIO_ERROR, "Reading from not 4 - aligned address 0x%lX not allowed", address);
        return kCannotReadRegister;
    }
    if (length != 4) {
        VNLOG(Poco::Message::PRIO_ERROR, "Reading not 4 bytes - %dld  - not allowed", static_cast<int>(length));
        return kCannotReadRegister;
    }
    uint32_t value = 0;
    if (VNHW_RegisterRead(m_board, m_registerAddress, &value, 1) != HW_OK) return kCannotReadRegister;
    if (SwapsBytes()) value = __builtin_bswap32(value);
    std::memcpy(buffer, &value, sizeof(value));
    return FGSTATUS_OK;
}
