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

namespace DMALayout_test {
namespace {

using Chunk = DMALayout_Abstract::LogicalChunk;
// The page size the layout cuts at as well: an entry stays within one 4096-byte physical page, so
// every expected length below depends on this value.
constexpr uint64_t kPage = 4096;

// Pinned memory made of page runs {physical address, bytes}, as the driver
// hands it over: one record per run list.
class PinnedMemory {
public:
    // Adds one driver record. The record points at its page list and `records` points at the
    // record, both as raw pointers. The arrays and records are heap blocks owned by m_lists and
    // m_records, so those pointers stay valid when the vectors grow, for as long as this object
    // lives.
    void AddRecord(const std::vector<std::pair<uint64_t, uint32_t>>& pages) {
        auto list = std::make_unique<WD_DMA_PAGE[]>(pages.size());
        for (size_t i = 0; i < pages.size(); ++i) list[i] = {pages[i].first, pages[i].second, 0};
        auto dma = std::make_unique<WD_DMA>();
        // Clears the fields that are not set here, so a record carries no indeterminate values
        // into the layout. It has to come before dwPages and Page are filled in.
        std::memset(dma.get(), 0, sizeof(WD_DMA));
        dma->dwPages = static_cast<uint32_t>(pages.size());
        dma->Page = list.get();
        // The raw pointers are taken before the moves below, which leave `list` and `dma` null.
        records.push_back(dma.get());
        m_lists.push_back(std::move(list));
        m_records.push_back(std::move(dma));
    }
    // Whole pages from `physical` on, the last one partly used.
    void AddContiguous(uint64_t physical, uint64_t bytes) {
        std::vector<std::pair<uint64_t, uint32_t>> pages;
        // 10000 bytes give runs of 4096, 4096 and 1808; the min() shortens only the last one. Zero
        // bytes give a record without pages.
        for (uint64_t done = 0; done < bytes; done += kPage) {
            pages.emplace_back(physical + done, static_cast<uint32_t>(std::min(kPage, bytes - done)));
        }
        AddRecord(pages);
    }

