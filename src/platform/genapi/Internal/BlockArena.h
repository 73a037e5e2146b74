#pragma once
// Memory handed out in order from large blocks and released all at once
// when the arena goes. Blocks grow from 64 KiB to 2 MiB; blocks of 2 MiB are
// mapped on their own, aligned to 2 MiB and offered to the kernel for huge
// pages, so that a description of tens of thousands of nodes costs a few
// dozen page faults for its nodes instead of one per 4 KiB. An arena that
// goes hands its blocks to a process-wide cache of at most kCachedBytes, as
// the heap keeps freed memory, so that the next description reuses them
// instead of having the kernel map and clear fresh pages (the heap itself
// gives blocks this large back to the kernel when they are freed; marking
// kept blocks free to the kernel would split the huge pages).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace GenApi {
namespace detail {

class BlockArena {
public:
    BlockArena() = default;
    ~BlockArena();
    BlockArena(const BlockArena&) = delete;
    BlockArena& operator=(const BlockArena&) = delete;

    // Room for `size` bytes at the given alignment (a power of two); raises
    // std::bad_alloc when no memory is left.
    void* Allocate(std::size_t size, std::size_t alignment) {
        // Inline: a description's load takes room hundreds of thousands of times.
        const std::size_t skip = (alignment - reinterpret_cast<std::uintptr_t>(m_next) % alignment) % alignment;
        if (m_next == nullptr || skip + size > m_left) return AllocateInNewBlock(size, alignment);
        void* room = m_next + skip;
        m_next += skip + size;
        m_left -= skip + size;
        return room;
    }

    static constexpr std::size_t kFirstBlock = 64 * 1024;
    static constexpr std::size_t kLargeBlock = 2 * 1024 * 1024;
    // The most the process keeps for reuse (about what a description of
    // 50,000 nodes takes).
    static constexpr std::size_t kCachedBytes = 64 * 1024 * 1024;
    // The bytes of the blocks kept for reuse now.
    static std::size_t CachedBytes();

private:
    struct Block {
        void* base;
        std::size_t size;
        bool mapped;
    };
    void AddBlock(std::size_t atLeast);
    void* AllocateInNewBlock(std::size_t size, std::size_t alignment);

    std::vector<Block> m_blocks;
    std::size_t m_nextBlockSize = kFirstBlock;
    std::byte* m_next = nullptr;
    std::size_t m_left = 0;
};

}  // namespace detail
}  // namespace GenApi
