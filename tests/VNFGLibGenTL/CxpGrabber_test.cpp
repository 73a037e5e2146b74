// The simulated CoaXPress frame grabber as the one interface, and a camera
// plugged into its links as a device. The
// board scan reads the simulated board's product id once per process, so the
// test runs in a process of its own (OWN_PROCESS in CMakeLists.txt).

#include "CxpGrabberTestSupport.h"
#include "GenTLFixture.h"

namespace CxpGrabber_test {
namespace {

using namespace GenTLTest;

TEST(CxpGrabberInterfaces, TheGrabberIsTheInterfaceAndItsCameraADevice) {
    VN_TEST_OWN_PROCESS();
    PrepareProcess();
    using CxpGrabberTest::SetDebug;
    SetConf("DemoDevicePID", CxpGrabberTest::kCxpGrabberPid);
    SetConf("Discovery.PostSpeedResyncTime", 0);
    SetConf("Discovery.SpeedSyncRetryTimeout", 1);
    SetConf("CAMERA_DISCOVERY_MAX_TIMEOUT", 0);
    SetConf("VNFGLib.PostCameraResetTimeout-Overwrite", 0);
    SetDebug("VNFGLib.VNFG_CameraScanEx.CXP.PostPoCXPWait", 0);
    SetDebug("VNFGLib.VNFG_CameraScanEx.CXP.ConnectionsMonitor.(Default)", 0);
    SetConf("VNHWMonitorThread.LoopPeriod", 1);
    SetSetting<int32_t>(VNSettings::FT_DEBUG, "VNHWLib.CxpControl.DefaultTimeoutMs", 200000);

    Producer& p = GenTL();
    ASSERT_EQ(p.GCInitLib(), GC_ERR_SUCCESS);
    TL_HANDLE tl = nullptr;
    ASSERT_EQ(p.TLOpen(&tl), GC_ERR_SUCCESS);
    unsigned boards = 0;
    ASSERT_EQ(VN_DeviceScan(&boards), FGSTATUS_OK);
    ASSERT_EQ(boards, 1u) << "the simulated board plays the grabber";
    // A single board is exposed whatever the demo-board setting says.
    for (uint32_t expose : {0u, 1u}) {
        SetConf("GenTL.Interface.ExposeDemoGrabber", expose);
        bool8_t changed = 0;
        ASSERT_EQ(p.TLUpdateInterfaceList(tl, &changed, 0), GC_ERR_SUCCESS);
        uint32_t count = 0;
        ASSERT_EQ(p.TLGetNumInterfaces(tl, &count), GC_ERR_SUCCESS);
        EXPECT_EQ(count, 1u);
    }
    SetConf("GenTL.Interface.ExposeDemoGrabber", 0);
    EXPECT_EQ(InfoText([&](INFO_DATATYPE* t, void* b, size_t* s) {
                  return p.TLGetInterfaceInfo(tl, "FG0", INTERFACE_INFO_TLTYPE, t, b, s);
              }),
              "CXP");

    IF_HANDLE iface = nullptr;
    ASSERT_EQ(p.TLOpenInterface(tl, "FG0", &iface), GC_ERR_SUCCESS);
    FG_HANDLE_INFO& grabber = *FG_HANDLE_PTRS[0];
    auto* sim =
        static_cast<WD_Device_Software*>(VNHW_HANDLE_STRUCT_PTRS[VNHW_SlotOfHandle(grabber.hwHandle)]->driverDevice);
    std::shared_ptr<SimCxpLinks> links = SimCxpLinksOf(*sim);
    for (uint32_t link = 0; link < SimCxpLinks::kLinkCount; ++link) links->Disconnect(link);
    auto camera = CxpGrabberTest::TwoLinkCamera("GenTL Camera");
    for (uint32_t k = 0; k < camera->ConnectionCount(); ++k) links->Connect(2 + k, camera, k);

    bool8_t changed = 0;
    ASSERT_EQ(p.IFUpdateDeviceList(iface, &changed, 0), GC_ERR_SUCCESS);
    EXPECT_EQ(changed, 1);
    uint32_t devices = 0;
    ASSERT_EQ(p.IFGetNumDevices(iface, &devices), GC_ERR_SUCCESS);
    ASSERT_EQ(devices, 1u);
    EXPECT_EQ(InfoText([&](INFO_DATATYPE* t, void* b, size_t* s) {
                  return p.IFGetDeviceInfo(iface, "Device00", DEVICE_INFO_MODEL, t, b, s);
              }),
              "GenTL Camera");
    EXPECT_EQ(InfoText([&](INFO_DATATYPE* t, void* b, size_t* s) {
                  return p.IFGetDeviceInfo(iface, "Device00", DEVICE_INFO_TLTYPE, t, b, s);
              }),
              "CXP");
    EXPECT_EQ(p.GCCloseLib(), GC_ERR_SUCCESS);
}

}  // namespace
}  // namespace CxpGrabber_test
