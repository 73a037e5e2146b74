#include "cxp/SimCxpCommandBlock.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>

#include "cxp/SimCxpCable.h"
#include "cxp/SimCxpLinks.h"
#include "interrupts/SimInterruptLine.h"
#include "WD_Device_Software.h"

namespace {

// Avalon FIFO registers and sideband bits used here.
constexpr uint32_t kDataRegister = 0;
constexpr uint32_t kOtherInfoRegister = 4;
constexpr uint32_t kLevelRegister = 8;
constexpr uint32_t kStartOfPacket = 1u << 0;
constexpr uint32_t kEndOfPacket = 1u << 1;
constexpr uint32_t kEmptyShift = 2;
constexpr uint32_t kTypeShift = 8;
constexpr uint32_t kTypeMask = 0xFF;
// Meta queue registers and the status word's fields.
constexpr uint64_t kMetaStatus = 0x04;
constexpr uint64_t kMetaElement = 0x20;
constexpr uint32_t kMetaPending = 1u << 0;
constexpr uint32_t kMetaWidthLog2 = 2;  // elements of 4 bytes
constexpr unsigned kMetaWidthShift = 4;
constexpr unsigned kMetaDepthShift = 8;
constexpr unsigned kMetaLinkShift = 16;
// How often the delivery thread looks again at a receive FIFO the host has not emptied yet.
constexpr auto kDrainPoll = std::chrono::milliseconds(1);

struct CommandBlockRegistry {
    std::mutex mutex;
    std::map<const WD_Device_Software*, std::weak_ptr<SimCxpCommandBlock>> blocks;
};

CommandBlockRegistry& TheCommandBlocks() {
    // Never destroyed: threads still in the library use it while the process exits.
    static CommandBlockRegistry& registry = *new CommandBlockRegistry;
    return registry;
}

}  // namespace

SimCxpCommandBlock::SimCxpCommandBlock(SimInterruptLine& line, std::shared_ptr<SimCxpLinks> links,
                                       uint32_t capabilities)
    : m_line(line), m_links(std::move(links)) {
    CreateFifos(kChannels, capabilities);
}

SimCxpCommandBlock::SimCxpCommandBlock(SimInterruptLine& line, Outbound outbound, uint32_t channels)
    : m_line(line), m_outbound(std::move(outbound)) {
    CreateFifos(channels, kCapabilities);
}

void SimCxpCommandBlock::CreateFifos(uint32_t channels, uint32_t capabilities) {
    for (uint32_t c = 0; c < kChannels; ++c) {
        m_tx[c].reset(new SimAvalonFifo(kFifoDepth));
        m_rx[c].reset(new SimAvalonFifo(kFifoDepth));
    }
    m_tx[0]->WriteRegister(kCapabilitiesOffset, capabilities);
    m_tx[0]->WriteRegister(kChannelCountOffset, std::min(channels, kChannels));
}

SimCxpCommandBlock::~SimCxpCommandBlock() { Stop(); }

void SimCxpCommandBlock::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

uint32_t SimCxpCommandBlock::ReadMeta(uint64_t offset) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (offset == kMetaStatus) {
        const uint32_t depth = static_cast<uint32_t>(m_meta.size());
        return (depth != 0 ? kMetaPending : 0) | kMetaWidthLog2 << kMetaWidthShift | depth << kMetaDepthShift;
    }
    if (offset != kMetaElement || m_meta.empty()) return 0;
    const uint32_t element = m_meta.front();
    m_meta.pop_front();
    return element;
}

// Only the block's thread raises the interrupt: setting the enable bit wakes it to announce what
// joined the queue meanwhile.
void SimCxpCommandBlock::WriteInterruptControl(uint32_t value) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const bool enabled = (value & kInterruptEnable) != 0;
        if (enabled == m_interruptEnabled) return;
        m_interruptEnabled = enabled;
    }
    m_wake.notify_all();
}

SimAvalonFifo* SimCxpCommandBlock::FifoAt(uint64_t offset, uint64_t& within) {
    const uint64_t channel = offset / kChannelStride;
    const uint64_t inChannel = offset % kChannelStride;
    within = inChannel % kRxFromTx;
    if (channel >= kChannels) return nullptr;
    return inChannel < kRxFromTx ? m_tx[channel].get() : m_rx[channel].get();
}

void SimCxpCommandBlock::Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out) {
    // One FIFO window at a time.
    for (uint64_t at = offset; at < offset + bytes;) {
        uint64_t within = 0;
        SimAvalonFifo* fifo = FifoAt(at, within);
        const uint64_t span = std::min<uint64_t>(offset + bytes - at, kRxFromTx - within);
        if (fifo != nullptr)
            fifo->Read(within, static_cast<uint32_t>(span), window + (at - within), out + (at - offset));
        at += span;
    }
}

