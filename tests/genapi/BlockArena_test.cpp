// The arena's 2 MiB blocks: kept by the process for the next arena when an
// arena goes, never more than the cache's limit, and handed out writable.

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

TEST(BlockArena, KeepsLargeBlocksForTheNextArenaUpToItsLimit) {
    {
        auto arena = std::make_unique<BlockArena>();
        Fill(*arena, (BlockArena::kCachedBlocks + 4) * BlockArena::kLargeBlock);
    }
    EXPECT_EQ(BlockArena::CachedBlocks(), BlockArena::kCachedBlocks);
    {
        BlockArena next;
        Fill(next, 4 * BlockArena::kLargeBlock);
        EXPECT_LE(BlockArena::CachedBlocks(), BlockArena::kCachedBlocks - 2);
    }
    EXPECT_EQ(BlockArena::CachedBlocks(), BlockArena::kCachedBlocks);
}

}  // namespace
}  // namespace BlockArena_test
