/*
 * Checks how a JSON list of register writes becomes the device record's cleanupSequence. A table
 * of single JSON values goes through CleanupValueOf first. The fixture tests then hand whole lists
 * to LoadDeviceJSON_CleanupSequence and check both its status and what the record holds
 * afterwards. Each of them first puts a write at 0x999 into the record, so that a list left alone
 * can be told from a replaced one.
 */
#include <gtest/gtest.h>

#include "CleanupList.h"
#include "ControllerTestSupport.h"
#include "VNHW_HANDLE_STRUCT.h"

namespace CleanupList_test {
namespace {

using ControllerTest::Parse;

struct ValueCase {
    const char* json;
    uint32_t value;
};

void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.json; }

// Arrays are summed, nested ones included: [[1, 2], "0x3"] gives 3 + 3 = 6. Negative numbers,
// null, objects and text without the prefix count as 0 instead of failing.
const ValueCase kValueCases[] = {
    {"5", 5},
    {"\"0x10\"", 0x10},
    {"\"10\"", 0},  // a text without "0x"
    {R"(["0x10", 4])", 0x14},
    {R"([[1, 2], "0x3"])", 6},
    {R"(["0xFFFFFFFF", 2])", 1},  // modulo 2^32
    {"true", 1},
    {"null", 0},
    {"-1", 0},
    {"{\"a\": 1}", 0},
    {"4294967295", 0xFFFFFFFF},
};

class CleanupValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(CleanupValueTest, Converts) { EXPECT_EQ(GetParam().value, CleanupValueOf(Parse(GetParam().json))); }

INSTANTIATE_TEST_SUITE_P(Values, CleanupValueTest, ::testing::ValuesIn(kValueCases));

class CleanupListTest : public ::testing::Test {
protected:
    void Keep(uint64_t address) {
        VNHW_HANDLE_STRUCT::WD_TRANSFER_VN transfer;
        transfer.address = address;
        record.cleanupSequence.push_back(transfer);
    }

    VNHW_HANDLE_STRUCT record;
};

TEST_F(CleanupListTest, ElementWithoutAddressIsSkipped) {
    Keep(0x999);
    ASSERT_EQ(HW_OK, LoadDeviceJSON_CleanupSequence(record, Parse(R"([
        {"address": ["0x10", 4], "bar": 2, "value": "0xFF"},
        {"bar": 0, "value": 1},
        {"address": 32, "bar": 1, "value": [1, 1]}])")));
    // Two of the three elements remain and the write at 0x999 is gone: a load replaces the list,
    // it does not append.
    ASSERT_EQ(2u, record.cleanupSequence.size());
    EXPECT_EQ(0x14u, record.cleanupSequence[0].address);
    EXPECT_EQ(2u, record.cleanupSequence[0].bar);
    EXPECT_EQ(0xFFu, record.cleanupSequence[0].value);
    EXPECT_EQ(32u, record.cleanupSequence[1].address);
    EXPECT_EQ(1u, record.cleanupSequence[1].bar);
    EXPECT_EQ(2u, record.cleanupSequence[1].value);
}

// The type is checked before the old list is dropped, so a refused value costs the record nothing.
TEST_F(CleanupListTest, ListOfAnotherTypeLeavesTheListAsItWas) {
    Keep(0x999);
    for (const char* list : {"null", "{}", "\"0x10\""}) {
        EXPECT_EQ(HW_NO_PARAMETERS_SECTION, LoadDeviceJSON_CleanupSequence(record, Parse(list))) << list;
        ASSERT_EQ(1u, record.cleanupSequence.size());
        EXPECT_EQ(0x999u, record.cleanupSequence[0].address);
    }
}

// Here the old list is already gone when the error shows: the result holds the elements before the
// bad one and none after it. A bar must be a non-negative number; the text "0" is refused.
TEST_F(CleanupListTest, MalformedElementKeepsTheWritesBeforeIt) {
    Keep(0x999);
    for (const char* list : {R"([{"address": 4, "bar": 0}, 3, {"address": 8, "bar": 0}])",
                             R"([{"address": 4, "bar": 0}, {"address": 8, "bar": -1}])",
                             R"([{"address": 4, "bar": 0}, {"address": 8, "bar": "0"}])"}) {
        EXPECT_EQ(HW_INVALID_JSON_FILE, LoadDeviceJSON_CleanupSequence(record, Parse(list))) << list;
        ASSERT_EQ(1u, record.cleanupSequence.size()) << list;
        EXPECT_EQ(4u, record.cleanupSequence[0].address);
    }
}

// An empty array is a valid list, unlike null, and so clears the record.
TEST_F(CleanupListTest, EmptyListEmptiesTheRecordsList) {
    Keep(0x999);
    EXPECT_EQ(HW_OK, LoadDeviceJSON_CleanupSequence(record, Parse("[]")));
    EXPECT_TRUE(record.cleanupSequence.empty());
}

}  // namespace
}  // namespace CleanupList_test
