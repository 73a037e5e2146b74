// The customer's QRT board, simulated as product 0xFACE0240: it opens as its
// own device class with its own grabber description, whose features the
// simulated board backs, and has no cameras on links of the library's. The
// board scan reads the simulated board's product id once per process, so the
// test runs in a process of its own (OWN_PROCESS in CMakeLists.txt).

#include <gtest/gtest.h>

#include "FGLibTestSupport.h"
#include "VNFGLib.h"
#include "VNTestProcess.h"
#include "device/VNFG_PelmarQRT_Device.h"
#include "records/FG_HANDLE_INFO.h"
#include "streams/StreamControl.h"

namespace QrtGrabber_test {
namespace {

using namespace FGLibTest;

constexpr FGHANDLE kGrabber = 0x10000;

TEST(QrtGrabber, OpensWithItsOwnDescriptionAndNoLinkFeatures) {
    VN_TEST_OWN_PROCESS();
    SetSetting<uint32_t>(VNSettings::FT_DEBUG, "VNFGLib.ServiceLessRun", 1);
    SetSetting<uint32_t>(VNSettings::FT_CONF, "MonitorSystemState.(Default)", 0);
    SetSetting<uint32_t>(VNSettings::FT_CONF, "DemoDevicePID", 0x240);
    unsigned ids[8] = {};
    ASSERT_GE(VNFG_Scan(ids, 8), 1);
    ASSERT_EQ(ids[0], 0xFACE0240u);
    ASSERT_EQ(VNFG_OpenEx(0, nullptr), kGrabber);
    EXPECT_NE(dynamic_cast<VNFG_PelmarQRT_Device*>(FG_HANDLE_PTRS[0]->device.get()), nullptr);

    // What the open wrote into the grabber's features reads back.
    EXPECT_EQ(VNFG_GetGrabberValueInt(kGrabber, "CameraDiscoveryLinkMask"), 255);
    EXPECT_EQ(VNFG_GetGrabberValueInt(kGrabber, "MaxLinks"), FG_HANDLE_PTRS[0]->maxAvailableLinks);
    // A simulated board sits in the slot it is built for.
    EXPECT_EQ(VNFG_GetGrabberValueInt(kGrabber, "DevicePciGenerationMin"),
              VNFG_GetGrabberValueInt(kGrabber, "DevicePciGeneration"));
    EXPECT_EQ(VNFG_GetGrabberValueInt(kGrabber, "DevicePciLanesMin"), 4);
    int64_t value = 0;
    for (const char* name :
         {"DeviceTemperature", "MonitorSystemStatePeriod", "CameraSelector", "Width", "PixelFormat", "CRCErrorCounter"})
        EXPECT_EQ(VNFG_GetGrabberValue(kGrabber, name, &value), FGSTATUS_OK) << name;
    for (const char* name : {"PoCXP0", "ConnectionSpeed", "CxpRemoteTransferAllOptions", "GevMACAddress"})
        EXPECT_EQ(VNFG_GetGrabberValue(kGrabber, name, &value), FGSTATUS_WRONG_PARAMETER_NAME) << name;

    CAMHANDLE cameras[16];
    int count = 16;
    EXPECT_EQ(VNFG_CameraScan(kGrabber, cameras, &count), FGSTATUS_OK);
    EXPECT_EQ(count, 0) << "no camera descriptors, no detection";
    EXPECT_EQ(VNFG_Close(kGrabber), FGSTATUS_OK);
}

// The board information a device was initialised with, changed as if the
// board had named another class or link.
struct BoardInfoOf : VNFG_Device {
    static VNHWINFO& Of(VNFG_Device& device) { return device.*(&BoardInfoOf::m_hwInfo); }
};

// A stream controller is built only on the device object of its board kind:
// a camera-simulator class or a 10GigE link named by a device of another
// kind (here the QRT board's plain device) is refused as an unknown handle
// and leaves the camera without a controller.
TEST(QrtGrabber, StreamControllerIsRefusedOnADeviceOfAnotherKind) {
    VN_TEST_OWN_PROCESS();
    SetSetting<uint32_t>(VNSettings::FT_DEBUG, "VNFGLib.ServiceLessRun", 1);
    SetSetting<uint32_t>(VNSettings::FT_CONF, "MonitorSystemState.(Default)", 0);
    SetSetting<uint32_t>(VNSettings::FT_CONF, "DemoDevicePID", 0x240);
    unsigned ids[8] = {};
    ASSERT_GE(VNFG_Scan(ids, 8), 1);
    ASSERT_EQ(VNFG_OpenEx(0, nullptr), kGrabber);
    FG_HANDLE_INFO& grabber = *FG_HANDLE_PTRS[0];
    VNHWINFO& info = BoardInfoOf::Of(*grabber.device);
    const VNHWINFO kept = info;
    constexpr CAMHANDLE kCamera = kGrabber | 0x100;
    FG_CAMERA_INTERNAL_INFO& camera = grabber.cameras[0];
    camera.cameraHandle = kCamera;
    struct Case {
        const char* kind;
        uint32_t boardClass;
        uint32_t link;
    };
    for (const Case& c : {Case{"camera simulator", 1, 0}, Case{"10GigE grabber", 0, 2}}) {
        SCOPED_TRACE(c.kind);
        info.deviceClassification = c.boardClass;
        info.communicationProtocol = c.link;
        EXPECT_EQ(CreateStreamControl(kCamera), FGSTATUS_UNKNOWN_HANDLE);
        EXPECT_FALSE(camera.streamControl);
    }
    info = kept;
    camera.cameraHandle = INVALID_CAMERA_HANDLE;
    EXPECT_EQ(VNFG_Close(kGrabber), FGSTATUS_OK);
}

}  // namespace
}  // namespace QrtGrabber_test
