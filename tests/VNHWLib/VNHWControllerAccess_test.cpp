// Controller-access calls: what each call answers for handles without an
// open board, for boards without the controller, and the device and link
// locks.

#include <functional>
#include <string>
#include <vector>

#include "DemoBoardTestSupport.h"
#include "GrabberCSRControllerCXP.h"
#include "RegisterTrace.h"
#include "blocks/SimMemoryModule.h"
#include "VNFlexMutex.h"
#include "VNHWControllerAccess.h"
#include "VNHWSharedObjectNames.h"

namespace VNHWControllerAccess_test {
namespace {

// A call bound to fixed arguments, so that one loop can try many functions with the same unusable
// handle. The name goes into the failure message.
struct StatusCase {
    const char* name;
    std::function<VNHWSTATUS(VNHWHANDLE)> call;
};

// The arguments are plausible values, which leaves the handle as the reason for a refusal. Calls
// that return something other than a status are checked separately.
const std::vector<StatusCase> kStatusCalls = {
    {"SetHeartbeatPeriod", [](VNHWHANDLE h) { return VNHW_SetHeartbeatPeriod(h, 1000.0); }},
    {"SetHeartbeatPaused", [](VNHWHANDLE h) { return VNHW_SetHeartbeatPaused(h, true); }},
    {"SetHeartbeatsThrottling", [](VNHWHANDLE h) { return VNHW_SetHeartbeatsThrottling(h, 2); }},
    {"ChannelControlWrite", [](VNHWHANDLE h) { return VNHW_ChannelControlWrite(h, 0, 0, 0); }},
    {"LockDeviceToProcess", [](VNHWHANDLE h) { return VNHW_LockDeviceToProcess(h); }},
    {"ResetLink", [](VNHWHANDLE h) { return VNHW_ResetLink(h, 0); }},
    {"SpeedControlChangeSpeed", [](VNHWHANDLE h) { return VNHW_SpeedControlChangeSpeed(h, 0, 1); }},
    {"RemotePortTransfer",
     [](VNHWHANDLE h) {
         // Gives the transfer a real 4-byte target, so a null buffer cannot be what it is refused
         // for.
         uint32_t word = 0;
         return VNHW_RemotePortTransfer(h, 0, 0, &word, 4, 1, 0xFFFFFFFF, DeviceToHost, true, nullptr);
     }},
    {"HWCxpCmdCallbackRegister", [](VNHWHANDLE h) { return VNHW_HWCxpCmdCallbackRegister(h, nullptr, nullptr); }},
};

TEST(ControllerAccessHandles, HandleOutsideTheTableIsNotFound) {
    for (const StatusCase& c : kStatusCalls) EXPECT_EQ(c.call(VNHWHANDLE(0x108)), HW_NOT_FOUND) << c.name;
    // Calls without a status need a value that stands for failure: all ones for addresses and the
    // generation, null for controllers, and false for the speed query.
    EXPECT_EQ(VNHW_DecoderAddress(VNHWHANDLE(0x108)), 0xFFFFFFFFu);
    EXPECT_EQ(VNHW_HostIPAddress(VNHWHANDLE(0xFF)), 0xFFFFFFFFu);
    EXPECT_EQ(VNHW_GetDeviceGeneration(VNHWHANDLE(0x108)), 0xFFFFFFFFu);
    EXPECT_EQ(VNHW_ArbiterController(VNHWHANDLE(0x108)), nullptr);
    EXPECT_EQ(VNHW_AdcReadoutMemory(VNHWHANDLE(0x108)), nullptr);
    EXPECT_FALSE(VNHW_HostIPIsSpeedSupported(VNHWHANDLE(0x108), 1));
}

// Handle 0x107 lies inside the table, but its slot has no board. This is told apart from a handle
// outside it, so callers can see whether opening a board would help.
TEST(ControllerAccessHandles, FreeSlotIsNotOpen) {
    for (const StatusCase& c : kStatusCalls) {
        if (std::string(c.name) == "HWCxpCmdCallbackRegister") continue;  // appends to the placeholder
        EXPECT_EQ(c.call(VNHWHANDLE(0x107)), HW_DEVICE_NOT_OPEN) << c.name;
    }
    // The temperature query does not make that distinction and answers HW_NOT_FOUND for a free
    // slot as well.
    uint32_t temperature = 0;
    EXPECT_EQ(VNHW_InfoTemperature(VNHWHANDLE(0x107), temperature), HW_NOT_FOUND);
}

using ControllerAccessTest = DemoBoardTest;

// The demo board has no controller for heartbeats, and the call says so instead of pretending
// success. The temperature query on the same board succeeds, so the status belongs to the
// controller and not to the handle.
TEST_F(ControllerAccessTest, MissingControllerIsReportedNotHidden) {
    ASSERT_EQ(Open(), HW_OK);
    EXPECT_EQ(VNHW_SetHeartbeatPeriod(handle, 1000.0), HW_NOT_FOUND);
    uint32_t temperature = 0;
    EXPECT_EQ(VNHW_InfoTemperature(handle, temperature), HW_OK);
}

TEST_F(ControllerAccessTest, DemoBoardGivesItsMemoryModulesPartNumber) {
    ASSERT_EQ(Open(), HW_OK);
    std::string part;
    EXPECT_EQ(VNHW_GetDDRPartNumber(handle, part), HW_OK);
    EXPECT_EQ(part, SimMemoryModule::kPartNumber);
}

// Locking several links is not all or nothing. The call succeeds with the links it could get and
// clears the bits of the others in the caller's mask.
TEST_F(ControllerAccessTest, LinkHeldElsewhereIsDroppedFromTheMask) {
    // Set before Open so that the board is opened with this kind of lock. An interprocess lock is
    // found by name, which lets the test hold one from outside the board.
    SharedBoardTest::SetU32("Serialize.VNHW_HANDLE.DeviceMutex", VN_FlexMutex::VNIpc);
    ASSERT_EQ(Open(), HW_OK);
    // Has to be built exactly as the library builds it, or the two sides would hold different
    // locks and nothing would collide.
    const std::string link2 = ConstructUniqueLinkString(Record(), 2) + VNHW_LINK_MUTEX_SUFFIX;
    VN_FlexMutex other(VN_FlexMutex::VNIpc, link2.c_str());
    ASSERT_TRUE(other.ipcMutex().try_lock(link2));

    // Bits 0 and 2 ask for links 0 and 2. Link 2 is held above, so 0x5 without 0x4 leaves 0x1.
    uint32_t mask = 0x5;
    EXPECT_EQ(VNHW_LockLinksToProcess(handle, &mask), HW_OK);
    EXPECT_EQ(mask, 0x1u);
    // The reduced mask is passed on, so that only the link really obtained is released.
    EXPECT_EQ(VNHW_UnlockLinksFromProcess(handle, mask), HW_OK);
    other.ipcMutex().unlock();
}

// A lock of the Fast kind gives HW_OPERATION_BLOCKED. The second call shows that the first left
// nothing behind that changes the answer.
TEST_F(ControllerAccessTest, FastDeviceLockCannotBeTried) {
    SharedBoardTest::SetU32("Serialize.VNHW_HANDLE.DeviceMutex", VN_FlexMutex::Fast);
    ASSERT_EQ(Open(), HW_OK);
    EXPECT_EQ(VNHW_LockDeviceToProcess(handle), HW_OPERATION_BLOCKED);
    EXPECT_EQ(VNHW_LockDeviceToProcess(handle), HW_OPERATION_BLOCKED);
}

}  // namespace

namespace {

// Follows a device reset through the registers: it should write once to the decoder of each link
// in use and then give back the link locks.
TEST_F(ControllerAccessTest, ServiceResetWritesEachLinkDecoderAndFreesTheLinks) {
    ASSERT_EQ(Open(), HW_OK);
    // Set directly on the record, together with the controller below, to put the board into the
    // state this reset path is tested in.
    Record().ServiceProcess = 1;
    Json::Value section;
    section["bar"] = 0;
    section["base_address"] = "0x300000";
    Record().csrController = std::make_shared<GrabberCSRControllerCXP>(Record(), true, section);
    const uint32_t csr = VNHW_FG_CSR_Address(handle);
    const uint32_t decoder = VNHW_DecoderAddress(handle);
    if (csr == 0xFFFFFFFFu || decoder == 0xFFFFFFFFu) GTEST_SKIP() << "the demo board has no CSR or decoder block";
    // The register 12 bytes into the CSR block is given the link count, 2, and this determines how
    // many decoders the reset visits.
    uint32_t links = 2;
    ASSERT_EQ(VNHW_RegisterWrite(handle, uint64_t{csr} + 12, &links, 1), HW_OK);
    auto trace = std::make_shared<RegisterTrace>();
    // The trace covers three decoder blocks of 4096 bytes although two links are in use, so a
    // write to one block too many would be recorded as well.
    ASSERT_TRUE(Sim().AttachRegisterModel(0, decoder, 3 * 4096, trace));
    uint32_t mask = 0x3;
    ASSERT_EQ(VNHW_LockLinksToProcess(handle, &mask), HW_OK);

    EXPECT_EQ(VNHW_ResetDevice(handle), HW_OK);
    // Offsets count from the decoder's base. Link 0 is written at 52 and link 1 one block further,
    // at 4096 + 52 = 4148, each with 255.
    const std::vector<RegisterTrace::Entry> expected = {{52, 255}, {4096 + 52, 255}};
    EXPECT_EQ(trace->Writes(), expected);
    EXPECT_EQ(VNHW_LockLinksToProcess(handle, &mask), HW_OK);
    EXPECT_EQ(mask, 0x3u) << "the reset released the links";
}

// Unlike the calls in the table above, a reset answers HW_NOT_FOUND for an unopened slot too.
TEST_F(ControllerAccessTest, ResetOfAClosedSlotIsNotFound) {
    EXPECT_EQ(VNHW_ResetDevice(VNHWHANDLE(0x100)), HW_NOT_FOUND);
    EXPECT_EQ(VNHW_ResetDevice(VNHWHANDLE(0x108)), HW_NOT_FOUND);
}

}  // namespace
}  // namespace VNHWControllerAccess_test
