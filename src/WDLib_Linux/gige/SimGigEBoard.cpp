/*
 * Simulates the packet side of a four-channel link block by intercepting register accesses to its
 * channel windows. A host write lands in the board's plain memory first and is then applied word
 * by word to the channel state. Words that send or free a buffer also reach the UDP bridge, and
 * words in the decoder range go to that channel's stream receiver. In the other direction the
 * bridge hands in datagrams, which fill a receive buffer, set status bits and may queue a meta
 * element and raise the interrupt. One mutex guards the state of the four channels, and it is
 * released before calls into the bridge, the stream receivers or the interrupt line.
 */
#include "gige/SimGigEBoard.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "interrupts/SimInterruptLine.h"
#include "interrupts/SimMetaQueue.h"
#include "board/SimRegisterModel.h"
#include "WD_Device_Software.h"
#include "WD_SofwareStreamChannel.h"
#include "gige/SimLoopbackHost.h"

namespace {

constexpr uint32_t kRegisterBar = 0;
constexpr uint32_t kMacStatusBit = 1u << 0;
// A transmit image: destination address, then payload length | source port << 16.
constexpr uint32_t kImageHeader = 8;
constexpr uint32_t kPayloadMask = 0xFFFF;
constexpr unsigned kSourcePortShift = 16;

// Adapter that turns window-relative accesses into the BAR addresses the block works with. The
// memory pointer is advanced by the same offset, so the block gets a pointer to the accessed bytes
// themselves. Its shared pointer keeps the block alive for as long as a window exists.
class Window : public SimRegisterModel {
public:
    Window(std::shared_ptr<SimGigEBoard> block, uint64_t base) : m_block(std::move(block)), m_base(base) {}

    void Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out) override {
        m_block->Read(m_base + offset, bytes, window + offset, out);
    }
    void Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* window) override {
        m_block->Write(m_base + offset, bytes, data, window + offset);
    }

private:
    const std::shared_ptr<SimGigEBoard> m_block;
    const uint64_t m_base;
};

// Half-open range: base itself is inside, base + length is not.
bool Within(uint64_t offset, uint64_t base, uint64_t length) { return offset >= base && offset < base + length; }

// Copying instead of casting the pointer keeps the read valid at any alignment. Four bytes must be
// readable there.
uint32_t WordAt(const uint8_t* bytes) {
    uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

}  // namespace

// Modelled state of one channel, guarded by m_mutex. The zero defaults mean that both receive
// buffers start free and, with mask 0, that neither receive interrupt is masked.
struct SimGigEBoard::Channel {
    uint8_t tx[2][kBufferLength] = {};
    uint8_t rx[2][kBufferLength] = {};
    bool rxFull[2] = {};
    bool txBusy[2] = {};
    uint32_t status = 0;
    uint32_t mask = 0;
    uint32_t udpControl = 0;
    // Last value written to the address register. It becomes ownIp only when the UDP control is
    // written with its enable bit set, so a later address change stays without effect until the
    // next such write.
    uint32_t ipRegister = 0;
    uint32_t ownIp = 0;
    uint32_t macRxControl = 0;
    uint32_t macTxControl = 0;
    // While set, control writes are stored but macRxStatus and macTxStatus keep their old values.
    bool macStuck = false;
    uint32_t macRxStatus = 0;
    uint32_t macTxStatus = 0;
    Counters counters;
};

// The bridge's callbacks capture the bare this pointer, so they may run only while the block
// lives; the destructor therefore stops the bridge before any member goes away.
SimGigEBoard::SimGigEBoard(SimInterruptLine& line, std::shared_ptr<SimMetaQueue> meta)
    : m_line(line), m_meta(std::move(meta)), m_channels(new Channel[kChannels]) {
    m_bridge.reset(new SimGvcpBridge(
        kChannels, [this](uint32_t channel) { return CanReceive(channel); },
        [this](uint32_t channel, const SimGvcpBridge::Datagram& datagram) { Receive(channel, datagram); }));
    for (uint32_t channel = 0; channel < kChannels; ++channel)
        m_streams.push_back(std::make_shared<SimGvspReceiver>(channel));
}

SimGigEBoard::~SimGigEBoard() { Stop(); }

// The destructor calls this again even if the owner already has, so stopping the bridge and the
// streams has to tolerate repetition.
void SimGigEBoard::Stop() {
    m_bridge->Stop();
    for (const std::shared_ptr<SimGvspReceiver>& stream : m_streams) stream->Stop();
}

// Needs no lock, because m_streams is filled in the constructor and not changed afterwards.
std::shared_ptr<SimGvspReceiver> SimGigEBoard::StreamOf(uint32_t channel) const {
    return channel < kChannels ? m_streams[channel] : nullptr;
}

