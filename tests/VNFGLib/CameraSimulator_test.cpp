// The camera-simulator board opened as a grabber through the whole library: its device, its
// one camera with the simulator's own description, the simulator calls and the board
// registers behind them; and the loop-back, in which a simulated CoaXPress grabber cabled to the
// simulator board finds, opens and drives the simulated camera (on the simulated grabber's
// fixture). The board scan reads the simulated board's product id once per process, so each test
// runs in a process of its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "CxpGrabberTestSupport.h"
#include "GCException.h"
#include "blocks/SimIoLineBlock.h"
#include "VNFGLib.h"
#include "VNFGLibATP.h"
#include "VNFGLibSimulator.h"
#include "VNFGLibStream.h"
#include "VNHWControllerAccess.h"
#include "VNHWRegisters.h"
#include "VNHWSimulatedBoards.h"
#include "VNTestProcess.h"
#include "VNTestWait.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/GrabberTable.h"
#include "simulator/SoftwareBootstrapRegisters.h"
#include "simulator/VNFG_Tessaro_Device.h"
#include "simulator/VN_GenApi_Transport_Tessaro.h"
#include "streams/StreamControlTessaro.h"

namespace CameraSimulator_test {
namespace {

using namespace CxpGrabberTest;

constexpr uint32_t kWidthAddress = 0x1FEFDBD8;
constexpr uint32_t kVodAddress = 0x1FEFDB98;
constexpr uint32_t kAcquisitionStopAddress = 0x1FEFDBB0;
constexpr uint32_t kSimulatorAlonePid = 0x100;

uint32_t Big(const uint8_t* bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

// The description of the camera the tests emulate: identification, the link registers a grabber
// configures and an image size on the simulator's registers, padded to `size` bytes.
std::string EmulatedCameraXml(std::size_t size) {
    std::string xml = R"(<?xml version="1.0" encoding="utf-8"?>
<RegisterDescription ModelName="Emulated_Camera" VendorName="VORN_Instruments" ToolTip="Camera the simulator emulates" StandardNameSpace="None" SchemaMajorVersion="1" SchemaMinorVersion="1" SchemaSubMinorVersion="0" MajorVersion="1" MinorVersion="0" SubMinorVersion="0" ProductGuid="6C2D18E3-4F52-4A17-9B0D-3E8F1A7C5B21" VersionGuid="6C2D18E3-4F52-4A17-9B0D-3E8F1A7C5B22" xmlns="http://www.genicam.org/GenApi/Version_1_1" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:schemaLocation="http://www.genicam.org/GenApi/Version_1_1 GenApiSchema_Version_1_1.xsd">
  <Category Name="Root" NameSpace="Standard">
    <pFeature>DeviceVendorName</pFeature>
    <pFeature>ConnectionReset</pFeature>
    <pFeature>ConnectionConfig</pFeature>
    <pFeature>MasterHostConnectionID</pFeature>
    <pFeature>StreamPacketDataSize</pFeature>
    <pFeature>Width</pFeature>
  </Category>
  <StringReg Name="DeviceVendorName" NameSpace="Standard">
    <Address>0x2000</Address><Length>32</Length><AccessMode>RO</AccessMode><pPort>Device</pPort>
  </StringReg>
  <IntReg Name="ConnectionReset" NameSpace="Standard">
    <Address>0x4000</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
    <Cachable>NoCache</Cachable><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess>
  </IntReg>
  <IntReg Name="ConnectionConfig" NameSpace="Standard">
    <Address>0x4014</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
    <Cachable>NoCache</Cachable><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess>
  </IntReg>
  <IntReg Name="MasterHostConnectionID" NameSpace="Standard">
    <Address>0x4008</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
    <Cachable>NoCache</Cachable><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess>
  </IntReg>
  <IntReg Name="StreamPacketDataSize" NameSpace="Standard">
    <Address>0x4010</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
    <Cachable>NoCache</Cachable><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess>
  </IntReg>
  <IntReg Name="Width" NameSpace="Standard">
    <Address>0x1FEFDBD8</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
    <Cachable>NoCache</Cachable><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess>
  </IntReg>
  <Port Name="Device" NameSpace="Standard"/>
</RegisterDescription>
)";
    const std::string end = "</RegisterDescription>\n";
    const std::size_t at = xml.rfind(end);
    const std::string open = "<!--", close = "-->\n";
    const std::size_t pad = size - xml.size() - open.size() - close.size();
    xml.insert(at, open + std::string(pad, 'x') + close);
    return xml;
}

// Counts the parameter callbacks of a camera.
std::atomic<int> s_parameterCallbacks{0};
void CountParameterCallback(void*, const NodeDescriptor*, int) { ++s_parameterCallbacks; }

// The camera-simulator board opened as a grabber, and its registers.
class SimulatorBoard {
protected:
    // Opens board `index` of the scan, which must be the simulator.
    void OpenSimulator(unsigned index) {
        simulator = (index + 1) << 16;
        ASSERT_EQ(VNFG_OpenEx(index, nullptr), simulator);
        device = dynamic_cast<VNFG_Tessaro_Device*>(FG_HANDLE_PTRS[index]->device.get());
        ASSERT_NE(nullptr, device);
    }
    uint32_t BoardRegister(uint64_t address) {
        uint32_t value = 0;
        EXPECT_EQ(HW_OK, VNHW_RegisterRead(device->HardwareHandle(), address, &value, 1));
        return value;
    }
    void SetBoardRegister(uint64_t address, uint32_t value) {
        EXPECT_EQ(HW_OK, VNHW_RegisterWrite(device->HardwareHandle(), address, &value, 1));
    }
    uint32_t ReadBig(unsigned address) {
        uint8_t bytes[4] = {};
        EXPECT_EQ(FGSTATUS_OK, VNCS_ReadBootstrapRegs(simulator, address, bytes, 4)) << std::hex << address;
        return Big(bytes);
    }

