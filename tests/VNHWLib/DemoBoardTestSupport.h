#pragma once

// The demo board opened with VNHW_Open, the way a program opens it: a PCI
// location and a service endpoint of this test process alone (see
// FakeServiceTestSupport.h). DemoBoard prepares and closes a slot of the
// board table; DemoBoardTest opens the board in slot 0 for one test.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "DEVICE_INFO_DATA.h"
#include "FakeServiceTestSupport.h"
#include "SharedBoardTestSupport.h"
#include "VNHWFrame.h"
#include "VNHWOpenClose.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "WD_Device_Software.h"

namespace DemoBoard {

constexpr uint32_t kPid = 0xFACE0200;

// The demo board's entry in `slot` of the board table, at a PCI location of
// this test process alone, ready for VNHW_Open.
inline void Prepare(unsigned slot) {
    DEVICE_INFO_DATA& entry = VNHW_DEVICES_INFO[slot];
    entry.Reset();
    entry.DevicePid = kPid;
    entry.cardInfo.pciSlot = WD_PCI_SLOT{SharedBoardTest::UniqueBus(), 0, 0};
    entry.cardInfo.nodeIndex = static_cast<int32_t>(slot);
}

// Closes the board open in `slot`, if any, and empties its entry.
inline void Close(unsigned slot) {
    if (VNHW_HANDLE_STRUCT_PTRS[slot]) VNHW_Close(VNHW_HandleOfSlot(slot));
    VNHW_DEVICES_INFO[slot].Reset();
}

}  // namespace DemoBoard

class DemoBoardTest : public ::testing::Test {
protected:
    static constexpr uint32_t kDemoPid = DemoBoard::kPid;
    static constexpr unsigned kSlot = 0;

    void SetUp() override {
        endpoint = ServiceTest::FakeService::Endpoint();
        DemoBoard::Prepare(kSlot);
    }

    void TearDown() override { DemoBoard::Close(kSlot); }

    VNHWSTATUS Open() { return VNHW_Open(kSlot, &handle, false, 0); }
    VNHW_HANDLE_STRUCT& Record() const { return *VNHW_HANDLE_STRUCT_PTRS[kSlot]; }
    WD_Device_Software& Sim() const { return *static_cast<WD_Device_Software*>(Record().driverDevice); }

    std::string endpoint;
    VNHWHANDLE handle{0x1234};
};
