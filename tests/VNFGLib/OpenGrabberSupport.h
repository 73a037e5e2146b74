#pragma once

// A fixture with the simulated demo board scanned and opened as grabber 0
// (handle 0x10000) in a process that runs without the service. The monitor
// thread starts and ends at once, so that nothing but the test touches the
// grabber's features.

#include <gtest/gtest.h>

#include <cstdint>

#include "FGLibTestSupport.h"
#include "VNFGLib.h"

namespace FGLibTest {

constexpr unsigned kDemoProductId = 0xFACE0200;

// Settings every open test starts from; then scans the boards.
inline void PrepareServiceLessScan() {
    SetSetting<uint32_t>(VNSettings::FT_DEBUG, "VNFGLib.ServiceLessRun", 1);
    SetSetting<uint32_t>(VNSettings::FT_CONF, "MonitorSystemState.(Default)", 0);
    unsigned ids[8] = {};
    ASSERT_GE(VNFG_Scan(ids, 8), 1);
    ASSERT_EQ(ids[0], kDemoProductId);
}

class OpenGrabber : public ::testing::Test {
protected:
    void SetUp() override {
        PrepareServiceLessScan();
        ASSERT_EQ(VNFG_OpenEx(0, nullptr), kGrabber);
    }
    void TearDown() override { VNFG_Close(kGrabber); }

    FG_HANDLE_INFO& Record() { return *FG_HANDLE_PTRS[0]; }
    // The grabber's camera count.
    uint32_t Cameras() { return Record().info.maxCameras; }
    static CAMHANDLE OnBehalfOf(uint32_t camera) { return kGrabber | ((camera + 1) << 8); }
};

}  // namespace FGLibTest
