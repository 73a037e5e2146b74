/*
 * Checks that LOG_HW_FIFO_STATUS reads the board only when the record asks for DMA statistics. The
 * fixture replaces the library's read call with one that notes the BAR and address of every
 * request. The test then compares that list, so no device is opened.
 */
#include <gtest/gtest.h>

#include "DriverRequest.h"
#include "VNHWFrame.h"
#include "WD_Library.h"
#include "wdlib_system.h"

namespace VNHWFifoStatus_test {
namespace {

// Register reads reaching the kernel driver, by BAR and offset.
std::vector<std::pair<uint32_t, uint64_t>> g_reads;

ssize_t RecordingRead(int, void* buffer, size_t bytes) {
    const auto* request = static_cast<const DriverRequest*>(buffer);
    g_reads.emplace_back(request->bar_id, request->device_addr);
    // Reporting the full byte count makes the read look complete to the library.
    return static_cast<ssize_t>(bytes);
}

class FifoStatusTest : public ::testing::Test {
protected:
    void SetUp() override {
        WD_SystemCalls calls = WD_DefaultSystemCalls();
        calls.read = RecordingRead;
        // Keeps the table that was in force, so that TearDown can put it back for later tests.
        m_previous = WD_SetSystemCalls(calls);
        g_reads.clear();
        driver.LoadWdLibrary("");
        card.fd = 1000;  // never reaches the system: the calls are replaced
        record.driverDevice = &card;
    }
    void TearDown() override { WD_SetSystemCalls(m_previous); }

    WD_Library driver{""};
    WD_PCI_CARD_INFO card{};
    VNHW_HANDLE_STRUCT record;

private:
    WD_SystemCalls m_previous{};
};

TEST_F(FifoStatusTest, ReadsTheFifoWordsOnlyWhileStatisticsAreLogged) {
    record.logDmaStatistics = false;
    LOG_HW_FIFO_STATUS(driver, "RD", record, 0x6000);
    EXPECT_TRUE(g_reads.empty());

    record.logDmaStatistics = true;
    LOG_HW_FIFO_STATUS(driver, "RD", record, 0x6000);
    // The base 0x6000 gives 0x6000 + 0xC first and 0x6000 + 8 second; the comparison also fixes
    // this order.
    const std::vector<std::pair<uint32_t, uint64_t>> expected = {{2, 0x600C}, {2, 0x6008}};
    EXPECT_EQ(expected, g_reads);
}

}  // namespace
}  // namespace VNHWFifoStatus_test
