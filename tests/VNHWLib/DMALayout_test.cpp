// Layout of frame buffers into sections and logical chunks, and the
// descriptors filled from them.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "DMALayouts.h"
#include "VNSettings.h"
#include "WD_Types.h"

namespace {

using Chunk = DMALayout_Abstract::LogicalChunk;
constexpr uint64_t kPage = 4096;

// Pinned memory made of page runs {physical address, bytes}, as the driver
// hands it over: one record per run list.
class PinnedMemory {
public:
    void AddRecord(const std::vector<std::pair<uint64_t, uint32_t>>& pages) {
        auto list = std::make_unique<WD_DMA_PAGE[]>(pages.size());
        for (size_t i = 0; i < pages.size(); ++i) list[i] = {pages[i].first, pages[i].second, 0};
        auto dma = std::make_unique<WD_DMA>();
        std::memset(dma.get(), 0, sizeof(WD_DMA));
        dma->dwPages = static_cast<uint32_t>(pages.size());
        dma->Page = list.get();
        records.push_back(dma.get());
        m_lists.push_back(std::move(list));
        m_records.push_back(std::move(dma));
    }
    // Whole pages from `physical` on, the last one partly used.
    void AddContiguous(uint64_t physical, uint64_t bytes) {
        std::vector<std::pair<uint64_t, uint32_t>> pages;
        for (uint64_t done = 0; done < bytes; done += kPage) {
            pages.emplace_back(physical + done, static_cast<uint32_t>(std::min(kPage, bytes - done)));
        }
        AddRecord(pages);
    }

    std::deque<WD_DMA*> records;

private:
    std::vector<std::unique_ptr<WD_DMA_PAGE[]>> m_lists;
    std::vector<std::unique_ptr<WD_DMA>> m_records;
};

constexpr uint64_t kBase = 0x100000000;  // above 4 GiB: exercises the high words

// Entry lengths of every chunk of a section, chunk after chunk.
std::vector<std::vector<uint64_t>> Lengths(const DMALayout_Abstract& layout, uint64_t section) {
    std::vector<std::vector<uint64_t>> out;
    const Chunk* chunks = layout.GetSectionChunks(section);
    for (uint64_t c = 0; c < layout.GetSectionChunkCount(section); ++c) {
        std::vector<uint64_t> lengths;
        for (uint64_t e = 0; e < chunks[c].count; ++e) lengths.push_back(chunks[c].entries[e].length);
        out.push_back(lengths);
    }
    return out;
}

// First entry address of every chunk of a section, as page numbers from kBase.
std::vector<uint64_t> PageOrder(const DMALayout_Abstract& layout, uint64_t section) {
    std::vector<uint64_t> out;
    const Chunk* chunks = layout.GetSectionChunks(section);
    for (uint64_t c = 0; c < layout.GetSectionChunkCount(section); ++c) {
        out.push_back((chunks[c].entries[0].address - kBase) / kPage);
    }
    return out;
}

}  // namespace

// ---- cutting the buffer -------------------------------------------------------

TEST(DMALayoutCut, NormalLayoutCutsPageAlignedBufferIntoPageChunks) {
    PinnedMemory memory;
    memory.AddContiguous(kBase, 10000);
    DMALayout_Normal layout(4096, 1, 1, DMALayout_Abstract::LAYOUT_BOARD_WRITES_HOST);

    ASSERT_TRUE(layout.ConstructAndLayoutLogicalChunks(memory.records, 10000));

    EXPECT_EQ(Lengths(layout, 0), (std::vector<std::vector<uint64_t>>{{4096}, {4096}, {1808}}));
    EXPECT_EQ(PageOrder(layout, 0), (std::vector<uint64_t>{0, 1, 2}));
    EXPECT_EQ(layout.GetTotalChunkCountForSection(0), 3u);
    EXPECT_EQ(layout.GetTotalChunkCountForSection(1), 0u);
}

