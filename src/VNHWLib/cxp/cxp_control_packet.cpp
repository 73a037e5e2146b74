// Packet names, byte-order helpers and the packet CRC word.

#include "cxp_control_packet.h"

#include <cstring>

#include "avalon_fifo_util.h"
#include "CRC32.h"

namespace {

// Indexed directly by packet type, so the order must follow the values of CXP_PACKET_TYPE from 0
// to 9; an entry inserted or left out would shift every name after it.
const char* const kPacketTypeNames[] = {
    "PKT_RESERVED",
    "PKT_STREAM_DATA",
    "PKT_CONTROL_COMMAND_ID_NO_TAG",
    "PKT_CONTROL_ACK_ID_NOTAG",
    "PKT_CONNECTION_TEST",
    "PKT_CONTROL_COMMAND_ID_TAG",
    "PKT_CONTROL_ACK_ID_TAG",
    "PKT_EVENT",
    "PKT_EVENT_ACK",
    "PKT_HEARTBEAT",
};

struct AckCodeName {
    uint32_t code;
    const char* name;
};

// A list of pairs rather than an indexed table, because the codes are sparse: 0x00 to 0x04, 0x40
// to 0x47, 0x80 and 0xDD.
const AckCodeName kAckCodeNames[] = {
    {ACK_FINAL_DATA, "ACK_FINAL_DATA"},
    {ACK_FINAL_NO_DATA, "ACK_FINAL_NO_DATA"},
    {ACK_TENTATIVE, "ACK_TENTATIVE"},
    {ACK_CHANNEL_RESET, "ACK_CHANNEL_RESET"},
    {ACK_WAIT, "ACK_WAIT"},
    {ACK_INVALID_ADDR, "ACK_INVALID_ADDR"},
    {ACK_INVALID_DATA_FOR_ADDR, "ACK_INVALID_DATA_FOR_ADDR"},
    {ACK_INVALID_CONTROL_CODE, "ACK_INVALID_CONTROL_CODE"},
    {ACK_WRITE_TO_READ_ONLY, "ACK_WRITE_TO_READ_ONLY"},
    {ACK_READ_FROM_WRITE_ONLY, "ACK_READ_FROM_WRITE_ONLY"},
    {ACK_SIZE_TOO_LARGE, "ACK_SIZE_TOO_LARGE"},
    {ACK_INCORRECT_SIZE, "ACK_INCORRECT_SIZE"},
    {ACK_MALFORMED_PACKET, "ACK_MALFORMED_PACKET"},
    {ACK_CRC_ERROR, "ACK_CRC_ERROR"},
    {ACK_INVALID, "ACK_INVALID"},
};

}  // namespace

const char* PacketType_2_String(uint32_t type) {
    // The bound comes from the table itself and so grows with it. The type is unsigned, so this
    // one comparison is enough to keep the index inside the table.
    return type < sizeof kPacketTypeNames / sizeof kPacketTypeNames[0] ? kPacketTypeNames[type] : "Undefined";
}

const char* CmdCode_2_String(uint32_t command) { return command == CMD_MEM_RD ? "CMD_MEM_RD" : "CMD_MEM_WR"; }

const char* AckCode_2_String(uint32_t code) {
    for (const AckCodeName& entry : kAckCodeNames)
        if (entry.code == code) return entry.name;
    return "Unknown ACK code";
}

uint32_t conv_cxp_addr(uint32_t value) { return __builtin_bswap32(value); }

uint32_t conv_cxp_size(int value) {
    const uint32_t v = static_cast<uint32_t>(value);
    // The result has bits 24-31 clear and so fits a 24-bit size field: 0x123456 becomes 0x563412,
    // and a second pass gives 0x123456 back.
    return ((v & 0xFFu) << 16) | (v & 0xFF00u) | ((v >> 16) & 0xFFu);
}

uint32_t ReadBigEndian32(const uint8_t* bytes) {
    // Each byte is widened before its shift; as a plain int, a first byte of 0x80 or more would be
    // shifted into the sign bit.
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

void WriteBigEndian32(uint8_t* bytes, uint32_t value) {
    bytes[0] = uint8_t(value >> 24);
    bytes[1] = uint8_t(value >> 16);
    bytes[2] = uint8_t(value >> 8);
    bytes[3] = uint8_t(value);
}

uint32_t ReadWord(const uint8_t* bytes) {
    uint32_t word;
    // Copying the bytes allows any alignment of the pointer, which a cast to uint32_t* would not.
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

void WriteWord(uint8_t* bytes, uint32_t value) { std::memcpy(bytes, &value, sizeof value); }

uint32_t CxpCrcWord(const uint8_t* data, uint32_t length) { return ~F_CRC_CalculaCheckSum(data, length); }

uint32_t calc_packet_crc(AVALON_FIFO_PKT* packet) {
    const uint32_t length = packet->length;
    uint8_t* data = packet->data;
    // The length is tested before the subtraction below, which would otherwise wrap to a huge
    // unsigned count.
    if (data == nullptr || length < CXP_CRC_WORD_SIZE) return 0;
    // For a 16-byte packet this is 12: bytes 0-11 are covered and the CRC word sits at offset 12.
    const uint32_t covered = length - CXP_CRC_WORD_SIZE;
    // Must be read before the write below replaces it. A caller can compare the returned word with
    // the one now stored to check a received packet.
    const uint32_t previous = ReadWord(data + covered);
    WriteWord(data + covered, CxpCrcWord(data, covered));
    return previous;
}
