// The flash calls: local access on the simulated board, and the text
// requests a client of a shared board sends to the service.

#include "FakeServiceTestSupport.h"
#include "Internal/VNHWServiceRequester.h"
#include "SerialFlash.h"
#include "flash/SimSerialFlashModel.h"
#include "VNHWFlashAccess.h"
#include "VNHWTestBoard.h"
#include "VNIPC.h"
#include "VNSettings.h"
#include "WD_Device_Software.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace VNHWFlashAccess_test {
namespace {

constexpr unsigned int kSize = SimSerialFlashModel::kSize;

// The same seed gives the same bytes on every run, so a failure can be repeated. Each byte is the
// low 8 bits of one generator output.
std::vector<uint8_t> RandomBytes(size_t length, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(length);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    return bytes;
}

// Opens a simulated board and prepares its flash access, keeping hold of the flash model so that
// tests can inject faults and see which sectors were erased.
class FlashAccess : public ::testing::Test {
protected:
    void SetUp() override {
        // The cast relies on the test board's device being the software one.
        model = SimSerialFlashOf(*static_cast<WD_Device_Software*>(board.Record().driverDevice));
        // A failed assertion here ends SetUp and keeps the test body from running with a null
        // model.
        ASSERT_NE(model, nullptr);
        VNHW_HANDLE_STRUCT& record = board.Record();
        // The flash state is tied to the device before it is initialised, because the calls under
        // test get only a handle and must find both through the record.
        record.flash.driver_device = record.driverDevice;
        alt_epcs_flash_init(board.Driver(), record.driverDevice, record.flash);
    }

    VNHWTestBoard board;
    std::shared_ptr<SimSerialFlashModel> model;
};

TEST_F(FlashAccess, WriteReadValidateAtTheStartAndAtHalfSize) {
    for (unsigned int address : {0u, kSize / 2}) {
        SCOPED_TRACE(address);
        // The seed follows the address, so the two places hold different data and a read from the
        // wrong one would not match.
        const auto data = RandomBytes(700, address + 1);
        ASSERT_EQ(VNHW_WriteFlash(board.Handle(), address, data.data(), 700, false), HW_OK);
        std::vector<uint8_t> back(700);
        ASSERT_EQ(VNHW_ReadFlash(board.Handle(), address, back.data(), 700, false), HW_OK);
        EXPECT_EQ(back, data);
        EXPECT_EQ(VNHW_ValidateFlash(board.Handle(), address, data.data(), 700), HW_OK);
    }
}

TEST_F(FlashAccess, FailuresAreReportedByStatus) {
    const auto data = RandomBytes(32, 9);
    uint8_t buffer[32] = {};
    // Handles for the eight slots run from 0x100 to 0x107, so 0x108 and 0x0FF lie just outside on
    // either side. Slot 5 has a valid handle but no open board, which gives a different status.
    EXPECT_EQ(VNHW_ReadFlash(VNHWHANDLE(0x108), 0, buffer, 32, false), HW_NOT_FOUND);
    EXPECT_EQ(VNHW_WriteFlash(VNHWHANDLE(0x0FF), 0, data.data(), 32, false), HW_NOT_FOUND);
    EXPECT_EQ(VNHW_ValidateFlash(VNHWHANDLE(0x108), 0, data.data(), 32), HW_NOT_FOUND);
    EXPECT_EQ(VNHW_ReadFlash(VNHW_HandleOfSlot(5), 0, buffer, 32, false), HW_DEVICE_NOT_OPEN);

    EXPECT_EQ(VNHW_WriteFlash(board.Handle(), 1, data.data(), 32, false), HW_FAILED);
    // 32 bytes from kSize - 16 would run 16 bytes past the end.
    EXPECT_EQ(VNHW_WriteFlash(board.Handle(), kSize - 16, data.data(), 32, false), HW_FAILED);
    // Both writes must be refused before the erase step; a late refusal would already have
    // destroyed data.
    EXPECT_TRUE(model->ErasedSectors().empty());
    EXPECT_EQ(VNHW_ReadFlash(board.Handle(), kSize, buffer, 32, false), HW_FAILED);
    EXPECT_EQ(VNHW_ValidateFlash(board.Handle(), kSize - 16, data.data(), 32), HW_FAILED);
    EXPECT_EQ(VNHW_ValidateFlash(board.Handle(), 0, data.data(), 32), HW_FAILED);  // differs

    // Cuts the wait for the core to 1 ms, so that the core that never gets ready fails quickly.
    // The status is then HW_TIMEOUT, which callers can tell from the HW_FAILED of a bad range.
    board.Record().flash.poll_limits.spiReady = std::chrono::milliseconds(1);
    model->SetFault(SimSerialFlashModel::Fault::CoreNeverReady);
    EXPECT_EQ(VNHW_ReadFlash(board.Handle(), 0, buffer, 32, false), HW_TIMEOUT);
    EXPECT_EQ(VNHW_ValidateFlash(board.Handle(), 0, data.data(), 32), HW_TIMEOUT);
}

using ServiceTest::FakeService;

// Marks the record as a client of a shared board, which turns unforced reads and writes into
// service requests. The base SetUp still runs first, so the local flash works too and tests can
// prove whether it was used.
class SharedFlashAccess : public FlashAccess {
protected:
    void SetUp() override {
        FlashAccess::SetUp();
        board.Record().InterruptSharing = 1;  // a client of a shared board
        board.Record().ServiceProcess = 0;
    }
};

// Each read sends the text request and turns the reply into bytes, or
// refuses it leaving the buffer untouched.
TEST_F(SharedFlashAccess, ReadsAreServiceRequests) {
    struct Case {
        const char* reply;
        VNHWSTATUS status;
        // What the two-byte buffer holds after the call; 0xEE is the fill value and means nothing
        // was written.
        std::vector<uint8_t> bytes;
    };
    // The first two rows show that a 0x prefix is optional and that digits may be in either case:
    // "0x0a0B" becomes 0x0A, 0x0B.
    const Case cases[] = {
        {"T:ACK:0x0a0B", HW_OK, {0x0A, 0x0B}},     {"T:ACK:ff00", HW_OK, {0xFF, 0x00}},
        {"T:ACK:0a0b0c", HW_FAILED, {0xEE, 0xEE}},  // three bytes for two
        {"T:ACK:0a0", HW_FAILED, {0xEE, 0xEE}},     // odd digit count
        {"T:ACK:0g0b", HW_FAILED, {0xEE, 0xEE}},    // not a hexadecimal digit
        {"T:NACK:", HW_FAILED, {0xEE, 0xEE}},      {"", HW_FAILED, {0xEE, 0xEE}},
    };
    std::deque<std::string> replies;
    // Replies are queued in the order of the cases, so each read below meets its own reply.
    for (const Case& c : cases) replies.push_back(c.reply);
    FakeService service(replies);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        std::vector<uint8_t> buffer(2, 0xEE);
        EXPECT_EQ(VNHW_ReadFlash(board.Handle(), 0x7F0000, buffer.data(), 2, false), c.status);
        EXPECT_EQ(buffer, c.bytes);
    }
    const auto requests = service.Requests();
    // One request per case: a refused reply is not followed by a second attempt.
    ASSERT_EQ(requests.size(), std::size(cases));
    // Handle 0x100 and address 0x7F0000 travel as lower-case hexadecimal without a prefix,
    // followed by the byte count.
    for (const std::string& request : requests) EXPECT_EQ(request, "T:FlashRead:HWHANDLE:100:7f0000:2");
}