TEST(DMALayoutCut, ChunkAcrossPageBoundaryIsSplitAtEveryPage) {
    // The buffer starts 100 bytes before a page boundary; one 6000-byte chunk.
    PinnedMemory memory;
    memory.AddRecord({{kBase + kPage - 100, 100}, {kBase + kPage, 4096}, {kBase + 2 * kPage, 4096}});
    DMALayout_Normal layout(6000, 1, 1, DMALayout_Abstract::LAYOUT_BOARD_WRITES_HOST);

    ASSERT_TRUE(layout.ConstructAndLayoutLogicalChunks(memory.records, 6000));

    EXPECT_EQ(Lengths(layout, 0), (std::vector<std::vector<uint64_t>>{{100, 4096, 1804}}));
    const Chunk& chunk = layout.GetSectionChunks(0)[0];
    EXPECT_EQ(chunk.entries[1].address, kBase + kPage);
    EXPECT_EQ(chunk.entries[2].address, kBase + 2 * kPage);
}

TEST(DMALayoutCut, PageSplitsAlsoInsideALongPinnedRun) {
    // One run that the simulator reports as a single page of the whole size.
    PinnedMemory memory;
    memory.AddRecord({{kBase + 2048, 8192}});
    DMALayout_Normal layout(4096, 1, 1, DMALayout_Abstract::LAYOUT_BOARD_WRITES_HOST);

    ASSERT_TRUE(layout.ConstructAndLayoutLogicalChunks(memory.records, 8192));

    EXPECT_EQ(Lengths(layout, 0), (std::vector<std::vector<uint64_t>>{{2048, 2048}, {2048, 2048}}));
}

TEST(DMALayoutCut, BandCountZeroAllocatesChunksButFillsNothing) {
    PinnedMemory memory;
    memory.AddContiguous(kBase, 10000);
    DMALayout_Normal layout(4096, 0, 2, DMALayout_Abstract::LAYOUT_BOARD_WRITES_HOST);

    ASSERT_TRUE(layout.ConstructAndLayoutLogicalChunks(memory.records, 10000));

    EXPECT_EQ(layout.GetSectionChunkCount(0), 2u);  // ceiling(5000 / 4096)
    EXPECT_EQ(layout.GetSectionChunkCount(1), 2u);
    EXPECT_EQ(layout.GetTotalChunkCountForSection(0), 0u);
    EXPECT_EQ(layout.GetTotalChunkCountForSection(1), 0u);
}

TEST(DMALayoutCut, BandsAndSectionsFollowEachOtherInMemory) {
    // Two bands of two sections: memory is band 0 (s0, s1), band 1 (s0, s1).
    PinnedMemory memory;
    memory.AddContiguous(kBase, 4 * kPage);
    DMALayout_Normal layout(4096, 2, 2, DMALayout_Abstract::LAYOUT_BOARD_WRITES_HOST);

    ASSERT_TRUE(layout.ConstructAndLayoutLogicalChunks(memory.records, 4 * kPage));

    EXPECT_EQ(PageOrder(layout, 0), (std::vector<uint64_t>{0, 2}));
    EXPECT_EQ(PageOrder(layout, 1), (std::vector<uint64_t>{1, 3}));
}

TEST(DMALayoutCut, ClearForgetsTheSections) {
    PinnedMemory memory;
    memory.AddContiguous(kBase, 10000);
    DMALayout_Normal layout(4096, 1, 1, DMALayout_Abstract::LAYOUT_BOARD_WRITES_HOST);
    ASSERT_TRUE(layout.ConstructAndLayoutLogicalChunks(memory.records, 10000));

    layout.clear();

    EXPECT_EQ(layout.GetTotalSize(), 0u);
    EXPECT_EQ(layout.GetSectionChunks(0), nullptr);
    EXPECT_EQ(layout.GetTotalChunkCountForSection(0), 0u);
}

