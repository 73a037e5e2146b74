/*
 * Overlays two error counters per link on otherwise plain register memory. Read and Write go
 * through a request byte by byte and ask CounterAtLocked whether each byte belongs to a counter;
 * those bytes use m_counters, the rest the window. Tests preset the counters with SetCounters and
 * find the block through a map of weak pointers that AttachSimTransceiverReconfigBlock fills.
 */
#include "blocks/SimTransceiverReconfigBlock.h"

#include "WD_Device_Software.h"

#include <iterator>
#include <map>

namespace {

std::mutex s_transceiverBlocksMutex;
std::map<const WD_Device_Software*, std::weak_ptr<SimTransceiverReconfigBlock>> s_transceiverBlocks;

}  // namespace

void SimTransceiverReconfigBlock::SetCounters(uint32_t link, uint32_t corrected, uint32_t corrupted) {
    if (link >= kLinks) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_counters[link] = Counters{corrected, corrupted};
}

uint64_t SimTransceiverReconfigBlock::CounterReads() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_counterReads;
}

// Called with m_mutex held. A counter is spread over 32-bit registers, one counter byte in each,
// lowest first. Position 9 in a counter's range is thus byte 1 of the register for counter byte 2.
// The two outputs are set only when a counter is returned.
uint32_t* SimTransceiverReconfigBlock::CounterAtLocked(uint64_t offset, uint32_t& inRegister,
                                                      uint32_t& counterByte) {
    const uint64_t link = offset / kLinkStride;
    const uint64_t inWindow = offset % kLinkStride;
    if (link >= kLinks) return nullptr;
    uint32_t* counter = nullptr;
    uint64_t position = 0;
    if (inWindow >= kCorrectedRegisters && inWindow < kCorrectedRegisters + 4 * kCounterBytes) {
        counter = &m_counters[link].corrected;
        position = inWindow - kCorrectedRegisters;
    } else if (inWindow >= kCorruptedRegisters && inWindow < kCorruptedRegisters + 4 * kCounterBytes) {
        counter = &m_counters[link].corrupted;
        position = inWindow - kCorruptedRegisters;
    } else {
        return nullptr;
    }
    inRegister = static_cast<uint32_t>(position % 4);
    counterByte = static_cast<uint32_t>(position / 4);
    return counter;
}

void SimTransceiverReconfigBlock::Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out) {
    // The window is copied first and the counter bytes are then laid over it, so a read across the
    // edge of a counter range gets both parts right.
    SimCopyAtomically(out, window + offset, bytes);
    std::lock_guard<std::mutex> lock(m_mutex);
    bool counted = false;
    for (uint32_t i = 0; i < bytes; ++i) {
        uint32_t inRegister = 0;
        uint32_t counterByte = 0;
        const uint32_t* counter = CounterAtLocked(offset + i, inRegister, counterByte);
        if (counter == nullptr) continue;
        // The low byte of the register carries the counter byte and the other three read 0: a
        // corrected count of 0x12345 shows 0x23 in its second register.
        out[i] = inRegister == 0 ? static_cast<uint8_t>(*counter >> (8 * counterByte)) : 0;
        counted = true;
    }
    // Counts read calls, not bytes or registers.
    if (counted) ++m_counterReads;
}

void SimTransceiverReconfigBlock::Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* window) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (uint32_t i = 0; i < bytes; ++i) {
        uint32_t inRegister = 0;
        uint32_t counterByte = 0;
        if (uint32_t* counter = CounterAtLocked(offset + i, inRegister, counterByte)) {
            // The upper three bytes of a counter register are dropped and do not reach the window
            // either.
            if (inRegister != 0) continue;
            // Replaces one byte of the counter: 0xAB written for counter byte 1 turns 0x12345678
            // into 0x1234AB78. Clearing a counter takes a 0 to each of its registers.
            const uint32_t shift = 8 * counterByte;
            *counter = (*counter & ~(0xFFu << shift)) | static_cast<uint32_t>(data[i]) << shift;
            continue;
        }
        // Stored atomically because Read copies the window before it takes the lock.
        __atomic_store_n(window + offset + i, data[i], __ATOMIC_RELAXED);
    }
}

std::shared_ptr<SimTransceiverReconfigBlock> AttachSimTransceiverReconfigBlock(WD_Device_Software& board) {
    auto block = std::make_shared<SimTransceiverReconfigBlock>();
    if (!board.AttachRegisterModel(SimTransceiverReconfigBlock::kBar, SimTransceiverReconfigBlock::kOffset,
                                   SimTransceiverReconfigBlock::kLength, block))
        return nullptr;
    std::lock_guard<std::mutex> guard(s_transceiverBlocksMutex);
    for (auto entry = s_transceiverBlocks.begin(); entry != s_transceiverBlocks.end();)
        entry = entry->second.expired() ? s_transceiverBlocks.erase(entry) : std::next(entry);
    // Assignment also replaces an entry left under the same address by an earlier board.
    s_transceiverBlocks[&board] = block;
    return block;
}

std::shared_ptr<SimTransceiverReconfigBlock> SimTransceiverReconfigBlockOf(const WD_Device_Software& board) {
    std::lock_guard<std::mutex> guard(s_transceiverBlocksMutex);
    const auto entry = s_transceiverBlocks.find(&board);
    return entry != s_transceiverBlocks.end() ? entry->second.lock() : nullptr;
}
