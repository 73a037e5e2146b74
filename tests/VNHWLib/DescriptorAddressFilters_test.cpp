/*
 * Feeds JSON lists of address ranges to LoadDeviceJSON_FilteredAddresses and checks the ranges it
 * leaves in a board record, the status it returns and the text it logs. The load cases run from a
 * table, each starting with an old range in the record, so that replacement is tested along with
 * parsing. A second table varies the global warns setting, which the loader turns into the action
 * of each range. That setting outlives a test, so tests that change it set it before loading and
 * put back 1. A last group checks that a loaded range really blocks a write, and the text of each
 * action.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ControllerTestSupport.h"
#include "DescriptorAddressFilters.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "VNSettings.h"

namespace DescriptorAddressFilters_test {
namespace {

using ControllerTest::LogRecords;
using ControllerTest::Parse;

// GoogleTest accepts only letters, digits and underscores in the name of a parameterized test, so
// "64-bit addresses" becomes "64_bit_addresses". Case names must stay distinct after this
// replacement, since duplicate test names are refused. The cast to unsigned char is needed because
// isalnum is undefined for negative char values.
std::string TestName(const char* text) {
    std::string name = text;
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

// The setting is global, not part of a record, and the loader reads it while loading: call this
// before LoadDeviceJSON_FilteredAddresses, as a later call does not change what the earlier load
// is checked for.
void SetWarns(uint32_t warns) {
    VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "VNHWLib.FilteredRange.warns", warns,
                              nullptr);
}

// One range as the loader should have stored it.
struct Expected {
    uint32_t bar;
    uint64_t start;
    // Equal to start when the descriptor gives no end or an empty one.
    uint64_t end;
    std::vector<uint8_t> faked;
    // Compared as a set, so the order does not matter.
    std::vector<uint32_t> allowed;
    std::string comment;
};

struct LoadCase {
    const char* name;
    const char* list;
    // A failing status can still come with ranges: those ahead of the bad element stay loaded.
    VNHWSTATUS status;
    std::vector<Expected> ranges;
    // Expected size of barFilters, which is indexed by bar and so reaches up to the highest bar
    // loaded: a single range in bar 2 gives 3 lists, two of them empty.
    size_t barLists;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name on failure
// instead of the raw bytes of the struct.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

// Each row gives the list, the status and everything the record must hold afterwards. Address
// texts need the 0x prefix: "1000" reads as 0 while "0x10" in the same element reads as 16. Faked
// content may omit the prefix, but a capital X or an odd number of digits fails the load. A
// negative bar is skipped without an error, whereas a missing start ends the load, so the valid
// third element of that row is not loaded.
const LoadCase kLoadCases[] = {
    {"one range",
     R"([{"bar": 2, "start": "0x5000", "end": "0x50FF", "comment": "system"}])",
     HW_OK,
     {{2, 0x5000, 0x50FF, {}, {}, "system"}},
     3},
    {"no end", R"([{"bar": 0, "start": "0x1000"}])", HW_OK, {{0, 0x1000, 0x1000, {}, {}, ""}}, 1},
    {"empty end", R"([{"bar": 0, "start": "0x1000", "end": ""}])", HW_OK, {{0, 0x1000, 0x1000, {}, {}, ""}}, 1},
    {"negative bar skipped",
     R"([{"bar": -1, "start": "0x10"}, {"bar": 1, "start": "0x20"}])",
     HW_OK,
     {{1, 0x20, 0x20, {}, {}, ""}},
     2},
    {"absent bar is 0", R"([{"start": "0x20"}])", HW_OK, {{0, 0x20, 0x20, {}, {}, ""}}, 1},
    {"start without 0x reads 0",
     R"([{"bar": 0, "start": "1000", "end": "0x10"}])",
     HW_OK,
     {{0, 0, 0x10, {}, {}, ""}},
     1},
    {"64-bit addresses",
     R"([{"bar": 4, "start": "0x100000000", "end": "0x1FFFFFFFF"}])",
     HW_OK,
     {{4, 0x100000000ull, 0x1FFFFFFFFull, {}, {}, ""}},
     5},
    {"faked content after 0x",
     R"([{"bar": 0, "start": "0x40", "faked_content": "0xDEAD"}])",
     HW_OK,
     {{0, 0x40, 0x40, {0xDE, 0xAD}, {}, ""}},
     1},
    {"faked content without prefix",
     R"([{"bar": 0, "start": "0x40", "faked_content": "deAD01"}])",
     HW_OK,
     {{0, 0x40, 0x40, {0xDE, 0xAD, 0x01}, {}, ""}},
     1},
    {"faked content with capital X",
     R"([{"bar": 0, "start": "0x40", "faked_content": "0XDEAD"}])",
     HW_INVALID_JSON_FILE,
     {},
     0},
    {"faked content with an odd digit count",
     R"([{"bar": 0, "start": "0x40", "faked_content": "0xDEA"}])",
     HW_INVALID_JSON_FILE,
     {},
     0},
    {"allowed values kept once",
     R"([{"bar": 0, "start": "0x40", "allow_values": ["0x1", "0x2", "0x1"]}])",
     HW_OK,
     {{0, 0x40, 0x40, {}, {0x1, 0x2}, ""}},
     1},
    {"allowed values not an array",
     R"([{"bar": 0, "start": "0x40", "allow_values": "0x1"}])",
     HW_INVALID_JSON_FILE,
     {},
     0},
    {"allowed value not a text", R"([{"bar": 0, "start": "0x40", "allow_values": [1]}])", HW_INVALID_JSON_FILE, {}, 0},
    {"missing start keeps the ranges before",
     R"([{"bar": 0, "start": "0x40"}, {"bar": 0, "end": "0x80"}, {"bar": 0, "start": "0x90"}])",
     HW_INVALID_JSON_FILE,
     {{0, 0x40, 0x40, {}, {}, ""}},
     1},
    {"element not an object",
     R"([{"bar": 0, "start": "0x40"}, 7])",
     HW_INVALID_JSON_FILE,
     {{0, 0x40, 0x40, {}, {}, ""}},
     1},
    {"bar as text", R"([{"bar": "0", "start": "0x40"}])", HW_INVALID_JSON_FILE, {}, 0},
    {"start as object", R"([{"bar": 0, "start": {"x": 1}}])", HW_INVALID_JSON_FILE, {}, 0},
    {"empty list", "[]", HW_OK, {}, 0},
};

class FilterLoadTest : public ::testing::TestWithParam<LoadCase> {
protected:
    VNHW_HANDLE_STRUCT record;
};

// The old range in bar 1 must be gone in every case, even when the load fails or the list is
// empty; no row expects 0x777.
TEST_P(FilterLoadTest, ReplacesTheRecordsRanges) {
    const LoadCase& c = GetParam();
    VNHW_FilteredRange old;
    old.bar = 1;
    old.start = 0x777;
    record.AddFilteredRange(old);

    EXPECT_EQ(c.status, LoadDeviceJSON_FilteredAddresses(record, Parse(c.list)));
    EXPECT_EQ(c.barLists, record.barFilters.size());
    std::vector<VNHW_FilteredRange> ranges;
    record.GetCurrentFilteredRanges(ranges);
    // Must be fatal, because the loop indexes both vectors by the same i.
    ASSERT_EQ(c.ranges.size(), ranges.size());
    for (size_t i = 0; i < ranges.size(); ++i) {
        const Expected& e = c.ranges[i];
        EXPECT_EQ(e.bar, ranges[i].bar);
        EXPECT_EQ(e.start, ranges[i].start);
        EXPECT_EQ(e.end, ranges[i].end);
        EXPECT_EQ(e.faked, ranges[i].fakedContent);
        EXPECT_EQ(std::unordered_set<uint32_t>(e.allowed.begin(), e.allowed.end()), ranges[i].allowedValues);
        EXPECT_EQ(e.comment, ranges[i].comment);
        EXPECT_EQ(VNHW_FilteredRange::Warn, ranges[i].action);  // the default of one warning
        EXPECT_EQ(1u, ranges[i].warns);
    }
}

INSTANTIATE_TEST_SUITE_P(Lists, FilterLoadTest, ::testing::ValuesIn(kLoadCases),
                         [](const ::testing::TestParamInfo<LoadCase>& tested) { return TestName(tested.param.name); });

// A value that is not an array is refused before the old ranges are dropped. This differs from the
// empty array in kLoadCases, which is a valid list and clears them.
TEST(FilterLoaderTest, ListOfAnotherTypeLeavesTheRangesAsTheyWere) {
    VNHW_HANDLE_STRUCT record;
    ASSERT_EQ(HW_OK, LoadDeviceJSON_FilteredAddresses(record, Parse(R"([{"bar": 0, "start": "0x40"}])")));
    for (const char* list : {"null", "{}", "\"0x40\"", "3"}) {
        EXPECT_EQ(HW_NO_PARAMETERS_SECTION, LoadDeviceJSON_FilteredAddresses(record, Parse(list))) << list;
        ASSERT_EQ(1u, record.barFilters.size());
        EXPECT_EQ(1u, record.barFilters[0].size());
    }
}

TEST(FilterLoaderTest, MissingEndAndBadContentAreLogged) {
    VNHW_HANDLE_STRUCT record;
    LogRecords log("VNHWLib");
    LoadDeviceJSON_FilteredAddresses(record, Parse(R"([{"bar": 0, "start": "0x1000"}])"));
    EXPECT_EQ(1, log.Count("\"end\" spec not found in filtered range 0, assuming same as \"start\"",
                           Poco::Message::PRIO_WARNING));
    EXPECT_EQ(1, log.Count("Found filtered range in bar 0 from 0x1000 to 0x1000, action: Warn, '', 1 warns left",
                           Poco::Message::PRIO_INFORMATION));

    // "0xZZ" has an even digit count, so it is the digits themselves that are refused. The logged
    // number is the position in the list, here 1 for the second element.
    LoadDeviceJSON_FilteredAddresses(record, Parse(R"([{"bar": 0, "start": "0x1000"}, {"bar": 0, "start": "0x40",
                                                        "faked_content": "0xZZ"}])"));
    EXPECT_EQ(1, log.Count("Returning HW_INVALID_JSON_FILE, Invalid input string in \"faked_content\" of filtered "
                           "range 1",
                           Poco::Message::PRIO_ERROR));
}

struct WarnsCase {
    const char* name;
    uint32_t warns;
    VNHW_FilteredRange::Action action;
    // A fragment of the logged line, not the whole of it.
    const char* logged;
};

void PrintTo(const WarnsCase& c, std::ostream* os) { *os << c.name; }

// Zero gives Block, and both values with the top bit set give Break. The log prints the count as
// signed, so 4294967295 appears as -1.
const WarnsCase kWarnsCases[] = {
    {"zero blocks", 0, VNHW_FilteredRange::Block, "action: Block, '', 0 warns left"},
    {"all ones breaks", 4294967295u, VNHW_FilteredRange::Break, "action: Break, '', -1 warns left"},
    {"sign bit breaks", 0x80000000u, VNHW_FilteredRange::Break, "action: Break"},
    {"five warns", 5, VNHW_FilteredRange::Warn, "action: Warn, '', 5 warns left"},
};

class FilterWarnsTest : public ::testing::TestWithParam<WarnsCase> {
protected:
    // Runs even after a failed ASSERT, so the following tests again find the one warning that
    // FilterLoadTest expects.
    void TearDown() override { SetWarns(1); }
};

TEST_P(FilterWarnsTest, SettingChoosesActionAndWarnings) {
    const WarnsCase& c = GetParam();
    SetWarns(c.warns);
    VNHW_HANDLE_STRUCT record;
    LogRecords log("VNHWLib");
    ASSERT_EQ(HW_OK, LoadDeviceJSON_FilteredAddresses(
                         record, Parse(R"([{"bar": 0, "start": "0x40"}, {"bar": 1, "start": "0x80"}])")));
    std::vector<VNHW_FilteredRange> ranges;
    record.GetCurrentFilteredRanges(ranges);
    ASSERT_EQ(2u, ranges.size());
    for (const VNHW_FilteredRange& range : ranges) {
        EXPECT_EQ(c.action, range.action);
        // The range keeps the unsigned setting unchanged, also where the log shows -1.
        EXPECT_EQ(c.warns, range.warns);
    }
    // One line for each of the two ranges, as the setting applies to the whole list.
    EXPECT_EQ(2, log.Count(c.logged, Poco::Message::PRIO_INFORMATION));
}

INSTANTIATE_TEST_SUITE_P(Settings, FilterWarnsTest, ::testing::ValuesIn(kWarnsCases),
                         [](const ::testing::TestParamInfo<WarnsCase>& tested) { return TestName(tested.param.name); });

TEST(FilterLoaderTest, LoadedBlockRangeRefusesWritesOfTheBoard) {
    // Zero makes the loader choose Block, and it has to be set before the load.
    SetWarns(0);
    VNHW_HANDLE_STRUCT record;
    ASSERT_EQ(HW_OK, LoadDeviceJSON_FilteredAddresses(
                         record, Parse(R"([{"bar": 2, "start": "0x100", "end": "0x1FF", "allow_values": ["0x1"]}])")));
    const uint32_t allowed = 1, other = 2;
    // The result is true when the access is filtered out. Both calls address the same 4 bytes
    // inside 0x100 to 0x1FF, so only the value decides: 1 is in allow_values and passes, 2 is not
    // and is refused.
    EXPECT_FALSE(record.IsBarRangeAccessFiltered(2, 0x100, 4, nullptr, &allowed));
    EXPECT_TRUE(record.IsBarRangeAccessFiltered(2, 0x100, 4, nullptr, &other));
    SetWarns(1);
}

TEST(FilterLoaderTest, ActionTexts) {
    EXPECT_STREQ("Block", pszFilteredRangeAction_C_Str(VNHW_FilteredRange::Block));
    EXPECT_STREQ("Warn", pszFilteredRangeAction_C_Str(VNHW_FilteredRange::Warn));
    EXPECT_STREQ("Break", pszFilteredRangeAction_C_Str(VNHW_FilteredRange::Break));
    // 3 matches none of the three actions and must yield the fallback text.
    EXPECT_STREQ("Invalid", pszFilteredRangeAction_C_Str(static_cast<VNHW_FilteredRange::Action>(3)));
}

}  // namespace
}  // namespace DescriptorAddressFilters_test
