/*
 * Carries messages between the host's register accesses and the simulated cameras. A register
 * write that sends yields the collected words under the lock, and Send then asks the camera with
 * the lock released. Its answers, like events and injected messages, pass through Enqueue into one
 * queue shared by the links, from which a worker thread, started by the first message, fills the
 * receive FIFOs and raises the interrupt. One mutex guards the channels, the queue and the stop
 * flag; methods ending in Locked expect it to be held.
 */
#include "clhs/SimClhsBoard.h"

#include <algorithm>
#include <cstring>

#include "board/SimCameraIdentity.h"
#include "interrupts/SimInterruptLine.h"
#include "interrupts/SimMetaQueue.h"
#include "board/SimRegisterModel.h"
#include "WD_Device_Software.h"

namespace {

constexpr uint32_t kClhsRegisterBar = 0;
constexpr uint64_t kPhyLength = 8;
constexpr uint32_t kFeatureWordPreset = 0;
enum FecCounter { kCountReceived = 0, kCountCorrected = 1, kCountCorrupted = 2 };

// Hands accesses to its range to the link block with the BAR offset.
class ClhsWindow : public SimRegisterModel {
public:
    ClhsWindow(std::shared_ptr<SimClhsBoard> block, uint64_t base) : m_block(std::move(block)), m_base(base) {}

    void Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out) override {
        // The block wants the BAR offset and a pointer to the accessed bytes themselves, so the
        // base is added to one and the offset to the other.
        m_block->Read(m_base + offset, bytes, window + offset, out);
    }
    void Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* window) override {
        m_block->Write(m_base + offset, bytes, data, window + offset);
    }

private:
    const std::shared_ptr<SimClhsBoard> m_block;
    const uint64_t m_base;
};

uint32_t ClhsWordAt(const uint8_t* bytes) {
    uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

}  // namespace

SimClhsBoard::SimClhsBoard(SimInterruptLine& line, std::shared_ptr<SimMetaQueue> meta)
    : m_line(line), m_meta(std::move(meta)) {}

SimClhsBoard::~SimClhsBoard() { Stop(); }

void SimClhsBoard::Stop() {
    {
        // The lock covers only the flag and the queue: Run needs the mutex to see m_stop and
        // return, so joining with it held would deadlock. Once the flag is set, Enqueue takes
        // nothing and starts no thread.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    // The thread stops being joinable after the first join, so the destructor can call Stop again;
    // a call on the worker thread itself skips the join.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

void SimClhsBoard::Connect(uint32_t link, std::shared_ptr<SimGenCPCamera> camera, uint32_t port) {
    if (link >= kLinks) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_channels[link].camera = std::move(camera);
    m_channels[link].port = port;
}

void SimClhsBoard::Disconnect(uint32_t link) { Connect(link, nullptr, 0); }

std::shared_ptr<SimGenCPCamera> SimClhsBoard::CameraAt(uint32_t link) const {
    if (link >= kLinks) return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_channels[link].camera;
}

bool SimClhsBoard::SynchronisedLocked(const Channel& channel) const {
    // PortActive runs with the block's lock held, so it must not call back into the block.
    return channel.camera && channel.camera->PortActive(channel.port) && (channel.phyControl & kPhyDisable) == 0;
}

bool SimClhsBoard::Synchronised(uint32_t link) const {
    if (link >= kLinks) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    return SynchronisedLocked(m_channels[link]);
}

void SimClhsBoard::SendEvent(uint32_t link, uint16_t eventId, const uint8_t* data, uint32_t size, uint64_t timestamp) {
    const std::shared_ptr<SimGenCPCamera> camera = CameraAt(link);
    if (!camera) return;
    // The camera builds the message with the lock released, and the shared pointer keeps it alive
    // if the link is unplugged meanwhile.
    std::vector<uint32_t> event = camera->Event(eventId, data, size, timestamp);
    if (!event.empty()) Inject(link, std::move(event));
}

void SimClhsBoard::Inject(uint32_t link, std::vector<uint32_t> words) {
    std::vector<SimGenCPAnswer> message;
    // With no delay the message is due at once, but it still waits behind the link's earlier
    // messages.
    message.push_back({std::move(words), 0});
    Enqueue(link, std::move(message));
}

std::vector<std::vector<uint32_t>> SimClhsBoard::Sent(uint32_t link) const {
    if (link >= kLinks) return {};
    std::lock_guard<std::mutex> lock(m_mutex);
    return {m_channels[link].sent.begin(), m_channels[link].sent.end()};
}

void SimClhsBoard::SetTxBusy(uint32_t link, bool busy) {
    if (link >= kLinks) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_channels[link].txBusy = busy;
}

void SimClhsBoard::AddFecCounts(uint32_t link, uint32_t corrected, uint32_t corrupted) {
    if (link >= kLinks) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_channels[link].fec[kCountCorrected] += corrected;
    m_channels[link].fec[kCountCorrupted] += corrupted;
}

// Leaves the control word, PHY setting, packet number, sent history and camera as they are. The
// link's queued deliveries must go too, or an answer queued before the reset would arrive after
// it.
void SimClhsBoard::ResetLocked(uint32_t link) {
    Channel& channel = m_channels[link];
    channel.pending = false;
    channel.txBusy = false;
    channel.tx.clear();
    channel.rx.clear();
    std::fill(std::begin(channel.fec), std::end(channel.fec), 0u);
    m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(), [link](const Delivery& d) { return d.link == link; }),
                  m_queue.end());
}

