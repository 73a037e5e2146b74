#pragma once
// The CoaXPress command block of a simulated board in BAR 2: per link a transmit and a receive Avalon
// FIFO (the link's control channel), the block's capability word and channel count, and behind each link
// what the board's link table (SimCxpLinks) plugs in: a camera connection, or a cable to a
// camera-simulator board.
//
// A packet that software completes in a transmit FIFO leaves on its link at once: a camera answers
// commands, a cable carries every packet to the board at its other end. Packets that arrive (a camera's
// acknowledges, the heartbeats and events it is told to send, what a cable carries in) are delivered into
// the link's receive FIFO by the block's own thread (after the sender's delay), one packet at a time: the
// next packet of a link waits until software has emptied the receive FIFO. A heartbeat that arrives
// while the link's last waiting packet is a heartbeat is dropped. Each delivered packet raises the
// block's interrupt (kInterrupt) through the board's interrupt line while the interrupt is enabled.
//
// The interrupt control register (kInterruptControl, bit 0 kInterruptEnable) gates the interrupt as the
// board's does: a packet delivered while the bit is clear only joins the meta queue, and setting the bit
// again raises the interrupt once when the queue still holds elements. Software that serves the queue on
// another thread clears the bit until it has, so that no interrupt announces elements it already took.
// The bit is set at power-up: a block that lets the service share the board is never told to enable it.
//
// The camera-simulator board has the same block on the camera's side of its connections: it routes
// what leaves its transmit FIFOs itself (the outbound route).
//
// Layout (offsets from kBase): link n's transmit FIFO at n * 0x80, its receive FIFO 0x40 above; the
// capability word and the channel count are the registers 0x28 and 0x2C of link 0's transmit FIFO
// window; the interrupt control register follows the last link's window.
//
// The block raises one interrupt (kInterrupt) for all links and tells which links have a packet through
// a meta queue at kMetaBase of BAR 0 (where the interrupt path reads a controller's queue): status word at +4 (bit 0
// elements pending, bits 4-7 log2 of the element width, 4 bytes, bits 8-31 the number of elements), each read of +0x20
// takes one element, whose bits 16-23 mark the link of one delivered packet.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "blocks/SimAvalonFifo.h"
#include "cxp/SimCxpCamera.h"
#include "board/SimRegisterModel.h"

class SimCxpLinks;
class SimInterruptLine;
class WD_Device_Software;

class SimCxpCommandBlock : public SimRegisterModel {
public:
    static constexpr uint64_t kBase = 0x450000;
    static constexpr uint32_t kChannels = 8;
    static constexpr uint64_t kChannelStride = 0x80;
    static constexpr uint64_t kRxFromTx = 0x40;
    static constexpr uint64_t kLength = kChannels * kChannelStride;
    static constexpr uint64_t kInterruptControl = kBase + kLength;
    static constexpr uint32_t kInterruptEnable = 1u << 0;
    static constexpr uint32_t kMetaBar = 0;
    static constexpr uint64_t kMetaBase = 0x450800;
    static constexpr uint64_t kMetaLength = 0x40;
    static constexpr uint32_t kCapabilitiesOffset = 0x28;
    static constexpr uint32_t kChannelCountOffset = 0x2C;
    // Channels at fixed offsets (bit 0 clear), the interrupt served through the meta queue (bit 1 clear).
    static constexpr uint32_t kCapabilities = 0x0;
    // Bit 1: the block lets several processes share the board, the service serving its interrupt.
    static constexpr uint32_t kInterProcessSharing = 1u << 1;
    // One of the interrupts an exclusively opened board serves.
    static constexpr uint32_t kInterrupt = 11;
    static constexpr uint32_t kFifoDepth = 1024;

    // Where a packet that software sent on a link goes.
    using Outbound = std::function<void(uint32_t link, SimCxpPacket packet)>;