    // Not owning; this is the form in which ConstructAndLayoutLogicalChunks takes the memory.
    std::deque<WD_DMA*> records;

private:
    std::vector<std::unique_ptr<WD_DMA_PAGE[]>> m_lists;
    std::vector<std::unique_ptr<WD_DMA>> m_records;
};

constexpr uint64_t kBase = 0x100000000;  // above 4 GiB: exercises the high words

// Selects the layout class that MakeLayout builds, so that one table can cover all of them.
enum class Kind { Normal, InterlaceWeave, DeinterlaceWeave, LineSectionWeave, HorizontalSectionWeave };

// Builds the layout under test. Normal leaves the switch and is built by the last return, so every
// path returns a layout.
std::unique_ptr<DMALayout_Abstract> MakeLayout(Kind kind, uint64_t chunkSize, uint64_t bands, uint64_t sections) {
    // The direction is fixed because the table checks only how the memory is cut and ordered; the
    // fill tests further down cover both directions.
    const uint32_t direction = DMALayout_Abstract::LAYOUT_BOARD_WRITES_HOST;
    switch (kind) {
    case Kind::InterlaceWeave: return std::make_unique<DMALayout_InterlaceWeave>(chunkSize, bands, sections, direction);
    case Kind::DeinterlaceWeave:
        return std::make_unique<DMALayout_DeinterlaceWeave>(chunkSize, bands, sections, direction);
    case Kind::LineSectionWeave:
        return std::make_unique<DMALayout_LineSectionWeave>(chunkSize, bands, sections, direction);
    case Kind::HorizontalSectionWeave:
        return std::make_unique<DMALayout_HorizontalSectionWeave>(chunkSize, bands, sections, direction);
    case Kind::Normal: break;
    }
    return std::make_unique<DMALayout_Normal>(chunkSize, bands, sections, direction);
}

// An entry as {offset from kBase, length}; a chunk as its entries; a section
// as its chunks.
using Entries = std::vector<std::pair<uint64_t, uint64_t>>;
using Sections = std::vector<std::vector<Entries>>;

// Reads a layout back through its public accessors into nested vectors that compare with ==. The
// order of chunks is kept, since the order is what the woven layouts change, and a chunk without
// entries stays visible as an empty list.
Sections Laid(const DMALayout_Abstract& layout) {
    Sections out;
    for (uint64_t s = 0; s < layout.GetSectionCount(); ++s) {
        std::vector<Entries> chunks;
        const Chunk* chunk = layout.GetSectionChunks(s);
        for (uint64_t c = 0; c < layout.GetSectionChunkCount(s); ++c) {
            Entries entries;
            for (uint64_t e = 0; e < chunk[c].count; ++e) {
                // A chunk holds no addresses itself; its entries are looked up through the layout
                // that owns them.
                const Chunk::Entry& entry = layout.EntryOf(chunk[c], e);
                // The subtraction is unsigned, so an address below kBase would wrap to a huge
                // offset and fail the comparison rather than pass unnoticed.
                entries.emplace_back(entry.address - kBase, entry.length);
            }
            chunks.push_back(entries);
        }
        out.push_back(chunks);
    }
    return out;
}

// One row of the table: the layout's parameters, the pinned runs, and the result as
// expected[section][chunk][entry].
struct LayoutCase {
    const char* name;
    Kind kind;
    uint64_t chunkSize, bands, sections;
    std::vector<std::pair<uint64_t, uint32_t>> pages;  // pinned runs {offset from kBase, bytes}
    // Bytes to lay out. The pinned runs may hold more: the 6000-byte row pins 100 + 4096 + 4096 =
    // 8292 bytes, and its last entry stops at 1804.
    uint64_t size;
    Sections expected;
};
// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

// The same cut as PinnedMemory::AddContiguous, but as offsets from zero; the test adds kBase
// later.
std::vector<std::pair<uint64_t, uint32_t>> WholePages(uint64_t bytes) {
    std::vector<std::pair<uint64_t, uint32_t>> pages;
    for (uint64_t done = 0; done < bytes; done += kPage) {
        pages.emplace_back(done, static_cast<uint32_t>(std::min(kPage, bytes - done)));
    }
    return pages;
}

// Keeps the offsets in the table short: 2 * P is the start of the third page.
const uint64_t P = kPage;

// A chunk takes bytes until its size is reached and starts a new entry at each page boundary: 6000
// bytes from P - 100 become 100 + 4096 + 1804. Sections share out each band: with four chunks, two
// bands and two sections, section 0 gets chunks 0 and 2, section 1 gets 1 and 3. Weaving reorders
// whole chunks: five become 0, 2, 4, 1, 3, and eight in two bands become 0, 2, 1, 3, then 4, 6, 5,
// 7. With zero bands, three chunks over two sections round up to two empty chunks each.
const LayoutCase kLayoutCases[] = {
    {"PageAlignedBufferGivesPageChunks",
     Kind::Normal,
     4096,
     1,
     1,
     WholePages(10000),
     10000,
     {{{{0, 4096}}, {{P, 4096}}, {{2 * P, 1808}}}}},
    {"ChunkAcrossPageBoundaryIsSplitAtEveryPage",
     Kind::Normal,
     6000,
     1,
     1,
     {{P - 100, 100}, {P, 4096}, {2 * P, 4096}},
     6000,
     {{{{P - 100, 100}, {P, 4096}, {2 * P, 1804}}}}},
    {"ChunkOwingExactlyOnePageEndsThere",
     Kind::Normal,
     4196,
     1,
     1,
     {{P - 100, 100}, {P, 4096}, {2 * P, 4096}, {3 * P, 100}},
     8392,
     {{{{P - 100, 100}, {P, 4096}}, {{2 * P, 4096}, {3 * P, 100}}}}},
    {"LongPinnedRunIsSplitAtPhysicalPages",
     Kind::Normal,
     4096,
     1,
     1,
     {{2048, 8192}},
     8192,
     {{{{2048, 2048}, {P, 2048}}, {{P + 2048, 2048}, {2 * P, 2048}}}}},
    {"BandsAndSectionsFollowEachOtherInMemory",
     Kind::Normal,
     4096,
     2,
     2,
     WholePages(4 * P),
     4 * P,
     {{{{0, 4096}}, {{2 * P, 4096}}}, {{{P, 4096}}, {{3 * P, 4096}}}}},
    {"BandCountZeroAllocatesChunksButFillsNothing",
     Kind::Normal,
     4096,
     0,
     2,
     WholePages(10000),
     10000,
     {{{}, {}}, {{}, {}}}},
    {"InterlaceWeavePutsEvenLinesFirst",
     Kind::InterlaceWeave,
     4096,
     1,
     1,
     WholePages(5 * P),
     5 * P,
     {{{{0, 4096}}, {{2 * P, 4096}}, {{4 * P, 4096}}, {{P, 4096}}, {{3 * P, 4096}}}}},
    {"DeinterlaceWeaveWeavesEachBand",
     Kind::DeinterlaceWeave,
     4096,
     2,
     1,
     WholePages(8 * P),
     8 * P,
     {{{{0, 4096}},
       {{2 * P, 4096}},
       {{P, 4096}},
       {{3 * P, 4096}},
       {{4 * P, 4096}},
       {{6 * P, 4096}},
       {{5 * P, 4096}},
       {{7 * P, 4096}}}}},
    {"LineSectionWeaveDealsLinesToSections",
     Kind::LineSectionWeave,
     4096,
     1,
     3,
     WholePages(6 * P),
     6 * P,
     {{{{0, 4096}}, {{3 * P, 4096}}}, {{{P, 4096}}, {{4 * P, 4096}}}, {{{2 * P, 4096}}, {{5 * P, 4096}}}}},
    {"HorizontalSectionWeaveDealsLinesToSections",
     Kind::HorizontalSectionWeave,
     4096,
     1,
     2,
     WholePages(4 * P),
     4 * P,
     {{{{0, 4096}}, {{2 * P, 4096}}}, {{{P, 4096}}, {{3 * P, 4096}}}}},
};

}  // namespace

class DMALayoutCut : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(DMALayoutCut, CutsAndOrdersTheChunks) {
    const LayoutCase& c = GetParam();
    PinnedMemory memory;
    std::vector<std::pair<uint64_t, uint32_t>> pages;
    // The table holds offsets; moving them above 4 GiB here makes a lost high address word show up
    // in every row.
    for (const auto& page : c.pages) pages.emplace_back(kBase + page.first, page.second);
    memory.AddRecord(pages);
    auto layout = MakeLayout(c.kind, c.chunkSize, c.bands, c.sections);

