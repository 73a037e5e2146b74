#pragma once

// CoaXPress control packets as they pass through the command FIFOs: packet
// types, command and acknowledge codes, the byte layouts of commands,
// acknowledges, heartbeats and events, and the packet CRC word. The start
// and end of packet and the packet-type word are not part of the FIFO data:
// the FIFO packet carries the type in its own field.

#include <cstdint>

struct AVALON_FIFO_PKT;

// Every packet is built in, and read into, a data area of this size.
constexpr uint32_t CXP_PACKET_AREA_SIZE = 2048;

enum CXP_PACKET_TYPE : uint8_t {
    PKT_RESERVED = 0,
    PKT_STREAM_DATA = 1,
    PKT_CONTROL_COMMAND_ID_NO_TAG = 2,
    PKT_CONTROL_ACK_ID_NOTAG = 3,
    PKT_CONNECTION_TEST = 4,
    PKT_CONTROL_COMMAND_ID_TAG = 5,
    PKT_CONTROL_ACK_ID_TAG = 6,
    PKT_EVENT = 7,
    PKT_EVENT_ACK = 8,
    PKT_HEARTBEAT = 9,
};

// The type's name; "Undefined" above 9.
const char* PacketType_2_String(uint32_t type);

enum CMD_CODES : uint8_t {
    CMD_MEM_RD = 0,
    CMD_MEM_WR = 1,
};

// "CMD_MEM_RD" or "CMD_MEM_WR" (any other code prints as a write).
const char* CmdCode_2_String(uint32_t command);

enum CXP_ACK_CODE : uint8_t {
    ACK_FINAL_DATA = 0x00,
    ACK_FINAL_NO_DATA = 0x01,
    ACK_TENTATIVE = 0x02,
    ACK_CHANNEL_RESET = 0x03,
    ACK_WAIT = 0x04,
    ACK_INVALID_ADDR = 0x40,
    ACK_INVALID_DATA_FOR_ADDR = 0x41,
    ACK_INVALID_CONTROL_CODE = 0x42,
    ACK_WRITE_TO_READ_ONLY = 0x43,
    ACK_READ_FROM_WRITE_ONLY = 0x44,
    ACK_SIZE_TOO_LARGE = 0x45,
    ACK_INCORRECT_SIZE = 0x46,
    ACK_MALFORMED_PACKET = 0x47,
    ACK_CRC_ERROR = 0x80,
    // Also what a receiving side puts in the code word before it executes.
    ACK_INVALID = 0xDD,
};

// The code's name; "Unknown ACK code" for any other code.
const char* AckCode_2_String(uint32_t code);

// Codes 0 and 4 carry a size word, data and a CRC word; all others are the
// code word alone.
inline bool AckCodeHasData(uint32_t code) { return (code & 0xFB) == 0; }

// A byte repeated in all four bytes of a word.
inline uint32_t RepeatByte(uint8_t byte) { return byte * 0x01010101u; }

// Control command (type 5; type 2 lacks the tag word, every later offset 4
// lower): tag x4, command code, 24-bit size big-endian, 32-bit address
// big-endian, write data padded to a multiple of 4, CRC word.
constexpr uint32_t CXP_TAG_WORD_SIZE = 4;
constexpr uint32_t CXP_CMD_CODE_OFFSET = 0;  // from the end of the tag word
constexpr uint32_t CXP_CMD_ADDRESS_OFFSET = 4;
constexpr uint32_t CXP_CMD_DATA_OFFSET = 8;
constexpr uint32_t CXP_CRC_WORD_SIZE = 4;
// Packet length of a read: 16 tagged, 12 untagged.
constexpr uint32_t CXP_CMD_READ_LENGTH_TAGGED = 16;
constexpr uint32_t CXP_CMD_READ_LENGTH_UNTAGGED = 12;

// A control command in the tagged layout, as it comes out of the FIFO: the
// size and address fields big-endian until cxp_control_rx_process_command
// turns them into host order.
struct control_command {
    uint32_t u32Tag;         // the tag byte four times
    uint32_t u8CmdCode : 8;  // CMD_CODES
    uint32_t u24Size : 24;   // bytes to read or write
    uint32_t u32Addr;
    uint8_t u8arrData[CXP_PACKET_AREA_SIZE];  // write data, padded to a multiple of 4, then the CRC word
};
static_assert(sizeof(uint32_t) * 3 == __builtin_offsetof(control_command, u8arrData), "command header is 12 bytes");

