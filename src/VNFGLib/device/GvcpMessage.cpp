/*
 * Builds the transmit image of a GVCP packet and reads big-endian fields out of received bytes.
 * Build gathers the fixed payload fields on the stack, derives the padded length from them and the
 * caller's data, and then appends prefix, header, fields and data in that order before copying the
 * bytes into words. The Big writers need only push_back, so they serve the stack buffer and the
 * vector alike. No state is kept between calls.
 */
#include "device/GvcpMessage.h"

#include <chrono>
#include <cstring>

namespace GVCP {

namespace {

// A command's fixed payload fields (at most an event's 16 bytes), kept on the stack.
struct FixedFields {
    uint8_t bytes[16] = {};
    size_t count = 0;

    // No bound is checked: an event fills the array exactly, 2 + 2 + 2 + 2 + 8 = 16 bytes, so a
    // longer field list needs a larger array.
    void push_back(uint8_t byte) { bytes[count++] = byte; }
    size_t size() const { return count; }
    const uint8_t* begin() const { return bytes; }
    const uint8_t* end() const { return bytes + count; }
};

// Shifts work on the value, so the high byte comes first on any host: 0x1234 is appended as 0x12,
// 0x34.
template <typename Bytes>
void Big16(Bytes& bytes, uint16_t value) {
    bytes.push_back(static_cast<uint8_t>(value >> 8));
    bytes.push_back(static_cast<uint8_t>(value));
}

template <typename Bytes>
void Big32(Bytes& bytes, uint32_t value) {
    Big16(bytes, static_cast<uint16_t>(value >> 16));
    Big16(bytes, static_cast<uint16_t>(value));
}

template <typename Bytes>
void Big64(Bytes& bytes, uint64_t value) {
    Big32(bytes, static_cast<uint32_t>(value >> 32));
    Big32(bytes, static_cast<uint32_t>(value));
}

bool GvcpIsCommand(uint16_t code) {
    switch (code) {
    case DISCOVERY_CMD:
    case FORCEIP_CMD:
    case READREG_CMD:
    case WRITEREG_CMD:
    case READMEM_CMD:
    case WRITEMEM_CMD:
    case EVENTDATA_CMD: return true;
    default: return false;
    }
}

// The steady clock's epoch is arbitrary: these times can be compared with each other, not with the
// time of day.
uint64_t GvcpNowMs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

}  // namespace

bool Build(uint16_t code, const _udp_packet_config& config, uint16_t id, uint32_t address, const void* data,
           uint32_t size, uint16_t status, uint16_t eventId, Image& image) {
    // The fixed payload fields, then how many caller bytes follow them.
    FixedFields fixed;
    uint32_t dataBytes = 0;
    switch (code) {
    case DISCOVERY_CMD: break;
    case READREG_CMD: Big32(fixed, address); break;
    case WRITEREG_CMD:
        Big32(fixed, address);
        // The four value bytes are copied from data as they lie, without a swap, whatever size
        // says.
        dataBytes = 4;
        break;
    case READMEM_CMD:
        Big32(fixed, address);
        Big16(fixed, 0);
        Big16(fixed, static_cast<uint16_t>(size));
        break;
    case WRITEMEM_CMD:
        Big32(fixed, address);
        dataBytes = size;
        break;
    case EVENTDATA_CMD:
        Big16(fixed, static_cast<uint16_t>(size));
        Big16(fixed, eventId);
        Big16(fixed, 0);
        Big16(fixed, 0);
        Big64(fixed, GvcpNowMs());
        dataBytes = size;
        break;
    case WRITEREG_ACK:
    case WRITEMEM_ACK:
        Big16(fixed, 0);
        Big16(fixed, static_cast<uint16_t>(size));
        break;
    case READREG_ACK:
    case READMEM_ACK:
    // Null data gives an empty payload here, while the fixed-length cases below keep their length
    // and stay zero.
    case EVENT_ACK: dataBytes = data != nullptr ? size : 0; break;
    case PENDING_ACK:
        Big16(fixed, 0);
        Big16(fixed, kPendingTimeoutMs);
        break;
    case DISCOVERY_ACK: dataBytes = kDiscoveryAckLength; break;
    case FORCEIP_CMD: dataBytes = kForceIpLength; break;
    case FORCEIP_ACK: break;
    default: return false;
    }
    const uint32_t payload = static_cast<uint32_t>(fixed.size()) + dataBytes;
    // Rounds up to whole words: 17 becomes 20, 16 stays 16.
    const uint32_t padded = (payload + 3) / 4 * 4;
    std::vector<uint8_t> bytes;
    bytes.reserve(kImagePrefix + kHeaderLength + padded);
    const uint32_t word0 = config.dest_ip;
    // The length counts header and padded payload but not the prefix: a register write gives 8 + 8
    // = 16.
    const uint32_t word1 = (kHeaderLength + padded) | config.gvcp_port << 16;
    bytes.resize(kImagePrefix);
    std::memcpy(bytes.data(), &word0, 4);
    std::memcpy(bytes.data() + 4, &word1, 4);
    if (GvcpIsCommand(code)) {
        bytes.push_back(kKey);
        bytes.push_back(code == EVENTDATA_CMD ? 0 : kFlagAcknowledge);
    } else {
        Big16(bytes, status);
    }
    Big16(bytes, code);
    Big16(bytes, static_cast<uint16_t>(padded));
    Big16(bytes, id);
    bytes.insert(bytes.end(), fixed.begin(), fixed.end());
    image.headerWords = static_cast<uint32_t>((bytes.size() + 3) / 4);
    const size_t dataAt = bytes.size();
    // Growing with zeros clears both the data area and the padding, so dataAt has to be taken
    // before it.
    bytes.resize(kImagePrefix + kHeaderLength + padded, 0);
    if (data != nullptr && dataBytes > 0) std::memcpy(bytes.data() + dataAt, data, dataBytes);
    image.words.assign(bytes.size() / 4, 0);
    std::memcpy(image.words.data(), bytes.data(), bytes.size());
    return true;
}

uint16_t ReadBig16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]); }

// Widening each byte first keeps a top byte of 0x80 or more from being shifted into the sign bit
// of an int.
uint32_t ReadBig32(const uint8_t* bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

uint64_t ReadBig64(const uint8_t* bytes) { return uint64_t{ReadBig32(bytes)} << 32 | ReadBig32(bytes + 4); }

AckHeader DecodeAck(const uint8_t* packet) {
    return AckHeader{ReadBig16(packet), ReadBig16(packet + 2), ReadBig16(packet + 4), ReadBig16(packet + 6)};
}

}  // namespace GVCP