    // A grabber's block: each link reaches what `links` plugs into it; the block announces `capabilities`.
    SimCxpCommandBlock(SimInterruptLine& line, std::shared_ptr<SimCxpLinks> links,
                       uint32_t capabilities = kCapabilities);
    // A block whose sent packets go to `outbound`, with `channels` links (at most kChannels).
    SimCxpCommandBlock(SimInterruptLine& line, Outbound outbound, uint32_t channels);
    ~SimCxpCommandBlock() override;

    void Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out) override;
    void Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* window) override;

    // The camera on `link` sends a heartbeat, respectively an event; nothing when no camera is plugged in.
    void SendHeartbeat(uint32_t link, uint64_t timeNs);
    void SendEvent(uint32_t link, uint8_t tag, const uint8_t* data, uint32_t size);
    // A packet that arrived on `link` from the other end: queued for the receive FIFO.
    void Receive(uint32_t link, SimCxpPacket packet);

    SimAvalonFifo& TxFifo(uint32_t link) { return *m_tx[link % kChannels]; }
    SimAvalonFifo& RxFifo(uint32_t link) { return *m_rx[link % kChannels]; }

    // Ends the delivery thread; packets still queued are dropped. The board calls it before its
    // interrupt line goes.
    void Stop();

    // A read of the meta queue register at `offset` of its window (0 for plain words).
    uint32_t ReadMeta(uint64_t offset);
    // A write of `value` to the interrupt control register.
    void WriteInterruptControl(uint32_t value);

private:
    struct Pending {
        uint32_t link;
        SimCxpPacket packet;
        std::chrono::steady_clock::time_point due;
    };

    void CreateFifos(uint32_t channels, uint32_t capabilities);
    SimAvalonFifo* FifoAt(uint64_t offset, uint64_t& within);
    void TakeCommand(uint32_t link);
    void Send(uint32_t link, SimCxpPacket packet);
    void Enqueue(uint32_t link, std::vector<SimCxpPacket> packets);
    // Whether the link's last waiting packet is a heartbeat; the caller holds m_mutex.
    bool HeartbeatLastWaiting(uint32_t link) const;
    void Deliver(const Pending& pending);
    // Raises the interrupt when elements wait unannounced while it is enabled; the caller holds `lock`,
    // which is released while the interrupt path runs. Whether it raised.
    bool AnnounceMeta(std::unique_lock<std::mutex>& lock);
    void Run();

    SimInterruptLine& m_line;
    const std::shared_ptr<SimCxpLinks> m_links;  // null for a block with its own outbound route
    const Outbound m_outbound;
    std::unique_ptr<SimAvalonFifo> m_tx[kChannels];
    std::unique_ptr<SimAvalonFifo> m_rx[kChannels];

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Pending> m_queue;
    std::deque<uint32_t> m_meta;     // guarded by m_mutex
    bool m_interruptEnabled = true;  // bit 0 of the interrupt control register, guarded by m_mutex
    bool m_metaUnannounced = false;  // an element joined the queue since the last raise, guarded by m_mutex
    bool m_stop = false;
    std::thread m_thread;
};

// Attaches a command block with a fresh link table (SimCxpLinksCreate) to `board`, raising its
// interrupts on `line` and announcing `capabilities`.
void AttachSimCxpCommandBlock(WD_Device_Software& board, SimInterruptLine& line,
                              uint32_t capabilities = SimCxpCommandBlock::kCapabilities);
// Attaches `block` (with its own outbound route) to `board` at the places of the grabber's block.
void AttachSimCxpCommandBlock(WD_Device_Software& board, std::shared_ptr<SimCxpCommandBlock> block);
// The command block of a board, null when it has none.
std::shared_ptr<SimCxpCommandBlock> SimCxpCommandBlockOf(WD_Device_Software& board);
// Stops the board's command block (see SimCxpCommandBlock::Stop).
void StopSimCxpCommandBlock(WD_Device_Software& board);