SimGigEBoard::Counters SimGigEBoard::CountersOf(uint32_t channel) const {
    if (channel >= kChannels) return Counters{};
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_channels[channel].counters;
}

uint32_t SimGigEBoard::OwnIp(uint32_t channel) const {
    if (channel >= kChannels) return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_channels[channel].ownIp;
}

// Slots count from 1 here, as in the register names, but from 0 in the arrays. Other slot or
// channel numbers are ignored.
void SimGigEBoard::SetTxBusy(uint32_t channel, uint32_t slot, bool busy) {
    if (channel >= kChannels || slot < 1 || slot > 2) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_channels[channel].txBusy[slot - 1] = busy;
}

void SimGigEBoard::SetMacStatusStuck(uint32_t channel, bool stuck) {
    if (channel >= kChannels) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    Channel& c = m_channels[channel];
    c.macStuck = stuck;
    // On release the status catches up with the controls written meanwhile: a control set to 1
    // while stuck shows as status 1 from here on.
    if (!stuck) {
        c.macRxStatus = c.macRxControl & kMacStatusBit;
        c.macTxStatus = c.macTxControl & kMacStatusBit;
    }
}

// Needs m_mutex held. Clearing `modelled` tells Read to keep the word it already copied from plain
// memory, which is how kUdpOwnIp and the decoder registers read back. Example: offset 0x20404 lies
// 4 bytes into receive buffer 1 and yields the sender's IP address.
uint32_t SimGigEBoard::ReadWordLocked(const Channel& channel, uint64_t offset, bool& modelled) const {
    modelled = true;
    for (uint32_t b = 0; b < 2; ++b) {
        const uint64_t buffer = b == 0 ? kRxBuffer0 : kRxBuffer1;
        if (Within(offset, buffer, kBufferLength)) return WordAt(channel.rx[b] + (offset - buffer));
        const uint64_t slot = b == 0 ? kTxSlot1 : kTxSlot2;
        if (Within(offset, slot, kBufferLength)) return WordAt(channel.tx[b] + (offset - slot));
    }
    switch (offset) {
    case kRxControl0: return channel.rxFull[0] ? kRxFull : 0;
    case kRxControl1: return channel.rxFull[1] ? kRxFull : 0;
    case kTxControl1: return channel.txBusy[0] ? kTxBusy : 0;
    case kTxControl2: return channel.txBusy[1] ? kTxBusy : 0;
    case kInterruptStatus: return channel.status;
    case kInterruptMask: return channel.mask;
    case kUdpVersion: return kUdpVersionValue;
    case kUdpControl: return channel.udpControl;
    case kMacRxControl: return channel.macRxControl;
    case kMacTxControl: return channel.macTxControl;
    case kMacRxStatus: return channel.macRxStatus;
    case kMacTxStatus: return channel.macTxStatus;
    default: modelled = false; return 0;
    }
}

// Needs m_mutex held. It changes only the channel's state and returns what remains to be done,
// since sending and waking the bridge must happen after the caller has let go of the lock. Writes
// to the receive buffers or to read-only registers fall through to the default and leave the state
// alone.
SimGigEBoard::Effect SimGigEBoard::WriteWordLocked(Channel& channel, uint64_t offset, uint32_t value) {
    Effect effect;
    for (uint32_t b = 0; b < 2; ++b) {
        const uint64_t slot = b == 0 ? kTxSlot1 : kTxSlot2;
        if (Within(offset, slot, kBufferLength)) std::memcpy(channel.tx[b] + (offset - slot), &value, sizeof value);
    }
    switch (offset) {
    case kRxControl0:
    case kRxControl1:
        if (value & kRxRelease) {
            // The bridge stops polling a channel only while both buffers are full.
            effect.released = channel.rxFull[0] && channel.rxFull[1];
            // Cleared only after `released` was computed, which needs to see both buffers still
            // full.
            channel.rxFull[offset == kRxControl0 ? 0 : 1] = false;
        }
        break;
    case kTxControl1:
    case kTxControl2:
        // Example: writing 0x00180001 to kTxControl1 asks for slot index 0 with length 24, that is
        // the 8-byte header and up to 16 bytes of payload.
        if (value & kTxSend) {
            effect.sendSlot = offset == kTxControl1 ? 0 : 1;
            effect.sendLength = value >> kTxLengthShift;
        }
        break;
    // Writing ones clears: status 0x800C written with 0x4 becomes 0x8008, so the host can
    // acknowledge one buffer without losing the other's bit.
    case kInterruptStatus: channel.status &= ~value; break;
    case kInterruptMask: channel.mask = value; break;
    case kUdpControl:
        channel.udpControl = value;
        if (value & kUdpEnable) channel.ownIp = channel.ipRegister;
        break;
    case kUdpOwnIp: channel.ipRegister = value; break;
    case kMacRxControl:
        channel.macRxControl = value;
        if (!channel.macStuck) channel.macRxStatus = value & kMacStatusBit;
        break;
    case kMacTxControl:
        channel.macTxControl = value;
        if (!channel.macStuck) channel.macTxStatus = value & kMacStatusBit;
        break;
    default: break;
    }
    return effect;
}