    FGHANDLE simulator = 0;
    VNFG_Tessaro_Device* device = nullptr;
};

// The simulator as the only board: the demo board with the simulator's product id.
class CameraSimulatorTest : public ::testing::Test, protected SimulatorBoard {
protected:
    void SetUp() override {
        VN_TEST_OWN_PROCESS_SETUP();
        settingsBatch.emplace();
        ShortenLinkDiscovery();
        SetConf("DemoDevicePID", kSimulatorAlonePid);
        unsigned ids[8] = {};
        ASSERT_EQ(VNFG_Scan(ids, 8), 1);
        OpenSimulator(0);
    }
    void TearDown() override {
        if (IsSkipped()) return;
        VNFG_Close(simulator);
        settingsBatch.reset();
    }

    // The defaults that the test's scan and opens write back, saved together
    // when it ends.
    std::optional<VNSettings::WriteBackBatch> settingsBatch;
};

// A simulated CoaXPress grabber (board 0) and a simulated simulator board (board 1), with its
// monitor running: the grabber reaches the simulator through a cable the test plugs in.
class CameraSimulatorLoopBack : public CxpGrabber, protected SimulatorBoard {
protected:
    void BeforeScan() override {
        SetConf("MonitorSystemState.(Default)", 1);
        // The simulator board answers the grabber's commands from threads of this process; on a loaded machine an
        // answer can take longer than the fixture's 200 ms, and a late answer is then taken for the next read's.
        SetSetting<int32_t>(VNSettings::FT_DEBUG, "VNHWLib.CxpControl.DefaultTimeoutMs", 2000000);
        // So does the link discovery's command time-out, whose commands carry no tag.
        SetConf("VNHWLib.HostIPControllerCXP.CommandTransportTimeout-Overwrite", 2000000 * k8nsTicksPerUs);
        EXPECT_EQ(HW_OK, VNHW_AddSoftwareBoard(VNHW_SOFTWARE_CAMERA_SIMULATOR_PID));
    }
    void SetUp() override {
        CxpGrabber::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The simulator's link follows the speed the grabber configures once its monitor thread has seen the
        // write; on a loaded machine that takes longer than the fixture's 20 ms wait for the link to synchronize.
        // The grabber then looks only at the link the cable goes to, so no other link waits that long.
        SetAlpha("VNHWLib.CXPLinks.ConnectionsMonitor.LinkSynchronizedWait", 400);
        ASSERT_EQ(FGSTATUS_OK, VNFG_SetGrabberValueInt(kGrabber, "CameraDiscoveryLinkMask", 1));
        OpenSimulator(1);
    }
    void TearDown() override {
        if (IsSkipped()) return;
        if (simulator != 0) VNFG_Close(simulator);
        CxpGrabber::TearDown();
        VNHW_RemoveSoftwareBoards();
    }
};

TEST_F(CameraSimulatorTest, OpensWithOneCameraAndTheStandardBootstrap) {
    EXPECT_TRUE(device->IsInitialRun());
    EXPECT_EQ(0x7u, BoardRegister(0x180000) & 0xF) << "the reset sequence ran";
    EXPECT_EQ(0x3u, device->CsrCapabilities());
    EXPECT_TRUE(device->HasSoftwareCommandController());
    ASSERT_NE(nullptr, device->SoftwareRegisters());

    EXPECT_EQ(0xC0A79AE5u, ReadBig(0x0000));
    EXPECT_EQ(0x1FEFFC00u, ReadBig(0x0018));
    char vendor[33] = {};
    ASSERT_EQ(FGSTATUS_OK, VNCS_ReadBootstrapRegs(simulator, 0x2000, vendor, 32));
    EXPECT_STREQ("VORN Instruments", vendor);
    EXPECT_EQ(0x400u, ReadBig(0x400C));
    EXPECT_EQ(0x00010048u, ReadBig(0x4018));

    // The board sits in the slot it is built for.
    EXPECT_EQ(VNFG_GetGrabberValueInt(simulator, "DevicePciGeneration"), 2);
    EXPECT_EQ(VNFG_GetGrabberValueInt(simulator, "DevicePciLanes"), 4);
    EXPECT_EQ(VNFG_GetGrabberValueInt(simulator, "DevicePciGenerationMin"), 2);
    EXPECT_EQ(VNFG_GetGrabberValueInt(simulator, "DevicePciLanesMin"), 4);

    EXPECT_EQ(0x10100u, ScanOne(simulator));
    EXPECT_EQ(0x10100u, ScanOne(simulator)) << "the same camera again";
    VNFGCAMERA_INFO2 info{};
    info.version = 1;
    ASSERT_EQ(FGSTATUS_OK, VNFG_CameraInfo2(0x10100, &info));
    EXPECT_EQ(1, info.outputCamera);
    EXPECT_STREQ("VORN Instruments", info.deviceVendorName);

    // The simulator calls refuse what is not an open simulator board, and ranges past the space.
    uint8_t buffer[16] = {};
    EXPECT_EQ(FGSTATUS_UNKNOWN_HANDLE, VNCS_ReadBootstrapRegs(0, 0, buffer, 4));
    EXPECT_EQ(FGSTATUS_UNKNOWN_HANDLE, VNCS_ReadBootstrapRegs(0x30000, 0, buffer, 4));
    EXPECT_EQ(FGSTATUS_UNKNOWN_HANDLE, VNCS_InjectVideoCRCErrors(0x90000, 1));
    EXPECT_EQ(static_cast<uint32_t>(CSSTATUS_OUT_OF_RANGE_ADDRESS),
              VNCS_ReadBootstrapRegs(simulator, 0x1FFFFFF8, buffer, 16));
    EXPECT_EQ(FGSTATUS_OK, VNCS_WriteBootstrapRegs(simulator, 0x1FFFFFFB, buffer, 4));
    EXPECT_EQ(static_cast<uint32_t>(CSSTATUS_OUT_OF_RANGE_ADDRESS),
              VNCS_WriteBootstrapRegs(simulator, 0x1FFFFFFC, buffer, 4));
    EXPECT_EQ(static_cast<uint32_t>(CSSTATUS_OUT_OF_RANGE_ADDRESS),
              VNCS_WriteBootstrapRegs(simulator, 0xFFFFFFFC, buffer, 8))
        << "a sum that wraps is out of range too";
}

TEST_F(CameraSimulatorTest, SimulatorCallsReachTheBoardRegisters) {
    device->set_leds_value(2, LED_BEH_FAST_FLASH, LED_COL_GREEN);
    EXPECT_EQ(0x23231111u, BoardRegister(0x300008));
    device->set_leds_value(0, LED_BEH_STEADY, LED_COL_GREEN);
    EXPECT_EQ(0x23232323u, BoardRegister(0x300008));

    EXPECT_EQ(static_cast<uint32_t>(CSSTATUS_OK), VNCS_InjectVideoCRCErrors(simulator, 1));
    EXPECT_EQ(0u, BoardRegister(0x200080));
    EXPECT_EQ(static_cast<uint32_t>(CSSTATUS_OK), VNCS_InjectControlCRCErrors(simulator, 5))
        << "nothing to inject with a software command controller";

    SetBoardRegister(0x004, 0xFFFFFFFF);
    ASSERT_EQ(FGSTATUS_OK, VNCS_SetTriggerSource(simulator, 3));
    EXPECT_EQ(3u, BoardRegister(0x164));
    EXPECT_EQ(0u, __builtin_bswap32(BoardRegister(0x004)) & (1u << 25));
    SetBoardRegister(0x008, 0);
    ASSERT_EQ(FGSTATUS_OK, VNCS_ConfigureIO(simulator, 7, 40, 1));
    EXPECT_EQ(7u, BoardRegister(0x1A0));
    EXPECT_EQ(1u << 8, __builtin_bswap32(BoardRegister(0x008)));
    ASSERT_EQ(FGSTATUS_OK, VNCS_SetOutputEnable(simulator, 33));
    EXPECT_EQ(2u, BoardRegister(0x000) & 2u);

    const unsigned char header[33] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(static_cast<uint32_t>(CSSTATUS_BUFFER_TOO_LARGE), VNCS_InjectImageHeader(simulator, header, 33, 0));
    ASSERT_EQ(static_cast<uint32_t>(CSSTATUS_OK), VNCS_InjectImageHeader(simulator, header, 8, 0));
    EXPECT_EQ(0x04030201u, BoardRegister(0x200060));
    EXPECT_EQ(0x08070605u, BoardRegister(0x200064));
    EXPECT_EQ(0xFFFFFFFFu, BoardRegister(0x200084));
    SetBoardRegister(0x200060, 0);
    ASSERT_EQ(static_cast<uint32_t>(CSSTATUS_OK), VNCS_InjectImageHeader(simulator, header, 8, -1));
    EXPECT_EQ(0xFFFFFFFEu, BoardRegister(0x200084));
    EXPECT_EQ(0u, BoardRegister(0x200060)) << "a count below 0 writes no header";
    unsigned char read[32] = {};
    EXPECT_EQ(static_cast<uint32_t>(CSSTATUS_OK), VNCS_GetImageHeader(simulator, read, 32));
}

TEST_F(CameraSimulatorTest, AcceptanceTestCalls) {
    EXPECT_EQ(FGSTATUS_UNKNOWN_HANDLE, VNFG_ATP_Init(0));
    EXPECT_EQ(FGSTATUS_UNKNOWN_HANDLE, VNFG_ATP_Control_LEDs(0x20000, 1, 2));
    SetBoardRegister(0x30000C, 0xABCDEF01);
    ASSERT_EQ(FGSTATUS_OK, VNFG_ATP_Control_LEDs(simulator, 1, 2));
    EXPECT_EQ(0x12121212u, BoardRegister(0x300008));
    EXPECT_EQ(0xABCDEF01u, BoardRegister(0x30000C)) << "four links: the high LEDs stay";
    EXPECT_EQ(FGSTATUS_OK, VNFG_ATP_memory_check(simulator, nullptr, nullptr, nullptr, nullptr, nullptr));
    uint32_t speed = 0, width = 0;
    float firmware = 0;
    EXPECT_EQ(FGSTATUS_OK, VNFG_ATP_PCIe_info(simulator, &speed, &width, &firmware));

    EXPECT_FALSE(device->AcceptanceTestSuspended());
    ASSERT_EQ(FGSTATUS_OK, VNFG_ATP_Init(simulator));
    EXPECT_TRUE(device->AcceptanceTestSuspended());
}

// The acceptance test's I/O line check on the simulated camera: the camera's line features reach the
// board's I/O lines, which the loop-back fixture wires in pairs; the check drives each pair both ways.
TEST_F(CameraSimulatorTest, AcceptanceIoCheckDrivesTheCamerasLines) {
    const CAMHANDLE camera = ScanOne(simulator);
    ASSERT_EQ(FGSTATUS_OK, VNFG_CameraOpen2(camera, nullptr));
    auto& board = *static_cast<WD_Device_Software*>(
        VNHW_HANDLE_STRUCT_PTRS[VNHW_SlotOfHandle(device->HardwareHandle())]->driverDevice);
    const std::shared_ptr<SimIoLineBlock> lines = SimIoLineBlockOf(board);
    ASSERT_TRUE(lines);
    ASSERT_EQ(FGSTATUS_OK, VNFG_SetCameraValueInt(camera, "TimerSelector", 5));
    EXPECT_EQ(5u, BoardRegister(0x08)) << "the camera's board-register features reach the board in its order";
    uint64_t pairs = 0;  // the bit of every pair the check drives
    for (unsigned bit : {28, 29, 30, 31, 36, 37, 12, 13, 20, 22}) pairs |= 1ull << bit;

    uint64_t mask = 0;
    EXPECT_EQ(FGSTATUS_UNKNOWN_ERROR, VNFG_ATP_TESSARO_io_check(simulator, camera, &mask)) << "no fixture";
    EXPECT_EQ(pairs, mask);
    struct Case {
        std::vector<uint32_t> broken;
        uint64_t mask;
    };
    const Case cases[] = {
        {{}, 0}, {{21}, 1ull << 20}, {{9}, 1ull << 37}, {{31, 2}, 1ull << 31 | 1ull << 30}, {{4, 25, 38}, 0},
    };
    for (const Case& c : cases) {
        lines->PlugLoopbackFixture();
        for (uint32_t line : c.broken) lines->BreakLine(line);
        mask = ~0ull;
        const std::string broken = ::testing::PrintToString(c.broken);
        EXPECT_EQ(c.mask == 0 ? FGSTATUS_OK : FGSTATUS_UNKNOWN_ERROR,
                  VNFG_ATP_TESSARO_io_check(simulator, camera, &mask))
            << broken;
        EXPECT_EQ(c.mask, mask) << broken;
    }

    // The camera handle is not checked: one of no camera reads no line, and every pair fails.
    lines->PlugLoopbackFixture();
    EXPECT_EQ(FGSTATUS_UNKNOWN_ERROR, VNFG_ATP_TESSARO_io_check(simulator, simulator | 0x200, &mask));
    EXPECT_EQ(pairs, mask);
    EXPECT_EQ(FGSTATUS_UNKNOWN_HANDLE, VNFG_ATP_TESSARO_io_check(0, camera, &mask));
    EXPECT_EQ(FGSTATUS_OK, VNFG_CameraClose(camera));
}

TEST_F(CameraSimulatorTest, OwnCameraFeaturesLiveInTheRegisterImage) {
    const CAMHANDLE camera = ScanOne(simulator);
    ASSERT_EQ(FGSTATUS_OK, VNFG_CameraOpen2(camera, nullptr));
    EXPECT_EQ(640, VNFG_GetCameraValueInt(camera, "Width")) << "the simulated camera's defaults";
    EXPECT_EQ(0x00010028, VNFG_GetCameraValueEnum(camera, "ConnectionConfig")) << "CoaXPress 2.0 names";
    EXPECT_EQ(1, VNFG_GetCameraValueInt(camera, "IsTessaroSide"));
    ASSERT_EQ(FGSTATUS_OK, VNFG_SetCameraValueInt(camera, "Width", 1024));
    EXPECT_EQ(1024u, ReadBig(kWidthAddress));
    EXPECT_EQ(kWidthAddress, ReadBig(0x3000)) << "the bootstrap points at the Width register";

    // VOD and pre-emphasis are the board's link driver, and are stored as well.
    SetBoardRegister(0x180010, 0x5678);
    ASSERT_EQ(FGSTATUS_OK, VNFG_SetCameraValueInt(camera, "Vod", 0x1234));
    EXPECT_EQ(0x5634u, BoardRegister(0x180010));
    ASSERT_EQ(FGSTATUS_OK, VNFG_SetCameraValueInt(camera, "PreEmphasis", 0x12));
    EXPECT_EQ(0x1234u, BoardRegister(0x180010));
    uint32_t stored = 0;
    ASSERT_EQ(FGSTATUS_OK, VNCS_ReadBootstrapRegs(simulator, kVodAddress, &stored, 4));
    EXPECT_EQ(0x1234u, stored);
    SetBoardRegister(0x180010, 0x0077);
    EXPECT_EQ(0x77, VNFG_GetCameraValueInt(camera, "Vod")) << "read from the board";

    // Past the space the port fails instead of doing nothing.
    auto port = device->GetRegistersTransport();
    ASSERT_NE(nullptr, port);
    uint8_t bytes[8] = {};
    EXPECT_THROW(port->Read(bytes, 0x1FFFFFFC, 8), GenICam::GenericException);
    EXPECT_EQ(FGSTATUS_OK, VNFG_CameraClose(camera));
}

TEST_F(CameraSimulatorTest, EmulatedRevisionChoosesTheLinkFeatureNames) {
    // Descriptions of the emulated camera, one file per load (a path loaded already is not loaded
    // again); the legacy ones name the link registers as CoaXPress 1.0 does.
    const std::string home = std::getenv("HOME");
    const std::string legacy = home + "/Legacy.xml", legacyAgain = home + "/LegacyAgain.xml",
                      connection = home + "/Connection.xml";
    std::string text = EmulatedCameraXml(4096);
    std::ofstream(connection) << text;
    for (std::size_t at = text.find("ConnectionConfig"); at != std::string::npos;
         at = text.find("ConnectionConfig", at))
        text.replace(at, 16, "LinkConfig");
    std::ofstream(legacy) << text;
    std::ofstream(legacyAgain) << text;
    const CAMHANDLE camera = ScanOne(simulator);
    ASSERT_EQ(FGSTATUS_OK, VNFG_CameraOpen2(camera, nullptr));
    const FG_CAMERA_INTERNAL_INFO& record = FG_HANDLE_PTRS[0]->cameras[0];
    struct Case {
        uint32_t suppress;
        const std::string* path;
        const char* linkConfig;
        int64_t versionsSupported;
        int64_t versionUsed;
    };
    for (const Case c :
         {Case{0, &legacy, "ConnectionConfig", 7, 0x10001}, Case{1, &legacyAgain, "LinkConfig", 3, 0x10000},
          Case{1, &connection, "ConnectionConfig", 3, 0x10000}}) {
        SetConf("TessaroSuppressRevision20", c.suppress);
        ASSERT_EQ(FGSTATUS_OK, VNFG_LoadCameraConfiguration(camera, c.path->c_str(), nullptr)) << c.suppress;
        EXPECT_EQ(c.linkConfig, record.linkConfigName) << c.suppress << *c.path;
        EXPECT_NE(nullptr, record.nodes.primary->_GetNode((std::string(c.linkConfig) + "Default").c_str()))
            << "the simulator's description follows";
        EXPECT_EQ(c.versionsSupported, VNFG_GetCameraValueInt(camera, "VersionsSupported"));
        EXPECT_EQ(c.versionUsed, VNFG_GetCameraValueInt(camera, "VersionUsed"));
        EXPECT_EQ(FGSTATUS_OK, VNFG_LoadCameraConfiguration(camera, c.path->c_str(), nullptr)) << "loaded already";
    }
    EXPECT_EQ(camera, device->MonitoredCamera()) << "the monitor runs again after a reload";
    EXPECT_EQ(FGSTATUS_OK, VNFG_CameraClose(camera));
    EXPECT_EQ(0xFFFFFFFFu, device->MonitoredCamera());
}

// A load that fails has already dropped the camera's features; loading the simulator's own
// description again (the path the open loaded) rebuilds them instead of being taken for a
// description loaded already.
TEST_F(CameraSimulatorTest, FailedLoadLeavesTheOwnDescriptionToLoadAgain) {
    const std::string notCamera = std::string(std::getenv("HOME")) + "/NotCamera.xml";
    std::ofstream(notCamera) << "<html><body>Not a camera description</body></html>\n";
    const CAMHANDLE camera = ScanOne(simulator);
    ASSERT_EQ(FGSTATUS_OK, VNFG_CameraOpen2(camera, nullptr));
    ASSERT_EQ(640, VNFG_GetCameraValueInt(camera, "Width"));

    EXPECT_NE(FGSTATUS_OK, VNFG_LoadCameraConfiguration(camera, notCamera.c_str(), nullptr));
    ASSERT_EQ(FGSTATUS_OK, VNFG_LoadCameraConfiguration(camera, nullptr, nullptr));
    const FG_CAMERA_INTERNAL_INFO& record = FG_HANDLE_PTRS[0]->cameras[0];
    EXPECT_NE(nullptr, record.nodes.primary->_GetNode("Width")) << "the simulator's description is loaded again";
    EXPECT_EQ(640, VNFG_GetCameraValueInt(camera, "Width"));
    EXPECT_EQ(1, VNFG_GetCameraValueInt(camera, "IsTessaroSide")) << "the board's features are set again";
    EXPECT_EQ(camera, device->MonitoredCamera()) << "the monitor runs again";
    EXPECT_EQ(FGSTATUS_OK, VNFG_LoadCameraConfiguration(camera, nullptr, nullptr)) << "loaded already";
    EXPECT_EQ(FGSTATUS_OK, VNFG_CameraClose(camera));
}

// The simulator board sends frames through its sequencer: acquisition start programs it from the
// camera's features and enables it; a host's AcquisitionStop stops the camera and disables it.
TEST_F(CameraSimulatorTest, AcquisitionStartProgramsTheFrameSequencer) {
    SetConf("Stream.StreamCheckActiveTimeout", 1);
    const CAMHANDLE camera = ScanOne(simulator);
    ASSERT_EQ(FGSTATUS_OK, VNFG_CameraOpen2(camera, nullptr));
    ASSERT_NE(nullptr, dynamic_cast<StreamControlTessaro*>(FG_HANDLE_PTRS[0]->cameras[0].streamControl.get()));
    ASSERT_EQ(FGSTATUS_OK, VNFG_SetCameraValueInt(camera, "Width", 1024));
    ASSERT_EQ(FGSTATUS_OK, VNFG_SetCameraValueInt(camera, "Height", 768));
    ASSERT_EQ(FGSTATUS_OK, VNFG_SetCameraValueEnum_ByValueName(camera, "PixelFormat", "Mono8"));
    ASSERT_EQ(FGSTATUS_OK, VNFG_SetCameraValueEnum_ByValueName(camera, "AcquisitionMode", "MultiFrame"));
    ASSERT_EQ(FGSTATUS_OK, VNFG_SetCameraValueInt(camera, "AcquisitionFrameCount", 10));
    ASSERT_EQ(FGSTATUS_OK, VNFG_SetCameraValueFloat(camera, "AcquisitionFrameRate", 25.0));
    ASSERT_EQ(FGSTATUS_OK, VNFG_SetCameraValueInt(camera, "LineDuration", 4));

    STREAM_HANDLE stream = 0;
    ASSERT_EQ(FGSTATUS_OK, VNFG_StreamCreate(camera, &stream, 0));
    size_t payload = 0;
    ASSERT_EQ(FGSTATUS_OK, VNFG_StreamGetInfo(stream, VN_STREAM_INFO_PAYLOAD_SIZE, &payload, nullptr, nullptr));
    EXPECT_EQ(1024u * 768u, payload);
    STREAM_BUFFER_HANDLE buffer = 0;
    ASSERT_EQ(FGSTATUS_OK, VNFG_BufferAllocAndAnnounce(stream, payload, nullptr, &buffer));
    ASSERT_EQ(FGSTATUS_OK, VNFG_CameraStart(camera, stream, 0));
    using Seq = StreamControlTessaro;
    const auto sequencer = [&](uint32_t offset) { return BoardRegister(Seq::SEQUENCER_0_CSR_ADDR + offset); };
    EXPECT_EQ(0x1180161u, sequencer(Seq::SCSR_Control)) << "mono8, no trigger, enabled";
    EXPECT_EQ(0x01000100u, sequencer(Seq::SCSR_ImageHeader + 16)) << "DsizeL 256 (bytes 16-18, MSB first), mono";
    EXPECT_EQ(1024u, sequencer(Seq::SCSR_ImgWidth)) << "the board has the new sequencer";
    EXPECT_EQ(767u, sequencer(Seq::SCSR_ImgHeight));
    EXPECT_EQ(786431u, sequencer(Seq::SCSR_ImgPixelCount));
    EXPECT_EQ(5000000u, sequencer(Seq::SCSR_FrameRate));
    EXPECT_EQ(9u, sequencer(Seq::SCSR_FramesToSend)) << "ten frames of a multi-frame acquisition";
    EXPECT_EQ(500u, sequencer(Seq::SCSR_LineDuration)) << "LineDuration in 125 MHz ticks";
    // A host connected to the simulator stops the acquisition through AcquisitionStop: the
    // simulator's monitor stops the camera, which disables the sequencer.
    const uint32_t one = __builtin_bswap32(1), size = __builtin_bswap32(1024);
    ASSERT_EQ(FGSTATUS_OK, VNCS_WriteBootstrapRegs(simulator, 0x4008, &one, 4));
    ASSERT_EQ(FGSTATUS_OK, VNCS_WriteBootstrapRegs(simulator, 0x4010, &size, 4));
    ASSERT_EQ(FGSTATUS_OK, VNCS_WriteBootstrapRegs(simulator, kAcquisitionStopAddress, &one, 4));
    EXPECT_TRUE(VNTest::WaitUntil([&] { return (sequencer(Seq::SCSR_Control) & Seq::kControlEnable) == 0; }));
    EXPECT_TRUE(VNTest::WaitUntil([&] { return VNFG_StreamDelete(stream) != FGSTATUS_STREAM_IS_LOCKED; }));
    EXPECT_EQ(FGSTATUS_OK, VNFG_CameraClose(camera));
}

// Counts the simulator's acquisition-start events.
std::atomic<int> s_acquisitionStarts{0};
void CountAcquisitionStart(void*, _VNDEVICE_EVENT* event) {
    if (event->eventId == VNDEVICE_EVENT_ACQUISITION_START) ++s_acquisitionStarts;
}

TEST_F(CameraSimulatorTest, MonitorFollowsRemoteChanges) {
    const CAMHANDLE camera = ScanOne(simulator);
    ASSERT_EQ(FGSTATUS_OK, VNFG_CameraOpen2(camera, nullptr));
    EXPECT_EQ(FGSTATUS_OK, VNFG_CameraOpen2(camera, nullptr)) << "open already";
    EXPECT_EQ(0u, device->StartTessaroCameraMonitoring(camera)) << "a second start keeps the running monitor";

    // A high-speed configuration that never comes up falls back to the discovery configuration.
    ASSERT_EQ(FGSTATUS_OK, VNFG_SetCameraValueFloat(camera, "LowSpeedTimeout", 1000.0));
    ASSERT_EQ(FGSTATUS_OK, VNFG_SetCameraValueEnum(camera, "ConnectionConfig", 0x00040058));
    EXPECT_TRUE(VNTest::WaitUntil([&] { return VNFG_GetCameraValueEnum(camera, "ConnectionConfig") == 0x00010028; }))
        << "LinkDiscovery after LowSpeedTimeout";

    // With a host connected, a remote acquisition start fires the device event.
    ASSERT_EQ(FGSTATUS_OK, VNDeviceEventCallBackRegister(simulator, CountAcquisitionStart, nullptr));
    const uint32_t one = __builtin_bswap32(1), size = __builtin_bswap32(1024);
    ASSERT_EQ(FGSTATUS_OK, VNCS_WriteBootstrapRegs(simulator, 0x4008, &one, 4));
    ASSERT_EQ(FGSTATUS_OK, VNCS_WriteBootstrapRegs(simulator, 0x4010, &size, 4));
    const uint32_t start = 0x1FEFDBB4;
    EXPECT_TRUE(VNTest::WaitUntil([&] {
        VNCS_WriteBootstrapRegs(simulator, start, &one, 4);
        return s_acquisitionStarts.load() > 0;
    }));
    VNDeviceEventCallBackUnregister(simulator, CountAcquisitionStart);
    EXPECT_EQ(FGSTATUS_OK, VNFG_CameraClose(camera));
    EXPECT_EQ(0u, device->StopTessaroCameraMonitoring(camera)) << "stopping again changes nothing";
}

TEST_F(CameraSimulatorLoopBack, GrabberFindsAndDrivesTheSimulatedCamera) {
    const std::string xml = EmulatedCameraXml(10812);
    const std::string path = std::string(std::getenv("HOME")) + "/EmulatedCamera.xml";
    std::ofstream(path) << xml;

    const CAMHANDLE simulated = ScanOne(simulator);
    ASSERT_EQ(FGSTATUS_OK, VNFG_CameraOpen2(simulated, path.c_str()));
    ASSERT_EQ(FGSTATUS_OK, VNFG_SetCameraConfigurationParameterCallback(simulated, CountParameterCallback, nullptr));
    char location[40] = {};
    ASSERT_EQ(FGSTATUS_OK, VNCS_ReadBootstrapRegs(simulator, 0x1FEFFC00, location, 32));
    EXPECT_STREQ("Local:Camera.xml;1ff00000;2a3c", location);

    uint8_t word[4] = {};
    EXPECT_EQ(FGSTATUS_UNKNOWN_HANDLE, VNCS_ReadBootstrapRegs(kGrabber, 0, word, 4)) << "a grabber is no simulator";
    ASSERT_EQ(HW_OK, VNHW_ConnectSimulatedCable(Record().hwHandle, 0, device->HardwareHandle(), 0));
    const CAMHANDLE remote = ScanOne();
    VNFGCAMERA_INFO2 info{};
    info.version = 1;
    ASSERT_EQ(FGSTATUS_OK, VNFG_CameraInfo2(remote, &info));
    EXPECT_STREQ("VORN Instruments", info.deviceVendorName);
    ASSERT_EQ(FGSTATUS_OK, VNFG_CameraOpen2(remote, nullptr)) << "the description comes through its URL";

    // The simulator's monitor drains the history of written addresses: it rests while the test
    // reads the history itself.
    SoftwareBootstrapRegisters& registers = *device->SoftwareRegisters();
    ASSERT_EQ(0u, device->StopTessaroCameraMonitoring(simulated));
    const auto drain = [&] {
        std::vector<unsigned> addresses;
        for (unsigned a = registers.ReadHistory(); a != SoftwareBootstrapRegisters::kNoAddress;
             a = registers.ReadHistory())
            addresses.push_back(a);
        return addresses;
    };
    drain();
    ASSERT_EQ(FGSTATUS_OK, VNFG_SetCameraValueInt(remote, "Width", 800));
    EXPECT_EQ(800u, ReadBig(kWidthAddress));
    const std::vector<unsigned> written = drain();
    EXPECT_NE(written.end(), std::find(written.begin(), written.end(), kWidthAddress)) << "the remote write";

    // With the monitor running again, the next remote write reaches the parameter callback.
    const int before = s_parameterCallbacks.load();
    ASSERT_EQ(0u, device->StartTessaroCameraMonitoring(simulated));
    ASSERT_EQ(FGSTATUS_OK, VNFG_SetCameraValueInt(remote, "Width", 640));
    EXPECT_TRUE(VNTest::WaitUntil([&] { return s_parameterCallbacks.load() > before; }))
        << "the simulator's monitor reports the remote change";
    EXPECT_EQ(640, VNFG_GetCameraValueInt(simulated, "Width"));
    VNFG_CameraClose(remote);
    VNFG_CameraClose(simulated);
}

// Counts the heartbeats that reach a grabber's command-channel callbacks.
std::atomic<int> s_heartbeats{0};
int CountHeartbeat(unsigned char type, void*, void*) {
    if (type == VNFG_CXP_Device::kPacketHeartbeat) ++s_heartbeats;
    return 0;
}

// The grabber looks its cameras up for every heartbeat that names a host connection; closing it while
// heartbeats keep arriving must stop them before it resets the camera records (ThreadSanitizer reports
// the lookup racing the reset otherwise). Many closes, each while heartbeats arrive.
TEST_F(CameraSimulatorLoopBack, GrabberClosesWhileHeartbeatsArrive) {
    constexpr int kCloses = 10;
    const VNHWHANDLE board = device->HardwareHandle();
    ASSERT_EQ(HW_OK, VNHW_SetHeartbeatPeriod(board, 200.0));
    for (int i = 0; i < kCloses; ++i) {
        if (i > 0) {
            ASSERT_EQ(kGrabber, VNFG_OpenEx(0, nullptr)) << i;
        }
        const VNHWHANDLE grabber = Record().hwHandle;
        ASSERT_EQ(HW_OK, VNHW_ConnectSimulatedCable(grabber, 0, board, 0));
        ASSERT_EQ(FGSTATUS_OK, VNFG_WritePortReg(kGrabber, 0, 0x4008, __builtin_bswap32(kGrabber | 0x100)));
        const int before = s_heartbeats.load();
        ASSERT_EQ(HW_OK, VNHW_HWCxpCmdCallbackRegister(grabber, CountHeartbeat, nullptr));
        // The grabber's own callback was registered first: it has seen the heartbeats counted here.
        EXPECT_TRUE(VNTest::WaitUntil([&] { return s_heartbeats.load() >= before + 2; })) << i;
        ASSERT_EQ(HW_OK, VNHW_HWCxpCmdCallbackUnregister(grabber, CountHeartbeat, nullptr));
        ASSERT_EQ(FGSTATUS_OK, VNFG_Close(kGrabber)) << i;
    }
    EXPECT_EQ(HW_OK, VNHW_SetHeartbeatPeriod(board, 0.0));
}

// Counts the events that reach a grabber's command-channel callbacks.
std::atomic<int> s_events{0};
int CountEvent(unsigned char type, void*, void*) {
    if (type == VNFG_CXP_Device::kPacketEvent) ++s_events;
    return 0;
}

// The simulator call sends a CoaXPress event down the cable; only a simulator board takes it.
TEST_F(CameraSimulatorLoopBack, SimulatorCallSendsAnEventToTheGrabber) {
    _VN_CXPEVENT_PACK event{};
    event.wordCount = 2;
    for (uint8_t i = 0; i < 8; ++i) event.data[i] = static_cast<uint8_t>(0xE0 + i);
    EXPECT_EQ(FGSTATUS_UNKNOWN_HANDLE, VNCS_GenerateCxpEvent(kGrabber, &event)) << "a grabber is no simulator";

    const VNHWHANDLE grabber = Record().hwHandle;
    ASSERT_EQ(HW_OK, VNHW_ConnectSimulatedCable(grabber, 0, device->HardwareHandle(), 0));
    ASSERT_EQ(FGSTATUS_OK, VNFG_WritePortReg(kGrabber, 0, 0x4008, __builtin_bswap32(kGrabber | 0x100)));
    ASSERT_EQ(HW_OK, VNHW_HWCxpCmdCallbackRegister(grabber, CountEvent, nullptr));
    const int before = s_events.load();
    EXPECT_EQ(CSSTATUS_OK, VNCS_GenerateCxpEvent(simulator, &event));
    EXPECT_TRUE(VNTest::WaitUntil([&] { return s_events.load() > before; })) << "the event reached the grabber";
    ASSERT_EQ(HW_OK, VNHW_HWCxpCmdCallbackUnregister(grabber, CountEvent, nullptr));
}

// The frames a grabber receives from a cabled simulator board: the simulator's stream buffers hold a
// picture (two buffers, each a little different), its sequencer sends them down the cable, and every
// frame that reaches the grabber's buffers is one of the simulator's buffers. The picture is switched
// between two kinds; after the switch only the new kind arrives.
class LoopBackFrames {
public:
    static void Received(STREAM_BUFFER_HANDLE buffer, void* self) {
        auto* frames = static_cast<LoopBackFrames*>(self);
        void* base = nullptr;
        size_t size = sizeof base;
        if (VNFG_BufferGetInfo(buffer, VN_STREAM_BUFFER_INFO_BASE, &base, &size, nullptr) != FGSTATUS_OK) return;
        const auto* bytes = static_cast<const uint8_t*>(base);
        std::lock_guard<std::mutex> lock(frames->m_mutex);
        frames->m_frames.emplace_back(bytes, bytes + frames->m_payload);
    }
    void Expect(size_t payload) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_payload = payload;
        m_frames.clear();
    }
    std::vector<std::vector<uint8_t>> Frames() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames;
    }
    size_t Count() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames.size();
    }

