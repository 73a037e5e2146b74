#pragma once
// The CoaXPress host IP core of a simulated grabber (BAR 0): the firmware
// block that sends one control command per request to the camera behind a
// host link and reports its acknowledge code. Each of its eight links has a
// register bank; software reaches the banks either through one window per
// link or through one shared window whose link-select register chooses the
// bank (the capability register tells which).
//
// Registers of a window (32 bits, offsets from the window's start):
//     0x000  link select (shared window only)
//     0x004  link speed code, applied by a restart
//     0x008  status: bits 0-1 both set = link synchronised, bits 8-15 the
//            acknowledge code of the last command (0xFF: no answer)
//     0x018  command time-out (8 ns units; kept, not used)
//     0x01C  write 1: apply the link speed and restart synchronisation
//     0x020  number of links (read only)
//     0x024  command address
//     0x028  command: bits 0-7 1 write / 2 read, bits 16-31 data words;
//            writing it runs the command; the busy bit 2 reads set once
//     0x0C4  CoaXPress version used (kept)
//     0x3FC  capabilities: bit 0 one window per link (read only)
//     0x400  data window, 1024 bytes as on the wire
//
// A link is synchronised while a camera connection, or a cable to a
// camera-simulator board, is plugged into it (SimCxpLinks), the far end
// synchronises at the speed applied by the last restart and the link's
// transceiver is not held in reset (HoldLinksInReset); links come up at
// 1.25 Gbps (0x28). A command on a link without a synchronised camera gets no answer
// (0xFF), as does one the camera is told to stay silent for; a camera told to
// make the host wait answers ACK_WAIT (4) or ACK_TENTATIVE (2) and leaves the
// command undone; otherwise the camera's ReadMemory or WriteMemory answers it.
// The core's own commands do not travel through a cable (a camera-simulator
// board answers on the software control channel), so they get no answer there.

#include "cxp/SimCxpLinks.h"
#include "board/SimRegisterModel.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class WD_Device_Software;

class SimHostIPCore : public SimRegisterModel {
public:
    static constexpr uint64_t kLinkSelect = 0x000;
    static constexpr uint64_t kLinkSpeed = 0x004;
    static constexpr uint64_t kStatus = 0x008;
    static constexpr uint64_t kCommandTimeout = 0x018;
    static constexpr uint64_t kRestart = 0x01C;
    static constexpr uint64_t kLinkCount = 0x020;
    static constexpr uint64_t kCommandAddress = 0x024;
    static constexpr uint64_t kCommand = 0x028;
    static constexpr uint64_t kVersionUsed = 0x0C4;
    static constexpr uint64_t kCapabilities = 0x3FC;
    static constexpr uint64_t kDataWindow = 0x400;
    static constexpr uint64_t kDataWindowLength = 0x400;
    static constexpr uint64_t kWindowLength = 0x800;

    static constexpr uint32_t kLinks = 8;
    static constexpr uint32_t kPowerUpSpeed = 0x28;
    static constexpr uint32_t kSynchronised = 0x3;
    static constexpr uint32_t kAckShift = 8;
    static constexpr uint8_t kNoAnswer = 0xFF;
    static constexpr uint32_t kRestartBit = 1;
    static constexpr uint32_t kCommandWrite = 1;
    static constexpr uint32_t kCommandRead = 2;
    static constexpr uint32_t kCommandBusy = 1u << 2;
    static constexpr uint32_t kCommandWordsShift = 16;
    static constexpr uint32_t kControlPerLink = 1u << 0;

    // The demo board's core: one window per link at kDemoBase + link *
    // kDemoStride; its capability word sits where the driver looks for it
    // first, at kDemoCapabilityAddress (the default window's 0x3FC). The
    // CoaXPress frame grabber's core also has its default window at
    // kDefaultWindow, which shows link 0's bank: the grabber description
    // names its command time-out (kDefaultWindow + 0x018) as the links'
    // command time-out.
    static constexpr uint64_t kDemoBase = 0x440000;
    static constexpr uint64_t kDemoStride = 0x1000;
    static constexpr uint64_t kDefaultWindow = 0x400000;
    static constexpr uint64_t kDemoCapabilityAddress = kDefaultWindow + kCapabilities;

    enum class Layout { SharedWindow, WindowPerLink };

    // The link table, looked up at each use.
    using LinkTable = std::function<std::shared_ptr<SimCxpLinks>()>;

    // `links` says which camera connection each link reaches. Windows are
    // `stride` bytes apart (at least kWindowLength); bytes of a stride
    // beyond the window are plain memory.
    SimHostIPCore(std::shared_ptr<SimCxpLinks> links, Layout layout, uint64_t stride = kWindowLength);
    SimHostIPCore(LinkTable links, Layout layout, uint64_t stride = kWindowLength);

    // Bytes to attach: one window, or one stride per link.
    uint64_t Length() const;

    void Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out) override;
    void Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* window) override;

    // The speed code the last restart applied to `link` (0 for a link beyond the core's).
    uint32_t AppliedSpeed(uint32_t link) const;
    // Holds the transceivers of the links of `held` in reset and releases
    // the others: a held link has no synchronisation, a released one locks
    // again at its applied speed.
    void HoldLinksInReset(uint32_t held);
    // How often `link`'s transceiver went into reset.
    uint32_t ResetCount(uint32_t link) const;

private:
    struct Link {
        std::array<uint8_t, kWindowLength> bank{};
        uint32_t appliedSpeed = kPowerUpSpeed;
        uint8_t ack = 0;
        bool busyPending = false;
        bool inReset = false;
        uint32_t resets = 0;
    };
    static constexpr uint32_t kNoLink = UINT32_MAX;

    // The link whose bank the window at `windowIndex` shows; kNoLink for a
    // link select beyond the links.
    uint32_t LinkOf(uint64_t windowIndex) const;
    uint32_t Word(const Link& link, uint64_t offset) const;
    void SetWord(Link& link, uint64_t offset, uint32_t value);
    SimCxpLinks::Peer PeerOf(uint32_t link) const;
    bool Synchronised(uint32_t link, const SimCxpLinks::Peer& peer) const;
    uint8_t Answer(uint32_t link, uint32_t code, uint32_t address, uint32_t size);
    // The window as software reads it: the bank with the computed registers.
    std::array<uint8_t, kWindowLength> View(uint32_t link, bool commandRead);
    void WriteWindow(uint64_t windowIndex, uint64_t offset, uint32_t bytes, const uint8_t* data);
    void RunCommand(uint32_t link);

    LinkTable m_links;
    Layout m_layout;
    uint64_t m_stride;
    mutable std::mutex m_mutex;
    uint32_t m_linkSelect = 0;
    std::array<Link, kLinks> m_banks;
};

// Attaches the demo board's core (windows per link, the board's link table
// as SimCxpLinksOf gives it) and presets its capability word; the core the
// board keeps, null when its range is taken.
std::shared_ptr<SimHostIPCore> AttachSimHostIPCore(WD_Device_Software& board);
// Attaches the core's default window (link 0's bank at kDefaultWindow);
// false when the range is taken.
bool AttachSimHostIPDefaultWindow(WD_Device_Software& board, std::shared_ptr<SimHostIPCore> core);
// The core attached to a board by AttachSimHostIPCore; null when none is.
std::shared_ptr<SimHostIPCore> SimHostIPCoreOf(WD_Device_Software& board);
