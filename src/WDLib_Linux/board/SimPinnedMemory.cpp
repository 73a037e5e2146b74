/*
 * Keeps one process-wide table of pinned ranges per board and resolves addresses against it. Pin,
 * Unpin and Forget lock the table exclusively, while an Access holds it shared for its whole life,
 * which keeps its map pointer and cached iterators valid. A thread holding an Access must
 * therefore not call those three, or it deadlocks.
 */
#include "board/SimPinnedMemory.h"

#include <iterator>
#include <mutex>
#include <utility>

namespace SimPinnedMemory {

namespace {

struct Registry {
    std::shared_mutex mutex;
    std::map<const void*, BoardRanges> boards;
};

Registry& TheRegistry() {
    static Registry* registry = new Registry;  // used until the process ends
    return *registry;
}

}  // namespace

void Pin(const void* board, uint64_t address, uint64_t bytes) {
    Registry& registry = TheRegistry();
    std::unique_lock<std::shared_mutex> lock(registry.mutex);
    PinnedRange& range = registry.boards[board][address];
    // A new entry starts with zero pins. Pinning 4096 and then 8192 bytes at one address leaves a
    // single 8192-byte entry with two pins.
    if (range.pins == 0 || bytes > range.bytes) range.bytes = bytes;
    ++range.pins;
}

void Unpin(const void* board, uint64_t address) {
    Registry& registry = TheRegistry();
    std::unique_lock<std::shared_mutex> lock(registry.mutex);
    const auto found = registry.boards.find(board);
    if (found == registry.boards.end()) return;
    const auto range = found->second.find(address);
    if (range == found->second.end()) return;
    if (--range->second.pins == 0) found->second.erase(range);
    if (found->second.empty()) registry.boards.erase(found);
}

void Forget(const void* board) {
    Registry& registry = TheRegistry();
    std::unique_lock<std::shared_mutex> lock(registry.mutex);
    registry.boards.erase(board);
}

Access::Access(const void* board) : m_lock(TheRegistry().mutex) {
    const Registry& registry = TheRegistry();
    const auto found = registry.boards.find(board);
    if (found == registry.boards.end()) return;
    m_ranges = &found->second;
    m_recent[0] = m_recent[1] = m_ranges->end();
}

BoardRanges::const_iterator Access::NearestBelow(uint64_t address) const {
    const BoardRanges& ranges = *m_ranges;
    // `range` is the nearest start below when it starts at or below the
    // address and the next one above it.
    const auto takes = [&](BoardRanges::const_iterator range) {
        if (range == ranges.end() || range->first > address) return false;
        const auto next = std::next(range);
        return next == ranges.end() || next->first > address;
    };
    for (auto& recent : m_recent) {
        if (recent == ranges.end()) continue;
        if (takes(recent)) return recent;
        const auto next = std::next(recent);
        // Covers a walk that crosses into the following range; the slot moves along with it.
        if (takes(next)) return recent = next;
    }
    auto range = ranges.upper_bound(address);
    if (range == ranges.begin()) return ranges.end();
    --range;
    m_recent[m_replace] = range;
    // Alternating the slots lets two interleaved walks each keep their own recent range.
    m_replace ^= 1;
    return range;
}

uint8_t* Access::Resolve(uint64_t address, uint64_t bytes) const {
    if (m_ranges == nullptr) return nullptr;
    const auto range = NearestBelow(address);
    if (range == m_ranges->end()) return nullptr;
    const uint64_t offset = address - range->first;
    // Subtracting avoids overflow in address + bytes. In a 0x1000-byte range, offset 0xF00 leaves
    // 0x100 bytes, so a request for 0x200 fails.
    if (offset > range->second.bytes || bytes > range->second.bytes - offset) return nullptr;
    return reinterpret_cast<uint8_t*>(address);
}

}  // namespace SimPinnedMemory
