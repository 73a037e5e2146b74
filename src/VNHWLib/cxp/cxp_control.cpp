// Entry points of the CoaXPress packet layer: sending a packet kind,
// writing a built packet under the port lock, reading and dispatching a
// received packet, the FIFO state line and the CRC-injection counters.

#include "cxp_control.h"

#include "Internal/CxpControlLogger.h"
#include "Internal/cxp_control_internal.h"
#include "Internal/cxp_control_settings.h"
#include "cxp_control_dump.h"

// Connects the packet builders and receive steps with the FIFO layer. The send entry checks its
// arguments and picks a builder by packet type; cxp_control_send_packet writes a built packet
// between the two port hooks. The receive entry reads one packet into a local area and passes it
// to the step for its type. The channel is checked before it is used as an index into the space's
// channel table. The injection counters are shared by the whole process.
CXP_CONTROL_BIND_LOGGER();

const char* (*Tessaro_Address2Def)(uint32_t address) = nullptr;

// Falls back to "?" both when no table is installed and when the table does not know the address,
// so the result can go straight into a "%s".
const char* CxpAddressName(uint32_t address) {
    const char* name = Tessaro_Address2Def != nullptr ? Tessaro_Address2Def(address) : nullptr;
    return name != nullptr ? name : "?";
}

void cxp_control_tx_handler(VN_HW_DEVICE_REG_SPACE* space, int channel, uint8_t packetType, CMD_CODES command,
                            const uint8_t* data, uint32_t address, uint32_t size, uint8_t tag) {
    if (space == nullptr || !CxpValidChannel(channel)) {
        VNLOG(Poco::Message::PRIO_ERROR, "No register space or wrong channel %d, nothing sent", channel);
        return;
    }
    switch (packetType) {
    case PKT_CONTROL_COMMAND_ID_NO_TAG:
    case PKT_CONTROL_COMMAND_ID_TAG:
        CxpSendControlCommand(space, channel, packetType, command, data, address, size, tag);
        break;
    // Command and address have no meaning for an event and are ignored, as are all the packet
    // arguments for a heartbeat.
    case PKT_EVENT: CxpSendEvent(space, channel, data, size, tag); break;
    case PKT_HEARTBEAT: CxpSendHeartbeat(space, channel); break;
    default: VNLOG(Poco::Message::PRIO_ERROR, "Unsupported PKT : %x", packetType); break;
    }
}

int cxp_control_send_packet(VN_HW_DEVICE_REG_SPACE* space, int channel, AVALON_FIFO_PKT* packet, int dumpLevel) {
    if (space == nullptr || packet == nullptr || !CxpValidChannel(channel)) {
        VNLOG(Poco::Message::PRIO_ERROR, "No register space, no packet or wrong channel %d, nothing sent", channel);
        return AVALON_FIFO_BAD_INPUT;
    }
    // One local handle serves both hooks, so the after-send hook gets the same object that the
    // before-send hook was given.
    VNHWHANDLE device(space->deviceHandle);
    // From here to the after-send hook there must be no early return: the hooks take and release
    // the channel's port lock, and a skipped release would leave the port locked.
    if (space->beforeSend != nullptr) space->beforeSend(&device, static_cast<unsigned>(channel), packet, dumpLevel);
    const int status = avalon_fifo_write_packet(space, space->channels[channel].command_base_tx, packet,
                                                static_cast<uint32_t>(dumpLevel));
    // Runs whether or not the write succeeded, and before the logging, so the port is not held
    // while the result is written out.
    if (space->afterSend != nullptr) space->afterSend(&device, static_cast<unsigned>(channel));
    const uint32_t length = packet->length;
    if (status != 0)
        VNLOG(Poco::Message::PRIO_ERROR, "CXP TX failed on channel %d ERR : 0x%x , Len 0x%x", channel,
              static_cast<unsigned>(status), length);
    else
        VNLOG(Poco::Message::PRIO_DEBUG, "CXP TX on channel %d succeeded : 0x%x , Len 0x%x", channel, 0u, length);
    return status;
}

