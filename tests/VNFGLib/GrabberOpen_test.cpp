// Grabber open and close on the simulated demo board, without a service.

#include <gtest/gtest.h>

#include <cstdint>

#include "FGLibTestSupport.h"
#include "VNFGLib.h"

namespace {

using namespace FGLibTest;

class GrabberOpen : public ::testing::Test {
protected:
    void SetUp() override {
        SetSetting<uint32_t>(VNSettings::FT_DEBUG, "VNFGLib.ServiceLessRun", 1);
        unsigned ids[8] = {};
        ASSERT_GE(VNFG_Scan(ids, 8), 1);
        ASSERT_EQ(ids[0], 0xFACE0200u);
    }
};

TEST_F(GrabberOpen, OpensOnceAndClosesOnce) {
    const FGHANDLE handle = VNFG_OpenEx(0, nullptr);
    ASSERT_EQ(handle, 0x10000u);
    EXPECT_EQ(VNFG_OpenEx(0, nullptr), handle);
    EXPECT_EQ(VNFG_GetGrabberValueInt(handle, "CameraDiscoveryLinkMask"), 255);
    EXPECT_EQ(VNFG_Close(handle), FGSTATUS_OK);
    EXPECT_EQ(VNFG_Close(handle), FGSTATUS_UNKNOWN_HANDLE);
}

}  // namespace