TEST_F(SharedFlashAccess, WritesAreServiceRequests) {
    FakeService service({"T:ACK:", "T:NACK:"});
    // The second byte shows that a leading zero is kept: the data is sent as "ab01", not "ab1".
    const uint8_t data[2] = {0xAB, 0x01};
    EXPECT_EQ(VNHW_WriteFlash(board.Handle(), 0x7F0000, data, 2, false), HW_OK);
    EXPECT_EQ(VNHW_WriteFlash(board.Handle(), 0x800000, data, 2, false), HW_FAILED);
    EXPECT_EQ(service.Requests(), (std::vector<std::string>{"T:FlashWrite:HWHANDLE:100:7f0000:ab01",
                                                            "T:FlashWrite:HWHANDLE:100:800000:ab01"}));
    // Even the refused write did not fall back to the local flash.
    EXPECT_TRUE(model->ErasedSectors().empty());
}

// Local access, the force setting and compares stay in this process.
TEST_F(SharedFlashAccess, LocalAccessAndComparesDoNotAskTheService) {
    // There are no replies to give, and the test ends by checking that no request arrived.
    FakeService service({});
    const auto data = RandomBytes(64, 5);
    // The last argument forces local access although the record is marked as shared.
    ASSERT_EQ(VNHW_WriteFlash(board.Handle(), kSize / 2, data.data(), 64, true), HW_OK);
    std::vector<uint8_t> back(64);
    ASSERT_EQ(VNHW_ReadFlash(board.Handle(), kSize / 2, back.data(), 64, true), HW_OK);
    EXPECT_EQ(back, data);
    // Validation has no force argument and compares locally even for a client.
    EXPECT_EQ(VNHW_ValidateFlash(board.Handle(), kSize / 2, data.data(), 64), HW_OK);

    board.Record().ServiceProcess = 1;  // the service itself reads its flash
    // InterruptSharing is still 1 here, so ServiceProcess alone keeps this unforced read local.
    ASSERT_EQ(VNHW_ReadFlash(board.Handle(), kSize / 2, back.data(), 64, false), HW_OK);
    EXPECT_EQ(back, data);
    EXPECT_TRUE(service.Requests().empty());
}

}  // namespace
}  // namespace VNHWFlashAccess_test
