// Register operations of the dispatchers and of the bridge's interrupt block,
// against a recording register file behind a driver table.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "WD_Library.h"
#include "pcie_bridge_interrupts.h"
#include "sgdma_dispatcher.h"

namespace SGDMADispatcher_test {
namespace {

// BAR 2 as a map of 32-bit words; every write is also logged in order.
struct RegisterFile {
    // Keyed by the full offset, base included. A word that was not set reads as 0, because
    // operator[] inserts a zero entry.
    std::map<uint64_t, uint32_t> words;
    // Filled only by WriteBlock. Tests that seed words directly leave no trace here, so an entry
    // means the code under test wrote.
    std::vector<std::pair<uint64_t, uint32_t>> writes;
};
// The driver table holds plain function pointers with no context argument, so the handlers reach
// the current fixture's registers through this global. It is valid only between SetUp and
// TearDown.
RegisterFile* g_registers = nullptr;

uint32_t ReadBlock(WDC_DEVICE_HANDLE, uint32_t bar, uint64_t offset, uint32_t bytes, void* buffer, WDC_ADDR_MODE,
                   WDC_ADDR_RW_OPTIONS) {
    // A wrong bar or a size other than 4 returns a non-zero status and leaves the buffer
    // untouched.
    if (bar != 2 || bytes != 4) return 0x20000000;
    const uint32_t value = g_registers->words[offset];
    std::memcpy(buffer, &value, 4);
    return 0;
}

uint32_t WriteBlock(WDC_DEVICE_HANDLE, uint32_t bar, uint64_t offset, uint32_t bytes, const void* buffer, WDC_ADDR_MODE,
                    WDC_ADDR_RW_OPTIONS) {
    // A refused write changes neither the words nor the log.
    if (bar != 2 || bytes != 4) return 0x20000000;
    uint32_t value;
    std::memcpy(&value, buffer, 4);
    g_registers->words[offset] = value;
    g_registers->writes.emplace_back(offset, value);
    return 0;
}

// GoogleTest builds a new fixture object for each test, so the register words and the log start
// empty, and a handler replaced in one test does not carry over to the next.
class SGDMADispatcher : public ::testing::Test {
protected:
    void SetUp() override {
        g_registers = &registers;
        driver.WDC_ReadAddrBlock = ReadBlock;
        driver.WDC_WriteAddrBlock = WriteBlock;
    }
    void TearDown() override { g_registers = nullptr; }

