#pragma once

// A fixture with the simulated board opened as a CoaXPress grabber (the
// CoaXPress device class) in a process without the service, its links
// emptied, and the waits of link discovery shortened through settings.
// Tests plug simulated cameras into the links. The board scan reads the
// simulated board's product id once per process, so each test runs in a
// process of its own (OWN_PROCESS in CMakeLists.txt).

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "FGLibTestSupport.h"
#include "cxp/SimCxpLinks.h"
#include "VNTestProcess.h"
#include "VNFGLib.h"
#include "VNHWFrame.h"
#include "VNHWControllerAccess.h"
#include "VNHWHandle.h"
#include "VNHWRegisters.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "WD_Device_Software.h"
#include "device/VNFG_CXP_Device.h"
#include "parameters/GrabberValues.h"
#include "records/FG_HANDLE_INFO.h"

namespace CxpGrabberTest {

using namespace FGLibTest;

inline constexpr uint32_t kCxpGrabberPid = 0x400;
inline constexpr uint64_t kConnectionConfigDefault = 0x4018;
inline constexpr uint64_t kConnectionConfig = 0x4014;
inline constexpr uint64_t kMasterHostId = 0x4008;
inline constexpr uint64_t kModelName = 0x2020;
inline constexpr uint64_t kControlPacketSizeMax = 0x400C;
// The host core's transport register time-out (8 ns units) and the grabber's
// logical address space of the board's registers.
inline constexpr uint32_t kTransportRegisterTimeout = 0x18;
inline constexpr uint32_t k8nsTicksPerUs = 125;
inline constexpr uint32_t kHardwareSpace = 0xA0000000;

inline void SetAlpha(const char* key, uint32_t value) { SetSetting<uint32_t>(VNSettings::FT_ALPHA, key, value); }
inline void SetConf(const char* key, uint32_t value) { SetSetting<uint32_t>(VNSettings::FT_CONF, key, value); }
inline void SetDebug(const char* key, uint32_t value) { SetSetting<uint32_t>(VNSettings::FT_DEBUG, key, value); }

// The text and at least one zero word after it.
inline void WriteText(SimCxpCamera& camera, uint64_t address, const std::string& text) {
    for (std::size_t i = 0; i <= text.size(); i += 4) {
        uint32_t word = 0;
        for (std::size_t k = 0; k < 4; ++k)
            word = (word << 8) | static_cast<uint8_t>(i + k < text.size() ? text[i + k] : 0);
        camera.SetRegister(address + i, word);
    }
}

// A two-connection camera asking for four connections at 6.25 Gbps.
inline std::shared_ptr<SimCxpCamera> TwoLinkCamera(const std::string& model) {
    auto camera = std::make_shared<SimCxpCamera>(2);
    camera->SetRegister(kConnectionConfigDefault, 0x00040048);
    camera->SetRegister(kControlPacketSizeMax, 512);
    WriteText(*camera, kModelName, model);
    return camera;
}

// A small description of the simulated cameras: identification, the
// CoaXPress link registers and an image size, all big-endian.
inline const char* const kSimCameraXml = R"(<?xml version="1.0" encoding="utf-8"?>
<RegisterDescription ModelName="Sim_Cxp_Camera" VendorName="VORN_Instruments" ToolTip="Simulated CoaXPress camera" StandardNameSpace="None" SchemaMajorVersion="1" SchemaMinorVersion="1" SchemaSubMinorVersion="0" MajorVersion="1" MinorVersion="0" SubMinorVersion="0" ProductGuid="5A1C07D2-3E41-4F0B-9C1A-6B2D7E8F9B01" VersionGuid="5A1C07D2-3E41-4F0B-9C1A-6B2D7E8F9B02" xmlns="http://www.genicam.org/GenApi/Version_1_1" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:schemaLocation="http://www.genicam.org/GenApi/Version_1_1 GenApiSchema_Version_1_1.xsd">
  <Category Name="Root" NameSpace="Standard">
    <pFeature>DeviceModelName</pFeature>
    <pFeature>ConnectionReset</pFeature>
    <pFeature>ConnectionConfig</pFeature>
    <pFeature>VersionUsed</pFeature>
    <pFeature>Width</pFeature>
  </Category>
  <StringReg Name="DeviceModelName" NameSpace="Standard">
    <Address>0x2020</Address><Length>32</Length><AccessMode>RO</AccessMode><pPort>Device</pPort>
  </StringReg>
  <IntReg Name="ConnectionReset" NameSpace="Standard">
    <Address>0x4000</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
    <Cachable>NoCache</Cachable><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess>
  </IntReg>
  <IntReg Name="ConnectionConfig" NameSpace="Standard">
    <Address>0x4014</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
    <Cachable>NoCache</Cachable><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess>
  </IntReg>
  <IntReg Name="VersionUsed" NameSpace="Standard">
    <Address>0x4048</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
    <Cachable>NoCache</Cachable><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess>
  </IntReg>
  <IntReg Name="Width" NameSpace="Standard">
    <Address>0x6000</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
    <Cachable>NoCache</Cachable><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess>
  </IntReg>
  <Port Name="Device" NameSpace="Standard"/>
</RegisterDescription>
)";

