#pragma once

// The register space of one command controller: what the CoaXPress packet
// layer and the command FIFO layer need to reach a board's command channels
// and to hand received packets on. The command controller builds and owns it;
// both ends of a link (grabber and camera simulator) use the same record.

#include <atomic>
#include <cstdint>

#include "VNHWHandle.h"

struct AVALON_FIFO_PKT;
struct VN_RX_DATA;
class AvalonFifoRegisterPort;

constexpr unsigned VN_HW_CXP_CHANNELS = 8;

// The two FIFOs of one command channel (BAR addresses of the FIFO cores) and
// the channel's packet tag counter, which wraps at 256.
struct VN_HW_DEVICE_CHANNEL {
    uint32_t command_base_tx = 0;
    uint32_t command_base_rx = 0;
    std::atomic<uint8_t> tag{0};
};

// Camera side: serve one memory read or write of a received command. `size`
// holds the requested byte count on entry and the bytes served on return.
// The signatures are those of the hardware layer's bootstrap-register entry
// points, which the descriptor load stores here.
typedef uint32_t (*VN_MEMORY_READ_HOOK)(VNHWHANDLE device, int channel, uint64_t address, void* data, uint32_t* size);
typedef uint32_t (*VN_MEMORY_WRITE_HOOK)(VNHWHANDLE device, int channel, uint64_t address, const void* data,
                                         uint32_t* size);
// Grabber side: a received acknowledge, heartbeat or event.
typedef int (*VN_RECEIVE_HOOK)(VN_RX_DATA* received);
// Around every write into a transmit FIFO: the first takes the channel's
// port lock, the second releases it. Both return 0, or a status for a
// handle that names no open board.
typedef int (*VN_BEFORE_SEND_HOOK)(VNHWHANDLE* device, unsigned channel, AVALON_FIFO_PKT* packet, int dumpLevel);
typedef int (*VN_AFTER_SEND_HOOK)(VNHWHANDLE* device, unsigned channel);

struct VN_HW_DEVICE_REG_SPACE {
    uint32_t deviceHandle = INVALID_VNHWHANDLE_VALUE;
    uint32_t bar = 2;  // BAR of the FIFO registers
    VN_HW_DEVICE_CHANNEL channels[VN_HW_CXP_CHANNELS];
    VN_MEMORY_READ_HOOK memoryRead = nullptr;
    VN_MEMORY_WRITE_HOOK memoryWrite = nullptr;
    VN_RECEIVE_HOOK receive = nullptr;
    VN_BEFORE_SEND_HOOK beforeSend = nullptr;
    VN_AFTER_SEND_HOOK afterSend = nullptr;
    // The value the host last wrote to the camera's MasterHostConnectionID
    // register; heartbeats and events carry it. Written by the thread that
    // serves the host's commands, read by the heartbeat and event senders.
    std::atomic<uint32_t> masterHostConnectionID{0};
    // How the FIFO registers are reached: null goes through the board's
    // register access with deviceHandle and bar; a simulator model that plays
    // one end of a link without a board of its own supplies a port.
    AvalonFifoRegisterPort* fifoPort = nullptr;
};

// Packet types handed to the receive hook.
enum VN_RX_PACKET_TYPE : uint32_t {
    VN_RX_ACK = 6,
    VN_RX_EVENT = 7,
    VN_RX_HEARTBEAT = 9,
};

// One received packet as the receive hook gets it. For an acknowledge,
// `message` points at the tag slot (four bytes before the code word of an
// untagged one, so both have one layout) and `value` is the CRC word
// computed on reception (0 for acknowledges without data); for heartbeats
// and events `message` is the packet data and `value` 0. `length` is the
// number of bytes readable at `message`.
struct VN_RX_DATA {
    const uint8_t* message;
    uint32_t deviceHandle;
    uint32_t channel;
    uint32_t value;
    uint32_t packetType;
    uint32_t length;
};