    ASSERT_TRUE(layout->ConstructAndLayoutLogicalChunks(memory.records, c.size));

    // Compared before the totals, so a wrong cut is reported with the whole nested result.
    EXPECT_EQ(Laid(*layout), c.expected);
    EXPECT_EQ(layout->GetTotalSize(), c.size);
    for (uint64_t s = 0; s < c.sections; ++s) {
        uint64_t entries = 0;
        // Despite its name, GetTotalChunkCountForSection counts entries, one per descriptor: the
        // 6000-byte row has one chunk but a count of 3. Callers size their descriptor arrays by
        // it.
        for (const Entries& chunk : c.expected[s]) entries += chunk.size();
        EXPECT_EQ(layout->GetTotalChunkCountForSection(s), entries) << "section " << s;
    }
    // The index one past the last section is answered with zero.
    EXPECT_EQ(layout->GetTotalChunkCountForSection(c.sections), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, DMALayoutCut, ::testing::ValuesIn(kLayoutCases),
                         [](const ::testing::TestParamInfo<LayoutCase>& tested) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so the names in the table must be unique and free of blanks.
                             return std::string(tested.param.name);
                         });

// Clearing must also drop the section data: the chunk pointer becomes null and the entry count
// zero, not just the total size.
TEST(DMALayoutClear, ForgetsTheSections) {
    PinnedMemory memory;
    memory.AddContiguous(kBase, 10000);
    DMALayout_Normal layout(4096, 1, 1, DMALayout_Abstract::LAYOUT_BOARD_WRITES_HOST);
    ASSERT_TRUE(layout.ConstructAndLayoutLogicalChunks(memory.records, 10000));

    layout.clear();

    EXPECT_EQ(layout.GetTotalSize(), 0u);
    EXPECT_EQ(layout.GetSectionChunks(0), nullptr);
    EXPECT_EQ(layout.GetTotalChunkCountForSection(0), 0u);
}

// The arrays are kept from one buffer to the next: a second, smaller buffer
// on a woven layout shows nothing of the first.
TEST(DMALayoutReuse, ASecondBufferIsLaidOutAfresh) {
    PinnedMemory large;
    large.AddContiguous(kBase, 8 * kPage);
    PinnedMemory small;
    // 8292 bytes make three chunks where the first buffer made eight. The different base address
    // tells entries left from the first buffer apart from new ones.
    small.AddContiguous(kBase + 0x100000, 2 * kPage + 100);
    DMALayout_InterlaceWeave layout(kPage, 1, 2, DMALayout_Abstract::LAYOUT_BOARD_WRITES_HOST);
    ASSERT_TRUE(layout.ConstructAndLayoutLogicalChunks(large.records, 8 * kPage));
    ASSERT_TRUE(layout.ConstructAndLayoutLogicalChunks(small.records, 2 * kPage + 100));

    PinnedMemory fresh;
    fresh.AddContiguous(kBase + 0x100000, 2 * kPage + 100);
    // A layout that has never held another buffer serves as the reference, so anything carried
    // over in the reused one appears as a difference.
    DMALayout_InterlaceWeave reference(kPage, 1, 2, DMALayout_Abstract::LAYOUT_BOARD_WRITES_HOST);
    ASSERT_TRUE(reference.ConstructAndLayoutLogicalChunks(fresh.records, 2 * kPage + 100));
    EXPECT_EQ(Laid(layout), Laid(reference));
    for (uint64_t s = 0; s < 2; ++s)
        EXPECT_EQ(layout.GetTotalChunkCountForSection(s), reference.GetTotalChunkCountForSection(s)) << s;
}

// ---- parameters that do not fit are refused, nothing written beyond an array -----

struct RefusedCase {
    const char* name;
    // bufferBytes is what the layout is asked to cover, pinnedBytes what the memory really holds.
    // They differ only in the row where 10000 bytes are wanted from 8192.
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
    // A refusal may come after part of the work is done, as when the pinned memory runs out, yet
    // no partial result may remain. In the row with zero sections, index 0 itself is unknown and
    // must still give zero.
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
    [](const ::testing::TestParamInfo<RefusedCase>& tested) { return std::string(tested.param.name); });

// ---- reordering -------------------------------------------------------------------

namespace {

// Shows a reordering as a permutation: each chunk is tagged with its old index in firstEntry,
// `split` rearranges the array in place, and the tags are read back in their new order. With n = 0
// the split gets an empty array and must not touch it.
std::vector<uint64_t> Reorder(void (*split)(Chunk*, uint64_t, uint64_t), uint64_t n, uint64_t stride) {
    std::vector<Chunk> chunks(n);
    for (uint64_t i = 0; i < n; ++i) chunks[i].firstEntry = i;
    split(chunks.data(), n, stride);
    std::vector<uint64_t> order;
    for (const Chunk& c : chunks) order.push_back(c.firstEntry);
    return order;
}

// Adapts the two-argument split to the function pointer that Reorder takes; the stride is ignored.
void EvenOdd(Chunk* chunks, uint64_t n, uint64_t) { DMALayoutEvenOddSplit(chunks, n); }

}  // namespace

// Even positions come first, then odd ones, each group in its old order. An odd count puts the
// extra chunk in the even group: five give three and two.
TEST(DMALayoutReorder, EvenOddSplit) {
    EXPECT_EQ(Reorder(EvenOdd, 5, 0), (std::vector<uint64_t>{0, 2, 4, 1, 3}));
    EXPECT_EQ(Reorder(EvenOdd, 4, 0), (std::vector<uint64_t>{0, 2, 1, 3}));
    EXPECT_EQ(Reorder(EvenOdd, 0, 0), (std::vector<uint64_t>{}));
}

// Stride 3 collects positions 0, 3, 6, then 1, 4, then 2, 5, so the groups may differ in length
// when the count is no multiple of the stride. Stride 0 leaves the order alone, as stepping by it
// would never advance.
TEST(DMALayoutReorder, StrideSplit) {
    EXPECT_EQ(Reorder(DMALayoutStrideSplit, 7, 3), (std::vector<uint64_t>{0, 3, 6, 1, 4, 2, 5}));
    EXPECT_EQ(Reorder(DMALayoutStrideSplit, 4, 0), (std::vector<uint64_t>{0, 1, 2, 3}));
}

// ---- filling descriptors ----------------------------------------------------------

class DMALayoutFill : public ::testing::Test {
protected:
    void SetUp() override {
        // One test below sets this global setting to 1 and leaves it there. Setting it to 0 before
        // each test keeps the option-bit results independent of the order in which tests run.
        VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG, "BandwidthTest.MV", 0, "");
        memory.AddContiguous(kBase, 10000);
    }

