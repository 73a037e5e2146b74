#pragma once

// GenCP messages as they pass through a Camera Link HS channel's FIFOs: a
// byte image carried as 32-bit words, four consecutive bytes per word with
// the first byte in the least significant position.
//
//     bytes 0-7    the framing words kFramingWord0 and kFramingWord1, sent
//                  unchanged in every message (received ones are not read)
//     bytes 8-9    flags (commands) or status (acknowledges, events)
//     bytes 10-11  message id
//     bytes 12-13  length of the part from byte 16 on
//     bytes 14-15  request id
//     bytes 16-    the message-specific part
//
// Every multi-byte number of the GenCP part is big-endian.

#include <cstdint>
#include <vector>

#include "VNFGLibExport.h"

namespace GenCP {

constexpr uint32_t kFramingWord0 = 0x00005040;
constexpr uint32_t kFramingWord1 = 0x00000100;
constexpr uint32_t kPrefixOffset = 8;
constexpr uint32_t kSpecificOffset = 16;

enum CommandId : uint16_t {
    READMEM_CMD = 0x0800,
    READMEM_ACK = 0x0801,
    WRITEMEM_CMD = 0x0802,
    WRITEMEM_ACK = 0x0803,
    PENDING_ACK = 0x0805,
    EVENT_CMD = 0x0C00,
    EVENT_ACK = 0x0C01,
};

// Command flags: an acknowledge is requested; the command is sent again.
constexpr uint16_t kFlagRequestAck = 0x4000;
constexpr uint16_t kFlagResend = 0x8000;

constexpr uint16_t kStatusSuccess = 0x0000;
constexpr uint16_t kStatusNotImplemented = 0x8001;
// The status a queued answer without a status of its own carries.
constexpr uint16_t kStatusNone = 0x8FFF;
// The time to completion that a PENDING_ACK this host builds announces.
constexpr uint16_t kPendingTimeoutMs = 300;

// The prefix of a message.
struct Header {
    uint16_t flagsOrStatus;
    uint16_t id;
    uint16_t length;
    uint16_t requestId;
};

// One message built for the transmit FIFO: `headerWords` words before the
// caller's data, then the data's whole words and a tail word for the bytes
// left over.
struct Image {
    std::vector<uint32_t> words;
    uint32_t headerWords = 0;
};

// The most data bytes a message of `id` carries; 0 for an id this host does
// not send.
VNFG_API uint32_t SizeLimit(uint16_t id);

// Builds message `id`. `size` is clamped to the id's limit and given back;
// `data` may be null (no data words). False for an id this host does not send.
VNFG_API bool Build(uint16_t id, uint16_t requestId, bool resend, uint64_t address, const void* data, uint32_t& size,
                    uint16_t status, uint16_t eventId, Image& image);

VNFG_API uint16_t ReadBig16(const uint8_t* bytes);
VNFG_API uint32_t ReadBig32(const uint8_t* bytes);
VNFG_API uint64_t ReadBig64(const uint8_t* bytes);
VNFG_API Header DecodeHeader(const uint8_t* bytes);

}  // namespace GenCP
