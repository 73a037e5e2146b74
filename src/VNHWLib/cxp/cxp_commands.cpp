// Hand-over of received packets to the command controller's hooks.

#include "cxp_commands.h"

#include "VNLogger.h"
#include "cxp_control_packet.h"

// Turns received packets into calls of the function pointers held in the register space. The three
// receive functions differ only in the type they pass to HandOver, which builds one record for the
// receive hook. The two memory functions call their hooks directly and pass the length by pointer,
// so that the hook can change it. A hook that is not set is skipped without an error.
VNLOGGER_BIND_FILE();

namespace {

// The simulated side has no time stamp counter.
constexpr uint32_t kAltTimestamp = 0;

int HandOver(VN_HW_DEVICE_REG_SPACE* space, int channel, const uint8_t* message, uint32_t length, uint32_t value,
             uint32_t type) {
    if (space->receive == nullptr) return 0;
    // The record lives in this stack frame and only points at the caller's message, so a hook that
    // needs either after it returns must copy it.
    VN_RX_DATA received{message, space->deviceHandle, static_cast<uint32_t>(channel), value, type, length};
    space->receive(&received);
    return 0;
}

}  // namespace

uint32_t cxp_commands_process_CMD_MEM_RD(VN_HW_DEVICE_REG_SPACE* space, int channel, uint8_t* data, uint32_t address,
                                         uint32_t size) {
    VNLOG(Poco::Message::PRIO_DEBUG, "alt_timestamp: %x, CXP read port: %x, address: 0x%08x, length: %u", kAltTimestamp,
          static_cast<unsigned>(channel), address, size);
    // Goes in as the number of bytes asked for and comes back as the hook left it; that value, not
    // `size`, is returned.
    uint32_t length = size;
    if (space->memoryRead == nullptr) return 0;
    space->memoryRead(VNHWHANDLE(space->deviceHandle), channel, address, data, &length);
    return length;
}

void cxp_commands_process_CMD_MEM_WR(VN_HW_DEVICE_REG_SPACE* space, int channel, const uint8_t* data, uint32_t address,
                                     uint32_t size) {
    VNLOG(Poco::Message::PRIO_DEBUG, "alt_timestamp: %x, CXP write port: %x, address: 0x%08x, length: %u",
          kAltTimestamp, static_cast<unsigned>(channel), address, size);
    // The hook may lower this too, and the connection id below depends on the value after the
    // call: if the hook sets 0, the id stays unchanged. Without a hook the function returns before
    // that step, so the id is not stored either.
    uint32_t length = size;
    if (space->memoryWrite == nullptr) return;
    space->memoryWrite(VNHWHANDLE(space->deviceHandle), channel, address, data, &length);
    // The command data is padded to whole words, so the first word is there
    // even for a shorter write.
    if (address == CXP_MASTER_HOST_CONNECTION_ID_ADDRESS && length != 0)
        space->masterHostConnectionID = ReadBigEndian32(data);
}

int cxp_commands_process_RX_ACK(VN_HW_DEVICE_REG_SPACE* space, int channel, const uint8_t* message, uint32_t length,
                                uint32_t value) {
    return HandOver(space, channel, message, length, value, VN_RX_ACK);
}

int cxp_commands_process_RX_HEARTBEAT(VN_HW_DEVICE_REG_SPACE* space, int channel, const uint8_t* message,
                                      uint32_t length, uint32_t value) {
    return HandOver(space, channel, message, length, value, VN_RX_HEARTBEAT);
}

int cxp_commands_process_RX_CXP2EVENT(VN_HW_DEVICE_REG_SPACE* space, int channel, const uint8_t* message,
                                      uint32_t length, uint32_t value) {
    return HandOver(space, channel, message, length, value, VN_RX_EVENT);
}
