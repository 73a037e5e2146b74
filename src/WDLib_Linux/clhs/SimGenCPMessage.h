#pragma once
// GenCP messages as they pass through a Camera Link HS channel FIFO: a byte
// image carried as 32-bit words, four consecutive bytes per word with the
// first byte in the least significant position. Bytes 0-7 are the two framing
// words of the board's link (kFramingWord0, kFramingWord1); the GenCP prefix
// follows: flags (commands) or status (acknowledges), message id, length of
// the part from byte 16 on and request id, each 16 bits big-endian; then the
// message-specific part, big-endian as well.
//
// The simulated camera keeps its own copy of the format, as a real camera
// does, so that a fault in the host's message code cannot hide behind the
// same fault on the camera's side.

#include <cstdint>
#include <cstring>
#include <vector>

namespace SimGenCP {

constexpr uint32_t kFramingWord0 = 0x00005040;
constexpr uint32_t kFramingWord1 = 0x00000100;
constexpr uint32_t kPrefixOffset = 8;
constexpr uint32_t kSpecificOffset = 16;

enum MessageId : uint16_t {
    READMEM_CMD = 0x0800,
    READMEM_ACK = 0x0801,
    WRITEMEM_CMD = 0x0802,
    WRITEMEM_ACK = 0x0803,
    PENDING_ACK = 0x0805,
    EVENT_CMD = 0x0C00,
    EVENT_ACK = 0x0C01,
};

// Command flags.
constexpr uint16_t kFlagRequestAck = 0x4000;
constexpr uint16_t kFlagResend = 0x8000;

enum Status : uint16_t {
    GENCP_SUCCESS = 0x0000,
    GENCP_NOT_IMPLEMENTED = 0x8001,
    GENCP_INVALID_PARAMETER = 0x8002,
    GENCP_INVALID_ADDRESS = 0x8003,
    GENCP_WRITE_PROTECT = 0x8004,
    GENCP_INVALID_HEADER = 0x800E,
};

inline uint16_t ReadBig16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]); }
inline uint64_t ReadBig64(const uint8_t* bytes) {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value = value << 8 | bytes[i];
    return value;
}
inline void WriteBig16(uint8_t* bytes, uint16_t value) {
    bytes[0] = static_cast<uint8_t>(value >> 8);
    bytes[1] = static_cast<uint8_t>(value);
}
inline void WriteBig64(uint8_t* bytes, uint64_t value) {
    for (int i = 7; i >= 0; --i, value >>= 8) bytes[i] = static_cast<uint8_t>(value);
}

inline std::vector<uint8_t> BytesOf(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> bytes(words.size() * 4);
    if (!words.empty()) std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

// Whole words; the bytes of the last word beyond the image are zero.
inline std::vector<uint32_t> WordsOf(const std::vector<uint8_t>& bytes) {
    std::vector<uint32_t> words((bytes.size() + 3) / 4, 0);
    if (!bytes.empty()) std::memcpy(words.data(), bytes.data(), bytes.size());
    return words;
}

// The framing words and the GenCP prefix, then `specific`.
inline std::vector<uint32_t> Message(uint16_t flagsOrStatus, uint16_t id, uint16_t requestId,
                                     const std::vector<uint8_t>& specific) {
    std::vector<uint8_t> bytes(kSpecificOffset, 0);
    std::memcpy(bytes.data(), &kFramingWord0, 4);
    std::memcpy(bytes.data() + 4, &kFramingWord1, 4);
    WriteBig16(bytes.data() + 8, flagsOrStatus);
    WriteBig16(bytes.data() + 10, id);
    WriteBig16(bytes.data() + 12, static_cast<uint16_t>(specific.size()));
    WriteBig16(bytes.data() + 14, requestId);
    bytes.insert(bytes.end(), specific.begin(), specific.end());
    return WordsOf(bytes);
}

// The prefix of a message image; false when the image is shorter than it.
struct Prefix {
    uint16_t flagsOrStatus = 0;
    uint16_t id = 0;
    uint16_t length = 0;
    uint16_t requestId = 0;
};
inline bool ReadPrefix(const std::vector<uint8_t>& bytes, Prefix& prefix) {
    if (bytes.size() < kSpecificOffset) return false;
    prefix.flagsOrStatus = ReadBig16(bytes.data() + 8);
    prefix.id = ReadBig16(bytes.data() + 10);
    prefix.length = ReadBig16(bytes.data() + 12);
    prefix.requestId = ReadBig16(bytes.data() + 14);
    return true;
}

}  // namespace SimGenCP