int cxp_control_rx_handler(VN_HW_DEVICE_REG_SPACE* space, uint32_t rxFifoBase, int channel) {
    if (space == nullptr || !CxpValidChannel(channel)) {
        VNLOG(Poco::Message::PRIO_ERROR, "No register space or wrong channel %d, nothing read", channel);
        return AVALON_FIFO_BAD_INPUT;
    }
    const CxpControlSettings& settings = cxp_control_settings();
    // Cleared first because the receive steps may read past the packet's length, up to
    // CXP_PACKET_AREA_SIZE bytes; beyond the words read they then find zeros. The area ends with
    // this call, so no step may keep a pointer into it.
    CxpRxPacketArea area{};
    AVALON_FIFO_PKT packet{0, 0, 0, area.data};
    const int status = avalon_fifo_read_packet(space, rxFifoBase, &packet, CXP_RX_PACKET_AREA_SIZE,
                                               settings.logLevelRxPackets, settings.verbosityRxPackets);
    const uint32_t length = packet.length;
    // An empty FIFO is an ordinary outcome of polling, so it is logged at debug level, apart from
    // the real read errors below.
    if (status == AVALON_FIFO_EMPTY) {
        VNLOG(Poco::Message::PRIO_DEBUG, "CXP RX on channel %d fifo is empty", channel);
        return status;
    }
    // After a failed read the logged length is 0, because the FIFO layer stores a length only for
    // a complete packet.
    if (status != 0 || length == 0) {
        VNLOG(Poco::Message::PRIO_ERROR, "CXP RX on channel %d failed ERR : %x , Len %x", channel,
              static_cast<unsigned>(status), length);
        return status;
    }
    // Commands are what the camera side receives; acknowledges, heartbeats and events go to the
    // grabber side. The packet has already left the FIFO, so a type without a case is dropped and
    // the call still returns 0.
    switch (packet.type) {
    case PKT_CONTROL_COMMAND_ID_NO_TAG:
    case PKT_CONTROL_COMMAND_ID_TAG: cxp_control_rx_process_PKT_CONTROL_COMMAND(space, &packet, channel); break;
    case PKT_CONTROL_ACK_ID_NOTAG:
    case PKT_CONTROL_ACK_ID_TAG: cxp_control_rx_process_PKT_CONTROL_ACK(space, &packet, channel); break;
    case PKT_EVENT:
    case PKT_EVENT_ACK: cxp_control_rx_process_PKT_EVENT_and_PKT_EVENT_ACK(space, &packet, channel); break;
    case PKT_HEARTBEAT: cxp_control_rx_process_PKT_HEARTBEAT(space, &packet, channel); break;
    default: break;  // stream data, connection tests and unknown types are not ours
    }
    return 0;
}

void cxp_control_rx_log_status(VN_HW_DEVICE_REG_SPACE* space, uint32_t fifoBase, int channel) {
    // The same bit is picked from status, event and interrupt enable, so each of the three is
    // logged as 0 or 2; a status of 2 means empty.
    constexpr uint32_t kEmptyMask = AVALON_FIFO_STATUS_EMPTY_MSK;
    // Five separate reads, not a snapshot: a word arriving in between can make level and status
    // disagree. The data register is not touched, so logging removes nothing from the FIFO.
    const uint32_t depth = avalon_fifo_read_depth(space, fifoBase);
    const uint32_t level = avalon_fifo_read_level(space, fifoBase);
    const uint32_t event = avalon_fifo_read_event(space, fifoBase, kEmptyMask);
    const uint32_t ienable = avalon_fifo_read_ienable(space, fifoBase, kEmptyMask);
    const uint32_t status = avalon_fifo_read_status(space, fifoBase, kEmptyMask);
    VNLOG(Poco::Message::PRIO_INFORMATION,
          "avalon_fifo_read_status on channel %d: status %d, ienable: %d, event: %d, level: %d, depth: %d", channel,
          static_cast<int>(status), static_cast<int>(ienable), static_cast<int>(event), static_cast<int>(level),
          static_cast<int>(depth));
}

// A count set through any device or channel applies to all of them. Acknowledges and commands have
// separate counters, so setting one leaves the other alone.
void cxp_control_SetInjectAckCrcErrors(VN_HW_DEVICE_REG_SPACE*, int, uint32_t count) {
    cxp_control_ack_injection().Set(count);
}

void cxp_control_SetInjectCmdCrcErrors(VN_HW_DEVICE_REG_SPACE*, int, uint32_t count) {
    cxp_control_cmd_injection().Set(count);
}

uint32_t cxp_control_GetInjectAckCrcErrors(VN_HW_DEVICE_REG_SPACE*, int) { return cxp_control_ack_injection().Get(); }

uint32_t cxp_control_GetInjectCmdCrcErrors(VN_HW_DEVICE_REG_SPACE*, int) { return cxp_control_cmd_injection().Get(); }
