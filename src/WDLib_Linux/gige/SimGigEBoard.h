#pragma once
// The link block of a simulated 10GigE grabber (BAR 0): four channels, each a
// window of kChannelLength bytes at kChannelBase + (channel << kChannelShift)
// with two transmit slots, two receive buffers, the interrupt status, and the
// channel's UDP offload core and 10G MAC core; the meta queue of interrupt
// kInterrupt. The cameras are reached through SimGvcpBridge on the loopback
// network.
//
// Channel registers (offsets in the window):
//     0x10000, 0x10400  transmit slots 1 and 2 (kBufferLength bytes each)
//     0x20000, 0x20400  receive buffers 0 and 1 (kBufferLength bytes each)
//     0x30014, 0x30018  receive controls 0 and 1: writing 0x200 releases the
//                       buffer; bit 0 reads set while it holds a datagram
//     0x3001C, 0x30020  transmit controls 1 and 2: writing (length << 16) | 1
//                       sends the slot's image of that length; bit 1 reads busy
//     0x30028           interrupt status: bit 2 buffer 0 filled, bit 3 buffer 1
//                       filled, bit 15 buffer 0 holds the older datagram;
//                       writing bits clears them
//     0x3002C           interrupt mask: set bits raise no interrupt
//     0x50000           UDP core: 0x50000 version (read only), 0x50004 control
//                       (writing bit 0 set takes the own address of 0x50018 into
//                       use), 0x50018 own IP address; the other core registers
//                       are plain memory
//     0x70000, 0x74000  MAC receive and transmit control; bit 0 of the status
//                       registers 0x70004 and 0x74004 follows it
//     0x40000           the stream decoder (SimGvspReceiver): it receives the
//                       camera's GVSP stream, and DMA channel k (of the board's
//                       two) writes the frames of channel k's decoder
// Other words of the windows, and the board register 0x800000, are plain memory.
//
// A transmit image is word 0 the destination IP address, word 1 the UDP
// payload length (low 16 bits) and the source port (high 16 bits), then the
// payload. Its payload goes from the channel's loopback address
// (SimLoopbackHost: the core's own address when that lies in 127.0.0.0/8, else
// 127.0.0.1) and the source port, to the destination at port 3956; destinations outside 127.0.0.0/8, the broadcast address included,
// are dropped and counted. A received datagram fills a free receive buffer
// (buffer 0 first): word 0 its length | the sender's port << 16, word 1 the
// sender's IP address, then the datagram; the buffer's status bit is set and,
// unless masked, the channel is queued in the meta queue and interrupt
// kInterrupt raised. Datagrams wait in their socket while both buffers are
// full; those longer than a buffer holds are dropped and counted. The write
// that sends a GVCP command asking for an acknowledge returns once the answer
// fills a receive buffer, or after SimGvcpBridge::kAnswerWait without one.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "board/SimBoardModel.h"
#include "gige/SimGvcpBridge.h"
#include "gige/SimGvspReceiver.h"

class SimInterruptLine;
class SimMetaQueue;
class WD_Device_Software;

