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
#include <shared_mutex>

namespace SimPinnedMemory {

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
    // of the board covers it whole; null otherwise.
    uint8_t* Resolve(uint64_t address, uint64_t bytes) const;

private:
    const void* m_board;
    std::shared_lock<std::shared_mutex> m_lock;
};

}  // namespace SimPinnedMemory
