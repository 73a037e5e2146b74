#pragma once

// GVCP packets as a 10GigE channel's UDP offload core takes and gives them.
//
// Transmit image, written word by word into a transmit slot (each word four
// consecutive bytes, the first in the least significant position):
//     word 0   destination IP address (host order)
//     word 1   UDP payload length (low 16 bits) | host GVCP port << 16
//     bytes 8- the GVCP packet: an 8-byte header, then the payload, padded
//              with zero bytes to whole words
// Receive image, read from a receive buffer:
//     word 0   GVCP packet length (low 16 bits) | sender's UDP port << 16
//     word 1   sender's IP address
//     bytes 8- the GVCP packet
//
// GVCP headers and payload fields are big-endian. A command header is key
// 0x42, flags, command code, payload length and request id; an acknowledge
// header is status, answer code, payload length and acknowledge id.

#include <cstdint>
#include <vector>

#include "VNFGLibExport.h"

#include "device/vn_alt_udp_drv.h"

namespace GVCP {

enum Code : uint16_t {
    DISCOVERY_CMD = 0x0002,
    DISCOVERY_ACK = 0x0003,
    FORCEIP_CMD = 0x0004,
    FORCEIP_ACK = 0x0005,
    READREG_CMD = 0x0080,
    READREG_ACK = 0x0081,
    WRITEREG_CMD = 0x0082,
    WRITEREG_ACK = 0x0083,
    READMEM_CMD = 0x0084,
    READMEM_ACK = 0x0085,
    WRITEMEM_CMD = 0x0086,
    WRITEMEM_ACK = 0x0087,
    PENDING_ACK = 0x0089,
    EVENT_ACK = 0x00C1,
    EVENTDATA_CMD = 0x00C2,
};

constexpr uint8_t kKey = 0x42;
constexpr uint8_t kFlagAcknowledge = 0x01;
constexpr uint16_t kStatusSuccess = 0x0000;
constexpr uint16_t kStatusNotImplemented = 0x8001;
constexpr uint16_t kStatusNone = 0x8FFF;
constexpr uint16_t kPendingTimeoutMs = 300;
constexpr uint32_t kHeaderLength = 8;
constexpr uint32_t kImagePrefix = 8;
constexpr uint32_t kDiscoveryAckLength = 248;
constexpr uint32_t kForceIpLength = 56;
constexpr uint32_t kEventHeaderLength = 16;
constexpr uint16_t kCameraPort = 3956;

struct Image {
    std::vector<uint32_t> words;
    // Words before the caller's data (the image prefix, the header and the
    // fixed payload fields).
    uint32_t headerWords = 0;
};

// Builds the transmit image of `code` towards `config`'s camera. For
// acknowledges `id` is the acknowledge id and `status` their status. False
// for a code this host does not build.
VNFG_API bool Build(uint16_t code, const _udp_packet_config& config, uint16_t id, uint32_t address, const void* data,
                    uint32_t size, uint16_t status, uint16_t eventId, Image& image);

// An acknowledge header, or a command header read as one (its key and flags
// then form `status`).
struct AckHeader {
    uint16_t status;
    uint16_t answer;
    uint16_t length;
    uint16_t ackId;
};
VNFG_API AckHeader DecodeAck(const uint8_t* packet);

VNFG_API uint16_t ReadBig16(const uint8_t* bytes);
VNFG_API uint32_t ReadBig32(const uint8_t* bytes);
VNFG_API uint64_t ReadBig64(const uint8_t* bytes);

}  // namespace GVCP
