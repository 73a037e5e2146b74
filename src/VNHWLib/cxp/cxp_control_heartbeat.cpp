// Heartbeats: the master host connection id and the sender's time in
// nanoseconds, sent by the camera side and received by a grabber.

#include <chrono>
#include <cstring>

#include "Internal/CxpControlLogger.h"
#include "Internal/cxp_control_internal.h"
#include "Internal/cxp_control_settings.h"
#include "cxp_commands.h"
#include "cxp_control.h"
#include "cxp_control_dump.h"

// Sends the host connection ID with a time stamp, and checks, logs and hands on the heartbeats
// that arrive. Both values travel as groups of four bytes, one value byte per group with the most
// significant first, the ID ahead of the time. Sending and receiving share the same group counts,
// taken from the field sizes of heartbeat_command, so a change to that struct alters both
// directions.
CXP_CONTROL_BIND_LOGGER();

namespace {

constexpr uint32_t kGroup = 4;
constexpr uint32_t kTimeGroups = sizeof(heartbeat_command::u8arrNanoseconds_Bytes) / kGroup;
constexpr uint32_t kIdGroups = sizeof(heartbeat_command::u8arrMasterHostConnectionID_Bytes) / kGroup;

// The steady clock never runs backwards but has no fixed starting point, so the difference between
// two stamps from one sender has a meaning, while a single stamp is not a time of day.
uint64_t SteadyNanoseconds() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// The first byte of each group of four, most significant first.
uint64_t DecodeGroups(const uint8_t* bytes, uint32_t groups) {
    // Each step moves the value up by one byte: groups starting with 12 and 34 give 0x1234. The
    // result has room for eight groups; with more, the first ones would be shifted out.
    uint64_t value = 0;
    for (uint32_t g = 0; g < groups; ++g) value = value << 8 | bytes[g * kGroup];
    return value;
}

void DumpHeartbeatBytes(int level, const uint8_t* bytes) {
    // Expects the ID groups first and the time behind them, both in a received packet and in the
    // struct that the builder passes in as bytes.
    CXP_DUMP(level, "u8arrNanoseconds_Bytes: '%s'",
             PacketHex(kTimeGroups * kGroup, bytes + kIdGroups * kGroup).c_str());
    CXP_DUMP(level, "u8arrMasterHostConnectionID_Bytes: '%s'", PacketHex(kIdGroups * kGroup, bytes).c_str());
}

}  // namespace

void cxp_control_build_heartbeat_command(VN_HW_DEVICE_REG_SPACE* space, int channel, heartbeat_command* out) {
    std::memset(out, 0, sizeof *out);
    const uint64_t now = SteadyNanoseconds();
    // The last group carries the lowest byte, with a shift of 0. A time of 0x1234 ends in four
    // bytes of 12 and four of 34, with zeros in the groups before.
    for (uint32_t g = 0; g < kTimeGroups; ++g) {
        const uint8_t byte = static_cast<uint8_t>(now >> (8 * (kTimeGroups - 1 - g)));
        std::memset(out->u8arrNanoseconds_Bytes + g * kGroup, byte, kGroup);
    }
    const uint32_t id = space->masterHostConnectionID;
    for (uint32_t g = 0; g < kIdGroups; ++g)
        out->u8arrMasterHostConnectionID_Bytes[g * kGroup] = static_cast<uint8_t>(id >> (8 * (kIdGroups - 1 - g)));

    const CxpControlSettings& s = cxp_control_settings();
    if (s.verbosityHeartBeats == 0) return;
    const int level = static_cast<int>(s.logLevelHeartBeats);
    CXP_DUMP(level, "PKT_HEARTBEAT on channel %d: connection ID %u, %luns", channel, id,
             static_cast<unsigned long>(now));
    if (s.verbosityHeartBeats >= 2) DumpHeartbeatBytes(level, reinterpret_cast<const uint8_t*>(out));
}

void CxpSendHeartbeat(VN_HW_DEVICE_REG_SPACE* space, int channel) {
    heartbeat_command heartbeat;
    cxp_control_build_heartbeat_command(space, channel, &heartbeat);
    AVALON_FIFO_PKT packet{PKT_HEARTBEAT, 0, CXP_HEARTBEAT_LENGTH, reinterpret_cast<uint8_t*>(&heartbeat)};
    // Level 0 means no packet dump here, as the builder has already logged the heartbeat if the
    // settings ask for it.
    cxp_control_send_packet(space, channel, &packet, 0);
}

void cxp_control_rx_process_PKT_HEARTBEAT(VN_HW_DEVICE_REG_SPACE* space, AVALON_FIFO_PKT* packet, int channel) {
    // Must come before the decoding, which reads fixed positions without looking at the length. A
    // longer packet is accepted and handed on with its full length.
    if (packet->length < CXP_HEARTBEAT_LENGTH) {
        VNLOG(Poco::Message::PRIO_ERROR, "PKT_HEARTBEAT of %u bytes on channel %d is too short, dropped",
              packet->length, channel);
        return;
    }
    const CxpControlSettings& s = cxp_control_settings();
    // The decoded values serve the log alone; the hook below gets the raw packet bytes.
    if (s.verbosityHeartBeats != 0) {
        const int level = static_cast<int>(s.logLevelHeartBeats);
        const uint8_t* bytes = packet->data;
        CXP_DUMP(level, "PKT_HEARTBEAT on channel %d: connection ID %X, %luns", channel,
                 static_cast<unsigned>(DecodeGroups(bytes, kIdGroups)),
                 static_cast<unsigned long>(DecodeGroups(bytes + kIdGroups * kGroup, kTimeGroups)));
        if (s.verbosityHeartBeats >= 2) DumpHeartbeatBytes(level, bytes);
    }
    cxp_commands_process_RX_HEARTBEAT(space, channel, packet->data, packet->length, 0);
}