// Sets `modelled` to false for offsets that are plain memory, which tells Read to keep the bytes
// it already copied.
uint32_t SimClhsBoard::ReadWordLocked(uint32_t link, uint64_t offset, bool& modelled) {
    Channel& channel = m_channels[link];
    modelled = true;
    switch (offset) {
    case kControl: return channel.control;
    case kStatus:
        return (channel.pending ? kStatusPending : 0) | (SynchronisedLocked(channel) ? kStatusSynchronised : 0);
    case kTxFifo: return 0;
    case kTxControl: return channel.txBusy ? kTxBusy : 0;
    case kRxFifo: {
        if (channel.rx.empty()) return 0;
        const uint32_t word = channel.rx.front();
        channel.rx.pop_front();
        // Run may be waiting without a timeout for this FIFO to empty; without the wake the link's
        // next message could stay queued.
        if (channel.rx.empty()) m_wake.notify_all();
        return word;
    }
    case kRxStatus: {
        if (channel.rx.empty()) return 0;
        // The count leaves out one word: with 3 words left in packet 5 the register reads
        // 0x01050002, and a full FIFO of 256 words gives 255, the most the field holds.
        const uint32_t left = static_cast<uint32_t>(std::min<size_t>(channel.rx.size() - 1, kRxCountMask));
        return kRxAvailable | uint32_t(channel.packetNumber) << kRxPacketShift | left;
    }
    case kFecReceived: return channel.fec[kCountReceived];
    case kFecCorrected: return channel.fec[kCountCorrected];
    case kFecCorrupted: return channel.fec[kCountCorrupted];
    default: modelled = false; return 0;
    }
}

std::vector<uint32_t> SimClhsBoard::WriteWordLocked(uint32_t link, uint64_t offset, uint32_t value, bool& modelled) {
    Channel& channel = m_channels[link];
    modelled = true;
    switch (offset) {
    case kControl:
        channel.control = value;
        if (value & kControlReset) ResetLocked(link);
        return {};
    case kStatus:
        if (value & kStatusPending) channel.pending = false;
        return {};
    case kTxFifo:
        // Words after the 256th are dropped, so a longer message goes out cut to its first 256
        // words.
        if (channel.tx.size() < kFifoWords) channel.tx.push_back(value);
        return {};
    case kTxControl: {
        if (value == kTxReset) {
            channel.tx.clear();
            channel.txBusy = false;
            return {};
        }
        if (value != kTxSend) return {};
        std::vector<uint32_t> message;
        // The swap empties the transmitter whatever happens next. The history takes the message
        // before the checks below, so Sent also lists messages that were lost.
        message.swap(channel.tx);
        channel.sent.push_back(message);
        if (channel.sent.size() > kSentHistory) channel.sent.pop_front();
        if (channel.txBusy || (channel.control & kControlEnable) == 0 || !SynchronisedLocked(channel)) return {};
        return message;
    }
    // Such a write reaches the board's memory, but a whole-word read shows the modelled value
    // instead.
    case kRxFifo:
    case kRxStatus:
    case kFecReceived:
    case kFecCorrected:
    case kFecCorrupted: return {};
    default: modelled = false; return {};
    }
}