    // Lays the buffer out and fills section 0 into exactly as many slots as it has entries. The
    // fill's result goes to `filled`, because the slots are the return value. A failed layout is
    // reported with EXPECT_TRUE, since the ASSERT macros need a function that returns void.
    std::vector<sgdma_extended_descriptor_t> Fill(DMALayout_Abstract& layout, uint64_t sequence, uint32_t options = 0) {
        EXPECT_TRUE(layout.ConstructAndLayoutLogicalChunks(memory.records, 10000));
        std::vector<sgdma_extended_descriptor_t> slots(layout.GetTotalChunkCountForSection(0));
        std::memset(slots.data(), 0, slots.size() * sizeof(slots[0]));
        // A distinct mark per slot, set after the zeroing, lets a test see that filling leaves the
        // chaining between descriptors as it was.
        for (size_t i = 0; i < slots.size(); ++i) slots[i].next_descriptor = 0xAB00 + i;
        filled = layout.FillLogicalChunksInSgdma(0, slots.data(), slots.size(), sequence, kDevice, options);
        return slots;
    }

    // Its high word is 0 while kBase has 1 there, so swapped source and destination addresses
    // cannot go unnoticed.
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
        // The device address is the same in every descriptor; only the host address moves on, by
        // one page per slot.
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
    // Without options a descriptor that is neither last nor marked as frame start has just the top
    // bit set. The last one differs in both its control word and its mode.
    EXPECT_EQ(slots[0].control, 0x80000000u);
    EXPECT_EQ(slots[0].mode, SGDMA_MODE_CONTINUE);
    // What is left of the buffer: 10000 - 2 * 4096.
    EXPECT_EQ(slots[2].transfer_length, 1808u);
    EXPECT_EQ(slots[2].control, 0x80FF4200u);
    EXPECT_EQ(slots[2].mode, SGDMA_MODE_LAST);
}

