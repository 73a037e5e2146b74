/*
 * Puts the camera's big-endian stream packet size onto a 32-bit board register: writes are rounded
 * up to whole words before the base class passes them on, and reads go to the base class
 * unchanged.
 */
#include "simulator/StreamPacketDataSizeReflector.h"

#include <cstring>

#include "FGStatus.h"
#include "core/FGLibLogger.h"

VNFG_BIND_UNIT_LOGGER("VNFG_Device");

uint32_t StreamPacketDataSizeReflector::ReflectWrite(const void* buffer, long address, long length) {
    if (length != 4) {
        VNLOG(Poco::Message::PRIO_ERROR, "length of buffer %ld is not 4 (sizeof(uint32_t)) ", length);
        return FGSTATUS_INVALID_VALUE;
    }
    uint32_t value = 0;
    std::memcpy(&value, buffer, sizeof value);
    // Rounded up to whole words; the largest values stay at the last word.
    const uint64_t rounded = (uint64_t{__builtin_bswap32(value)} + 3u) & ~uint64_t{3};
    // The sum is 64-bit, so 0xFFFFFFFF does not wrap to 0 and ends as 0xFFFFFFFC; 1025 becomes
    // 1028 and 1028 stays.
    value = __builtin_bswap32(static_cast<uint32_t>(rounded > 0xFFFFFFFCu ? 0xFFFFFFFCu : rounded));
    return Bar0BasedReflector32::ReflectWrite(&value, address, length);
}

uint32_t StreamPacketDataSizeReflector::ReflectRead(void* buffer, long address, long length) {
    if (length != 4) {
        VNLOG(Poco::Message::PRIO_ERROR, "length of buffer %ld is not 4 (sizeof(uint32_t)) ", length);
        return FGSTATUS_INVALID_VALUE;
    }
    return Bar0BasedReflector32::ReflectRead(buffer, address, length);
}
