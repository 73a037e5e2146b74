/*
 * Checks how filtered ranges on a device record change 32-bit register writes. The fixture
 * replaces the system's read and write calls with ones that succeed, and counts the writes. Each
 * step compares the returned status with that count, which tells a write that reached the driver
 * from one answered earlier.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "VNHW_HANDLE_STRUCT.h"
#include "WD_Library.h"
#include "vnhw_regs.h"
#include "wdlib_system.h"

namespace VNHWFilteredWrite_test {
namespace {

// A driver behind the kernel-driver table that counts the register writes
// reaching it.
int g_writes = 0;

ssize_t CountingWrite(int, const void*, size_t bytes) {
    ++g_writes;
    return static_cast<ssize_t>(bytes);
}

ssize_t SucceedingRead(int, void*, size_t bytes) { return static_cast<ssize_t>(bytes); }

class FilteredWriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        WD_SystemCalls calls = WD_DefaultSystemCalls();
        calls.write = CountingWrite;
        calls.read = SucceedingRead;
        m_previous = WD_SetSystemCalls(calls);
        g_writes = 0;
        driver.LoadWdLibrary("");
        card.fd = 1000;  // never reaches the system: the calls are replaced
        // The write call gets only the driver and the card, so the card's owner is its way to the
        // record that holds the filters.
        card.owner = &record;
    }
    void TearDown() override { WD_SetSystemCalls(m_previous); }

    VNHWSTATUS Write(uint64_t offset, uint32_t value) { return VNHW_RegisterWrite32(driver, &card, 0, offset, value); }

    WD_Library driver{""};
    WD_PCI_CARD_INFO card{};
    VNHW_HANDLE_STRUCT record;

private:
    WD_SystemCalls m_previous{};
};

TEST_F(FilteredWriteTest, FiltersDecideWhatReachesTheBoard) {
    VNHW_FilteredRange blocked;
    blocked.action = VNHW_FilteredRange::Block;
    blocked.start = 0x100;
    blocked.end = 0x103;
    blocked.allowedValues = {0x1};
    record.AddFilteredRange(blocked);

    VNHW_FilteredRange faked;
    faked.action = VNHW_FilteredRange::Warn;
    faked.start = 0x200;
    faked.end = 0x203;
    // One byte for each address from 0x200 to 0x203, as the end is inclusive.
    faked.fakedContent.assign(4, 0);
    record.AddFilteredRange(faked);

    // 0x2 is not among the allowed values, so the write fails and the count stays 0; 0x1 is
    // allowed and raises it to 1.
    EXPECT_EQ(HW_FAILED, Write(0x100, 0x2));
    EXPECT_EQ(0, g_writes);
    EXPECT_EQ(HW_OK, Write(0x100, 0x1));
    EXPECT_EQ(1, g_writes);

    // A range with faked content reports success but keeps the value to itself, so the count stays
    // at 1.
    EXPECT_EQ(HW_OK, Write(0x200, 0xDEADBEEF));
    EXPECT_EQ(1, g_writes);
    uint32_t stored = 0;
    // The faked range was added second, hence index 1 under BAR 0. The bytes are looked up in the
    // record, not in the local `faked`.
    std::memcpy(&stored, record.barFilters[0][1].fakedContent.data(), sizeof stored);
    EXPECT_EQ(0xDEADBEEFu, stored);

    // Outside both ranges a write passes unchanged.
    EXPECT_EQ(HW_OK, Write(0x300, 0x5));
    EXPECT_EQ(2, g_writes);
}

}  // namespace
}  // namespace VNHWFilteredWrite_test
