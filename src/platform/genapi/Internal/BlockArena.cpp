#include "Internal/BlockArena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

namespace GenApi {
namespace detail {

namespace {

// A mapping of `size` bytes (a multiple of kLargeBlock) aligned to
// kLargeBlock, advised for huge pages; null when the system refuses it.
void* MapAligned(std::size_t size) {
    const std::size_t align = BlockArena::kLargeBlock;
    void* raw = mmap(nullptr, size + align, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + align - 1) & ~(align - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const std::uintptr_t end = start + size + align;
    if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
    void* block = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(block, size, MADV_HUGEPAGE);  // advice only: without it the block works the same
#endif
    return block;
}

// 2 MiB blocks of arenas that went, kept for the next arenas. Never ended,
// so that arenas that go during the program's exit still find it.
struct BlockCache {
    std::mutex mutex;
    std::vector<void*> blocks;
};
BlockCache& Cache() {
    static BlockCache* cache = [] {
        auto* c = new BlockCache;
        c->blocks.reserve(BlockArena::kCachedBlocks);
        return c;
    }();
    return *cache;
}

void* TakeCachedBlock() {
    BlockCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    if (cache.blocks.empty()) return nullptr;
    void* block = cache.blocks.back();
    cache.blocks.pop_back();
    return block;
}

// Keeps the block for reuse, or unmaps it when the cache is full.
void ReleaseLargeBlock(void* block, std::size_t size) {
    if (size == BlockArena::kLargeBlock) {
        BlockCache& cache = Cache();
        std::lock_guard<std::mutex> lock(cache.mutex);
        if (cache.blocks.size() < BlockArena::kCachedBlocks) {
            cache.blocks.push_back(block);
            return;
        }
    }
    munmap(block, size);
}

}  // namespace

std::size_t BlockArena::CachedBlocks() {
    BlockCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    return cache.blocks.size();
}

BlockArena::~BlockArena() {
    for (const Block& b : m_blocks) {
        if (b.mapped)
            ReleaseLargeBlock(b.base, b.size);
        else
            ::operator delete(b.base);
    }
}

void BlockArena::AddBlock(std::size_t atLeast) {
    m_blocks.reserve(m_blocks.size() + 1);
    std::size_t size = std::max(m_nextBlockSize, atLeast);
    Block block{nullptr, size, false};
    if (size >= kLargeBlock) {
        size = (size + kLargeBlock - 1) / kLargeBlock * kLargeBlock;
        void* cached = size == kLargeBlock ? TakeCachedBlock() : nullptr;
        block = Block{cached ? cached : MapAligned(size), size, true};
    }
    if (block.base == nullptr) block = Block{::operator new(size), size, false};
    m_blocks.push_back(block);
    m_next = static_cast<std::byte*>(block.base);
    m_left = size;
    m_nextBlockSize = std::min(m_nextBlockSize * 2, kLargeBlock);
}

void* BlockArena::Allocate(std::size_t size, std::size_t alignment) {
    std::size_t skip = (alignment - reinterpret_cast<std::uintptr_t>(m_next) % alignment) % alignment;
    if (m_next == nullptr || skip + size > m_left) {
        AddBlock(size + alignment);
        skip = (alignment - reinterpret_cast<std::uintptr_t>(m_next) % alignment) % alignment;
    }
    void* room = m_next + skip;
    m_next += skip + size;
    m_left -= skip + size;
    return room;
}

}  // namespace detail
}  // namespace GenApi
