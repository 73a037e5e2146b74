#include "SimPinnedMemory.h"

#include <map>
#include <mutex>
#include <utility>

namespace SimPinnedMemory {

namespace {

struct PinnedRange {
    uint64_t bytes;
    uint32_t pins;  // the same range may be pinned more than once
};

// Per board, the pinned ranges by start address. Ranges of one board may
// overlap (a buffer pinned twice); a lookup takes the nearest start below.
using BoardRanges = std::map<uint64_t, PinnedRange>;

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

Access::Access(const void* board) : m_board(board), m_lock(TheRegistry().mutex) {}

uint8_t* Access::Resolve(uint64_t address, uint64_t bytes) const {
    const Registry& registry = TheRegistry();
    const auto found = registry.boards.find(m_board);
    if (found == registry.boards.end()) return nullptr;
    const BoardRanges& ranges = found->second;
    auto range = ranges.upper_bound(address);
    if (range == ranges.begin()) return nullptr;
    --range;
    const uint64_t offset = address - range->first;
    if (offset > range->second.bytes || bytes > range->second.bytes - offset) return nullptr;
    return reinterpret_cast<uint8_t*>(address);
}

}  // namespace SimPinnedMemory