// Plain memory is copied first and modelled words are laid over it. Only whole words are looked
// up, so an access shorter than four bytes returns plain memory.
void SimGigEBoard::Read(uint64_t address, uint32_t bytes, const uint8_t* memory, uint8_t* out) {
    SimCopyAtomically(out, memory, bytes);
    std::lock_guard<std::mutex> lock(m_mutex);
    for (uint64_t at = address; at + 4 <= address + bytes; at += 4) {
        if (at < kChannelBase) continue;
        // Example: address 0xC80010 is 0x80010 past the base, giving channel 1 and offset 0x10.
        // The mask below works because the window length is a power of two.
        const uint64_t index = (at - kChannelBase) >> kChannelShift;
        if (index >= kChannels) continue;
        bool modelled = false;
        const uint32_t value = ReadWordLocked(m_channels[index], (at - kChannelBase) & (kChannelLength - 1), modelled);
        if (modelled) std::memcpy(out + (at - address), &value, sizeof value);
    }
}

// The words are written in their order under one hold of the lock; a word that sends or frees a buffer has its
// effect before the next word, with the lock released.
void SimGigEBoard::Write(uint64_t address, uint32_t bytes, const uint8_t* data, uint8_t* memory) {
    // Other threads (the grabber's monitor) read and write the same
    // registers: the board's memory is copied as every register model does.
    SimCopyAtomically(memory, data, bytes);
    // Deferred so that a write touching only decoder registers never takes the block's lock.
    std::unique_lock<std::mutex> lock(m_mutex, std::defer_lock);
    for (uint64_t at = address; at + 4 <= address + bytes; at += 4) {
        if (at < kChannelBase) continue;
        const uint32_t index = static_cast<uint32_t>((at - kChannelBase) >> kChannelShift);
        if (index >= kChannels) continue;
        const uint64_t offset = (at - kChannelBase) & (kChannelLength - 1);
        if (Within(offset, kDecoderBase, kDecoderLength)) {
            // The stream receiver is called without the block's lock; the next word that needs the
            // lock takes it again.
            if (lock.owns_lock()) lock.unlock();
            m_streams[index]->WriteRegister(offset - kDecoderBase, WordAt(data + (at - address)));
            continue;
        }
        if (!lock.owns_lock()) lock.lock();
        const Effect effect = WriteWordLocked(m_channels[index], offset, WordAt(data + (at - address)));
        if (effect.sendSlot < 0 && !effect.released) continue;
        // Transmit locks the same non-recursive mutex, and an answer arriving during the send
        // needs it in Receive, so holding it here would deadlock.
        lock.unlock();
        if (effect.sendSlot >= 0) Transmit(index, effect.sendSlot, effect.sendLength);
        if (effect.released) m_bridge->Wake();
    }
}

// Copies the image under the lock and sends the copy without it. Example: length 24 with word 1 =
// 0xC0000010 means 16 payload bytes from source port 49152; a payload length of 17 would exceed 24
// - 8 and be dropped as malformed.
void SimGigEBoard::Transmit(uint32_t channel, int slot, uint32_t length) {
    uint8_t image[kBufferLength];
    size_t imageSize = 0;
    uint32_t sourceIp = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Channel& c = m_channels[channel];
        const uint32_t payload = length >= kImageHeader ? WordAt(c.tx[slot] + 4) & kPayloadMask : 0;
        // The length < kImageHeader test must precede the subtraction, which would otherwise wrap
        // around in unsigned arithmetic.
        if (c.txBusy[slot] || length < kImageHeader || length > kBufferLength || payload > length - kImageHeader) {
            ++c.counters.droppedMalformed;
            return;
        }
        imageSize = kImageHeader + payload;
        std::memcpy(image, c.tx[slot], imageSize);
        sourceIp = SimLoopbackHostAddress(c.ownIp);
        // Works on the local copy, so the slot still reads back as the host wrote it.
        SimLoopbackPointStreamAtHost(image + kImageHeader, payload, c.ownIp);
    }
    const uint32_t destination = WordAt(image);
    const uint16_t sourcePort = static_cast<uint16_t>(WordAt(image + 4) >> kSourcePortShift);
    const SimGvcpBridge::SendResult result =
        m_bridge->Send(channel, sourceIp, sourcePort, destination, image + kImageHeader, imageSize - kImageHeader);
    // Locked anew, because the counters are also changed by Receive and read by CountersOf.
    std::lock_guard<std::mutex> lock(m_mutex);
    Counters& counters = m_channels[channel].counters;
    switch (result) {
    case SimGvcpBridge::SendResult::Sent: ++counters.sent; break;
    case SimGvcpBridge::SendResult::OutsideLoopback: ++counters.droppedOutsideLoopback; break;
    case SimGvcpBridge::SendResult::Failed: ++counters.sendFailures; break;
    }
}