// The command time-out that the board's host core starts with (its register
// is the links' command time-out once the grabber is open): 200 ms.
inline constexpr uint32_t kTestCommandTimeoutUs = 200000;
inline void UseShortCommandTimeout() {
    SetConf("VNHWLib.HostIPControllerCXP.CommandTransportTimeout-Overwrite", kTestCommandTimeoutUs * k8nsTicksPerUs);
}

// Runs the library without the service and shortens the waits of both link
// discoveries (the board's own and the camera scan's).
inline void ShortenLinkDiscovery() {
    SetDebug("VNFGLib.ServiceLessRun", 1);
    SetConf("Discovery.PostSpeedResyncTime", 0);
    SetConf("Discovery.SpeedSyncRetryTimeout", 1);
    SetConf("CAMERA_DISCOVERY_MAX_TIMEOUT", 0);
    SetConf("VNFGLib.PostCameraResetTimeout-Overwrite", 0);
    SetDebug("VNFGLib.VNFG_CameraScanEx.CXP.PostPoCXPWait", 0);
    // The simulated cameras are up the moment their power is: no wait for them to boot.
    SetConf("VNFGLib.CXP.CameraDiscoveryTimeoutDefault", 0);
    SetConf("VNHWMonitorThread.LoopPeriod", 1);
    SetAlpha("VNHWLib.CXPLinks.ConnectionsMonitor.PostResetWait", 0);
    SetAlpha("VNHWLib.CXPLinks.ConnectionsMonitor.LinkSynchronizedWait", 20);
    SetAlpha("VNHWLib.CXPLinks.ConnectionsMonitor.LinkResynchronizeWait", 0);
    SetAlpha("VNHWLib.CXPLinks.ConnectionsMonitor.MagicNumberReadRetryWait", 0);
    SetSetting<int32_t>(VNSettings::FT_DEBUG, "VNHWLib.CxpControl.DefaultTimeoutMs", 200000);
    UseShortCommandTimeout();
}

// Scans `grabber` for the one camera the test plugged in; its handle.
inline CAMHANDLE ScanOne(FGHANDLE grabber) {
    CAMHANDLE handles[16];
    int count = 16;
    EXPECT_EQ(VNFG_CameraScan(grabber, handles, &count), FGSTATUS_OK);
    EXPECT_EQ(count, 1);
    return count == 1 ? handles[0] : 0xFFFFFFFF;
}

class CxpGrabber : public ::testing::Test {
protected:
    void SetUp() override {
        VN_TEST_OWN_PROCESS_SETUP();
        settingsBatch.emplace();
        ShortenLinkDiscovery();
        SetConf("MonitorSystemState.(Default)", 0);
        SetConf("DemoDevicePID", kCxpGrabberPid);
        BeforeScan();
        if (HasFatalFailure()) return;
        unsigned ids[8] = {};
        ASSERT_GE(VNFG_Scan(ids, 8), 1);
        ASSERT_EQ(ids[0], 0xFACE0000u | kCxpGrabberPid);
        ASSERT_EQ(VNFG_OpenEx(0, nullptr), kGrabber);
        ASSERT_NE(dynamic_cast<VNFG_CXP_Device*>(Record().device.get()), nullptr);
        links = SimCxpLinksOf(Sim());
        for (uint32_t link = 0; link < SimCxpLinks::kLinkCount; ++link) links->Disconnect(link);
    }
    void TearDown() override {
        if (IsSkipped()) return;
        VNFG_Close(kGrabber);
        settingsBatch.reset();
    }
    // Runs before the board scan, in the test's own process: settings and
    // further boards of the test, or the library's own initialisation.
    virtual void BeforeScan() {}

    FG_HANDLE_INFO& Record() { return *FG_HANDLE_PTRS[0]; }
    WD_Device_Software& Sim() {
        return *static_cast<WD_Device_Software*>(
            VNHW_HANDLE_STRUCT_PTRS[VNHW_SlotOfHandle(Record().hwHandle)]->driverDevice);
    }
    void UseMonitor(bool monitor) {
        SetDebug("VNFGLib.VNFG_CameraScanEx.CXP.ConnectionsMonitor.(Default)", monitor ? 1 : 0);
    }
    void Plug(uint32_t firstLink, const std::shared_ptr<SimCxpCamera>& camera) {
        for (uint32_t k = 0; k < camera->ConnectionCount(); ++k) links->Connect(firstLink + k, camera, k);
    }
    std::string ConnectionMask(CAMHANDLE camera) {
        std::string text;
        EXPECT_EQ(GetGrabberValueString(camera, "LinksConnectionMask", text), FGSTATUS_OK);
        return text;
    }

    // Scans with the camera plugged in; the handle of the one camera found.
    CAMHANDLE ScanOne(FGHANDLE grabber = kGrabber) { return CxpGrabberTest::ScanOne(grabber); }
    // Opens a camera with the simulated cameras' description.
    FGSTATUS OpenCamera(CAMHANDLE camera) {
        const std::string path = std::string(std::getenv("HOME")) + "/SimCxpCamera.xml";
        std::ofstream(path) << kSimCameraXml;
        return VNFG_CameraOpen2(camera, path.c_str());
    }

    std::shared_ptr<SimCxpLinks> links;
    // The defaults that the library's reads write back while the test runs
    // (the scans and opens read many settings for the first time) are saved
    // together when it ends, not one save per key.
    std::optional<VNSettings::WriteBackBatch> settingsBatch;
};

}  // namespace CxpGrabberTest
