#pragma once
// The link block of a simulated Camera Link HS grabber (BAR 0): eight channels,
// each a 4 KiB register window at kChannelBase + link * kChannelStride through
// which the host sends GenCP messages to the camera port plugged into the link
// and takes the camera's messages, the PHY control of the links, and the meta
// queue of interrupt kInterrupt.
//
// Channel registers (offsets in the window):
//     0x00  control: bit 0 enables the channel; writing bit 2 resets it (its
//           FIFOs, its undelivered messages and its FEC counters)
//     0x04  status: bit 0 a message is pending (set with each delivered
//           message; writing bit 0 clears it), bit 3 the link is synchronised
//     0x14  transmit FIFO: each write appends a word (kFifoWords at most)
//     0x18  transmit control: bit 4 reads busy; writing 1 resets the
//           transmitter (drops the words, ends a busy state), writing 0xE
//           sends the words as one message
//     0x1C  receive FIFO: each read takes the next word of the message
//     0x20  receive status while words are left: bits 0-7 the number of words
//           left minus 1 (255 at most), bits 16-23 the packet number, bit 24
//           available; 0 when the FIFO is empty
//     0x50, 0x54, 0x58  FEC counters: packets received, corrected, corrupted
// Other words of the windows are plain memory (0x24 and 0x6C among them).
//
// Board registers: 0x301000 selects the link whose PHY control 0x301004 shows;
// its bit 0 disables the PHY. 0x404014 holds the feature word (0); 0x402000 and
// 0x404000 are plain memory.
//
// A link is synchronised while a camera port is plugged into it, the camera
// drives that port (SimGenCPCamera::PortActive) and the link's PHY is enabled.
// A message sent on an enabled, synchronised channel goes to the camera at
// once; what the camera answers, and what it sends on its own, the block's
// thread delivers into the channel's receive FIFO after the camera's delays,
// one message at a time: the next waits until the host has read the last word
// of the one before. Each delivery sets the channel's pending bit, counts a
// received FEC packet, queues an element naming the link in the meta queue and
// raises interrupt kInterrupt. A disabled or unsynchronised channel sends and
// receives nothing.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "board/SimBoardModel.h"
#include "clhs/SimGenCPCamera.h"

class SimInterruptLine;
class SimMetaQueue;
class WD_Device_Software;

class SimClhsBoard : public SimBoardModel {
public:
    static constexpr uint32_t kLinks = 8;
    static constexpr uint64_t kChannelBase = 0x408000;
    static constexpr uint64_t kChannelStride = 0x1000;
    // Channel registers.
    static constexpr uint64_t kControl = 0x00;
    static constexpr uint64_t kStatus = 0x04;
    static constexpr uint64_t kTxFifo = 0x14;
    static constexpr uint64_t kTxControl = 0x18;
    static constexpr uint64_t kRxFifo = 0x1C;
    static constexpr uint64_t kRxStatus = 0x20;
    static constexpr uint64_t kFecReceived = 0x50;
    static constexpr uint64_t kFecCorrected = 0x54;
    static constexpr uint64_t kFecCorrupted = 0x58;
    static constexpr uint32_t kControlEnable = 1u << 0;
    static constexpr uint32_t kControlReset = 1u << 2;
    static constexpr uint32_t kStatusPending = 1u << 0;
    static constexpr uint32_t kStatusSynchronised = 1u << 3;
    static constexpr uint32_t kTxBusy = 1u << 4;
    static constexpr uint32_t kTxReset = 1;
    static constexpr uint32_t kTxSend = 0xE;
    static constexpr uint32_t kRxCountMask = 0xFF;
    static constexpr unsigned kRxPacketShift = 16;
    static constexpr uint32_t kRxAvailable = 1u << 24;
    static constexpr uint32_t kFifoWords = 256;
    // Board registers.
    static constexpr uint64_t kPhySelect = 0x301000;
    static constexpr uint64_t kPhyControl = 0x301004;
    static constexpr uint32_t kPhyDisable = 1u << 0;
    static constexpr uint64_t kFeatureWord = 0x404014;
    // Interrupt of the block, its meta queue (BAR 0) and enable register (BAR 2).
    static constexpr uint32_t kInterrupt = 3;
    static constexpr uint64_t kMetaBase = 0x410000;
    static constexpr uint64_t kInterruptEnable = 0x9000;
    // Messages the host sent that each link keeps for inspection.
    static constexpr size_t kSentHistory = 64;

