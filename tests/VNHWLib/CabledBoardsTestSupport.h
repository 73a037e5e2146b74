#pragma once

// Two software boards open in this process with VNHW_Open: the demo grabber
// in slot 0 and a camera-simulator board in slot 1, each at a PCI location of
// this test process alone, with a service endpoint nobody answers (short
// request time-out) and a short acknowledge time-out for the grabber's
// control channel. Tests plug cables between them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "DEVICE_INFO_DATA.h"
#include "SharedBoardTestSupport.h"
#include "camerasimulator/SimCameraSimulator.h"
#include "VNHWFrame.h"
#include "VNHWOpenClose.h"
#include "VNHWSimulatedBoards.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "VNSettings.h"
#include "WD_Device_Software.h"

class CabledBoardsTest : public ::testing::Test {
protected:
    static constexpr unsigned kGrabberSlot = 0;
    static constexpr unsigned kSimulatorSlot = 1;
    static constexpr uint32_t kGrabberPid = 0xFACE0200;
    // Long enough for a loaded machine to carry a command both ways, short
    // for the cases that wait for an answer that never comes.
    static constexpr int32_t kAckTimeoutUs = 250000;

    void SetUp() override {
        const char* unique = std::getenv("VN_TEST_UNIQUE");
        SharedBoardTest::SetText("VNServiceIpcAddress",
                                 std::string("VNCabledBoardsTest_") + (unique != nullptr ? unique : "local"));
        SharedBoardTest::SetU32("VNIPC.Timeouts.Socket_REQ", 100);
        VNSettings::Set<int32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG, "VNHWLib.CxpControl.DefaultTimeoutMs",
                                 kAckTimeoutUs, nullptr);
        const uint32_t bus = SharedBoardTest::UniqueBus();
        Prepare(kGrabberSlot, kGrabberPid, WD_PCI_SLOT{bus, 0, 0});
        Prepare(kSimulatorSlot, VNHW_SOFTWARE_CAMERA_SIMULATOR_PID, WD_PCI_SLOT{bus, 1, 0});
        ASSERT_EQ(HW_OK, VNHW_Open(kGrabberSlot, &grabber, false, 0));
        ASSERT_EQ(HW_OK, VNHW_Open(kSimulatorSlot, &simulator, false, 0));
    }

    void TearDown() override {
        for (unsigned slot : {kSimulatorSlot, kGrabberSlot}) {
            if (VNHW_HANDLE_STRUCT_PTRS[slot]) VNHW_Close(VNHW_HandleOfSlot(slot));
            VNHW_DEVICES_INFO[slot].Reset();
        }
    }

    static VNHW_HANDLE_STRUCT& Record(unsigned slot) { return *VNHW_HANDLE_STRUCT_PTRS[slot]; }
    static WD_Device_Software& Board(unsigned slot) {
        return *static_cast<WD_Device_Software*>(Record(slot).driverDevice);
    }
    static SimCameraSimulator& Model() { return *SimCameraSimulatorOf(Board(kSimulatorSlot)); }

    VNHWHANDLE grabber{0x1234};
    VNHWHANDLE simulator{0x1234};

private:
    static void Prepare(unsigned slot, uint32_t productId, WD_PCI_SLOT location) {
        DEVICE_INFO_DATA& entry = VNHW_DEVICES_INFO[slot];
        entry.Reset();
        entry.DevicePid = productId;
        entry.cardInfo.pciSlot = location;
        entry.cardInfo.nodeIndex = static_cast<int32_t>(slot);
    }
};
