#pragma once

// The demo board in slot 0 of the board table, opened with VNHW_Open: a PCI
// location and a service endpoint of this test process alone (see
// FakeServiceTestSupport.h).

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

class DemoBoardTest : public ::testing::Test {
protected:
    static constexpr uint32_t kDemoPid = 0xFACE0200;
    static constexpr unsigned kSlot = 0;

    void SetUp() override {
        endpoint = ServiceTest::FakeService::Endpoint();
        DEVICE_INFO_DATA& entry = VNHW_DEVICES_INFO[kSlot];
        entry.Reset();
        entry.DevicePid = kDemoPid;
        entry.cardInfo.pciSlot = WD_PCI_SLOT{SharedBoardTest::UniqueBus(), 0, 0};
        entry.cardInfo.nodeIndex = static_cast<int32_t>(kSlot);
    }

    void TearDown() override {
        if (VNHW_HANDLE_STRUCT_PTRS[kSlot]) VNHW_Close(VNHW_HandleOfSlot(kSlot));
        VNHW_DEVICES_INFO[kSlot].Reset();
    }

    VNHWSTATUS Open() { return VNHW_Open(kSlot, &handle, false, 0); }
    VNHW_HANDLE_STRUCT& Record() const { return *VNHW_HANDLE_STRUCT_PTRS[kSlot]; }
    WD_Device_Software& Sim() const { return *static_cast<WD_Device_Software*>(Record().driverDevice); }

    std::string endpoint;
    VNHWHANDLE handle{0x1234};
};