// An acknowledge in the tagged layout; the size is in host order until the
// acknowledge is finished for sending.
struct ack_message {
    uint32_t u32Tag;                              // the command's tag byte four times
    uint32_t u32AckCode;                          // the code byte four times
    uint32_t u32Size;                             // bytes of data, codes with data only
    uint8_t u8arrData[CXP_PACKET_AREA_SIZE + 4];  // data, padded to a multiple of 4, then the CRC word
};

// Acknowledge (type 6; type 3 lacks the tag word): tag x4, code x4, and for
// codes with data the size big-endian, the data padded to a multiple of 4
// and a CRC word. Offsets in the tagged layout.
constexpr uint32_t CXP_ACK_CODE_OFFSET = 4;
constexpr uint32_t CXP_ACK_SIZE_OFFSET = 8;
constexpr uint32_t CXP_ACK_DATA_OFFSET = 12;
constexpr uint32_t CXP_ACK_CODE_ONLY_LENGTH_TAGGED = 8;
constexpr uint32_t CXP_ACK_CODE_ONLY_LENGTH_UNTAGGED = 4;
// An ACK_WAIT of this length or shorter carries no wait time.
constexpr uint32_t CXP_ACK_WAIT_SHORT_LENGTH = 11;

// Heartbeat: 48 bytes, no CRC word. The connection id one byte per group of
// four (bits 24-31 in byte 0 ... bits 0-7 in byte 12, the other bytes 0);
// the time in nanoseconds one byte per group, repeated four times, bits
// 56-63 in bytes 16-19 down to bits 0-7 in bytes 44-47.
struct heartbeat_command {
    uint8_t u8arrMasterHostConnectionID_Bytes[16];
    uint8_t u8arrNanoseconds_Bytes[32];
};
constexpr uint32_t CXP_HEARTBEAT_LENGTH = sizeof(heartbeat_command);

// Event: connection id bytes (most significant first, each x4), tag x4, word
// count bits 8-15 x4, bits 0-7 x4, the data, a CRC word over the data only.
constexpr uint32_t CXP_EVENT_TAG_OFFSET = 16;
constexpr uint32_t CXP_EVENT_COUNT_HIGH_OFFSET = 20;
constexpr uint32_t CXP_EVENT_COUNT_LOW_OFFSET = 24;
constexpr uint32_t CXP_EVENT_DATA_OFFSET = 28;
constexpr uint32_t CXP_EVENT_MAX_DATA = 2048;
struct event_command {
    uint8_t bytes[CXP_EVENT_DATA_OFFSET + CXP_EVENT_MAX_DATA + CXP_CRC_WORD_SIZE];
};
// Event acknowledge: the event's tag x4, no CRC word.
constexpr uint32_t CXP_EVENT_ACK_LENGTH = 4;

// The four bytes of a 32-bit value reversed.
uint32_t conv_cxp_addr(uint32_t value);
// Bits 0-7 and 16-23 of a 24-bit value swapped, bits 8-15 kept, 24-31 dropped.
uint32_t conv_cxp_size(int value);

// Big-endian fields inside packet bytes.
uint32_t ReadBigEndian32(const uint8_t* bytes);
void WriteBigEndian32(uint8_t* bytes, uint32_t value);
uint32_t ReadWord(const uint8_t* bytes);  // host byte order
void WriteWord(uint8_t* bytes, uint32_t value);

inline uint32_t RoundUp4(uint32_t size) { return (size + 3u) & ~3u; }

// The CRC word of `length` bytes: the CRC-32 register without its final
// inversion.
uint32_t CxpCrcWord(const uint8_t* data, uint32_t length);

// Computes the CRC word over the packet's first length - 4 bytes, stores it
// in the last four and returns what they held before. A packet shorter than
// a CRC word is left alone; 0 is returned.
uint32_t calc_packet_crc(AVALON_FIFO_PKT* packet);
