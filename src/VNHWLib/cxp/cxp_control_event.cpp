// CoaXPress 2.0 events: sent by the camera side with a tag, checked and
// handed on by the receiving side, and answered with an event acknowledge
// that repeats the tag.

#include <algorithm>
#include <cstring>

#include "Internal/CxpControlLogger.h"
#include "Internal/cxp_control_internal.h"
#include "Internal/cxp_control_settings.h"
#include "cxp_commands.h"
#include "cxp_control.h"
#include "cxp_control_dump.h"

// Builds and sends event packets, and answers each received one with its tag after handing it to
// the event hook. In the packet the connection ID comes first, then the tag and the word count,
// each byte repeated to fill a word, and then the data and a CRC over the data alone. CheckEvent
// writes its findings to the log and returns nothing, so hook and acknowledge do not depend on
// them. Received event acknowledges are only logged.
CXP_CONTROL_BIND_LOGGER();

namespace {

constexpr uint32_t kEventIdGroup = 4;
constexpr uint32_t kEventIdGroups = 4;

// Takes the first byte of each group of four, most significant group first, and does not compare
// the repeats: 01 01 01 01 02 02 02 02 and so on gives 0x0102....
uint32_t DecodeConnectionId(const uint8_t* bytes) {
    uint32_t id = 0;
    for (uint32_t g = 0; g < kEventIdGroups; ++g) id = id << 8 | bytes[g * kEventIdGroup];
    return id;
}

// High byte 0x01 and low byte 0x02 give 258 words, which is 1032 data bytes.
uint32_t WordCount(const uint8_t* bytes) {
    return uint32_t(bytes[CXP_EVENT_COUNT_HIGH_OFFSET]) << 8 | bytes[CXP_EVENT_COUNT_LOW_OFFSET];
}

// The event data bytes present in the packet, at most `wanted`.
uint32_t PresentData(const AVALON_FIFO_PKT& packet, uint32_t wanted) {
    // The comparison comes first because the unsigned subtraction would wrap for a packet that
    // ends within the header.
    return packet.length > CXP_EVENT_DATA_OFFSET ? std::min(wanted, packet.length - CXP_EVENT_DATA_OFFSET) : 0;
}

// The checks of a received event, logged; only while event dumps are on.
void CheckEvent(const AVALON_FIFO_PKT& packet) {
    const CxpControlSettings& s = cxp_control_settings();
    const int level = static_cast<int>(s.logLevelRxEvents);
    const uint8_t* bytes = packet.data;
    const uint32_t id = DecodeConnectionId(bytes);
    const uint8_t tag = bytes[CXP_EVENT_TAG_OFFSET];
    const uint32_t words = WordCount(bytes);
    const uint32_t dataBytes = words * 4;
    // The match must be exact: a packet with bytes left over fails just as one with too few does.
    const bool sizeMatch = packet.length >= CXP_EVENT_DATA_OFFSET + CXP_CRC_WORD_SIZE &&
                           packet.length - CXP_EVENT_DATA_OFFSET - CXP_CRC_WORD_SIZE == dataBytes;
    // The CRC word is looked up right behind the announced data, so it is read only once the size
    // is known to match; otherwise the log shows "?" for it.
    const bool crcMatch = sizeMatch && CxpCrcWord(bytes + CXP_EVENT_DATA_OFFSET, dataBytes) ==
                                           ReadWord(bytes + CXP_EVENT_DATA_OFFSET + dataBytes);
    // A failed check is logged at error priority whatever the event level is, while a good event
    // appears only if that level is PRIO_ERROR or a less severe one. The payload line below uses
    // the event level in both cases.
    if (!crcMatch) {
        VNLOG(Poco::Message::PRIO_ERROR,
              "PKT_EVENT: connection ID %X, tag %02X, %u data words, size match: %s, CRC match: %s", id, tag, words,
              sizeMatch ? "yes" : "NO", sizeMatch ? "NO" : "?");
    } else if (level >= Poco::Message::PRIO_ERROR) {
        CXP_DUMP(level, "PKT_EVENT: connection ID %X, tag %02X, %u data words, size match: %s, CRC match: %s", id, tag,
                 words, "yes", "yes");
    } else {
        return;
    }
    if (s.verbosityEvents >= 2)
        CXP_DUMP(level, "payload: '%s'",
                 PacketHex(PresentData(packet, dataBytes), bytes + CXP_EVENT_DATA_OFFSET).c_str());
}

}  // namespace

