// Received acknowledges (grabber side): checked and handed to the receive
// hook in the tagged layout.

#include <algorithm>

#include "Internal/CxpControlLogger.h"
#include "Internal/cxp_control_internal.h"
#include "Internal/cxp_control_settings.h"
#include "cxp_commands.h"
#include "cxp_control.h"
#include "cxp_control_dump.h"

// Takes an acknowledge packet, brings it into the tagged layout, checks it and passes it to
// cxp_commands_process_RX_ACK. The packet type decides where the message starts and the code
// decides whether a size word and CRC word follow. Packets that are too short, or whose stated
// size does not fit, are logged and dropped before data or CRC are touched. A wrong CRC is logged
// but does not stop the message. The CRC step and the short-wait rule both write into the packet
// buffer, so that buffer must be writable.
CXP_CONTROL_BIND_LOGGER();

namespace {

// Size word, data and CRC word of an acknowledge with data: does the size
// its size word gives fit the message?
bool DataFits(uint32_t size, uint32_t messageLength) {
    // The sum is done in 64 bits because the size comes from the wire: 0xFFFFFFFF pads to
    // 0x100000000, which 32 bits would wrap to 0 and accept. A size of 5 counts as 8 bytes.
    const uint64_t padded = (uint64_t(size) + 3) & ~uint64_t(3);
    return CXP_ACK_DATA_OFFSET + padded + CXP_CRC_WORD_SIZE <= messageLength;
}

// Checks the CRC word of an acknowledge with data and returns the computed
// one; a mismatch is logged and the received word is left in the packet.
uint32_t CheckCrc(AVALON_FIFO_PKT* packet, int channel, uint8_t tag) {
    uint8_t* crcWord = packet->data + packet->length - CXP_CRC_WORD_SIZE;
    uint32_t remaining = 0;
    // The injected error raises the stored CRC word by one before the check, so the mismatch path
    // below runs as it would for a damaged packet.
    if (cxp_control_ack_injection().TakeOne(remaining)) {
        VNLOG(Poco::Message::PRIO_WARNING,
              "Injecting CRC error into ACK_FINAL_DATA/ACK_WAIT for debugging, %u more injections", remaining);
        WriteWord(crcWord, ReadWord(crcWord) + 1);
    }
    // calc_packet_crc returns the word it found and leaves the computed one in its place, so the
    // computed value can only be read after this call.
    const uint32_t received = calc_packet_crc(packet);
    const uint32_t computed = ReadWord(crcWord);
    if (received != computed) {
        WriteWord(crcWord, received);
        VNLOG(Poco::Message::PRIO_ERROR,
              "CRC error in received ACK on channel %d, tag %X, lenght %d, receivedCRC %x, calculatedCRC %x, packet:",
              channel, tag, static_cast<int>(packet->length), received, computed);
        const CxpControlSettings& s = cxp_control_settings();
        // With received-packet logging on at verbosity 3 or more the packet counts as already
        // dumped, so its bytes are not logged a second time.
        const bool dumpedInFull = s.logLevelRxPackets != 0 && s.verbosityRxPackets >= 3;
        if (!dumpedInFull) dump_packet(packet, Poco::Message::PRIO_ERROR);
    }
    return computed;
}

// Reads `size` bytes behind the header, so the size must have passed DataFits; for codes without
// data the caller passes 0.
void DumpReceivedAck(int channel, const uint8_t* message, uint32_t length, uint32_t size) {
    const int level = static_cast<int>(cxp_control_settings().logLevelRxAcks);
    const uint8_t code = message[CXP_ACK_CODE_OFFSET];
    CXP_DUMP(level, "Received ACK on channel %d, tag %X, ACK code: 0x%02X (%s), message datasize %u, packet lenght %d",
             channel, message[0], code, AckCode_2_String(code), size, static_cast<int>(length));
    if (!AckCodeHasData(code)) return;
    CXP_DUMP(level, "message data hex: '%s'", PacketHex(size, message + CXP_ACK_DATA_OFFSET).c_str());
    CXP_DUMP(level, "message data asc: '%s'", PacketText(size, message + CXP_ACK_DATA_OFFSET).c_str());
}

}  // namespace

void cxp_control_rx_process_PKT_CONTROL_ACK(VN_HW_DEVICE_REG_SPACE* space, AVALON_FIFO_PKT* packet, int channel) {
    VNLOG_SCOPE(scope);
    uint8_t* message = nullptr;
    uint32_t minimum = 0;
    if (packet->type == PKT_CONTROL_ACK_ID_NOTAG) {
        VNLOG(Poco::Message::PRIO_DEBUG, "PKT_CONTROL_ACK, no Tag");
        // Stepping back one word lets the same offsets serve both layouts. The word before the
        // packet data must be readable, since message[0] is still read as the tag.
        message = packet->data - CXP_TAG_WORD_SIZE;
        minimum = CXP_ACK_CODE_ONLY_LENGTH_UNTAGGED;
    } else if (packet->type == PKT_CONTROL_ACK_ID_TAG) {
        VNLOG(Poco::Message::PRIO_DEBUG, "PKT_CONTROL_ACK, Tag 0x%02X", packet->data[0]);
        message = packet->data;
        minimum = CXP_ACK_CODE_ONLY_LENGTH_TAGGED;
    } else {
        return;
    }
    // Counts from the start of the tagged layout: an untagged packet of 12 bytes gives 16, a
    // tagged one keeps its own length.
    const uint32_t messageLength = packet->length + static_cast<uint32_t>(packet->data - message);
    if (packet->length < minimum) {
        VNLOG(Poco::Message::PRIO_ERROR, "ACK of %u bytes on channel %d is too short, dropped", packet->length,
              channel);
        return;
    }
    uint8_t code = message[CXP_ACK_CODE_OFFSET];
    uint32_t crc = 0;
    uint32_t size = 0;
    if (code == ACK_FINAL_DATA || (code == ACK_WAIT && packet->length > CXP_ACK_WAIT_SHORT_LENGTH)) {
        VNLOG(Poco::Message::PRIO_DEBUG, "ack code: 0x%x", code);
        // The size word is read only when the message reaches past it; otherwise 0 stands in for
        // the log line.
        size = messageLength >= CXP_ACK_DATA_OFFSET ? ReadBigEndian32(message + CXP_ACK_SIZE_OFFSET) : 0;
        if (messageLength < CXP_ACK_DATA_OFFSET || !DataFits(size, messageLength)) {
            VNLOG(Poco::Message::PRIO_ERROR,
                  "ACK code 0x%x on channel %d: data size %u does not fit the %u bytes of the packet, dropped", code,
                  channel, size, packet->length);
            return;
        }
        crc = CheckCrc(packet, channel, message[0]);
    } else if (code == ACK_WAIT) {
        // Too short to carry a wait time: treated as tentative.
        WriteWord(message + CXP_ACK_CODE_OFFSET, RepeatByte(ACK_TENTATIVE));
        code = ACK_TENTATIVE;
    } else {
        VNLOG(Poco::Message::PRIO_DEBUG, "ack code: 0x%x", code);
    }
    if (cxp_control_settings().logLevelRxAcks > 0) DumpReceivedAck(channel, message, packet->length, size);
    // After a CRC mismatch the hook can still tell: it gets the computed CRC as argument while the
    // message holds the received word. For codes without data the CRC argument is 0.
    cxp_commands_process_RX_ACK(space, channel, message, messageLength, crc);
}
