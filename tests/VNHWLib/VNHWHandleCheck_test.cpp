/*
 * Runs the handle-based calls of the hardware library against every kind of handle and compares
 * the status each one returns. A table pairs each call with the answers it should give for a free
 * slot, for a record without a driver table and for an open simulated board. The fixture sets up
 * these three slots in the global device table, and one test walks the whole table over them.
 * Further tests check that a refused call leaves the shared placeholder unchanged, and that the
 * KerPlug call ignores its handle.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "VNHWLib.h"
#include "VNHWTestBoard.h"

namespace VNHWHandleCheck_test {
namespace {

// One row of the table. Out-of-range handles have no column, because every call must answer them
// with HW_NOT_FOUND.
struct HandleCall {
    const char* name;
    std::function<uint32_t(VNHWHANDLE)> call;
    uint32_t freeSlot;  // the slot holds no record
    uint32_t noDriver;  // a record whose board entry has no driver table
    uint32_t open;      // an opened simulated board
};

// The buffers are global because the calls run after HandleCalls has returned, when a local buffer
// would be gone. The byte calls ask for 4 bytes, which is exactly this word.
uint32_t g_word;
uint32_t g_size;
std::vector<VNHW_FilteredRange> g_ranges;

// Builds the rows, whose order matters because they run one after another on the same board. The
// filter calls come last, so the range they add cannot affect the register calls, and
// ClearFilteredRanges follows the add. They differ from the register calls in two columns: a free
// slot gives HW_NOT_FOUND, and a missing driver table is no obstacle, as they only work on the
// record.
std::vector<HandleCall> HandleCalls() {
    void* buffer = &g_word;
    const VNHW_FilteredRange range;
    // The lambdas copy `buffer` and `range`, which are locals, and reach g_size and g_ranges
    // directly as globals. The logical-register rows follow the one that sets a null interface,
    // and the bootstrap rows follow the one that sets null virtual-register interfaces, so both
    // meet a board without them.
    return {
        {"RegisterRead", [=](VNHWHANDLE h) { return VNHW_RegisterRead(h, 0, buffer, 1); }, HW_DEVICE_NOT_OPEN,
         HW_CANNOT_LOAD_LIBRARY, HW_OK},
        {"RegisterReadEx", [=](VNHWHANDLE h) { return VNHW_RegisterReadEx(h, 0, buffer, 1); }, HW_DEVICE_NOT_OPEN,
         HW_CANNOT_LOAD_LIBRARY, HW_OK},
        {"RegisterWrite", [=](VNHWHANDLE h) { return VNHW_RegisterWrite(h, 0, buffer, 1); }, HW_DEVICE_NOT_OPEN,
         HW_CANNOT_LOAD_LIBRARY, HW_OK},
        {"RegisterWriteEx", [=](VNHWHANDLE h) { return VNHW_RegisterWriteEx(h, 0, buffer, 1); }, HW_DEVICE_NOT_OPEN,
         HW_CANNOT_LOAD_LIBRARY, HW_OK},
        {"RegisterReadByte", [=](VNHWHANDLE h) { return VNHW_RegisterReadByte(h, 0, buffer, 4); }, HW_DEVICE_NOT_OPEN,
         HW_CANNOT_LOAD_LIBRARY, HW_OK},
        {"RegisterReadByteEx", [=](VNHWHANDLE h) { return VNHW_RegisterReadByteEx(h, 0, buffer, 4); },
         HW_DEVICE_NOT_OPEN, HW_CANNOT_LOAD_LIBRARY, HW_OK},
        {"RegisterWriteByte", [=](VNHWHANDLE h) { return VNHW_RegisterWriteByte(h, 0, buffer, 4); }, HW_DEVICE_NOT_OPEN,
         HW_CANNOT_LOAD_LIBRARY, HW_OK},
        {"RegisterWriteByteEx", [=](VNHWHANDLE h) { return VNHW_RegisterWriteByteEx(h, 0, buffer, 4); },
         HW_DEVICE_NOT_OPEN, HW_CANNOT_LOAD_LIBRARY, HW_OK},
        {"RegisterRead_block", [=](VNHWHANDLE h) { return VNHW_RegisterRead_block(h, 2, 0, buffer, 4); },
         HW_DEVICE_NOT_OPEN, HW_CANNOT_LOAD_LIBRARY, HW_OK},
        {"RegisterRead_blockEx", [=](VNHWHANDLE h) { return VNHW_RegisterRead_blockEx(h, 2, 0, buffer, 4); },
         HW_DEVICE_NOT_OPEN, HW_CANNOT_LOAD_LIBRARY, HW_OK},
        {"RegisterWrite_block", [=](VNHWHANDLE h) { return VNHW_RegisterWrite_block(h, 2, 0, buffer, 4); },
         HW_DEVICE_NOT_OPEN, HW_CANNOT_LOAD_LIBRARY, HW_OK},
        {"RegisterWrite_blockEx", [=](VNHWHANDLE h) { return VNHW_RegisterWrite_blockEx(h, 2, 0, buffer, 4); },
         HW_DEVICE_NOT_OPEN, HW_CANNOT_LOAD_LIBRARY, HW_OK},
        {"SetIHardwareLogicalRegs", [=](VNHWHANDLE h) { return VNHW_SetIHardwareLogicalRegs(h, nullptr); },
         HW_DEVICE_NOT_OPEN, HW_CANNOT_LOAD_LIBRARY, HW_OK},
        {"LogicalRegisterReadByte", [=](VNHWHANDLE h) { return VNHW_LogicalRegisterReadByte(h, 0, buffer, 1); },
         HW_DEVICE_NOT_OPEN, HW_CANNOT_LOAD_LIBRARY, HW_OPERATION_NOTIMPLEMENTED},
        {"LogicalRegisterWriteByte", [=](VNHWHANDLE h) { return VNHW_LogicalRegisterWriteByte(h, 0, buffer, 1); },
         HW_DEVICE_NOT_OPEN, HW_CANNOT_LOAD_LIBRARY, HW_OPERATION_NOTIMPLEMENTED},
        {"GetKnownAddress",
         [=](VNHWHANDLE h) {
             // Only the status counts here, so the address can be dropped when the lambda returns.
             int64_t address = 0;
             return VNHW_GetKnownAddress(h, "A", &address);
         },
         HW_DEVICE_NOT_OPEN, HW_CANNOT_LOAD_LIBRARY, HW_OPERATION_NOTIMPLEMENTED},
        {"RegisterKnownAddress", [=](VNHWHANDLE h) { return VNHW_RegisterKnownAddress(h, "A", 4); }, HW_DEVICE_NOT_OPEN,
         HW_CANNOT_LOAD_LIBRARY, HW_OPERATION_NOTIMPLEMENTED},
        {"SetSoftwareVirtualRegsInterfaces",
         [=](VNHWHANDLE h) { return VNHW_SetSoftwareVirtualRegsInterfaces(h, nullptr, nullptr, nullptr); },
         HW_DEVICE_NOT_OPEN, HW_CANNOT_LOAD_LIBRARY, HW_OK},
        {"READ_BOOTSTRAP_REGS", [=](VNHWHANDLE h) { return HW_READ_BOOTSTRAP_REGS_IMPL(h, 0, 0, buffer, &g_size); },
         HW_DEVICE_NOT_OPEN, HW_CANNOT_LOAD_LIBRARY, VNHW_NO_VIRTUAL_REGS},
        {"WRITE_BOOTSTRAP_REGS", [=](VNHWHANDLE h) { return HW_WRITE_BOOTSTRAP_REGS_IMPL(h, 0, 0, buffer, &g_size); },
         HW_DEVICE_NOT_OPEN, HW_CANNOT_LOAD_LIBRARY, VNHW_NO_VIRTUAL_REGS},
        {"AddFilteredRange", [=](VNHWHANDLE h) { return VNHW_AddFilteredRange(h, range); }, HW_NOT_FOUND, HW_OK, HW_OK},
        {"RemoveFilteredRange", [=](VNHWHANDLE h) { return VNHW_RemoveFilteredRange(h, 0, 0); }, HW_NOT_FOUND, HW_OK,
         HW_OK},
        {"ClearFilteredRanges", [=](VNHWHANDLE h) { return VNHW_ClearFilteredRanges(h); }, HW_NOT_FOUND, HW_OK, HW_OK},
        {"GetCurrentFilteredRanges", [=](VNHWHANDLE h) { return VNHW_GetCurrentFilteredRanges(h, g_ranges); },
         HW_NOT_FOUND, HW_OK, HW_OK},
    };
}

// Provides the three kinds of slot: 5 is free, 6 has a record without a driver table, and 1 holds
// an open board. The numbers must differ, or one setup would overwrite another.
class HandleCheckTest : public ::testing::Test {
protected:
    static constexpr unsigned int kFreeSlot = 5;
    static constexpr unsigned int kNoDriverSlot = 6;

    void SetUp() override {
        // Empties the slot even if an earlier test in the process left a record there.
        VNHW_HANDLE_STRUCT_PTRS[kFreeSlot].reset();
        DEVICE_INFO_DATA& entry = VNHW_DEVICES_INFO[kNoDriverSlot];
        // After Reset the entry has no driver table, which is the very condition the noDriver
        // column tests.
        entry.Reset();
        auto record = std::make_unique<VNHW_HANDLE_STRUCT>();
        // The entry belongs to the global table, so the pointer stays valid as long as the record.
        record->boardEntry = &entry;
        record->handle = VNHW_HandleOfSlot(kNoDriverSlot).value();
        // The slot table now owns the record; TearDown releases it, which leaves slot 6 free for
        // later tests.
        VNHW_HANDLE_STRUCT_PTRS[kNoDriverSlot] = std::move(record);
    }
    void TearDown() override { VNHW_HANDLE_STRUCT_PTRS[kNoDriverSlot].reset(); }

    VNHWTestBoard board{1};
};

TEST_F(HandleCheckTest, EveryCallAnswersEachKindOfHandle) {
    // 0xFF and 0x108 are the nearest values below and above the valid handles 0x100 to 0x107.
    const VNHWHANDLE outOfRange[] = {VNHWHANDLE(0), VNHWHANDLE(0xFF), VNHWHANDLE(0x108), INVALID_VNHWHANDLE};
    for (const HandleCall& c : HandleCalls()) {
        SCOPED_TRACE(c.name);
        // The handle is printed in hexadecimal, as SCOPED_TRACE names only the call.
        for (VNHWHANDLE handle : outOfRange) EXPECT_EQ(HW_NOT_FOUND, c.call(handle)) << std::hex << handle.value();
        EXPECT_EQ(c.freeSlot, c.call(VNHW_HandleOfSlot(kFreeSlot)));
        EXPECT_EQ(c.noDriver, c.call(VNHW_HandleOfSlot(kNoDriverSlot)));
        EXPECT_EQ(c.open, c.call(board.Handle()));
    }
}

// All free slots share one placeholder record. A range stored there by mistake would show up on
// each of them, so the call has to refuse before it touches the record.
TEST_F(HandleCheckTest, InvalidHandleLeavesTheFreeSlotsPlaceholderAlone) {
    VNHW_FilteredRange range;
    range.bar = 3;
    range.end = 0xFF;
    ASSERT_EQ(HW_NOT_FOUND, VNHW_AddFilteredRange(VNHW_HandleOfSlot(kFreeSlot), range));
    ASSERT_EQ(HW_NOT_FOUND, VNHW_AddFilteredRange(VNHWHANDLE(0x200), range));
    EXPECT_TRUE(HW_HANDLE_ARRAY[kFreeSlot].barFilters.empty());
    // Index 5 is free and 100 is out of range, yet both yield the same object; checking one
    // therefore covers both failed calls.
    EXPECT_EQ(&HW_HANDLE_ARRAY[kFreeSlot], &HW_HANDLE_ARRAY[100]);
}

TEST(KerPlugTest, DoesNothingAndSucceeds) {
    uint32_t result = 7;
    // 0x999 is no valid handle, yet the call succeeds, and `result` keeps its 7 because nothing is
    // written to it.
    EXPECT_EQ(HW_OK, VNHW_CallKerPlug(VNHWHANDLE(0x999), 1, nullptr, &result));
    EXPECT_EQ(7u, result);
}

}  // namespace
}  // namespace VNHWHandleCheck_test