class SimGigEBoard : public SimBoardModel {
public:
    static constexpr uint32_t kChannels = 4;
    static constexpr uint64_t kChannelBase = 0xC00000;
    static constexpr unsigned kChannelShift = 19;
    static constexpr uint64_t kChannelLength = 1ull << kChannelShift;
    // Packet buffers and their controls.
    static constexpr uint64_t kTxSlot1 = 0x10000;
    static constexpr uint64_t kTxSlot2 = 0x10400;
    static constexpr uint64_t kRxBuffer0 = 0x20000;
    static constexpr uint64_t kRxBuffer1 = 0x20400;
    static constexpr uint32_t kBufferLength = 0x400;
    static constexpr uint64_t kRxControl0 = 0x30014;
    static constexpr uint64_t kRxControl1 = 0x30018;
    static constexpr uint64_t kTxControl1 = 0x3001C;
    static constexpr uint64_t kTxControl2 = 0x30020;
    static constexpr uint64_t kInterruptStatus = 0x30028;
    static constexpr uint64_t kInterruptMask = 0x3002C;
    static constexpr uint32_t kTxSend = 1u << 0;
    static constexpr uint32_t kTxBusy = 1u << 1;
    static constexpr unsigned kTxLengthShift = 16;
    static constexpr uint32_t kRxRelease = 0x200;
    static constexpr uint32_t kRxFull = 1u << 0;
    static constexpr uint32_t kRxBuffer0Filled = 1u << 2;
    static constexpr uint32_t kRxBuffer1Filled = 1u << 3;
    static constexpr uint32_t kRxBuffer0First = 1u << 15;
    // Stream decoder.
    static constexpr uint64_t kDecoderBase = 0x40000;
    static constexpr uint64_t kDecoderLength = 0x1000;
    // UDP offload core.
    static constexpr uint64_t kUdpVersion = 0x50000;
    static constexpr uint64_t kUdpControl = 0x50004;
    static constexpr uint64_t kUdpOwnIp = 0x50018;
    static constexpr uint32_t kUdpEnable = 1u << 0;
    static constexpr uint32_t kUdpVersionValue = 0x00010000;
    // 10G MAC core.
    static constexpr uint64_t kMacRxControl = 0x70000;
    static constexpr uint64_t kMacRxStatus = 0x70004;
    static constexpr uint64_t kMacTxControl = 0x74000;
    static constexpr uint64_t kMacTxStatus = 0x74004;
    // Interrupt of the block, its meta queue (BAR 0) and enable register (BAR 2).
    static constexpr uint32_t kInterrupt = 3;
    static constexpr uint64_t kMetaBase = 0x810000;
    static constexpr uint64_t kInterruptEnable = 0x9000;

    struct Counters {
        uint64_t sent = 0;
        uint64_t droppedOutsideLoopback = 0;
        uint64_t droppedMalformed = 0;  // bad lengths, or a send into a busy slot
        uint64_t sendFailures = 0;      // the socket could not be bound or the send failed
        uint64_t received = 0;
        uint64_t droppedTooLong = 0;
    };

    // `meta` is the meta queue of the block's interrupt, attached by the caller.
    SimGigEBoard(SimInterruptLine& line, std::shared_ptr<SimMetaQueue> meta);
    ~SimGigEBoard() override;

    Counters CountersOf(uint32_t channel) const;
    // The address the channel's UDP core took into use (0 before its first enable).
    uint32_t OwnIp(uint32_t channel) const;
    // The stream decoder of a channel, null for a channel above kChannels - 1.
    std::shared_ptr<SimGvspReceiver> StreamOf(uint32_t channel) const;
    // Fault injection: transmit slot `slot` (1 or 2) reads busy until called with false.
    void SetTxBusy(uint32_t channel, uint32_t slot, bool busy);
    // Fault injection: the MAC status bits stop following their controls.
    void SetMacStatusStuck(uint32_t channel, bool stuck);

    // Register access at BAR 0 offset `address` within a channel window.
    void Read(uint64_t address, uint32_t bytes, const uint8_t* memory, uint8_t* out);
    void Write(uint64_t address, uint32_t bytes, const uint8_t* data, uint8_t* memory);

    void Stop() override;

private:
    struct Channel;

    // What a register write asks of the block beyond its registers.
    struct Effect {
        int sendSlot = -1;  // 0 or 1: send that slot's image
        uint32_t sendLength = 0;
        bool released = false;  // a receive buffer of a channel with both full became free
    };

    uint32_t ReadWordLocked(const Channel& channel, uint64_t offset, bool& modelled) const;
    Effect WriteWordLocked(Channel& channel, uint64_t offset, uint32_t value);
    void Transmit(uint32_t channel, int slot, uint32_t length);
    bool CanReceive(uint32_t channel) const;
    void Receive(uint32_t channel, const SimGvcpBridge::Datagram& datagram);

    SimInterruptLine& m_line;
    const std::shared_ptr<SimMetaQueue> m_meta;
    mutable std::mutex m_mutex;
    std::unique_ptr<Channel[]> m_channels;
    std::unique_ptr<SimGvcpBridge> m_bridge;
    std::vector<std::shared_ptr<SimGvspReceiver>> m_streams;
};

// Attaches a 10GigE link block to `board`, raising its interrupts on `line`;
// the block is the board's kind model.
std::shared_ptr<SimGigEBoard> AttachSimGigEBoard(WD_Device_Software& board, SimInterruptLine& line);
// The 10GigE link block of a board, null when it has none.
std::shared_ptr<SimGigEBoard> SimGigEBoardOf(const WD_Device_Software& board);
