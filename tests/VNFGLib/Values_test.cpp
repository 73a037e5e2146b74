// The exported value types: the typed value holder, the parameter history,
// filtered ranges and call flags.

#include <gtest/gtest.h>

#include <cstring>

#include "FGCallFlags.h"
#include "InfoValue.h"
#include "NodesHistory.h"
#include "VNFG_FilteredRange.h"

namespace Values_test {
namespace {

// InfoValue works on the caller's own variables through the pointers it is given, so each test
// reads the effects from its locals. A refused code still lands in type, while out keeps its 0.
TEST(InfoValue, TypesOutsideTheTableAreRefusedButStillReported) {
    for (int code : {0, 14, 1001}) {
        int64_t held = 5, out = 0;
        unsigned long size = 8;
        VN_DATA_TYPE type = VN_DATA_TYPE_UNKNOWN;
        InfoValue value(&held, &size, &type);
        EXPECT_EQ(value.getValue(&out, static_cast<VN_DATA_TYPE>(code), VN_DATA_DEFAULT_SIZE), 0x83003007u) << code;
        EXPECT_EQ(type, code);
        EXPECT_EQ(out, 0);
    }
}

// The two setValue calls are identical and their order matters. The first finds size 4, fails and
// writes 8 into size; the second succeeds only because that same variable now says 8.
TEST(InfoValue, ATooSmallBufferGetsTheSizeNeededAndNoByte) {
    int64_t held = 0;
    unsigned long size = 4;
    VN_DATA_TYPE type;
    InfoValue value(&held, &size, &type);
    const int64_t source = 0x1122334455667788;
    EXPECT_EQ(value.setValue(&source, VN_DATA_TYPE_INT64, VN_DATA_DEFAULT_SIZE), 0x83003017u);
    EXPECT_EQ(size, 8u);
    // A partial copy of four bytes would already show here, since the low half of source is not
    // zero.
    EXPECT_EQ(held, 0);
    EXPECT_EQ(value.setValue(&source, VN_DATA_TYPE_INT64, VN_DATA_DEFAULT_SIZE), 0u);
    EXPECT_EQ(held, source);
}

TEST(InfoValue, DefaultSizesFollowTheType) {
    const struct {
        VN_DATA_TYPE type;
        unsigned long size;
    } table[] = {{VN_DATA_TYPE_STRING, 256}, {VN_DATA_TYPE_STRINGLIST, 256}, {VN_DATA_TYPE_INT16, 2},
                 {VN_DATA_TYPE_UINT32, 4},   {VN_DATA_TYPE_FLOAT64, 8},     {VN_DATA_TYPE_PTR, 8},
                 {VN_DATA_TYPE_BOOL8, 1},    {VN_DATA_TYPE_SIZET, 8},       {VN_DATA_TYPE_BUFFER, 256}};
    for (const auto& row : table) {
        unsigned long size = 0;
        // A size of 0 is too small for each row, so the call has the needed size to report. Its
        // status is not checked; only the number written back counts.
        InfoValue value(nullptr, &size, nullptr);
        value.getValue(nullptr, row.type, VN_DATA_DEFAULT_SIZE);
        EXPECT_EQ(size, row.size) << row.type;
    }
}

TEST(InfoValue, AStringIsCopiedWithItsDefaultSize) {
    char held[256];
    char out[256];
    // No terminator is placed in held, so a copy that looks for the end of the string cannot pass;
    // all 256 bytes have to arrive.
    std::memset(held, 'x', sizeof held);
    std::memset(out, 0, sizeof out);
    unsigned long size = sizeof out;
    InfoValue value(held, &size, nullptr);
    EXPECT_EQ(value.getValue(out, VN_DATA_TYPE_STRING, VN_DATA_DEFAULT_SIZE), 0u);
    EXPECT_EQ(std::memcmp(held, out, sizeof out), 0);
}

TEST(NodesHistory, KeepsTheAppliedParametersInOrder) {
    VORN::NodesHistory history;
    EXPECT_TRUE(history.empty());
    EXPECT_TRUE(history.begin() == history.end());
    history.push_back({"CameraDiscoveryDelay", "", 0});
    history.push_back({"FramesPerStream", "CameraSelector", 1});
    VORN::NodesHistory copy;
    // The assignment has to copy the entries themselves: history is cleared below and copy must
    // still hold its two.
    copy = history;
    auto it = copy.begin();
    EXPECT_STREQ(it->name.c_str(), "CameraDiscoveryDelay");
    EXPECT_TRUE(it->selectorName.empty());
    ++it;
    EXPECT_STREQ(it->selectorName.c_str(), "CameraSelector");
    EXPECT_EQ(it->selectorValue, 1);
    // Stepping past the second entry has to reach the end, which proves that there are exactly
    // two.
    EXPECT_TRUE(++it == copy.end());
    history.clear();
    EXPECT_TRUE(history.begin() == history.end());
    EXPECT_FALSE(copy.empty());
}

TEST(FilteredRange, KeepsItsFieldsThroughTheHardwareRecord) {
    const VNFG_FilteredRange range(2, 0x1000, 0x1FFF, 3);
    // The arguments above are bar, start, end and warnings, in that order. The hardware record has
    // further fields with no source in the range, and the conversion must leave them zero or
    // empty.
    const VNHW_FilteredRange hw = range;
    EXPECT_EQ(hw.action, 0u);
    EXPECT_TRUE(hw.comment.empty());
    EXPECT_TRUE(hw.allowedValues.empty());
    const VNFG_FilteredRange back(hw);
    EXPECT_EQ(back.bar, 2u);
    EXPECT_EQ(back.start, 0x1000u);
    EXPECT_EQ(back.end, 0x1FFFu);
    EXPECT_EQ(back.warnings, 3u);
}

TEST(CallFlags, CombineBitwiseAndTestTheLowByte) {
    EXPECT_EQ(FG_CALL_API | FG_CALL_GENTL, 3u);
    EXPECT_EQ((FG_CALL_API | FG_CALL_GENTL) & FG_CALL_GENTL, FG_CALL_GENTL);
    EXPECT_FALSE(TestFlag(FG_CALL_NONE));
    EXPECT_TRUE(TestFlag(FG_CALL_API));
    // 0x100 has a bit set, but its low byte is 0, so the test for a flag must say false.
    EXPECT_FALSE(TestFlag(static_cast<FGCallFlags>(0x100)));
}

}  // namespace
}  // namespace Values_test
