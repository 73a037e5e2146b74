/*
 * Decides which register writes a board lets through, according to ranges registered for each BAR.
 * The table test loads ranges into a bare record and asks for one write whether it is refused and
 * whether faked content is handed back. Further tests follow the warning counters across repeated
 * writes, the result given to the device adapter, and the action names. The last fixture goes
 * through the public calls on an open board, where adding, listing, removing and clearing share
 * that board's lists.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "VNHWLib.h"
#include "VNHWTestBoard.h"

namespace VNHWBarFilters_test {
namespace {

// Builds a range from the values a case cares about. Both start and end belong to the range, and
// the defaults mean BAR 0, no value list, no faked content and no warnings.
VNHW_FilteredRange Range(uint32_t action, uint64_t start, uint64_t end, std::initializer_list<uint32_t> allowed = {},
                         size_t fakedBytes = 0, uint32_t warns = 0, uint32_t bar = 0) {
    VNHW_FilteredRange range;
    // Taking the action as a plain number lets a case pass one outside the enumeration, such as 7.
    range.action = static_cast<VNHW_FilteredRange::Action>(action);
    range.bar = bar;
    range.start = start;
    range.end = end;
    range.warns = warns;
    range.allowedValues = allowed;
    range.fakedContent.assign(fakedBytes, 0);
    return range;
}

// One write tried against a list of ranges. The ranges are added in the order given, which matters
// because an earlier range can settle the outcome for a later one.
struct FilterCase {
    const char* name;
    std::vector<VNHW_FilteredRange> ranges;
    uint32_t bar;
    uint64_t offset;
    uint32_t bytes;
    uint32_t value;
    bool refused;
    bool faked;
};

void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

constexpr uint32_t kBlock = VNHW_FilteredRange::Block;
constexpr uint32_t kWarn = VNHW_FilteredRange::Warn;
constexpr uint32_t kBreak = VNHW_FilteredRange::Break;

// A write covers offset to offset + bytes - 1. Four bytes at 0xFD reach 0x100 and touch the range,
// while four at 0xFC stop at 0xFF and miss it. Block refuses unless the value is listed, and Break
// refuses when it is listed. Warn leaves the decision to later ranges, whereas a Break without
// values lets the write pass even if a Block follows. Faked content is reported when the write
// starts at the range's start: 0x100 gets it, 0x104 does not.
const FilterCase kFilterCases[] = {
    {"no list for the BAR", {Range(kBlock, 0x100, 0x1FF)}, 1, 0x100, 4, 0, false, false},
    {"block inside", {Range(kBlock, 0x100, 0x1FF)}, 0, 0x180, 4, 0, true, false},
    {"write ends at the range's start", {Range(kBlock, 0x100, 0x1FF)}, 0, 0xFD, 4, 0, true, false},
    {"write ends before the range", {Range(kBlock, 0x100, 0x1FF)}, 0, 0xFC, 4, 0, false, false},
    {"write starts at the range's end", {Range(kBlock, 0x100, 0x1FF)}, 0, 0x1FF, 4, 0, true, false},
    {"write starts after the range", {Range(kBlock, 0x100, 0x1FF)}, 0, 0x200, 4, 0, false, false},
    {"empty write", {Range(kBlock, 0x0, 0x1FF)}, 0, 0x0, 0, 0, false, false},
    {"block, value allowed", {Range(kBlock, 0x100, 0x1FF, {0x1})}, 0, 0x100, 4, 0x1, false, false},
    {"block, value not allowed", {Range(kBlock, 0x100, 0x1FF, {0x1})}, 0, 0x100, 4, 0x2, true, false},
    {"break, value listed", {Range(kBreak, 0x100, 0x1FF, {0x1})}, 0, 0x100, 4, 0x1, true, false},
    {"break, value not listed", {Range(kBreak, 0x100, 0x1FF, {0x1})}, 0, 0x100, 4, 0x2, false, false},
    {"break without values", {Range(kBreak, 0x100, 0x1FF)}, 0, 0x100, 4, 0x1, false, false},
    {"warn only reports", {Range(kWarn, 0x100, 0x1FF, {}, 0, 5)}, 0, 0x100, 4, 0x1, false, false},
    {"warn before block", {Range(kWarn, 0x0, 0xFFF), Range(kBlock, 0x100, 0x1FF)}, 0, 0x100, 4, 0, true, false},
    {"first deciding range wins",
     {Range(kBreak, 0x100, 0x1FF), Range(kBlock, 0x100, 0x1FF)},
     0,
     0x100,
     4,
     0,
     false,
     false},
    {"invalid action is skipped", {Range(7, 0x100, 0x1FF), Range(kBlock, 0x100, 0x1FF)}, 0, 0x100, 4, 0, true, false},
    {"faked content at the write's offset", {Range(kWarn, 0x100, 0x1FF, {}, 8)}, 0, 0x100, 4, 0x1, false, true},
    {"faked content, write inside the range", {Range(kWarn, 0x100, 0x1FF, {}, 8)}, 0, 0x104, 4, 0x1, false, false},
    {"faked content behind a refusing range",
     {Range(kWarn, 0x100, 0x1FF, {}, 8), Range(kBlock, 0x100, 0x1FF)},
     0,
     0x100,
     4,
     0x1,
     true,
     true},
    {"range of another BAR", {Range(kBlock, 0x100, 0x1FF, {}, 0, 0, 2)}, 0, 0x100, 4, 0x1, false, false},
};

class FilterTableTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterTableTest, DecidesTheWrite) {
    const FilterCase& c = GetParam();
    VNHW_HANDLE_STRUCT record;
    for (const VNHW_FilteredRange& range : c.ranges) record.AddFilteredRange(range);
    // Starts as null, so a non-null pointer afterwards can only have been set by the filter.
    void* faked = nullptr;
    EXPECT_EQ(c.refused, record.IsBarRangeAccessFiltered(c.bar, c.offset, c.bytes, &faked, &c.value));
    EXPECT_EQ(c.faked, faked != nullptr);
}

INSTANTIATE_TEST_SUITE_P(Decisions, FilterTableTest, ::testing::ValuesIn(kFilterCases),
                         [](const ::testing::TestParamInfo<FilterCase>& tested) {
                             // GoogleTest does not accept spaces or punctuation in parameter
                             // names, so each such character becomes an underscore. The results
                             // must stay distinct, since duplicate names are rejected too.
                             std::string name = tested.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// The counter limits the reports, not the filtering: the Block range goes on refusing after its
// count has reached 0.
TEST(FilterWarnsTest, EachRangeReportsOnlyItsWarns) {
    VNHW_HANDLE_STRUCT record;
    record.AddFilteredRange(Range(kWarn, 0x0, 0xFF, {}, 0, 2));
    record.AddFilteredRange(Range(kBlock, 0x0, 0xFF, {}, 0, 1));
    const uint32_t value = 0;
    void* faked = nullptr;
    // Counters left after each of three identical writes. They start at 2 and 1, drop to 1 and 0,
    // then to 0 and 0, and stay there instead of wrapping below zero.
    const uint32_t expectedWarns[][2] = {{1, 0}, {0, 0}, {0, 0}};
    for (const auto& expected : expectedWarns) {
        EXPECT_TRUE(record.IsBarRangeAccessFiltered(0, 0x10, 4, &faked, &value));
        EXPECT_EQ(expected[0], record.barFilters[0][0].warns);
        EXPECT_EQ(expected[1], record.barFilters[0][1].warns);
    }
}

// The faked length is that of the range's content, here 2 bytes, although the write itself has 4.
// The pointer leads into the record's own vector, so it holds only while that range is kept
// unchanged.
TEST(FilterFakedContentTest, AdapterLearnsWhereAndHowMuchToCopy) {
    VNHW_HANDLE_STRUCT record;
    record.AddFilteredRange(Range(kBreak, 0x40, 0x4F, {}, 2));
    const uint32_t value = 0xAABBCCDD;
    const WD_DeviceOwner::WriteFilterResult result = record.WD_CheckWriteFilter(0, 0x40, 4, &value);
    EXPECT_FALSE(result.refused);
    EXPECT_EQ(record.barFilters[0][0].fakedContent.data(), result.fakedContent);
    EXPECT_EQ(2u, result.fakedBytes);
}

TEST(FilterActionNameTest, NamesEachAction) {
    EXPECT_STREQ("Block", VNHW_FilteredRange_Action_2_String(0));
    EXPECT_STREQ("Warn", VNHW_FilteredRange_Action_2_String(1));
    EXPECT_STREQ("Break", VNHW_FilteredRange_Action_2_String(2));
    EXPECT_STREQ("Invalid", VNHW_FilteredRange_Action_2_String(3));
}

// Runs the public filter calls against a board in slot 3, so that they go through its handle and
// not straight to the record.
class FilterListTest : public ::testing::Test {
protected:
    // Lists the ranges through the public call. The vector begins with an unrelated entry so that
    // leftovers would show up in the counts.
    std::vector<VNHW_FilteredRange> Current() {
        std::vector<VNHW_FilteredRange> out{Range(kBlock, 1, 2)};  // replaced, not appended to
        EXPECT_EQ(HW_OK, VNHW_GetCurrentFilteredRanges(board.Handle(), out));
        return out;
    }

    VNHWTestBoard board{3};
};

TEST_F(FilterListTest, AddRemoveListAndClear) {
    VNHW_FilteredRange first = Range(kWarn, 0x10, 0x1F, {}, 0, 0, 2);
    first.comment = "first";
    // Same BAR and start as the first range, so only the comment tells the two apart. Adding
    // accepts such duplicates.
    VNHW_FilteredRange second = first;
    second.comment = "second";
    ASSERT_EQ(HW_OK, VNHW_AddFilteredRange(board.Handle(), first));
    ASSERT_EQ(HW_OK, VNHW_AddFilteredRange(board.Handle(), second));
    ASSERT_EQ(HW_OK, VNHW_AddFilteredRange(board.Handle(), Range(kBlock, 0x20, 0x2F)));
    // Two BARs are in use, 0 and 2, yet the size is 3: the outer list is indexed by BAR and has an
    // empty entry for BAR 1.
    EXPECT_EQ(3u, board.Record().barFilters.size());

    std::vector<VNHW_FilteredRange> ranges = Current();
    ASSERT_EQ(3u, ranges.size());
    // The listing runs by BAR, not by time of adding: the range on BAR 0 was added last but comes
    // first.
    EXPECT_EQ(0u, ranges[0].bar);
    EXPECT_EQ(2u, ranges[1].bar);
    EXPECT_EQ("first", ranges[1].comment);

    // Removal matches BAR and start and takes one range per call, the earliest of the duplicates,
    // so "second" remains.
    EXPECT_EQ(HW_OK, VNHW_RemoveFilteredRange(board.Handle(), 2, 0x10));
    ranges = Current();
    ASSERT_EQ(2u, ranges.size());
    EXPECT_EQ("second", ranges[1].comment);

    // Removing something that is not there counts as success and leaves the list as it was.
    EXPECT_EQ(HW_OK, VNHW_RemoveFilteredRange(board.Handle(), 9, 0x10));  // no such BAR
    EXPECT_EQ(HW_OK, VNHW_RemoveFilteredRange(board.Handle(), 0, 0x99));  // no such start
    EXPECT_EQ(2u, Current().size());

    EXPECT_EQ(HW_OK, VNHW_ClearFilteredRanges(board.Handle()));
    EXPECT_TRUE(Current().empty());
}

}  // namespace
}  // namespace VNHWBarFilters_test