// ---- parameters that do not fit are refused, nothing written beyond an array -----

struct RefusedCase {
    const char* name;
    uint64_t chunkSize, bands, sections, bufferBytes, pinnedBytes;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class DMALayoutRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(DMALayoutRefused, LayoutIsRefusedAndLeftEmpty) {
    const RefusedCase& c = GetParam();
    PinnedMemory memory;
    memory.AddContiguous(kBase, c.pinnedBytes);
    DMALayout_Normal layout(c.chunkSize, c.bands, c.sections, DMALayout_Abstract::LAYOUT_BOARD_WRITES_HOST);

    EXPECT_FALSE(layout.ConstructAndLayoutLogicalChunks(memory.records, c.bufferBytes));
    EXPECT_EQ(layout.GetTotalSize(), 0u);
    EXPECT_EQ(layout.GetTotalChunkCountForSection(0), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Parameters, DMALayoutRefused,
    ::testing::Values(RefusedCase{"ChunkSizeZero", 0, 1, 1, 10000, 10000},
                      RefusedCase{"SectionCountZero", 4096, 1, 0, 10000, 10000},
                      // 3 chunks, 2 bands: 1 chunk per band, but each band needs 2.
                      RefusedCase{"BandNeedsMoreChunks", 4096, 2, 1, 12288, 12288},
                      // A 17-page chunk needs 17 descriptors, one more than a chunk holds.
                      RefusedCase{"ChunkNeedsSeventeenEntries", 17 * 4096, 1, 1, 17 * 4096, 17 * 4096},
                      RefusedCase{"PinnedMemoryTooShort", 4096, 1, 1, 10000, 8192}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// ---- reordering -------------------------------------------------------------------

namespace {

std::vector<uint64_t> Reorder(void (*split)(Chunk*, uint64_t, uint64_t), uint64_t n, uint64_t stride) {
    std::vector<Chunk> chunks(n);
    for (uint64_t i = 0; i < n; ++i) chunks[i].entries[0].address = i;
    split(chunks.data(), n, stride);
    std::vector<uint64_t> order;
    for (const Chunk& c : chunks) order.push_back(c.entries[0].address);
    return order;
}

void EvenOdd(Chunk* chunks, uint64_t n, uint64_t) { DMALayoutEvenOddSplit(chunks, n); }

}  // namespace

TEST(DMALayoutReorder, EvenOddSplit) {
    EXPECT_EQ(Reorder(EvenOdd, 5, 0), (std::vector<uint64_t>{0, 2, 4, 1, 3}));
    EXPECT_EQ(Reorder(EvenOdd, 4, 0), (std::vector<uint64_t>{0, 2, 1, 3}));
    EXPECT_EQ(Reorder(EvenOdd, 0, 0), (std::vector<uint64_t>{}));
}

TEST(DMALayoutReorder, StrideSplit) {
    EXPECT_EQ(Reorder(DMALayoutStrideSplit, 7, 3), (std::vector<uint64_t>{0, 3, 6, 1, 4, 2, 5}));
    EXPECT_EQ(Reorder(DMALayoutStrideSplit, 4, 0), (std::vector<uint64_t>{0, 1, 2, 3}));
}

TEST(DMALayoutReorder, InterlaceWeavePutsEvenLinesFirst) {
    PinnedMemory memory;
    memory.AddContiguous(kBase, 5 * kPage);
    DMALayout_InterlaceWeave layout(4096, 1, 1, DMALayout_Abstract::LAYOUT_BOARD_WRITES_HOST);

    ASSERT_TRUE(layout.ConstructAndLayoutLogicalChunks(memory.records, 5 * kPage));

    EXPECT_EQ(PageOrder(layout, 0), (std::vector<uint64_t>{0, 2, 4, 1, 3}));
}

TEST(DMALayoutReorder, LineSectionWeaveDealsLinesToSections) {
    // Three sections of two chunks: section s gets memory lines s and s + 3.
    PinnedMemory memory;
    memory.AddContiguous(kBase, 6 * kPage);
    DMALayout_LineSectionWeave layout(4096, 1, 3, DMALayout_Abstract::LAYOUT_BOARD_WRITES_HOST);

    ASSERT_TRUE(layout.ConstructAndLayoutLogicalChunks(memory.records, 6 * kPage));

    EXPECT_EQ(PageOrder(layout, 0), (std::vector<uint64_t>{0, 3}));
    EXPECT_EQ(PageOrder(layout, 1), (std::vector<uint64_t>{1, 4}));
    EXPECT_EQ(PageOrder(layout, 2), (std::vector<uint64_t>{2, 5}));
}

// ---- filling descriptors ----------------------------------------------------------

class DMALayoutFill : public ::testing::Test {
protected:
    void SetUp() override {
        VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG, "BandwidthTest.MV", 0, "");
        memory.AddContiguous(kBase, 10000);
    }

    std::vector<sgdma_extended_descriptor_t> Fill(DMALayout_Abstract& layout, uint64_t sequence,
                                                  uint32_t options = 0) {
        EXPECT_TRUE(layout.ConstructAndLayoutLogicalChunks(memory.records, 10000));
        std::vector<sgdma_extended_descriptor_t> slots(layout.GetTotalChunkCountForSection(0));
        std::memset(slots.data(), 0, slots.size() * sizeof(slots[0]));
        for (size_t i = 0; i < slots.size(); ++i) slots[i].next_descriptor = 0xAB00 + i;
        filled = layout.FillLogicalChunksInSgdma(0, slots.data(), slots.size(), sequence, kDevice, options);
        return slots;
    }

    static constexpr uint64_t kDevice = 0x0000000012345678;
    PinnedMemory memory;
    bool filled = false;
};

TEST_F(DMALayoutFill, ReceivingLayoutWritesHostMemoryAndEndsWithReceiveControl) {
    DMALayout_Normal layout(4096, 1, 1, DMALayout_Abstract::LAYOUT_BOARD_WRITES_HOST);
    const auto slots = Fill(layout, 7);

    ASSERT_TRUE(filled);
    ASSERT_EQ(slots.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(slots[i].read_address_low, 0x12345678u);
        EXPECT_EQ(slots[i].read_address_high, 0u);
        EXPECT_EQ(slots[i].write_address_low, static_cast<uint32_t>(kBase + i * kPage));
        EXPECT_EQ(slots[i].write_address_high, 1u);
        EXPECT_EQ(slots[i].sequence_number, 7u);
        EXPECT_EQ(slots[i].read_burst_count, 64u);
        EXPECT_EQ(slots[i].write_burst_count, 64u);
        EXPECT_EQ(slots[i].read_stride, 1u);
        EXPECT_EQ(slots[i].write_stride, 1u);
        EXPECT_EQ(slots[i].next_descriptor, 0xAB00u + i);  // chaining is kept
    }
    EXPECT_EQ(slots[0].control, 0x80000000u);
    EXPECT_EQ(slots[0].mode, SGDMA_MODE_CONTINUE);
    EXPECT_EQ(slots[2].transfer_length, 1808u);
    EXPECT_EQ(slots[2].control, 0x80FF4200u);
    EXPECT_EQ(slots[2].mode, SGDMA_MODE_LAST);
}

TEST_F(DMALayoutFill, TransmittingLayoutReadsHostMemoryAndEndsWithTransmitControl) {
    DMALayout_Normal layout(4096, 1, 1, DMALayout_Abstract::LAYOUT_BOARD_READS_HOST);
    const auto slots = Fill(layout, 1);

    ASSERT_TRUE(filled);
    EXPECT_EQ(slots[1].read_address_low, static_cast<uint32_t>(kBase + kPage));
    EXPECT_EQ(slots[1].read_address_high, 1u);
    EXPECT_EQ(slots[1].write_address_low, 0x12345678u);
    EXPECT_EQ(slots[2].control, 0x80004000u);
}

TEST_F(DMALayoutFill, FrameStartAndOptionBitThreeMarkTheControlWords) {
    DMALayout_Normal layout(4096, 1, 1, DMALayout_Abstract::LAYOUT_BOARD_WRITES_HOST);
    layout.SetFrameStartInterrupt(true);
    const auto slots = Fill(layout, 1, 1u << 3);

    EXPECT_EQ(slots[0].control, 0xE0004000u);
    EXPECT_EQ(slots[1].control, 0xC0000000u);
    EXPECT_EQ(slots[2].control, 0xC0FF4200u);
}

TEST_F(DMALayoutFill, BandwidthTestSettingSuppressesOptionBit) {
    VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG, "BandwidthTest.MV", 1, "");
    DMALayout_Normal layout(4096, 1, 1, DMALayout_Abstract::LAYOUT_BOARD_WRITES_HOST);
    const auto slots = Fill(layout, 1, 1u << 3);

    EXPECT_EQ(slots[1].control, 0x80000000u);
}

TEST_F(DMALayoutFill, SequenceAbove16BitsIsRefusedAndSlotsStayUntouched) {
    DMALayout_Normal layout(4096, 1, 1, DMALayout_Abstract::LAYOUT_BOARD_WRITES_HOST);
    const auto refused = Fill(layout, 65536);
    EXPECT_FALSE(filled);
    for (const auto& slot : refused) {
        EXPECT_EQ(slot.control, 0u);
        EXPECT_EQ(slot.transfer_length, 0u);
    }

    const auto accepted = Fill(layout, 65535);
    EXPECT_TRUE(filled);
    EXPECT_EQ(accepted[0].sequence_number, 65535u);
}

TEST_F(DMALayoutFill, TooFewSlotsOrUnknownSectionIsRefused) {
    DMALayout_Normal layout(4096, 1, 1, DMALayout_Abstract::LAYOUT_BOARD_WRITES_HOST);
    ASSERT_TRUE(layout.ConstructAndLayoutLogicalChunks(memory.records, 10000));
    std::vector<sgdma_extended_descriptor_t> slots(3);
    std::memset(slots.data(), 0, slots.size() * sizeof(slots[0]));

    EXPECT_FALSE(layout.FillLogicalChunksInSgdma(0, slots.data(), 2, 1, kDevice, 0));
    EXPECT_FALSE(layout.FillLogicalChunksInSgdma(1, slots.data(), 3, 1, kDevice, 0));
    EXPECT_EQ(slots[0].control, 0u);
}

TEST(DMALayoutFillTail, ChainEndsAtLastFilledDescriptorWhenTrailingChunksStayEmpty) {
    // 16385 bytes in four bands: five chunks, one per band, the fifth empty.
    PinnedMemory memory;
    memory.AddContiguous(kBase, 16385);
    DMALayout_Normal layout(4096, 4, 1, DMALayout_Abstract::LAYOUT_BOARD_WRITES_HOST);
    ASSERT_TRUE(layout.ConstructAndLayoutLogicalChunks(memory.records, 16385));
    ASSERT_EQ(layout.GetSectionChunkCount(0), 5u);
    ASSERT_EQ(layout.GetTotalChunkCountForSection(0), 4u);

    std::vector<sgdma_extended_descriptor_t> slots(4);
    std::memset(slots.data(), 0, slots.size() * sizeof(slots[0]));
    ASSERT_TRUE(layout.FillLogicalChunksInSgdma(0, slots.data(), slots.size(), 1, 0, 0));

    EXPECT_EQ(slots[3].mode, SGDMA_MODE_LAST);
    EXPECT_EQ(slots[3].control, 0x80FF4200u);
}