void SimCxpCommandBlock::Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* window) {
    for (uint64_t at = offset; at < offset + bytes;) {
        uint64_t within = 0;
        SimAvalonFifo* fifo = FifoAt(at, within);
        const uint64_t span = std::min<uint64_t>(offset + bytes - at, kRxFromTx - within);
        if (fifo != nullptr) {
            fifo->Write(within, static_cast<uint32_t>(span), data + (at - offset), window + (at - within));
            const uint32_t link = static_cast<uint32_t>(at / kChannelStride);
            if (fifo == m_tx[link].get() && within <= kDataRegister && kDataRegister < within + span) TakeCommand(link);
        }
        at += span;
    }
}

// Hands every complete packet of the link's transmit FIFO to the camera behind the link; words before
// a start of packet are dropped, an unfinished packet stays for the next write.
void SimCxpCommandBlock::TakeCommand(uint32_t link) {
    SimAvalonFifo& tx = *m_tx[link];
    const std::vector<SimAvalonFifo::Entry> entries = tx.Entries();
    const bool complete = std::any_of(entries.begin(), entries.end(),
                                      [](const SimAvalonFifo::Entry& e) { return (e.otherInfo & kEndOfPacket) != 0; });
    if (!complete) return;
    uint8_t type = 0;
    std::vector<uint32_t> words;
    bool started = false;
    while (tx.ReadRegister(kLevelRegister) > 0) {
        const uint32_t other = tx.ReadRegister(kOtherInfoRegister);
        const uint32_t word = tx.ReadRegister(kDataRegister);
        if (other & kStartOfPacket) {
            started = true;
            words.clear();
            type = static_cast<uint8_t>((other >> kTypeShift) & kTypeMask);
        }
        if (!started) continue;
        words.push_back(word);
        if (!(other & kEndOfPacket)) continue;
        Send(link, SimCxpPacket{type, std::move(words), 0});
        started = false;
        words.clear();
    }
}

// A camera answers only commands; a cable carries every packet.
void SimCxpCommandBlock::Send(uint32_t link, SimCxpPacket packet) {
    if (m_outbound) {
        m_outbound(link, std::move(packet));
        return;
    }
    const SimCxpLinks::Peer peer = m_links->At(link);
    if (peer.camera)
        Enqueue(link, peer.camera->AnswerCommand(peer.connection, packet.type, packet.words));
    else if (peer.cable)
        peer.cable->ToCamera(std::move(packet));
}

void SimCxpCommandBlock::Receive(uint32_t link, SimCxpPacket packet) { Enqueue(link, {std::move(packet)}); }

void SimCxpCommandBlock::SendHeartbeat(uint32_t link, uint64_t timeNs) {
    if (!m_links) return;
    const SimCxpLinks::Peer peer = m_links->At(link);
    if (peer.camera) Enqueue(link, {peer.camera->Heartbeat(timeNs)});
}

void SimCxpCommandBlock::SendEvent(uint32_t link, uint8_t tag, const uint8_t* data, uint32_t size) {
    if (!m_links) return;
    const SimCxpLinks::Peer peer = m_links->At(link);
    if (!peer.camera) return;
    SimCxpPacket event = peer.camera->Event(tag, data, size);
    if (!event.words.empty()) Enqueue(link, {event});
}

// A heartbeat that arrives while the link's last waiting packet is a heartbeat too is dropped, as a
// receive path that the host does not empty drops what it cannot hold: heartbeats come at the sender's
// own pace, and queueing them all would let a host that falls behind fall further, every acknowledge
// waiting behind them. Acknowledges and events are never dropped.
bool SimCxpCommandBlock::HeartbeatLastWaiting(uint32_t link) const {
    const auto last =
        std::find_if(m_queue.rbegin(), m_queue.rend(), [link](const Pending& pending) { return pending.link == link; });
    return last != m_queue.rend() && last->packet.type == SimCxp::PKT_HEARTBEAT;
}

void SimCxpCommandBlock::Enqueue(uint32_t link, std::vector<SimCxpPacket> packets) {
    if (packets.empty() || link >= kChannels) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stop) return;
        auto due = std::chrono::steady_clock::now();
        for (SimCxpPacket& packet : packets) {
            if (packet.type == SimCxp::PKT_HEARTBEAT && HeartbeatLastWaiting(link)) continue;
            due += std::chrono::milliseconds(packet.delayMs);
            m_queue.push_back(Pending{link, std::move(packet), due});
        }
        if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
    }
    m_wake.notify_all();
}

void SimCxpCommandBlock::Deliver(const Pending& pending) {
    const std::vector<uint32_t>& words = pending.packet.words;
    const uint32_t sideband = static_cast<uint32_t>(pending.packet.type) << kTypeShift;
    std::vector<SimAvalonFifo::Entry> packet(words.size());
    for (size_t i = 0; i < words.size(); ++i) {
        uint32_t other = sideband;
        if (i == 0) other |= kStartOfPacket;
        // Whole words only: the empty-bytes field holds 4, which a reader takes as 0.
        if (i + 1 == words.size()) other |= kEndOfPacket | (4u << kEmptyShift);
        packet[i] = {words[i], other};
    }
    // The host reads as many words as the FIFO's level shows: a packet it found in part would be lost.
    m_rx[pending.link]->Push(packet);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_meta.push_back((1u << pending.link) << kMetaLinkShift);
    m_metaUnannounced = true;
}