    // `meta` is the meta queue of the block's interrupt, attached by the caller.
    SimClhsBoard(SimInterruptLine& line, std::shared_ptr<SimMetaQueue> meta);
    ~SimClhsBoard() override;

    // Plugs port `port` of `camera` into link `link`; a link outside 0..7 is ignored.
    void Connect(uint32_t link, std::shared_ptr<SimGenCPCamera> camera, uint32_t port);
    void Disconnect(uint32_t link);
    std::shared_ptr<SimGenCPCamera> CameraAt(uint32_t link) const;
    bool Synchronised(uint32_t link) const;

    // The camera on `link` sends an event; nothing when no camera is plugged in.
    void SendEvent(uint32_t link, uint16_t eventId, const uint8_t* data, uint32_t size, uint64_t timestamp = 0);
    // A message arrives on `link` as the camera sent it, whatever it holds.
    void Inject(uint32_t link, std::vector<uint32_t> words);
    // The messages the host sent on `link`, oldest first (the last kSentHistory).
    std::vector<std::vector<uint32_t>> Sent(uint32_t link) const;
    // Fault injection: the transmitter of `link` reads busy until the host
    // resets it or this is called with false; a send while busy is lost.
    void SetTxBusy(uint32_t link, bool busy);
    // Counts packets that forward error correction repaired, or could not.
    void AddFecCounts(uint32_t link, uint32_t corrected, uint32_t corrupted);

    // Register access at BAR 0 offset `address` (a channel window or the PHY pair).
    void Read(uint64_t address, uint32_t bytes, const uint8_t* memory, uint8_t* out);
    void Write(uint64_t address, uint32_t bytes, const uint8_t* data, uint8_t* memory);

    void Stop() override;

private:
    struct Channel {
        std::shared_ptr<SimGenCPCamera> camera;
        uint32_t port = 0;
        uint32_t control = 0;
        uint32_t phyControl = 0;
        bool pending = false;
        bool txBusy = false;
        std::vector<uint32_t> tx;
        std::deque<uint32_t> rx;
        uint8_t packetNumber = 0;
        uint32_t fec[3] = {};
        std::deque<std::vector<uint32_t>> sent;
    };
    struct Delivery {
        uint32_t link;
        std::vector<uint32_t> words;
        std::chrono::steady_clock::time_point due;
    };

    bool SynchronisedLocked(const Channel& channel) const;
    uint32_t ReadWordLocked(uint32_t link, uint64_t offset, bool& modelled);
    // Returns the message to hand to the camera (empty: nothing to send).
    std::vector<uint32_t> WriteWordLocked(uint32_t link, uint64_t offset, uint32_t value, bool& modelled);
    void ResetLocked(uint32_t link);
    void Send(uint32_t link, const std::vector<uint32_t>& message);
    void Enqueue(uint32_t link, std::vector<SimGenCPAnswer> answers);
    void Run();

    SimInterruptLine& m_line;
    const std::shared_ptr<SimMetaQueue> m_meta;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    Channel m_channels[kLinks];
    uint32_t m_phySelect = 0;
    std::deque<Delivery> m_queue;
    bool m_stop = false;
    std::thread m_thread;
};

// Attaches a Camera Link HS link block with one single-port camera on link 0
// to `board`, raising its interrupts on `line`; the block is the board's kind
// model.
std::shared_ptr<SimClhsBoard> AttachSimClhsBoard(WD_Device_Software& board, SimInterruptLine& line);
// The Camera Link HS link block of a board, null when it has none.
std::shared_ptr<SimClhsBoard> SimClhsBoardOf(const WD_Device_Software& board);