void cxp_control_build_event_command(VN_HW_DEVICE_REG_SPACE* space, int channel, event_command* out,
                                     const uint8_t* data, uint32_t size, uint8_t tag) {
    // The size is not checked here; the caller must make sure that the data fits, as CxpSendEvent
    // does.
    std::memset(out, 0, sizeof *out);
    uint8_t* bytes = out->bytes;
    if (size > 0) std::memcpy(bytes + CXP_EVENT_DATA_OFFSET, data, size);
    const uint32_t id = space->masterHostConnectionID;
    // An ID of 0x01020304 becomes four bytes of 01, then four each of 02, 03 and 04, which
    // DecodeConnectionId reads back.
    for (uint32_t g = 0; g < kEventIdGroups; ++g)
        std::memset(bytes + g * kEventIdGroup, static_cast<uint8_t>(id >> (8 * (kEventIdGroups - 1 - g))),
                    kEventIdGroup);
    // Counts whole words only, so the size should be a multiple of four; 6 bytes would be
    // announced as 1 word.
    const uint32_t words = size / 4;
    WriteWord(bytes + CXP_EVENT_TAG_OFFSET, RepeatByte(tag));
    WriteWord(bytes + CXP_EVENT_COUNT_HIGH_OFFSET, RepeatByte(static_cast<uint8_t>(words >> 8)));
    WriteWord(bytes + CXP_EVENT_COUNT_LOW_OFFSET, RepeatByte(static_cast<uint8_t>(words)));

    const CxpControlSettings& s = cxp_control_settings();
    if (s.verbosityEvents == 0) return;
    const int level = static_cast<int>(s.logLevelRxEvents);
    CXP_DUMP(level, "PKT_EVENT on channel %d: connection ID: %X, tag: 0x%02X, words:%u", channel, id, tag, words);
    if (s.verbosityEvents >= 2)
        CXP_DUMP(level, "payload: '%s'", PacketHex(size, bytes + CXP_EVENT_DATA_OFFSET).c_str());
}

void CxpSendEvent(VN_HW_DEVICE_REG_SPACE* space, int channel, const uint8_t* data, uint32_t size, uint8_t tag) {
    if (size > CXP_EVENT_MAX_DATA || (size > 0 && data == nullptr)) {
        VNLOG(Poco::Message::PRIO_ERROR,
              "PKT_EVENT of %u bytes on channel %d is larger than %u bytes or has no data, nothing sent", size, channel,
              CXP_EVENT_MAX_DATA);
        return;
    }
    event_command event;
    cxp_control_build_event_command(space, channel, &event, data, size, tag);
    uint8_t* bytes = event.bytes;
    // The builder leaves the CRC out, so it is added here directly behind the data, where the
    // receiver expects it. The header is not covered by it.
    WriteWord(bytes + CXP_EVENT_DATA_OFFSET + size, CxpCrcWord(bytes + CXP_EVENT_DATA_OFFSET, size));
    AVALON_FIFO_PKT packet{PKT_EVENT, 0, CXP_EVENT_DATA_OFFSET + size + CXP_CRC_WORD_SIZE, bytes};
    cxp_control_send_packet(space, channel, &packet, static_cast<int>(cxp_control_settings().logLevelRxEvents));
}

void cxp_control_rx_process_PKT_EVENT_and_PKT_EVENT_ACK(VN_HW_DEVICE_REG_SPACE* space, AVALON_FIFO_PKT* packet,
                                                        int channel) {
    const CxpControlSettings& s = cxp_control_settings();
    const int level = static_cast<int>(s.logLevelRxEvents);
    if (s.verbosityEvents >= 2) dump_packet(packet, s.logLevelRxEvents);
    const uint8_t* bytes = packet->data;
    if (packet->type == PKT_EVENT_ACK) {
        if (s.verbosityEvents != 0)
            CXP_DUMP(level, "PKT_EVENT_ACK, tags (x4): %02X %02X %02X %02X", bytes[0], bytes[1], bytes[2], bytes[3]);
        return;
    }
    if (packet->type != PKT_EVENT) return;
    if (s.verbosityEvents != 0) CheckEvent(*packet);

    uint8_t ackBytes[CXP_EVENT_ACK_LENGTH];
    // The tag is copied into its own buffer before the hook gets the packet, so the answer does
    // not depend on what happens to the packet data there.
    WriteWord(ackBytes, RepeatByte(bytes[CXP_EVENT_TAG_OFFSET]));
    AVALON_FIFO_PKT ack{PKT_EVENT_ACK, 0, CXP_EVENT_ACK_LENGTH, ackBytes};
    cxp_commands_process_RX_CXP2EVENT(space, channel, packet->data, packet->length, 0);
    // Sent after the hook has returned, so a slow hook delays the acknowledge.
    cxp_control_send_packet(space, channel, &ack, s.verbosityAcks >= 3 ? static_cast<int>(s.logLevelACKs) : 0);
}