// Raising on the block's thread alone, and only while enabled, keeps one announcement of the queue
// outstanding at a time for software that disables the interrupt until it has served it; software
// that serves it in its handler takes the queue before the raise returns.
bool SimCxpCommandBlock::AnnounceMeta(std::unique_lock<std::mutex>& lock) {
    if (!m_metaUnannounced || !m_interruptEnabled || m_meta.empty()) return false;
    m_metaUnannounced = false;
    lock.unlock();
    m_line.Raise(kInterrupt);
    lock.lock();
    return true;
}

void SimCxpCommandBlock::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        if (AnnounceMeta(lock)) continue;
        if (m_queue.empty()) {
            m_wake.wait(lock);
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        auto next = now + kDrainPoll;
        bool blocked[kChannels] = {};
        auto ready = m_queue.end();
        for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
            if (blocked[it->link]) continue;
            blocked[it->link] = true;  // later packets of the link wait for this one
            if (it->due > now) {
                next = std::min(next, it->due);
                continue;
            }
            if (m_rx[it->link]->ReadRegister(kLevelRegister) != 0) continue;
            ready = it;
            break;
        }
        if (ready == m_queue.end()) {
            m_wake.wait_until(lock, next);
            continue;
        }
        const Pending pending = std::move(*ready);
        m_queue.erase(ready);
        lock.unlock();
        Deliver(pending);
        lock.lock();
    }
}

namespace {

// The window of the block's meta queue; its other words are plain memory.
class MetaQueueWindow : public SimRegisterModel {
public:
    explicit MetaQueueWindow(std::shared_ptr<SimCxpCommandBlock> block) : m_block(std::move(block)) {}

    void Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out) override {
        std::memcpy(out, window + offset, bytes);
        for (uint64_t at = offset; at + 4 <= offset + bytes; at += 4) {
            if (at != kMetaStatus && at != kMetaElement) continue;
            const uint32_t value = m_block->ReadMeta(at);
            std::memcpy(out + (at - offset), &value, sizeof value);
        }
    }

private:
    const std::shared_ptr<SimCxpCommandBlock> m_block;
};

// The interrupt control register: its memory keeps what software wrote, the block follows the enable bit.
class InterruptControlRegister : public SimRegisterModel {
public:
    explicit InterruptControlRegister(std::shared_ptr<SimCxpCommandBlock> block) : m_block(std::move(block)) {}

    void Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* window) override {
        SimRegisterModel::Write(offset, bytes, data, window);
        uint32_t value = 0;
        SimCopyAtomically(reinterpret_cast<uint8_t*>(&value), window, sizeof value);
        m_block->WriteInterruptControl(value);
    }

private:
    const std::shared_ptr<SimCxpCommandBlock> m_block;
};

}  // namespace

void AttachSimCxpCommandBlock(WD_Device_Software& board, SimInterruptLine& line, uint32_t capabilities) {
    AttachSimCxpCommandBlock(board, std::make_shared<SimCxpCommandBlock>(line, SimCxpLinksCreate(board), capabilities));
}

void AttachSimCxpCommandBlock(WD_Device_Software& board, std::shared_ptr<SimCxpCommandBlock> block) {
    board.AttachRegisterModel(2, SimCxpCommandBlock::kBase, SimCxpCommandBlock::kLength, block);
    board.AttachRegisterModel(SimCxpCommandBlock::kMetaBar, SimCxpCommandBlock::kMetaBase,
                              SimCxpCommandBlock::kMetaLength, std::make_shared<MetaQueueWindow>(block));
    board.AttachRegisterModel(2, SimCxpCommandBlock::kInterruptControl, 4,
                              std::make_shared<InterruptControlRegister>(block));
    CommandBlockRegistry& registry = TheCommandBlocks();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // The entry of a board that is gone would keep the storage of its block, which was made in one
    // piece with the reference counts.
    for (auto entry = registry.blocks.begin(); entry != registry.blocks.end();)
        entry = entry->second.expired() ? registry.blocks.erase(entry) : std::next(entry);
    registry.blocks[&board] = block;
}

std::shared_ptr<SimCxpCommandBlock> SimCxpCommandBlockOf(WD_Device_Software& board) {
    CommandBlockRegistry& registry = TheCommandBlocks();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto found = registry.blocks.find(&board);
    return found != registry.blocks.end() ? found->second.lock() : nullptr;
}

void StopSimCxpCommandBlock(WD_Device_Software& board) {
    if (std::shared_ptr<SimCxpCommandBlock> block = SimCxpCommandBlockOf(board)) block->Stop();
}
