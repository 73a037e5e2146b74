/*
 * Models a word queue whose pushes, pops and event bits are side effects of register accesses.
 * Window accesses are cut into 32-bit words and end, like the single-register calls, in ReadLocked
 * and WriteLocked, which expect the caller to hold m_mutex. That one mutex guards the queue, the
 * sticky events, the sideband for coming words and the plain registers, so two ends can work from
 * different threads.
 */
#include "blocks/SimAvalonFifo.h"

#include <cstring>

namespace {

// Register offsets of the core.
constexpr uint32_t kData = 0;
constexpr uint32_t kOtherInfo = 4;
constexpr uint32_t kLevel = 8;
constexpr uint32_t kStatus = 12;
constexpr uint32_t kEvent = 16;
constexpr uint32_t kDepth = 24;

constexpr uint32_t kStatusFull = 1u << 0;
constexpr uint32_t kStatusEmpty = 1u << 1;

}  // namespace

SimAvalonFifo::SimAvalonFifo(uint32_t depth) : m_depth(depth) {}

void SimAvalonFifo::Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out) {
    std::lock_guard<std::mutex> guard(m_mutex);
    for (uint64_t at = offset; at < offset + bytes; at += 4) {
        // A piece that is not a whole aligned word is copied from the window bytes and pops
        // nothing: a 6-byte read at offset 0 pops one word, then copies 2 bytes from offset 4.
        if (at % 4 != 0 || at + 4 > offset + bytes) {
            std::memcpy(out + (at - offset), window + at, offset + bytes - at);
            break;
        }
        // Words are served in rising order, so an 8-byte read at offset 0 pops a word and then
        // returns the sideband of the word behind it.
        const uint32_t value = ReadLocked(static_cast<uint32_t>(at));
        std::memcpy(out + (at - offset), &value, sizeof value);
    }
}

void SimAvalonFifo::Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t*) {
    std::lock_guard<std::mutex> guard(m_mutex);
    for (uint64_t at = offset; at + 4 <= offset + bytes; at += 4) {
        if (at % 4 != 0) break;  // the core takes whole words only
        uint32_t value;
        std::memcpy(&value, data + (at - offset), sizeof value);
        WriteLocked(static_cast<uint32_t>(at), value);
    }
}

uint32_t SimAvalonFifo::ReadRegister(uint32_t offset) {
    std::lock_guard<std::mutex> guard(m_mutex);
    return ReadLocked(offset);
}

void SimAvalonFifo::WriteRegister(uint32_t offset, uint32_t value) {
    std::lock_guard<std::mutex> guard(m_mutex);
    WriteLocked(offset, value);
}

std::vector<SimAvalonFifo::Entry> SimAvalonFifo::Entries() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return {m_entries.begin(), m_entries.end()};
}

void SimAvalonFifo::Push(uint32_t word, uint32_t otherInfo) {
    std::lock_guard<std::mutex> guard(m_mutex);
    // Neither Push checks m_depth or raises events, so the level can exceed the depth; the >= in
    // the full tests covers that.
    m_entries.push_back({word, otherInfo});
}

void SimAvalonFifo::Push(const std::vector<Entry>& packet) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_entries.insert(m_entries.end(), packet.begin(), packet.end());
}

uint32_t SimAvalonFifo::ReadLocked(uint32_t offset) {
    const uint32_t level = static_cast<uint32_t>(m_entries.size());
    switch (offset) {
    case kData: {
        if (m_entries.empty()) {
            // The 0 returned here looks like a stored 0; the underflow event marks the difference.
            m_events |= kEventUnderflow;
            return 0;
        }
        const uint32_t word = m_entries.front().word;
        m_entries.pop_front();
        if (m_entries.empty()) m_events |= kEventEmpty;
        return word;
    }
    case kOtherInfo: return m_entries.empty() ? 0 : m_entries.front().otherInfo;
    case kLevel: return level;
    case kStatus: return (level >= m_depth ? kStatusFull : 0) | (level == 0 ? kStatusEmpty : 0);
    case kEvent: return m_events;
    case kDepth: return m_depth;
    default: return offset < kWindowLength ? m_plain[offset / 4] : 0;
    }
}

void SimAvalonFifo::WriteLocked(uint32_t offset, uint32_t value) {
    switch (offset) {
    case kData:
        if (m_entries.size() >= m_depth) {
            m_events |= kEventOverflow;
            return;
        }
        m_entries.push_back({value, m_writeOtherInfo});
        if (m_entries.size() >= m_depth) m_events |= kEventFull;
        return;
    case kOtherInfo: m_writeOtherInfo = value; return;
    // Bits written as 1 are cleared: with events 0x11, writing 0x10 leaves 0x01.
    case kEvent: m_events &= ~value; return;
    case kLevel:
    case kStatus:
    case kDepth: return;  // read only
    default:
        if (offset < kWindowLength) m_plain[offset / 4] = value;
        return;
    }
}