bool SimGigEBoard::CanReceive(uint32_t channel) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_channels[channel].rxFull[0] || !m_channels[channel].rxFull[1];
}

// Called by the bridge for one datagram. The largest that fits is 0x400 - 8 = 1016 bytes; longer
// or cut ones are counted and leave buffers and status untouched.
void SimGigEBoard::Receive(uint32_t channel, const SimGvcpBridge::Datagram& datagram) {
    bool raise = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Channel& c = m_channels[channel];
        if (datagram.cut || datagram.bytes.size() > kBufferLength - kImageHeader) {
            ++c.counters.droppedTooLong;
            return;
        }
        const int b = !c.rxFull[0] ? 0 : !c.rxFull[1] ? 1 : -1;
        if (b < 0) return;  // the bridge asks first; nothing frees a buffer meanwhile but the host
        uint8_t* buffer = c.rx[b];
        // Clears what a longer earlier datagram left behind the new one.
        std::memset(buffer, 0, kBufferLength);
        // Example: 8 bytes from port 3956 (0x0F74) give 0x0F740008. The size check above keeps the
        // length within the low 16 bits.
        const uint32_t head = static_cast<uint32_t>(datagram.bytes.size()) | uint32_t(datagram.sourcePort) << 16;
        std::memcpy(buffer, &head, sizeof head);
        std::memcpy(buffer + 4, &datagram.sourceIp, sizeof datagram.sourceIp);
        if (!datagram.bytes.empty()) std::memcpy(buffer + kImageHeader, datagram.bytes.data(), datagram.bytes.size());
        c.rxFull[b] = true;
        const uint32_t filled = b == 0 ? kRxBuffer0Filled : kRxBuffer1Filled;
        // Bit 15 tells which buffer the host serves first when both are full.
        if (b == 1 && c.rxFull[0]) c.status |= kRxBuffer0First;
        // Buffer 1 was filled earlier here, so it is the older one. With only one buffer full the
        // bit keeps its former value, since there is no order to tell.
        if (b == 0 && c.rxFull[1]) c.status &= ~kRxBuffer0First;
        c.status |= filled;
        ++c.counters.received;
        // The mask holds back only the interrupt: the status bit is set regardless, and clearing
        // the mask later raises nothing for datagrams already received.
        raise = (filled & ~c.mask) != 0;
        // Queued before the raise, so the element is already there when the interrupt is served.
        if (raise) m_meta->Push(SimMetaQueue::LinkElement(channel));
    }
    // Raised after the lock is released, so that code reacting to the interrupt can access the
    // channel registers, which need the same mutex.
    if (raise) m_line.Raise(kInterrupt);
}

// The block keeps a reference to `line`, which must therefore outlive it. The windows share
// ownership of the block with the returned pointer.
std::shared_ptr<SimGigEBoard> AttachSimGigEBoard(WD_Device_Software& board, SimInterruptLine& line) {
    using Block = SimGigEBoard;
    auto meta = std::make_shared<SimMetaQueue>();
    auto block = std::make_shared<Block>(line, meta);
    board.AttachRegisterModel(kRegisterBar, Block::kMetaBase, SimMetaQueue::kLength, meta);
    for (uint32_t channel = 0; channel < Block::kChannels; ++channel) {
        const uint64_t base = Block::kChannelBase + (uint64_t{channel} << Block::kChannelShift);
        board.AttachRegisterModel(kRegisterBar, base, Block::kChannelLength, std::make_shared<Window>(block, base));
    }
    // DMA channel k writes the frames of channel k's stream decoder, each with its block id as image id.
    board.AnnounceFrameMetadata();
    // Bounded by both counts: link channels beyond the board's DMA channels get no frame output.
    for (size_t k = 0; k < board.ChannelCount() && k < Block::kChannels; ++k)
        board.Channel(k)->UseFrameSource(block->StreamOf(static_cast<uint32_t>(k)));
    return block;
}

// The cast yields null when the board's kind model is absent or of another type.
std::shared_ptr<SimGigEBoard> SimGigEBoardOf(const WD_Device_Software& board) {
    return std::dynamic_pointer_cast<SimGigEBoard>(board.KindModel());
}