TEST_F(DMALayoutFill, TransmittingLayoutReadsHostMemoryAndEndsWithTransmitControl) {
    DMALayout_Normal layout(4096, 1, 1, DMALayout_Abstract::LAYOUT_BOARD_READS_HOST);
    const auto slots = Fill(layout, 1);

    ASSERT_TRUE(filled);
    // The roles are swapped: host memory is now the read side and the device address the write
    // side.
    EXPECT_EQ(slots[1].read_address_low, static_cast<uint32_t>(kBase + kPage));
    EXPECT_EQ(slots[1].read_address_high, 1u);
    EXPECT_EQ(slots[1].write_address_low, 0x12345678u);
    // Compared with the receiving layout's last word, 0x80FF4200, the bits 0x00FF0200 are absent.
    EXPECT_EQ(slots[2].control, 0x80004000u);
}

// Option bit 3 adds 0x40000000 to every word, so the middle one turns from 0x80000000 into
// 0xC0000000. The frame start mark adds 0x20004000 to the first descriptor alone, and the last
// keeps its receive bits beside the option.
TEST_F(DMALayoutFill, FrameStartAndOptionBitThreeMarkTheControlWords) {
    DMALayout_Normal layout(4096, 1, 1, DMALayout_Abstract::LAYOUT_BOARD_WRITES_HOST);
    layout.SetFrameStartInterrupt(true);
    const auto slots = Fill(layout, 1, 1u << 3);

    EXPECT_EQ(slots[0].control, 0xE0004000u);
    EXPECT_EQ(slots[1].control, 0xC0000000u);
    EXPECT_EQ(slots[2].control, 0xC0FF4200u);
}

