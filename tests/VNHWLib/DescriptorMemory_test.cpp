// Descriptor memory: zeroed, page-aligned and writable whole at every size,
// large blocks starting on a huge-page boundary.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "DescriptorMemory.h"

namespace DescriptorMemory_test {
namespace {

TEST(DescriptorMemory, BlocksOfEverySizeAreZeroedAlignedAndWritable) {
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    for (std::size_t bytes : {std::size_t{4096}, std::size_t{1} << 20, kHugePage, 3 * kHugePage + 4096}) {
        for (int round = 0; round < 2; ++round) {  // the second block may reuse the first one's memory
            auto* block = static_cast<uint8_t*>(AllocateDescriptorMemory(bytes));
            ASSERT_NE(nullptr, block) << bytes;
            EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(block) % 4096) << bytes;
            if (bytes >= kHugePage) {
                EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(block) % kHugePage) << bytes;
            }
            size_t nonZero = 0;
            for (std::size_t i = 0; i < bytes; ++i) nonZero += block[i] != 0;
            EXPECT_EQ(0u, nonZero) << bytes << " bytes, round " << round;
            std::memset(block, 0xA5, bytes);
            FreeDescriptorMemory(block, bytes);
        }
    }
    FreeDescriptorMemory(nullptr, 4096);
}

}  // namespace
}  // namespace DescriptorMemory_test