void SimClhsBoard::Read(uint64_t address, uint32_t bytes, const uint8_t* memory, uint8_t* out) {
    SimCopyAtomically(out, memory, bytes);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Steps from the given address, so only a 4-byte aligned access meets the registers; a tail
    // shorter than 4 bytes stays plain memory. Each word is served in turn: 8 bytes at a channel's
    // base give its control and status.
    for (uint64_t at = address; at + 4 <= address + bytes; at += 4) {
        uint32_t value = 0;
        bool modelled = false;
        if (at == kPhySelect) {
            value = m_phySelect;
            modelled = true;
        } else if (at == kPhyControl) {
            value = m_phySelect < kLinks ? m_channels[m_phySelect].phyControl : 0;
            modelled = true;
        } else if (at >= kChannelBase && at < kChannelBase + kLinks * kChannelStride) {
            // For example, 0x40A01C lies 0x201C above the channel base, which is link 2, offset
            // 0x1C: its receive FIFO.
            const uint32_t link = static_cast<uint32_t>((at - kChannelBase) / kChannelStride);
            value = ReadWordLocked(link, (at - kChannelBase) % kChannelStride, modelled);
        }
        if (modelled) std::memcpy(out + (at - address), &value, sizeof value);
    }
}

void SimClhsBoard::Write(uint64_t address, uint32_t bytes, const uint8_t* data, uint8_t* memory) {
    // Other threads (the grabber's monitor) read and write the same
    // registers: the board's memory is copied as every register model does.
    SimCopyAtomically(memory, data, bytes);
    for (uint64_t at = address; at + 4 <= address + bytes; at += 4) {
        const uint32_t value = ClhsWordAt(data + (at - address));
        std::vector<uint32_t> message;
        uint32_t link = 0;
        {
            // Taken for each word and released before Send, which locks the same mutex. Words take
            // effect in ascending order, so 8 bytes written at offset 0x14 with 0xE in the second
            // word append one word and send the message.
            std::lock_guard<std::mutex> lock(m_mutex);
            bool modelled = false;
            if (at == kPhySelect) {
                m_phySelect = value;
            } else if (at == kPhyControl) {
                if (m_phySelect < kLinks) m_channels[m_phySelect].phyControl = value;
            } else if (at >= kChannelBase && at < kChannelBase + kLinks * kChannelStride) {
                link = static_cast<uint32_t>((at - kChannelBase) / kChannelStride);
                message = WriteWordLocked(link, (at - kChannelBase) % kChannelStride, value, modelled);
            }
        }
        if (!message.empty()) Send(link, message);
    }
}

// The camera answers outside the block's lock: a test's answer editor may call back into the block.
void SimClhsBoard::Send(uint32_t link, const std::vector<uint32_t>& message) {
    std::shared_ptr<SimGenCPCamera> camera;
    uint32_t port = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        camera = m_channels[link].camera;
        port = m_channels[link].port;
    }
    if (camera) Enqueue(link, camera->AnswerCommand(port, message));
}

void SimClhsBoard::Enqueue(uint32_t link, std::vector<SimGenCPAnswer> answers) {
    if (answers.empty() || link >= kLinks) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stop) return;
        auto due = std::chrono::steady_clock::now();
        for (SimGenCPAnswer& answer : answers) {
            // Delays add up within one call: answers with delays of 10 and 20 ms fall due 10 and
            // 30 ms from now.
            due += std::chrono::milliseconds(answer.delayMs);
            m_queue.push_back(Delivery{link, std::move(answer.words), due});
        }
        // Started under the lock, so two first messages cannot start two threads.
        if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
    }
    m_wake.notify_all();
}

