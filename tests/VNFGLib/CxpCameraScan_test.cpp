// Camera detection on a CoaXPress grabber: the simulated board opened as the
// CoaXPress device class, with simulated cameras plugged into its links.
// Discovery runs the whole road (link speeds, the camera's bootstrap
// registers over the command channel) with its waits shortened through
// settings.

#include <gtest/gtest.h>

#include <vector>

#include "CxpGrabberTestSupport.h"
#include "cameras/CameraDetection.h"
#include "cameras/CameraRegistration.h"
#include "cameras/CxpLinkDiscovery.h"

namespace CxpCameraScan_test {
namespace {

using namespace CxpGrabberTest;
using CxpCameraScan = CxpGrabber;

// Manual detection of two cameras of two links each (connection word
// 0x20048): camera slot s on the host links s * stride and s * stride + 1.
void ConfigureTwoManualCameras(int64_t stride) {
    for (int64_t slot : {0, 1}) {
        ASSERT_EQ(SetGrabberValueInt(kGrabber, "CameraSelector", slot, true), FGSTATUS_OK);
        ASSERT_EQ(SetGrabberValueInt(kGrabber, "ManualCameraMode", 1, true), FGSTATUS_OK);
        ASSERT_EQ(SetGrabberValueInt(kGrabber, "ManualCameraConnectionConfig", 0x20048, true), FGSTATUS_OK);
        for (int64_t k : {0, 1}) {
            ASSERT_EQ(SetGrabberValueInt(kGrabber, "ManualCameraChannelSelector", k, true), FGSTATUS_OK);
            ASSERT_EQ(SetGrabberValueInt(kGrabber, "ManualCameraFGLink", slot * stride + k, true), FGSTATUS_OK);
        }
    }
}

// Both automatic detections group the camera's two links under its master
// and settle it at two connections.
TEST_F(CxpCameraScan, TwoLinkCameraIsFoundByTheMonitorAndByLegacyDetection) {
    for (bool monitor : {true, false}) {
        SCOPED_TRACE(monitor ? "connections monitor" : "legacy detection");
        UseMonitor(monitor);
        auto camera = TwoLinkCamera("Two Link Camera");
        Plug(2, camera);
        CAMHANDLE handles[16];
        int count = 16;
        ASSERT_EQ(VNFG_CameraScan(kGrabber, handles, &count), FGSTATUS_OK);
        ASSERT_EQ(count, 1);
        EXPECT_EQ(handles[0], 0x10100u);
        EXPECT_EQ(ConnectionMask(handles[0]), "--01----");
        EXPECT_EQ(camera->Register(kConnectionConfig), 0x00020048u) << "four asked, two cabled";
        VNFGCAMERA_INFO2 info{};
        info.version = 1;
        ASSERT_EQ(VNFG_CameraInfo2(handles[0], &info), FGSTATUS_OK);
        EXPECT_STREQ(info.deviceModelName, "Two Link Camera");
        EXPECT_EQ(static_cast<int>(info.masterLink), 2);
        EXPECT_EQ(static_cast<int>(info.linkMask), 0x0C);
        EXPECT_EQ(static_cast<uint32_t>(info.linkSpeed), 0x48u);
        EXPECT_EQ(Record().cameras[0].controlPacketDataSize, 512u);
        ASSERT_EQ(OpenCamera(handles[0]), FGSTATUS_OK);
        char model[64] = {};
        uint32_t size = sizeof model;
        EXPECT_EQ(VNFG_GetCameraValueStringCopy(handles[0], "DeviceModelName", model, &size), FGSTATUS_OK);
        EXPECT_STREQ(model, "Two Link Camera");
        EXPECT_EQ(VNFG_CameraClose(handles[0]), FGSTATUS_OK);
    }
}

// The open configures a camera found on the links as the camera it is: its
// own description stays where it points, and it learns its host connection
// id, by which its events find it.
TEST_F(CxpCameraScan, AnOpenedCameraKeepsItsXmlUrlAndGetsItsHostConnectionId) {
    constexpr uint64_t kXmlUrlAddress = 0x18;
    constexpr uint32_t kOwnUrl = 0x1000;
    auto camera = TwoLinkCamera("Url Camera");
    camera->SetRegister(kXmlUrlAddress, kOwnUrl);
    Plug(0, camera);
    const CAMHANDLE handle = ScanOne();
    ASSERT_EQ(OpenCamera(handle), FGSTATUS_OK);
    EXPECT_EQ(camera->Register(kXmlUrlAddress), kOwnUrl);
    EXPECT_EQ(camera->Register(kMasterHostId), handle);
    EXPECT_EQ(Record().cameras[0].hostConnectionId.load(), handle);
    EXPECT_FALSE(Record().cameras[0].simulatedStream) << "frames come from the board's DMA channels";
}

TEST_F(CxpCameraScan, NoCameraOnTheLinksGivesAnEmptyList) {
    for (bool monitor : {true, false}) {
        UseMonitor(monitor);
        CAMHANDLE handles[16];
        int count = 16;
        EXPECT_EQ(VNFG_CameraScan(kGrabber, handles, &count), FGSTATUS_OK);
        EXPECT_EQ(count, 0) << (monitor ? "monitor" : "legacy");
    }
}

// Silent discovery finds the camera as it is configured and gives it back
// the master host id it had.
TEST_F(CxpCameraScan, SilentDiscoveryLeavesTheCameraAsItFoundIt) {
    auto camera = TwoLinkCamera("Silent");
    Plug(4, camera);
    camera->SetRegister(kConnectionConfig, 0x00020038);
    camera->SetRegister(kMasterHostId, 0x12345678);
    ASSERT_EQ(SetGrabberValueInt(kGrabber, "SilentDiscovery", 1, true), FGSTATUS_OK);
    CAMHANDLE handles[16];
    int count = 16;
    ASSERT_EQ(VNFG_CameraScan(kGrabber, handles, &count), FGSTATUS_OK);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(ConnectionMask(handles[0]), "----01--");
    EXPECT_EQ(camera->Register(kConnectionConfig), 0x00020038u);
    EXPECT_EQ(camera->Register(kMasterHostId), 0x12345678u);
    EXPECT_EQ(Record().cameras[0].connectionConfig, 0x00020038u);
}

// The detection's link mask setting and the camera-record count bound what
// is scanned and what is registered.
TEST_F(CxpCameraScan, DetectionLinkMaskAndTooManyCameras) {
    UseMonitor(false);
    Plug(6, TwoLinkCamera("Outside"));
    Plug(0, TwoLinkCamera("Inside"));
    SetTextSetting(VNSettings::FT_DEBUG, "detection_links_mask", "00001111");
    CAMHANDLE handles[16];
    int count = 16;
    ASSERT_EQ(VNFG_CameraScan(kGrabber, handles, &count), FGSTATUS_OK);
    SetTextSetting(VNSettings::FT_DEBUG, "detection_links_mask", "11111111");
    ASSERT_EQ(count, 1);
    EXPECT_EQ(ConnectionMask(handles[0]), "01------");

    std::vector<CAMERA_DETECTION_DETAILS> none;
    const uint32_t cameras = Record().info.maxCameras;
    Record().info.maxCameras = 1;
    int found = 0;
    EXPECT_EQ(detectConnectedCameras(kGrabber, DETECTION_AUTOMATIC, none, handles, &found, false, 0xFF),
              FGSTATUS_EXCEEDED_MAX_CAMERA_CONNECTIONS);
    Record().info.maxCameras = cameras;
    EXPECT_EQ(found, 2) << "the masters found";
}

TEST_F(CxpCameraScan, ControlPacketSizeOverwriteAndFullRecords) {
    UseMonitor(false);
    Plug(0, TwoLinkCamera("A"));
    SetConf("ControlPacketDataSize-Overwrite", 256);
    CAMHANDLE handles[16];
    int count = 16;
    ASSERT_EQ(VNFG_CameraScan(kGrabber, handles, &count), FGSTATUS_OK);
    SetConf("ControlPacketDataSize-Overwrite", 0xFFFFFFFF);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(Record().cameras[0].controlPacketDataSize, 256u);

    for (auto& camera : Record().cameras) camera.cameraHandle = 0x1234;
    uint32_t handle = 0;
    CAMERA_DETECTION_DETAILS details;
    details.links = {5};
    EXPECT_EQ(addCameraToList(kGrabber, &handle, details, 0x10048), FGSTATUS_EXCEEDED_MAX_CAMERA_CONNECTIONS);
    for (auto& camera : Record().cameras) camera.Reset();
}

// A camera list update into an array of one handle, with two cameras on the
// links, found by legacy and by manual detection: one handle is written, the
// word after the array stays as it was.
TEST_F(CxpCameraScan, AnUpdatedListNeverRunsPastTheCallersCapacity) {
    UseMonitor(false);
    Plug(0, TwoLinkCamera("First"));
    Plug(4, TwoLinkCamera("Second"));
    for (bool manual : {false, true}) {
        SCOPED_TRACE(manual ? "manual detection" : "legacy detection");
        if (manual) {
            ASSERT_NO_FATAL_FAILURE(ConfigureTwoManualCameras(4));
        }
        constexpr CAMHANDLE kGuard = 0x5AFE5AFE;
        CAMHANDLE handles[2] = {0, kGuard};
        int count = 1;
        EXPECT_EQ(VNFG_UpdateCameraList(kGrabber, handles, &count), FGSTATUS_OK);
        EXPECT_EQ(handles[1], kGuard) << "written past the capacity";
        EXPECT_EQ(count, 1);
        EXPECT_EQ(handles[0], 0x10100u);
        CAMHANDLE all[16];
        count = 16;
        EXPECT_EQ(VNFG_UpdateCameraList(kGrabber, all, &count), FGSTATUS_OK);
        EXPECT_EQ(count, 2) << "both cameras were found";
    }
}

// Manual detection of two configured cameras whose second has no camera on
// its links fails, yet the scan succeeds and reports the first camera.
TEST_F(CxpCameraScan, AFailedDetectionStillReportsTheCamerasFound) {
    UseMonitor(false);
    Plug(0, TwoLinkCamera("Present"));
    ScanOne();  // brings the camera's links to their speed
    ASSERT_NO_FATAL_FAILURE(ConfigureTwoManualCameras(6));
    CAMHANDLE handles[16];
    int count = 16;
    EXPECT_EQ(VNFG_UpdateCameraList(kGrabber, handles, &count), FGSTATUS_OK);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(handles[0], 0x10100u);
    EXPECT_EQ(ConnectionMask(handles[0]), "01------");
}

TEST(CameraConnectionString, OneCharacterPerHostLink) {
    const uint32_t twoLinks[8] = {1u << 2, 1u << 3};
    EXPECT_EQ(CameraConnectionString(twoLinks, 8), "--01----");
    const uint32_t crossed[8] = {1u << 7, 1u << 0, 1u << 5};
    EXPECT_EQ(CameraConnectionString(crossed, 8), "1----2-0");
    EXPECT_EQ(CameraConnectionString(crossed, 1), "-------0") << "only as many as the camera has links";
    EXPECT_STREQ(CxpSpeedText(0x58), "12.5 Gbps");
    EXPECT_STREQ(CxpSpeedText(0x29), "Wrong speed");
}

}  // namespace
}  // namespace CxpCameraScan_test