private:
    std::mutex m_mutex;
    size_t m_payload = 0;
    std::vector<std::vector<uint8_t>> m_frames;
};

// Picture `kind` (0 a ramp, 1 a checkerboard) of a `width` x `height` Mono8 frame, varied by `variant`.
std::vector<uint8_t> LoopBackPicture(int kind, uint8_t variant, uint32_t width, uint32_t height) {
    std::vector<uint8_t> bytes(size_t{width} * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            bytes[size_t{y} * width + x] = static_cast<uint8_t>(
                kind == 0 ? x * 3 + y + variant : (((x / 8 + y) % 2) != 0 ? 0xF0 : 0x0F) ^ variant);
    return bytes;
}

TEST_F(CameraSimulatorLoopBack, GrabberReceivesTheSimulatorsFrames) {
    constexpr uint32_t kWidth = 64, kHeight = 4, kPayload = kWidth * kHeight;
    constexpr size_t kWanted = 5;
    SetConf("Stream.StreamCheckActiveTimeout", 1);
    SetConf("VNHWLib.Demo_Device.StreamThreadFramePeriod", 1000);
    const CAMHANDLE simulated = ScanOne(simulator);
    ASSERT_EQ(FGSTATUS_OK, VNFG_CameraOpen2(simulated, nullptr));
    ASSERT_EQ(FGSTATUS_OK, VNFG_SetCameraValueInt(simulated, "Width", kWidth));
    ASSERT_EQ(FGSTATUS_OK, VNFG_SetCameraValueInt(simulated, "Height", kHeight));
    ASSERT_EQ(FGSTATUS_OK, VNFG_SetCameraValueEnum_ByValueName(simulated, "PixelFormat", "Mono8"));
    ASSERT_EQ(FGSTATUS_OK, VNFG_SetCameraValueEnum_ByValueName(simulated, "AcquisitionMode", "Continuous"));
    STREAM_HANDLE sent = 0;
    ASSERT_EQ(FGSTATUS_OK, VNFG_StreamCreate(simulated, &sent, 0));
    std::vector<uint8_t> sentMemory[2] = {std::vector<uint8_t>(kPayload), std::vector<uint8_t>(kPayload)};
    STREAM_BUFFER_HANDLE sentBuffers[2] = {};
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(FGSTATUS_OK, VNFG_BufferAnnounce(sent, sentMemory[i].data(), kPayload, nullptr, &sentBuffers[i]));

    ASSERT_EQ(HW_OK, VNHW_ConnectSimulatedCable(Record().hwHandle, 0, device->HardwareHandle(), 0));
    const CAMHANDLE remote = ScanOne();
    ASSERT_EQ(FGSTATUS_OK, VNFG_CameraOpen2(remote, nullptr));
    EXPECT_EQ(kWidth, VNFG_GetCameraValueInt(remote, "Width")) << "the grabber reads the simulator's geometry";
    STREAM_HANDLE received = 0;
    ASSERT_EQ(FGSTATUS_OK, VNFG_StreamCreate(remote, &received, 0));
    size_t payload = 0;
    ASSERT_EQ(FGSTATUS_OK, VNFG_StreamGetInfo(received, VN_STREAM_INFO_PAYLOAD_SIZE, &payload, nullptr, nullptr));
    ASSERT_EQ(size_t{kPayload}, payload);
    std::vector<STREAM_BUFFER_HANDLE> receivedBuffers(4);
    for (STREAM_BUFFER_HANDLE& buffer : receivedBuffers)
        ASSERT_EQ(FGSTATUS_OK, VNFG_BufferAllocAndAnnounce(received, payload, nullptr, &buffer));
    LoopBackFrames frames;
    ASSERT_EQ(FGSTATUS_OK, VNFG_StreamBufferCallbackRegister(received, &LoopBackFrames::Received, &frames));

    for (const int kind : {0, 1}) {
        SCOPED_TRACE(kind == 0 ? "ramp" : "checkerboard");
        // The buffers stay where they were announced: the picture is copied into them.
        for (uint8_t i = 0; i < 2; ++i) {
            const std::vector<uint8_t> picture = LoopBackPicture(kind, i, kWidth, kHeight);
            std::copy(picture.begin(), picture.end(), sentMemory[i].begin());
        }
        frames.Expect(payload);
        ASSERT_EQ(FGSTATUS_OK, VNFG_BufferQueueAll(received, VN_ACQ_QUEUE_UNQUEUED, VN_ACQ_QUEUE_AUTO));
        ASSERT_EQ(FGSTATUS_OK, VNFG_CameraStart(remote, received, 0));
        ASSERT_EQ(FGSTATUS_OK, VNFG_BufferQueueAll(sent, VN_ACQ_QUEUE_UNQUEUED, VN_ACQ_QUEUE_AUTO));
        ASSERT_EQ(FGSTATUS_OK, VNFG_CameraStart(simulated, sent, 0));
        EXPECT_TRUE(VNTest::WaitUntil([&] { return frames.Count() >= kWanted; })) << frames.Count() << " frames";
        // The grabber's stop writes AcquisitionStop to the simulator, whose monitor stops the simulated camera in
        // its own time. Until it has, that stop could still land on the next round's start.
        ASSERT_EQ(FGSTATUS_OK, VNFG_CameraStop(remote));
        EXPECT_TRUE(VNTest::WaitUntil([&] {
            return (BoardRegister(StreamControlTessaro::SEQUENCER_0_CSR_ADDR + StreamControlTessaro::SCSR_Control) &
                    StreamControlTessaro::kControlEnable) == 0;
        })) << "the grabber's stop stopped the simulator";
        ASSERT_EQ(FGSTATUS_OK, VNFG_CameraStop(simulated));
        const std::vector<uint8_t> other = LoopBackPicture(1 - kind, 0, kWidth, kHeight);
        for (const std::vector<uint8_t>& frame : frames.Frames()) {
            EXPECT_TRUE(frame == sentMemory[0] || frame == sentMemory[1]) << "a frame the simulator never sent";
            EXPECT_NE(other, frame);
        }
        EXPECT_GT(StreamControlTessaro::kControlEnable,
                  BoardRegister(StreamControlTessaro::SEQUENCER_0_CSR_ADDR + StreamControlTessaro::SCSR_Control) &
                      StreamControlTessaro::kControlEnable)
            << "the stop switched the sequencer off";
        EXPECT_LE(frames.Count(),
                  BoardRegister(StreamControlTessaro::SEQUENCER_0_CSR_ADDR + StreamControlTessaro::SCSR_FrameCounter))
            << "the sequencer counts what it sent";
    }
    VNFG_StreamBufferCallbackUnregister(received, &LoopBackFrames::Received);
    for (STREAM_BUFFER_HANDLE buffer : receivedBuffers) EXPECT_EQ(FGSTATUS_OK, VNFG_BufferRevoke(received, buffer));
    EXPECT_EQ(FGSTATUS_OK, VNFG_StreamDelete(received));
    for (STREAM_BUFFER_HANDLE buffer : sentBuffers) EXPECT_EQ(FGSTATUS_OK, VNFG_BufferRevoke(sent, buffer));
    EXPECT_EQ(FGSTATUS_OK, VNFG_StreamDelete(sent));
    VNFG_CameraClose(remote);
    VNFG_CameraClose(simulated);
}

}  // namespace
}  // namespace CameraSimulator_test