TEST_F(DMALayoutFill, BandwidthTestSettingSuppressesOptionBit) {
    // Replaces the 0 from SetUp, before the layout is built and filled.
    VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG, "BandwidthTest.MV", 1, "");
    DMALayout_Normal layout(4096, 1, 1, DMALayout_Abstract::LAYOUT_BOARD_WRITES_HOST);
    const auto slots = Fill(layout, 1, 1u << 3);

    // The middle slot is checked because it has neither first nor last marks: the option alone
    // would make it 0xC0000000.
    EXPECT_EQ(slots[1].control, 0x80000000u);
}

TEST_F(DMALayoutFill, SequenceAbove16BitsIsRefusedAndSlotsStayUntouched) {
    DMALayout_Normal layout(4096, 1, 1, DMALayout_Abstract::LAYOUT_BOARD_WRITES_HOST);
    const auto refused = Fill(layout, 65536);
    EXPECT_FALSE(filled);
    // next_descriptor is left out, since Fill itself writes it. The other fields must still hold
    // the zeros from before the call, so the range check has to precede the first write.
    for (const auto& slot : refused) {
        EXPECT_EQ(slot.control, 0u);
        EXPECT_EQ(slot.transfer_length, 0u);
    }

    // 65535 is the largest value that fits in 16 bits. The same layout object is used again, which
    // shows that a refused fill does not spoil it.
    const auto accepted = Fill(layout, 65535);
    EXPECT_TRUE(filled);
    EXPECT_EQ(accepted[0].sequence_number, 65535u);
}

// Calls the fill directly, because the Fill helper always passes the right slot count and section
// 0.
TEST_F(DMALayoutFill, TooFewSlotsOrUnknownSectionIsRefused) {
    DMALayout_Normal layout(4096, 1, 1, DMALayout_Abstract::LAYOUT_BOARD_WRITES_HOST);
    ASSERT_TRUE(layout.ConstructAndLayoutLogicalChunks(memory.records, 10000));
    std::vector<sgdma_extended_descriptor_t> slots(3);
    std::memset(slots.data(), 0, slots.size() * sizeof(slots[0]));

    // The section needs three descriptors. The array does have three, and only the count passed in
    // is too small, so a fill that ignored it would show in the slots rather than overrun them.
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
    // Chunks and entries differ here: five chunks but four descriptors, as the empty chunk yields
    // none.
    ASSERT_EQ(layout.GetTotalChunkCountForSection(0), 4u);

    std::vector<sgdma_extended_descriptor_t> slots(4);
    std::memset(slots.data(), 0, slots.size() * sizeof(slots[0]));
    ASSERT_TRUE(layout.FillLogicalChunksInSgdma(0, slots.data(), slots.size(), 1, 0, 0));

    // The end marks must follow the last descriptor written, not the last chunk. Tied to the empty
    // fifth chunk, they would reach no slot, and the chain would have no end.
    EXPECT_EQ(slots[3].mode, SGDMA_MODE_LAST);
    EXPECT_EQ(slots[3].control, 0x80FF4200u);
}

}  // namespace DMALayout_test