// Delivers the oldest message of each link once it is due and the link's
// receive FIFO is empty; messages for a channel that cannot receive are lost.
void SimClhsBoard::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        const auto now = std::chrono::steady_clock::now();
        auto next = std::chrono::steady_clock::time_point::max();
        bool blocked[kLinks] = {};
        auto ready = m_queue.end();
        // The queue is in order of arrival, not of due time, so the first entry met for a link is
        // its oldest. If link 0's oldest is due in 50 ms and link 1's is due now, link 1's is
        // delivered first, while a second message for link 0 waits even if it is due already.
        for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
            if (blocked[it->link]) continue;
            blocked[it->link] = true;  // later messages of the link wait for this one
            if (it->due > now) {
                next = std::min(next, it->due);
                continue;
            }
            if (!m_channels[it->link].rx.empty()) continue;  // read of the last word wakes us
            ready = it;
            break;
        }
        if (ready == m_queue.end()) {
            // No link's oldest message has a due time ahead: the queue is empty or waits for the
            // host to read, so only a notification can change anything. After any wake the whole
            // queue is scanned again.
            if (next == std::chrono::steady_clock::time_point::max())
                m_wake.wait(lock);
            else
                m_wake.wait_until(lock, next);
            continue;
        }
        const Delivery delivery = std::move(*ready);
        m_queue.erase(ready);
        Channel& channel = m_channels[delivery.link];
        // Checked at delivery, not when queued: a channel disabled during the delay loses the
        // message, with no count and no interrupt.
        if ((channel.control & kControlEnable) == 0 || !SynchronisedLocked(channel) || delivery.words.empty()) continue;
        const size_t words = std::min<size_t>(delivery.words.size(), kFifoWords);
        channel.rx.assign(delivery.words.begin(), delivery.words.begin() + static_cast<std::ptrdiff_t>(words));
        // Eight bits wide: the first delivery is packet 1, and 255 is followed by 0.
        ++channel.packetNumber;
        ++channel.fec[kCountReceived];
        channel.pending = true;
        m_meta->Push(SimMetaQueue::LinkElement(delivery.link));
        // FIFO, pending bit and meta element are in place before the interrupt, so its handler
        // finds them. The lock is released because a handler that reads the block's registers
        // needs it; m_stop is looked at again once it is retaken.
        lock.unlock();
        m_line.Raise(kInterrupt);
        lock.lock();
    }
}

std::shared_ptr<SimClhsBoard> AttachSimClhsBoard(WD_Device_Software& board, SimInterruptLine& line) {
    using Block = SimClhsBoard;
    auto meta = std::make_shared<SimMetaQueue>();
    auto block = std::make_shared<Block>(line, meta);
    block->Connect(0, std::make_shared<SimGenCPCamera>(1, SimCameraSerialNumber(board, 0)), 0);
    board.AttachRegisterModel(kClhsRegisterBar, Block::kMetaBase, SimMetaQueue::kLength, meta);
    for (uint32_t link = 0; link < Block::kLinks; ++link) {
        const uint64_t base = Block::kChannelBase + link * Block::kChannelStride;
        // Each window shares ownership of the block, which therefore lives at least as long as its
        // windows.
        board.AttachRegisterModel(kClhsRegisterBar, base, Block::kChannelStride,
                                  std::make_shared<ClhsWindow>(block, base));
    }
    board.AttachRegisterModel(kClhsRegisterBar, Block::kPhySelect, kPhyLength,
                              std::make_shared<ClhsWindow>(block, Block::kPhySelect));
    const uint32_t feature = kFeatureWordPreset;
    // Goes to the board's plain memory, as none of the block's windows covers this address.
    board.WDC_WriteAddrBlock(kClhsRegisterBar, Block::kFeatureWord, sizeof feature, &feature);
    return block;
}

std::shared_ptr<SimClhsBoard> SimClhsBoardOf(const WD_Device_Software& board) {
    // The cast gives null when the board's kind model is of another type or there is none.
    return std::dynamic_pointer_cast<SimClhsBoard>(board.KindModel());
}
