/*
 * Exercises register access on the simulated board at two levels: calls that take a board handle,
 * and lower ones that take the driver table and device directly. Values are often written at one
 * level and read at the other, which shows that both reach the same storage. Later tests install a
 * logical register space and a pair of virtual-register functions, which record their arguments so
 * that the test can compare what arrived with what was passed. The installed objects live on the
 * test's stack and are reached through pointers.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "VNHWLib.h"
#include "VNHWTestBoard.h"
#include "vnhw_regs.h"

namespace VNHWRegisterAccess_test {
namespace {

// Valid offsets run from 0 to 0x7FFFFF, so the last whole word starts at 0x7FFFFC.
constexpr uint64_t kBarSize = 0x800000;

class RegisterAccessTest : public ::testing::Test {
protected:
    VNHWTestBoard board{2};
};

TEST_F(RegisterAccessTest, Bar0WordWrittenReadsBack) {
    uint32_t value = 0xA5A55A5A;
    ASSERT_EQ(HW_OK, VNHW_RegisterWrite(board.Handle(), 0x1000, &value, 1));
    uint32_t read = 0;
    ASSERT_EQ(HW_OK, VNHW_RegisterRead(board.Handle(), 0x1000, &read, 1));
    EXPECT_EQ(0xA5A55A5Au, read);
    // The handle call names no BAR. Reading the word back through BAR 0 of the driver table shows
    // where it went.
    EXPECT_EQ(0xA5A55A5Au, VNHW_RegisterRead32(board.Driver(), board.Record().driverDevice, 0, 0x1000));
}

TEST_F(RegisterAccessTest, Bar2PresetCapabilitiesReadThroughBlockCall) {
    uint32_t capabilities = 0;
    // Nothing is written first: the value is one the simulated board starts with. The last
    // argument of the block calls counts bytes, while VNHW_RegisterRead above counts words.
    ASSERT_EQ(HW_OK, VNHW_RegisterRead_block(board.Handle(), 2, 0x5010, &capabilities, 4));
    EXPECT_EQ(0xA0201u, capabilities);
}

TEST_F(RegisterAccessTest, AccessPastTheBarFails) {
    uint32_t value = 0;
    // The last word of the block is still inside.
    EXPECT_EQ(HW_OK, VNHW_RegisterRead_block(board.Handle(), 0, kBarSize - 4, &value, 4));
    // Four bytes from kBarSize - 3 would end at 0x800001, one byte past the BAR. The driver's own
    // error code shows here, whereas the block calls below turn it into HW_NOT_FOUND.
    EXPECT_EQ(WD_SIM_OUT_OF_MEMORY, board.Driver().WDC_ReadAddrBlock(board.Record().driverDevice, 0, kBarSize - 3, 4,
                                                                     &value, WDC_MODE_32, WDC_ADDR_RW_DEFAULT));
    EXPECT_EQ(HW_NOT_FOUND, VNHW_RegisterRead_block(board.Handle(), 0, kBarSize - 3, &value, 4));
    EXPECT_EQ(HW_NOT_FOUND, VNHW_RegisterWrite_block(board.Handle(), 0, kBarSize, &value, 4));
    // The single reads return the register's content itself, so a failure can only show as a
    // marker value. The writes return a status and give HW_FAILED.
    EXPECT_EQ(VNHW_READ32_REFUSED, VNHW_RegisterRead32(board.Driver(), board.Record().driverDevice, 0, kBarSize));
    EXPECT_EQ(HW_FAILED, VNHW_RegisterWrite32(board.Driver(), board.Record().driverDevice, 0, kBarSize, 1));
    EXPECT_EQ(HW_FAILED,
              VNHW_RegisterWrite8_block(board.Driver(), board.Record().driverDevice, 0, kBarSize, &value, 1));
    EXPECT_EQ(VNHW_READ8_FAILED, VNHW_RegisterRead8(board.Driver(), board.Record().driverDevice, 0, kBarSize));
}

// Byte counts are rounded down to whole words and the call still reports HW_OK: 6 bytes move one
// word, 3 bytes move none. A caller cannot tell from the status that the tail was left out.
TEST_F(RegisterAccessTest, ByteCountsMoveWholeWordsOnly) {
    uint32_t pattern[2] = {0x11223344, 0x55667788};
    ASSERT_EQ(HW_OK, VNHW_RegisterWriteByte(board.Handle(), 0x2000, pattern, 8));

    uint8_t buffer[8];
    // 0xEE occurs nowhere in the pattern, so a byte still holding it was not written.
    std::fill(std::begin(buffer), std::end(buffer), 0xEE);
    EXPECT_EQ(HW_OK, VNHW_RegisterReadByte(board.Handle(), 0x2000, buffer, 6));
    // The low byte of 0x11223344 comes first, in little-endian order, so the buffer starts with
    // 0x44 and the word ends with 0x11.
    EXPECT_EQ(0x44, buffer[0]);
    EXPECT_EQ(0x11, buffer[3]);
    EXPECT_EQ(0xEE, buffer[4]);  // only one word was read

    std::fill(std::begin(buffer), std::end(buffer), 0xEE);
    EXPECT_EQ(HW_OK, VNHW_RegisterReadByte(board.Handle(), 0x2000, buffer, 3));
    EXPECT_EQ(0xEE, buffer[0]);  // nothing was read
}

TEST_F(RegisterAccessTest, ByteAccessOfTheDriverTable) {
    uint8_t bytes[3] = {0x01, 0x02, 0x03};
    // The byte calls accept an address that is not word aligned. The three bytes land at 0x3001 to
    // 0x3003, so 0x3002 holds 0x02.
    ASSERT_EQ(HW_OK, VNHW_RegisterWrite8_block(board.Driver(), board.Record().driverDevice, 1, 0x3001, bytes, 3));
    EXPECT_EQ(0x02u, VNHW_RegisterRead8(board.Driver(), board.Record().driverDevice, 1, 0x3002));
    uint8_t back[3] = {};
    ASSERT_EQ(HW_OK, VNHW_RegisterRead8_block(board.Driver(), board.Record().driverDevice, 3, 0x3001, back, 3));
    EXPECT_EQ(0x03, back[2]);  // BARs 1 to 5 share one block
}

TEST_F(RegisterAccessTest, BadArgumentsAreRefusedWithoutTouchingTheBoard) {
    EXPECT_EQ(HW_WRONG_PARAMETER, VNHW_RegisterRead(board.Handle(), 0, nullptr, 1));
    EXPECT_EQ(HW_WRONG_PARAMETER, VNHW_RegisterWriteByte(board.Handle(), 0, nullptr, 4));
    uint32_t value = 0;
    EXPECT_EQ(HW_WRONG_PARAMETER, VNHW_RegisterReadByte(board.Handle(), 0, &value, -4));
    // A size of zero does not excuse a null buffer.
    EXPECT_EQ(HW_WRONG_PARAMETER, VNHW_RegisterRead_block(board.Handle(), 0, 0, nullptr, 0));
}

TEST(DriverTableFamilyTest, ClosedDeviceGivesItsMarkers) {
    WD_Library_SoftwareSimulator driver("");
    driver.LoadWdLibrary("");
    uint32_t value = 0;
    // A null device has its own marker for 32-bit reads, different from the one for an offset past
    // the BAR. The 8-bit read uses one marker for both, and the 32-bit write tells them apart as
    // HW_NOT_FOUND and HW_FAILED.
    EXPECT_EQ(VNHW_READ32_NOT_OPEN, VNHW_RegisterRead32(driver, nullptr, 0, 0));
    EXPECT_EQ(HW_NOT_FOUND, VNHW_RegisterWrite32(driver, nullptr, 0, 0, 1));
    EXPECT_EQ(HW_NOT_FOUND, VNHW_RegisterRead_block(driver, nullptr, 0, 0, &value, 1));
    EXPECT_EQ(HW_NOT_FOUND, VNHW_RegisterWrite_block(driver, nullptr, 0, 0, &value, 1));
    EXPECT_EQ(HW_NOT_FOUND, VNHW_RegisterRead8_block(driver, nullptr, 0, 0, &value, 1));
    EXPECT_EQ(HW_NOT_FOUND, VNHW_RegisterWrite8_block(driver, nullptr, 0, 0, &value, 1));
    EXPECT_EQ(VNHW_READ8_FAILED, VNHW_RegisterRead8(driver, nullptr, 0, 0));
}

// A logical register space that records what reaches it.
class FakeLogicalRegs : public IHardwareLogicalRegs {
public:
    // Fills one byte whatever size is asked, so a test that checks the data should read a single
    // byte.
    uint32_t VNHW_Read(void* buffer, int64_t address, int64_t size) override {
        lastAddress = address;
        lastSize = size;
        *static_cast<uint8_t*>(buffer) = 0x5A;
        return HW_OK;
    }
    uint32_t VNHW_Write(const void*, int64_t address, int64_t size) override {
        lastAddress = address;
        lastSize = size;
        // An error on purpose: the test sees from it that the status of the installed space is
        // passed on unchanged.
        return HW_TIMEOUT;
    }
    // The name is ignored and one address is kept, so a second registration would replace the
    // first.
    uint32_t VNHW_RegisterKnownAddress(const char*, int64_t address) override {
        known = address;
        return HW_OK;
    }
    uint32_t VNHW_GetKnownAddress(const char*, int64_t* address) const override {
        // A negative address means that nothing has been registered yet, and the caller's variable
        // is then left alone.
        if (known < 0) return HW_NOT_FOUND;
        *address = known;
        return HW_OK;
    }

    int64_t lastAddress = -1;
    int64_t lastSize = -1;
    int64_t known = -1;
};

TEST_F(RegisterAccessTest, LogicalRegistersNeedAnInstalledSpace) {
    uint8_t byte = 0;
    int64_t address = 0;
    EXPECT_EQ(HW_OPERATION_NOTIMPLEMENTED, VNHW_LogicalRegisterReadByte(board.Handle(), 0x10, &byte, 1));
    EXPECT_EQ(HW_OPERATION_NOTIMPLEMENTED, VNHW_LogicalRegisterWriteByte(board.Handle(), 0x10, &byte, 1));
    EXPECT_EQ(HW_OPERATION_NOTIMPLEMENTED, VNHW_RegisterKnownAddress(board.Handle(), "A", 1));
    EXPECT_EQ(HW_OPERATION_NOTIMPLEMENTED, VNHW_GetKnownAddress(board.Handle(), "A", &address));

    FakeLogicalRegs regs;
    // The board holds a pointer to this local object, so it is uninstalled again with nullptr
    // before the object goes out of scope.
    ASSERT_EQ(HW_OK, VNHW_SetIHardwareLogicalRegs(board.Handle(), &regs));
    EXPECT_EQ(HW_OK, VNHW_LogicalRegisterReadByte(board.Handle(), 0x10, &byte, 1));
    EXPECT_EQ(0x5A, byte);
    EXPECT_EQ(0x10, regs.lastAddress);
    EXPECT_EQ(HW_TIMEOUT, VNHW_LogicalRegisterWriteByte(board.Handle(), 0x20, &byte, 3));
    EXPECT_EQ(3, regs.lastSize);
    EXPECT_EQ(HW_NOT_FOUND, VNHW_GetKnownAddress(board.Handle(), "DeviceLinkCommandTimeout", &address));
    EXPECT_EQ(HW_OK, VNHW_RegisterKnownAddress(board.Handle(), "DeviceLinkCommandTimeout", 0x4000));
    EXPECT_EQ(HW_OK, VNHW_GetKnownAddress(board.Handle(), "DeviceLinkCommandTimeout", &address));
    EXPECT_EQ(0x4000, address);

    ASSERT_EQ(HW_OK, VNHW_SetIHardwareLogicalRegs(board.Handle(), nullptr));
    EXPECT_EQ(HW_OPERATION_NOTIMPLEMENTED, VNHW_LogicalRegisterReadByte(board.Handle(), 0x10, &byte, 1));
}

// Virtual-register functions that record their arguments.
struct VirtualRegsCall {
    uint32_t handle = 0;
    int link = -1;
    uint64_t address = 0;
    void* context = nullptr;
};

// The context pointer leads back to the test's record, as a plain function has no state of its
// own. The return value 0x77 and the size of 4 are distinctive answers that the caller must
// receive unchanged.
uint32_t VirtualRead(VNHWHANDLE device, int link, uint64_t address, void* buffer, uint32_t* size, void* context) {
    auto* call = static_cast<VirtualRegsCall*>(context);
    *call = {device.value(), link, address, context};
    *static_cast<uint32_t*>(buffer) = 0xC0FFEE;
    *size = 4;
    return 0x77;
}

uint32_t VirtualWrite(VNHWHANDLE device, int link, uint64_t address, const void*, uint32_t* size, void* context) {
    auto* call = static_cast<VirtualRegsCall*>(context);
    *call = {device.value(), link, address, context};
    *size = 0;
    return 0x78;
}

TEST_F(RegisterAccessTest, BootstrapEntryPointsReachTheVirtualRegisters) {
    uint32_t value = 0;
    uint32_t size = 4;
    EXPECT_EQ(VNHW_NO_VIRTUAL_REGS, HW_READ_BOOTSTRAP_REGS_IMPL(board.Handle(), 0, 0x4000, &value, &size));
    EXPECT_EQ(VNHW_NO_VIRTUAL_REGS, HW_WRITE_BOOTSTRAP_REGS_IMPL(board.Handle(), 0, 0x4000, &value, &size));

    VirtualRegsCall call;
    ASSERT_EQ(HW_OK, VNHW_SetSoftwareVirtualRegsInterfaces(board.Handle(), VirtualRead, VirtualWrite, &call));
    // Starts at 8 so that the 4 set by the callback can be seen to come back through the same
    // pointer.
    size = 8;
    EXPECT_EQ(0x77u, HW_READ_BOOTSTRAP_REGS_IMPL(board.Handle(), 3, 0x4008, &value, &size));
    EXPECT_EQ(0xC0FFEEu, value);
    EXPECT_EQ(4u, size);
    EXPECT_EQ(board.Handle().value(), call.handle);
    EXPECT_EQ(3, call.link);
    EXPECT_EQ(0x4008u, call.address);
    EXPECT_EQ(&call, call.context);

    // Different link, address and status than in the read, so a mix-up of the two functions would
    // show.
    EXPECT_EQ(0x78u, HW_WRITE_BOOTSTRAP_REGS_IMPL(board.Handle(), 1, 0x10, &value, &size));
    EXPECT_EQ(0u, size);
    EXPECT_EQ(1, call.link);
}

}  // namespace
}  // namespace VNHWRegisterAccess_test
