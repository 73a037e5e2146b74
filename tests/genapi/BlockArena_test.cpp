// An arena's blocks: kept by the process for the next arena when an arena
// goes, never more than the cache's limit, and handed out writable.

#include "Internal/BlockArena.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace BlockArena_test {

using GenApi::detail::BlockArena;

namespace {

// Fills an arena with 1 KiB pieces until `bytes` are handed out, writing
// each piece as a node would.
void Fill(BlockArena& arena, std::size_t bytes) {
    constexpr std::size_t kPiece = 1024;
    for (std::size_t done = 0; done < bytes; done += kPiece)
        std::memset(arena.Allocate(kPiece, alignof(std::max_align_t)), 0x5A, kPiece);
}

TEST(BlockArena, KeepsBlocksForTheNextArenaUpToItsLimit) {
    {
        auto arena = std::make_unique<BlockArena>();
        Fill(*arena, BlockArena::kCachedBytes + 4 * BlockArena::kLargeBlock);
    }
    const std::size_t kept = BlockArena::CachedBytes();
    EXPECT_LE(kept, BlockArena::kCachedBytes);
    EXPECT_GT(kept, BlockArena::kCachedBytes - BlockArena::kLargeBlock);
    {
        BlockArena next;
        Fill(next, 4 * BlockArena::kLargeBlock);
        EXPECT_LE(BlockArena::CachedBytes(), kept - 3 * BlockArena::kLargeBlock);
    }
    EXPECT_EQ(BlockArena::CachedBytes(), kept);
}

}  // namespace
}  // namespace BlockArena_test
