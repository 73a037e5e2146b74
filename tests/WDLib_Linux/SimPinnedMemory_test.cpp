// The pinned memory of a simulated board: an address resolves when one
// pinned range covers the whole request, the nearest range starting below it
// deciding, whatever order a transfer asks in.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "board/SimPinnedMemory.h"

namespace SimPinnedMemory_test {
namespace {

constexpr uint64_t kBase = 0x7000'0000'0000ull;
constexpr uint64_t kPage = 4096;

// Eight pages pinned one by one, a gap of a page, a range of two pages, a
// range pinned again inside it and a page pinned twice.
class PinnedRanges : public ::testing::Test {
protected:
    PinnedRanges() {
        for (uint64_t p = 0; p < 8; ++p) SimPinnedMemory::Pin(this, kBase + p * kPage, kPage);
        SimPinnedMemory::Pin(this, kBase + 9 * kPage, 2 * kPage);
        SimPinnedMemory::Pin(this, kBase + 9 * kPage + 100, 50);
        SimPinnedMemory::Pin(this, kBase + 3 * kPage, kPage);
    }
    ~PinnedRanges() override { SimPinnedMemory::Forget(this); }

    // What a lookup must give: the range with the nearest start at or below
    // the address covers the request whole.
    static bool Covered(uint64_t address, uint64_t bytes) {
        if (address < kBase) return false;
        const uint64_t offset = address - kBase;
        if (offset < 9 * kPage) return offset < 8 * kPage && offset % kPage + bytes <= kPage;
        if (offset < 9 * kPage + 100) return offset - 9 * kPage + bytes <= 2 * kPage;
        return offset - (9 * kPage + 100) + bytes <= 50;  // the inner range is the nearest below
    }
};

TEST_F(PinnedRanges, EveryOrderResolvesAsASearchDoes) {
    std::vector<uint64_t> addresses;
    for (uint64_t a = kBase - 64; a < kBase + 12 * kPage; a += 61) addresses.push_back(a);
    std::vector<std::vector<uint64_t>> orders{addresses, addresses, addresses};
    std::reverse(orders[1].begin(), orders[1].end());
    std::shuffle(orders[2].begin(), orders[2].end(), std::mt19937(44));
    for (const auto& order : orders) {
        const SimPinnedMemory::Access access(this);
        for (uint64_t address : order)
            for (uint64_t bytes : {uint64_t{1}, uint64_t{64}, kPage}) {
                uint8_t* const expected = Covered(address, bytes) ? reinterpret_cast<uint8_t*>(address) : nullptr;
                ASSERT_EQ(expected, access.Resolve(address, bytes)) << std::hex << address << " " << bytes;
            }
    }
}

TEST_F(PinnedRanges, AnotherBoardResolvesNothing) {
    int otherBoard = 0;
    EXPECT_EQ(nullptr, SimPinnedMemory::Access(&otherBoard).Resolve(kBase, 1));
}

TEST_F(PinnedRanges, AnUnpinnedPageIsNoLongerFoundFromItsNeighbour) {
    SimPinnedMemory::Unpin(this, kBase + 6 * kPage);
    {
        const SimPinnedMemory::Access access(this);
        EXPECT_NE(nullptr, access.Resolve(kBase + 5 * kPage, 1));
        EXPECT_EQ(nullptr, access.Resolve(kBase + 6 * kPage, 1)) << "page 5 does not stretch over page 6";
        EXPECT_NE(nullptr, access.Resolve(kBase + 7 * kPage, 1));
    }
    SimPinnedMemory::Unpin(this, kBase + 3 * kPage);
    EXPECT_NE(nullptr, SimPinnedMemory::Access(this).Resolve(kBase + 3 * kPage, 1)) << "pinned twice, kept once";
}

}  // namespace
}  // namespace SimPinnedMemory_test
