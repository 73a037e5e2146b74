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

// Blocks of arenas that went, kept for the next arenas: blocks of the sizes
// an arena grows through (64 KiB to 2 MiB), at most kCachedBytes of them.
// Never ended, so that arenas that go during the program's exit still find it.
struct BlockCache {
    struct Entry {
        void* base;
        std::size_t size;
        bool mapped;
    };
    std::mutex mutex;
    std::vector<Entry> blocks;
    std::size_t bytes = 0;
};
BlockCache& Cache() {
    static BlockCache* cache = new BlockCache;
    return *cache;
}

bool GrowthSize(std::size_t size) {
    for (std::size_t s = BlockArena::kFirstBlock; s <= BlockArena::kLargeBlock; s *= 2)
        if (s == size) return true;
    return false;
}

// A kept block of that size, or a null base.
BlockCache::Entry TakeCachedBlock(std::size_t size) {
    BlockCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    for (auto it = cache.blocks.rbegin(); it != cache.blocks.rend(); ++it) {
        if (it->size != size) continue;
        const BlockCache::Entry entry = *it;
        *it = cache.blocks.back();
        cache.blocks.pop_back();
        cache.bytes -= size;
        return entry;
    }
    return BlockCache::Entry{nullptr, size, false};
}

// Keeps the block for reuse, or gives it back when the cache is full.
void ReleaseBlock(const BlockCache::Entry& block) {
    if (GrowthSize(block.size)) {
        BlockCache& cache = Cache();
        std::lock_guard<std::mutex> lock(cache.mutex);
        if (cache.bytes + block.size <= BlockArena::kCachedBytes) {
            cache.blocks.push_back(block);
            cache.bytes += block.size;
            return;
        }
    }
    if (block.mapped)
        munmap(block.base, block.size);
    else
        ::operator delete(block.base);
}

}  // namespace

std::size_t BlockArena::CachedBytes() {
    BlockCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    return cache.bytes;
}

BlockArena::~BlockArena() {
    for (const Block& b : m_blocks) ReleaseBlock(BlockCache::Entry{b.base, b.size, b.mapped});
}

void BlockArena::AddBlock(std::size_t atLeast) {
    m_blocks.reserve(m_blocks.size() + 1);
    std::size_t size = std::max(m_nextBlockSize, atLeast);
    if (size >= kLargeBlock) size = (size + kLargeBlock - 1) / kLargeBlock * kLargeBlock;
    const BlockCache::Entry cached = TakeCachedBlock(size);
    Block block{cached.base, size, cached.mapped};
    if (block.base == nullptr && size >= kLargeBlock) block = Block{MapAligned(size), size, true};
    if (block.base == nullptr) block = Block{::operator new(size), size, false};
    m_blocks.push_back(block);
    m_next = static_cast<std::byte*>(block.base);
    m_left = size;
    m_nextBlockSize = std::min(m_nextBlockSize * 2, kLargeBlock);
}

void* BlockArena::AllocateInNewBlock(std::size_t size, std::size_t alignment) {
    AddBlock(size + alignment);
    const std::size_t skip = (alignment - reinterpret_cast<std::uintptr_t>(m_next) % alignment) % alignment;
    void* room = m_next + skip;
    m_next += skip + size;
    m_left -= skip + size;
    return room;
}

}  // namespace detail
}  // namespace GenApi
