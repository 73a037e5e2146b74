// The link bandwidth a camera's image settings need, estimated on the camera-simulator board's
// camera: its connection configuration is a bit-rate code and connection count the test sets. The
// board scan reads the simulated board's product id once per process, so the test runs in a
// process of its own.

#include <gtest/gtest.h>

#include <optional>

#include "CxpGrabberTestSupport.h"
#include "VNFGLib.h"
#include "VNFGLibCamera.h"
#include "VNFGLibParameters.h"
#include "VNTestProcess.h"
#include "simulator/BandwidthUtilization.h"

namespace BandwidthUtilization_test {
namespace {

using namespace CxpGrabberTest;

constexpr uint32_t kSimulatorAlonePid = 0x100;

class BandwidthUtilization : public ::testing::Test {
protected:
    void SetUp() override {
        VN_TEST_OWN_PROCESS_SETUP();
        settingsBatch.emplace();
        ShortenLinkDiscovery();
        SetConf("DemoDevicePID", kSimulatorAlonePid);
        unsigned ids[8] = {};
        ASSERT_EQ(VNFG_Scan(ids, 8), 1);
        ASSERT_EQ(VNFG_OpenEx(0, nullptr), simulator);
    }
    void TearDown() override {
        if (IsSkipped()) return;
        VNFG_Close(simulator);
        settingsBatch.reset();
    }

    const FGHANDLE simulator = 1u << 16;
    std::optional<VNSettings::WriteBackBatch> settingsBatch;
};

TEST_F(BandwidthUtilization, IsTheFramesShareOfTheLinkCapacity) {
    const CAMHANDLE camera = ScanOne(simulator);
    ASSERT_EQ(FGSTATUS_OK, VNFG_CameraOpen2(camera, nullptr));
    // The monitor would set a link that does not come up at a high speed back to the discovery speed.
    ASSERT_EQ(FGSTATUS_OK, VNFG_SetCameraValueFloat(camera, "LowSpeedTimeout", 0.0));
    struct Case {
        const char* pixelFormat;
        int64_t connectionConfig;  // connections in bits 16-31, the bit-rate code in bits 0-15
        double frameRate;
        float percent;
    };
    // 1920 x 1080 pixels; a connection carries 1, 2, 2.5, 4 and 5 GiB/s at the codes 0x28 to 0x48.
    for (const Case c : {Case{"Mono8", 0x10028, 100.0, 19.3119f},     // 207360000 B/s of 1 GiB/s
                         Case{"Mono8", 0x10028, 600.0, 100.0f},       // more than the link carries
                         Case{"Mono8", 0x20028, 600.0, 57.9357f},     // two connections
                         Case{"Mono16", 0x20038, 100.0, 7.7248f},     // two bytes a pixel
                         Case{"RGB8", 0x40048, 100.0, 2.8968f},       // three
                         Case{"RGBA8", 0x10040, 100.0, 19.3119f},     // four
                         Case{"BayerRG8", 0x10030, 100.0, 9.6560f},   // one, as mono
                         Case{"YUV422_8", 0x10030, 100.0, 19.3119f},  // 4:2:2 sampling: two
                         Case{"Mono8", 0x10050, 100.0, 0.0f}}) {      // a code it does not know
        ASSERT_EQ(FGSTATUS_OK, VNFG_SetCameraValueInt(camera, "Width", 1920));
        ASSERT_EQ(FGSTATUS_OK, VNFG_SetCameraValueInt(camera, "Height", 1080));
        ASSERT_EQ(FGSTATUS_OK, VNFG_SetCameraValueEnum_ByValueName(camera, "PixelFormat", c.pixelFormat));
        ASSERT_EQ(FGSTATUS_OK, VNFG_SetCameraValueEnum(camera, "ConnectionConfig", c.connectionConfig));
        EXPECT_NEAR(c.percent, check_bandwidth_utilization(camera, c.frameRate), 0.001f)
            << c.pixelFormat << std::hex << " 0x" << c.connectionConfig << std::dec << " " << c.frameRate;
    }
    EXPECT_EQ(0.0f, check_bandwidth_utilization(camera + 1, 100.0)) << "no such camera";
    EXPECT_EQ(FGSTATUS_OK, VNFG_CameraClose(camera));
    EXPECT_EQ(0.0f, check_bandwidth_utilization(camera, 100.0)) << "a closed camera";
}

}  // namespace
}  // namespace BandwidthUtilization_test
