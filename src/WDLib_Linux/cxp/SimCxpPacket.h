#pragma once
// The CoaXPress control packets as the simulated camera puts them on the wire
// and reads them back: packet types, command and acknowledge codes, field
// offsets and the packet CRC word. The camera keeps its own copy of the
// format, as a real camera does, so that a fault in the host's packet code
// cannot hide behind the same fault on the camera's side.
//
// Offsets are those of the FIFO data, which starts behind the packet-type
// word. The CRC word is the CRC-32 register of IEEE 802.3 without its final
// inversion, stored in host byte order.

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

// One packet as it passes through a command FIFO: its type (the sideband carries it), its bytes as
// 32-bit words in memory order, and the milliseconds it waits before it leaves its sender.
struct SimCxpPacket {
    uint8_t type = 0;
    std::vector<uint32_t> words;
    uint32_t delayMs = 0;
};

namespace SimCxp {

enum PacketType : uint8_t {
    PKT_CONTROL_COMMAND_ID_NO_TAG = 2,
    PKT_CONTROL_ACK_ID_NOTAG = 3,
    PKT_CONTROL_COMMAND_ID_TAG = 5,
    PKT_CONTROL_ACK_ID_TAG = 6,
    PKT_EVENT = 7,
    PKT_HEARTBEAT = 9,
};

enum CommandCode : uint8_t { CMD_MEM_RD = 0, CMD_MEM_WR = 1 };

enum AckCode : uint8_t {
    ACK_FINAL_DATA = 0x00,
    ACK_FINAL_NO_DATA = 0x01,
    ACK_TENTATIVE = 0x02,
    ACK_WAIT = 0x04,
    ACK_INVALID_ADDR = 0x40,
    ACK_INVALID_DATA = 0x41,
    ACK_INVALID_CONTROL_CODE = 0x42,
    ACK_WRITE_TO_READ_ONLY = 0x43,
    ACK_SIZE_TOO_LARGE = 0x45,
    ACK_MALFORMED_PACKET = 0x47,
    ACK_CRC_ERROR = 0x80,
};

// Command: tag word (tagged packets only), code byte, 24-bit size, address,
// write data, CRC word; offsets from the end of the tag word.
constexpr uint32_t CXP_TAG_WORD_SIZE = 4;
constexpr uint32_t CXP_CMD_CODE_OFFSET = 0;
constexpr uint32_t CXP_CMD_ADDRESS_OFFSET = 4;
constexpr uint32_t CXP_CMD_DATA_OFFSET = 8;
constexpr uint32_t CXP_CRC_WORD_SIZE = 4;

// Heartbeat: the connection id one byte per group of four, then the time
// in nanoseconds one byte per group, most significant first; no CRC word.
constexpr uint32_t CXP_HEARTBEAT_ID_GROUPS = 4;
constexpr uint32_t CXP_HEARTBEAT_TIME_GROUPS = 8;
constexpr uint32_t CXP_HEARTBEAT_LENGTH = 4 * (CXP_HEARTBEAT_ID_GROUPS + CXP_HEARTBEAT_TIME_GROUPS);

// Event: connection id bytes (x4), tag (x4), word count high and low byte
// (x4 each), the data and a CRC word over the data only.
constexpr uint32_t CXP_EVENT_TAG_OFFSET = 16;
constexpr uint32_t CXP_EVENT_COUNT_HIGH_OFFSET = 20;
constexpr uint32_t CXP_EVENT_COUNT_LOW_OFFSET = 24;
constexpr uint32_t CXP_EVENT_DATA_OFFSET = 28;
constexpr uint32_t CXP_EVENT_MAX_DATA = 2048;

// Codes 0 (final data) and 4 (wait) carry a size word, data and a CRC word.
inline bool AckCodeHasData(uint32_t code) { return (code & 0xFB) == 0; }
inline uint32_t RepeatByte(uint8_t byte) { return byte * 0x01010101u; }
inline uint32_t RoundUp4(uint32_t size) { return (size + 3u) & ~3u; }

inline uint32_t ReadBigEndian32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}
inline void WriteBigEndian32(uint8_t* bytes, uint32_t value) {
    bytes[0] = static_cast<uint8_t>(value >> 24);
    bytes[1] = static_cast<uint8_t>(value >> 16);
    bytes[2] = static_cast<uint8_t>(value >> 8);
    bytes[3] = static_cast<uint8_t>(value);
}
inline uint32_t ReadWord(const uint8_t* bytes) {
    uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}
inline void WriteWord(uint8_t* bytes, uint32_t value) { std::memcpy(bytes, &value, sizeof value); }

inline uint32_t CxpCrcWord(const uint8_t* data, uint32_t length) {
    return ~static_cast<uint32_t>(crc32_z(crc32_z(0L, Z_NULL, 0), data, length));
}

// One control command as it arrived: the fields of its header, the write data it carries (`carried`
// bytes, between the header and the CRC word) and whether it came tagged.
struct Command {
    bool tagged = false;
    uint8_t tag = 0;
    uint8_t code = 0;
    uint32_t size = 0;  // the 24-bit size field
    uint32_t address = 0;
    const uint8_t* data = nullptr;
    uint32_t carried = 0;
};

enum class CommandCheck { Ok, Malformed, CrcError };

// Parses the bytes of a command packet of `type` (tagged or untagged). Malformed when it is shorter
// than its header and CRC word; CrcError when its CRC word does not match. The command keeps
// pointers into `bytes`. The tag is filled in whenever the packet has one, so that refusals can
// carry it.
CommandCheck ParseCommand(uint8_t type, const std::vector<uint8_t>& bytes, Command& command);

// One acknowledge in the layout of a command's packet type: the tag word when tagged, the code word,
// and for codes with data the size word, the data padded to a multiple of 4 and the CRC word over all
// bytes before it (its complement when `corruptCrc`).
SimCxpPacket BuildAck(bool tagged, uint8_t tag, uint8_t code, const uint8_t* data, uint32_t size,
                      bool corruptCrc = false);

// The bytes of a packet's words, and the words of a run of bytes (the last word padded with zeros).
std::vector<uint8_t> ToBytes(const std::vector<uint32_t>& words);
std::vector<uint32_t> ToWords(const uint8_t* bytes, uint32_t length);

}  // namespace SimCxp
