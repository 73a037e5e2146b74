#pragma once
// Host memory that the simulator's driver table has pinned for a simulated
// board, as the kernel driver keeps it for a real one. A simulated DMA
// channel reaches host memory only through here: an address that no pinned
// range of its board covers is a bus error on that board.
//
// A simulated board's physical address of a byte is its host address (one
// page per pinned piece), so a range resolves to a pointer as it is. Reading
// or writing through a resolved pointer happens under an Access, which holds
// off every unpin of the process until it ends, so that memory is never
// released under a transfer.

#include <cstdint>
#include <map>
#include <shared_mutex>

namespace SimPinnedMemory {

struct PinnedRange {
    uint64_t bytes;
    uint32_t pins;  // the same range may be pinned more than once
};

// Per board, the pinned ranges by start address. Ranges of one board may
// overlap (a buffer pinned twice); a lookup takes the nearest start below.
using BoardRanges = std::map<uint64_t, PinnedRange>;

// Records [address, address + bytes) as pinned for `board` (any tag that
// names the board; null for none).
void Pin(const void* board, uint64_t address, uint64_t bytes);
// Forgets the range pinned at `address` for `board`.
void Unpin(const void* board, uint64_t address);
// Forgets every range of a board that goes away.
void Forget(const void* board);

// Lookups for one board while the access lives.
class Access {
public:
    explicit Access(const void* board);
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;

    // The host pointer of [address, address + bytes) when one pinned range
    // of the board covers it whole; null otherwise. A transfer walks its
    // memory in order: the ranges found last and the ones after them are
    // tried before a search.
    uint8_t* Resolve(uint64_t address, uint64_t bytes) const;

private:
    // The range a lookup of `address` takes, found from the recent ones or
    // by a search; the end of the board's ranges for none.
    BoardRanges::const_iterator NearestBelow(uint64_t address) const;

    std::shared_lock<std::shared_mutex> m_lock;
    const BoardRanges* m_ranges = nullptr;  // null when the board pinned nothing
    mutable BoardRanges::const_iterator m_recent[2];
    mutable unsigned m_replace = 0;  // the recent slot a search fills next
};

}  // namespace SimPinnedMemory