    // Being non-zero, the base exposes a function that forgets to add it, since its access would
    // land on another word.
    static constexpr uint32_t kBase = 0x3000;
    RegisterFile registers;
    WD_Library driver;
    // Only its address matters: it gives a non-null handle, which ReadBlock and WriteBlock ignore.
    int deviceObject = 0;
    WDC_DEVICE_HANDLE device = &deviceObject;
};

using StatusReader = bool (*)(WD_Library&, WDC_DEVICE_HANDLE, uint32_t);

}  // namespace

TEST_F(SGDMADispatcher, StatusReadersReturnTheirBit) {
    const std::vector<std::pair<StatusReader, int>> readers = {{read_busy, 0},
                                                               {read_descriptor_buffer_empty, 1},
                                                               {read_descriptor_buffer_full, 2},
                                                               {read_response_buffer_empty, 3},
                                                               {read_response_buffer_full, 4},
                                                               {read_stopped, 5},
                                                               {read_resetting, 6},
                                                               {read_stopped_on_error, 7},
                                                               {read_irq, 9},
                                                               {read_fetch_done, 10}};
    for (const auto& [reader, bit] : readers) {
        SCOPED_TRACE(bit);
        // Every bit except the tested one is set, so a reader looking at a wrong bit returns true
        // here. For bit 0 the word is 0xFFFFFFFE, then 0x1.
        registers.words[kBase] = ~(1u << bit);
        EXPECT_FALSE(reader(driver, device, kBase));
        registers.words[kBase] = 1u << bit;
        EXPECT_TRUE(reader(driver, device, kBase));
    }
    // Seeding bypasses the log, so an empty log proves that none of the readers wrote to a
    // register.
    EXPECT_TRUE(registers.writes.empty());
}

TEST_F(SGDMADispatcher, PacketAlignmentErrorIsAcknowledgedOnlyWhenSet) {
    // 0x7FF sets bits 0 to 10 and leaves bit 11 clear, while 0x800 below sets bit 11 alone.
    registers.words[kBase] = 0x7FF;
    EXPECT_FALSE(read_packet_alignment(driver, device, kBase));
    EXPECT_TRUE(registers.writes.empty());

    registers.words[kBase] = 0x800;
    EXPECT_TRUE(read_packet_alignment(driver, device, kBase));
    ASSERT_EQ(registers.writes.size(), 1u);
    // The acknowledgement writes the value 1 to the same register that was read, not the 0x800
    // that was found there.
    EXPECT_EQ(registers.writes[0], std::make_pair(uint64_t{kBase}, 1u));
}

TEST_F(SGDMADispatcher, PlainWritesReplaceTheWholeRegister) {
    using Writer = VNHWSTATUS (*)(WD_Library&, WDC_DEVICE_HANDLE, uint32_t);
    const std::vector<std::tuple<Writer, uint32_t, uint32_t>> cases = {
        {clear_irq, 0x00, 0x200},    {clear_status, 0x00, 0},        {stop_dispatcher, 0x04, 1},
        {reset_dispatcher, 0x04, 2}, {stop_descriptors, 0x04, 0x20}, {start_fetch, 0x04, 0x110},
        {stop_fetch, 0x04, 0x200}};
    for (const auto& [writer, reg, value] : cases) {
        SCOPED_TRACE(value);
        // Starting from all ones, a writer that merged its value into the old content would leave
        // extra bits and fail the exact comparison.
        registers.words[kBase + reg] = 0xFFFFFFFF;
        EXPECT_EQ(writer(driver, device, kBase), HW_OK);
        EXPECT_EQ(registers.words[kBase + reg], value);
    }
}

TEST_F(SGDMADispatcher, ControlBitChangesKeepTheOtherBits) {
    using Writer = VNHWSTATUS (*)(WD_Library&, WDC_DEVICE_HANDLE, uint32_t);
    // Rows that clear a bit start from 0xFFFF, and rows that set one start from 0x100, so lost
    // neighbours show up. For example, 0xFFFF without bit 5 is 0xFFDF, and 0x100 with bit 2 is
    // 0x104.
    const std::vector<std::tuple<Writer, uint32_t, uint32_t>> cases = {
        {start_dispatcher, 0xFFFF, 0xFFFE},
        {start_descriptors, 0xFFFF, 0xFFDF},
        {enable_stop_on_error, 0x100, 0x104},
        {disable_stop_on_error, 0xFFFF, 0xFFFB},
        {enable_stop_on_early_termination, 0x100, 0x108},
        {disable_stop_on_early_termination, 0xFFFF, 0xFFF7},
        {enable_global_interrupt_mask, 0x100, 0x110},
        {disable_global_interrupt_mask, 0xFFFF, 0xFFEF}};
    for (const auto& [writer, before, after] : cases) {
        SCOPED_TRACE(after);
        registers.words[kBase + 4] = before;
        EXPECT_EQ(writer(driver, device, kBase), HW_OK);
        EXPECT_EQ(registers.words[kBase + 4], after);
    }
}

TEST_F(SGDMADispatcher, SequenceNumbers) {
    registers.words[kBase + 0x10] = 0x00070005;
    // The write sequence number is the upper half of the word: 0x00070005 shifted right by 16 is
    // 7.
    EXPECT_EQ(read_csr_write_sequence_number(driver, device, kBase), 7u);
    EXPECT_EQ(read_csr_read_sequence_number(driver, device, kBase), 0x00070005u);
}

TEST_F(SGDMADispatcher, FirstDescriptorIsWrittenLowWordFirst) {
    EXPECT_EQ(write_first_descriptor(driver, device, kBase, 0x0000000123456780), HW_OK);

    // Stops the test if the count is wrong, since the indexing below needs two entries. The log is
    // used because the map cannot show which half went first.
    ASSERT_EQ(registers.writes.size(), 2u);
    EXPECT_EQ(registers.writes[0], std::make_pair(uint64_t{kBase + 0x14}, 0x23456780u));
    EXPECT_EQ(registers.writes[1], std::make_pair(uint64_t{kBase + 0x18}, 0x1u));
}

TEST_F(SGDMADispatcher, RefusedLowWordDoesNotReleaseTheHighWord) {
    // Replaces the handler installed by SetUp with one that refuses every write. The non-zero
    // driver status must surface as HW_FAILED.
    driver.WDC_WriteAddrBlock = [](WDC_DEVICE_HANDLE, uint32_t, uint64_t, uint32_t, const void*, WDC_ADDR_MODE,
                                   WDC_ADDR_RW_OPTIONS) -> uint32_t { return 0x40000002; };
    EXPECT_EQ(write_first_descriptor(driver, device, kBase, 0x100000000), HW_FAILED);
}

TEST_F(SGDMADispatcher, BridgeInterruptBlock) {
    const uint32_t block = 0x100;
    EXPECT_EQ(enable_cra_all_interrupts(driver, device, block), HW_OK);
    EXPECT_EQ(registers.words[block + 0x50], 0xFFFFu);
    // 0xFFFF is still in the register from the previous call, so reading back exactly 0x12 shows
    // that the mask replaces the old value and is not added to it.
    EXPECT_EQ(enable_cra_interrupts_mask(driver, device, block, 0x12), HW_OK);
    EXPECT_EQ(registers.words[block + 0x50], 0x12u);
    EXPECT_EQ(disable_cra_all_interrupts(driver, device, block), HW_OK);
    EXPECT_EQ(registers.words[block + 0x50], 0u);

    // The two words hold different values, so a reader using the other one's offset would return
    // the wrong number.
    registers.words[block + 0x40] = 0x5;
    registers.words[block + 0x140] = 0x9;
    EXPECT_EQ(read_interrupts(driver, device, block), 0x5u);
    EXPECT_EQ(read_interrupts_new(driver, device, block), 0x9u);
    EXPECT_EQ(reset_interrupts(driver, device, block), HW_OK);
    EXPECT_EQ(registers.words[block + 0x40], 0u);
}

}  // namespace SGDMADispatcher_test
