// Ending the service's active state: every open board's monitor is stopped
// and its grabber CSR disabled.

#include <gtest/gtest.h>

#include "ControllerTestSupport.h"
#include "GrabberCSRControllerCXP.h"
#include "VNHWControllerAccess.h"
#include "VNHWRegisters.h"
#include "VNHWService.h"
#include "VNHWTestBoard.h"
#include "VNHW_HANDLE_STRUCT.h"

namespace ServiceDeactivate_test {
namespace {

constexpr uint64_t kCsr = 0x401000;

// The value starts as all ones, so a read that fails without storing leaves a result that matches
// neither 0 nor 1, and the caller's comparison fails as well.
uint32_t ReadCsr(VNHWHANDLE handle) {
    uint32_t value = 0xFFFFFFFF;
    EXPECT_EQ(VNHW_RegisterRead(handle, kCsr, &value, 1), HW_OK);
    return value;
}

TEST(ServiceDeactivate, DisablesTheGrabberOfEveryOpenBoard) {
    VNHWTestBoard first(0);
    VNHWTestBoard second(2);
    for (VNHWTestBoard* board : {&first, &second}) {
        board->Record().csrController =
            std::make_shared<GrabberCSRControllerCXP>(board->Record(), false, Json::Value());
        ASSERT_EQ(VNHW_CSRControllerDeviceEnable(board->Handle()), HW_OK);
        // Reading 1 here shows that the grabber was on, so the 0 after the deactivation is a
        // change and not the initial state.
        ASSERT_EQ(ReadCsr(board->Handle()), 1u);
    }
    // The lock comes first: a process without the service role gets HW_SERVICE_NOT_SERVICE_PROCESS
    // from VNHW_ServiceActivate(true).
    ASSERT_EQ(VNHW_LockService(), HW_OK);
    ASSERT_EQ(VNHW_ServiceActivate(true), HW_OK);

    // The capture starts right before the deactivation, so the count of 2 below stands for this
    // call: one StopMonitor line per open board.
    ControllerTest::LogRecords log("VNHWService");
    EXPECT_EQ(VNHW_ServiceDeactivate(), HW_OK);

    EXPECT_EQ(ReadCsr(first.Handle()), 0u);
    EXPECT_EQ(ReadCsr(second.Handle()), 0u);
    EXPECT_EQ(log.Count("StopMonitor result:  0x1000", Poco::Message::PRIO_INFORMATION), 2);
    bool active = true;
    VNHW_IsServiceActive(&active);
    EXPECT_FALSE(active);
    EXPECT_EQ(VNHW_UnlockService(), HW_OK);
}

}  // namespace
}  // namespace ServiceDeactivate_test
