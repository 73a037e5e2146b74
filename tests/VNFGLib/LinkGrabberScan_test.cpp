// Camera scans of the Camera Link HS and 10GigE grabbers: the simulated board
// opened as a grabber in a process without the service, its cameras found
// by link discovery and registered by detection. The board scan reads the
// simulated board's product id once per process, so each test runs in a
// process of its own.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ErrorRecords.h"
#include "FGLibTestSupport.h"
#include "FakeGigECamera.h"
#include "FilledBuffers.h"
#include "VNFGLib.h"
#include "VNHWControllerAccess.h"
#include "VNHWFrame.h"
#include "VNHWHandle.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "VNTestProcess.h"
#include "SpeedConfigChannel.h"
#include "VNTestWait.h"
#include "WD_Device_Software.h"
#include "clhs/SimClhsBoard.h"
#include "clhs/SimGenCPCamera.h"
#include "gige/SimGigEBoard.h"
#include "records/FG_HANDLE_INFO.h"
#include "parameters/GrabberValues.h"
#include "records/GrabberTable.h"
#include "sequences/SequenceLoader.h"
#include "streams/StreamControl.h"
#include "streams/StreamControlCLHS.h"
#include "streams/StreamControlGIGE.h"

namespace LinkGrabberScan_test {
namespace {

using namespace FGLibTest;

constexpr FGHANDLE kGrabber = 0x10000;

void SetConf(const char* key, uint32_t value) { SetSetting<uint32_t>(VNSettings::FT_CONF, key, value); }

// The board of product 0xFACE0000 | `pid` opened as grabber 0.
class LinkGrabber : public ::testing::Test {
protected:
    void Open(uint32_t pid) {
        SetSetting<uint32_t>(VNSettings::FT_DEBUG, "VNFGLib.ServiceLessRun", 1);
        SetConf("MonitorSystemState.(Default)", 0);
        SetConf("DemoDevicePID", pid);
        SetConf("VNFGLib.PostCameraResetTimeout-Overwrite", 0);
        unsigned ids[8] = {};
        ASSERT_GE(VNFG_Scan(ids, 8), 1);
        ASSERT_EQ(ids[0], 0xFACE0000u | pid);
        ASSERT_EQ(VNFG_OpenEx(0, nullptr), kGrabber);
    }
    void TearDown() override {
        if (FG_HANDLE_PTRS[0]) VNFG_Close(kGrabber);
    }
    WD_Device_Software& Sim() {
        return *static_cast<WD_Device_Software*>(
            VNHW_HANDLE_STRUCT_PTRS[VNHW_SlotOfHandle(FG_HANDLE_PTRS[0]->hwHandle)]->driverDevice);
    }
    int Scan(CAMHANDLE* handles) {
        int count = 16;
        EXPECT_EQ(VNFG_CameraScan(kGrabber, handles, &count), FGSTATUS_OK);
        return count;
    }
    // The Camera Link HS board, scanned without discovery's waits, with a
    // camera on links 2 and 3 beside the board's own on link 0.
    void ScanTwoLinkClhsCamera(CAMHANDLE (&handles)[16]) {
        for (const char* key : {"Discovery.CLHS.PostMasterLinkDetectWait", "Discovery.CLHS.PostHotPlugEventWait",
                                "Discovery.CLHS.PostPhyDisableAfterHotPlugEventWait"})
            SetConf(key, 0);
        ASSERT_NO_FATAL_FAILURE(Open(0x221));
        std::shared_ptr<SimClhsBoard> block = SimClhsBoardOf(Sim());
        ASSERT_TRUE(block);
        pair = std::make_shared<SimGenCPCamera>(2);
        block->Connect(2, pair, 0);
        block->Connect(3, pair, 1);
        ASSERT_EQ(Scan(handles), 2) << "the board's camera on link 0 and the two-link camera";
    }
    std::shared_ptr<SimGenCPCamera> pair;
    VNFGCAMERA_INFO2 Info(CAMHANDLE camera) {
        VNFGCAMERA_INFO2 info{};
        info.version = 1;
        EXPECT_EQ(VNFG_CameraInfo2(camera, &info), FGSTATUS_OK);
        return info;
    }
};

TEST_F(LinkGrabber, ClhsScanFindsEachCameraOnceWithAllItsLinks) {
    VN_TEST_OWN_PROCESS();
    CAMHANDLE handles[16];
    ASSERT_NO_FATAL_FAILURE(ScanTwoLinkClhsCamera(handles));
    EXPECT_EQ(static_cast<int>(Info(handles[0]).linkMask), 0x1);
    EXPECT_EQ(static_cast<int>(Info(handles[1]).masterLink), 2);
    EXPECT_EQ(static_cast<int>(Info(handles[1]).linkMask), 0xC);

    // An update into an array of one finds both again and writes one handle.
    CAMHANDLE one[2] = {0, 0x5AFE5AFE};
    int count = 1;
    EXPECT_EQ(VNFG_UpdateCameraList(kGrabber, one, &count), FGSTATUS_OK);
    EXPECT_EQ(one[1], 0x5AFE5AFEu) << "written past the capacity";
    EXPECT_EQ(count, 1);
}

// The board's own Camera Link HS camera through open, an acquisition and
// close writes no error record: its description offers neither a frame nor
// a line rate, and the open asks for neither.
TEST_F(LinkGrabber, ClhsCameraOpenAndAcquisitionWriteNoErrorRecord) {
    VN_TEST_OWN_PROCESS();
    for (const char* key : {"Discovery.CLHS.PostMasterLinkDetectWait", "Discovery.CLHS.PostHotPlugEventWait",
                            "Discovery.CLHS.PostPhyDisableAfterHotPlugEventWait"})
        SetConf(key, 0);
    ASSERT_NO_FATAL_FAILURE(Open(0x221));
    CAMHANDLE handles[16];
    ASSERT_EQ(Scan(handles), 1) << "the board's camera on link 0";
    const CAMHANDLE camera = handles[0];
    FGLibTest::ErrorRecords errors;
    ASSERT_EQ(VNFG_CameraOpen2(camera, nullptr), FGSTATUS_OK) << "the camera's own description";
    EXPECT_EQ(FG_HANDLE_PTRS[0]->cameras[0].frameRate, 0.0) << "no rate offered, none taken";

    STREAM_HANDLE stream = 0;
    size_t payload = 0;
    constexpr int kFrames = 3;
    FilledBuffers buffers;
    ASSERT_NO_FATAL_FAILURE(StartFrames(camera, kFrames, buffers, &stream, &payload));
    for (int frame = 0; frame < kFrames; ++frame) ASSERT_NE(buffers.Next(), 0u) << "frame " << frame;
    VNFG_CameraStop(camera);
    EXPECT_EQ(VNFG_StreamDelete(stream), FGSTATUS_OK);
    EXPECT_EQ(VNFG_CameraClose(camera), FGSTATUS_OK);
    EXPECT_EQ(VNFG_Close(kGrabber), FGSTATUS_OK);
    EXPECT_EQ(errors.Text(), "");
}

// The grabber's stream-controller reset, before any camera is open, clears
// the reset and enable bits of the Camera Link HS decoders of every stream
// and keeps their other bits.
TEST_F(LinkGrabber, ClhsStreamControlResetClearsEveryDecodersResetAndEnableBits) {
    VN_TEST_OWN_PROCESS();
    ASSERT_NO_FATAL_FAILURE(Open(0x221));
    const VNHWHANDLE board = FG_HANDLE_PTRS[0]->hwHandle;
    constexpr uint32_t kResetAndEnable = 0xC;
    constexpr uint32_t kKept = 0x101;
    for (uint32_t channel = 0; channel < 8; ++channel) {
        uint32_t word = kKept | kResetAndEnable;
        ASSERT_EQ(VNHW_RegisterWrite(board, StreamControlCLHS::get_decoder_addr(channel), &word, 1), HW_OK);
    }
    // The command runs the step as a board descriptor binds it.
    Json::Value sequences;
    ASSERT_TRUE(Json::Reader().parse(R"([{"Trigger": {"parameter": "DeviceStreamControlReset"},
                                          "Sequence": [{"parameter": "DeviceStreamControlReset"}]}])",
                                     sequences));
    ASSERT_EQ(InitializeBoundSequences(0, 255, sequences), FGSTATUS_OK);
    ASSERT_EQ(VNFG_GrabberExecuteCommand(kGrabber, "DeviceStreamControlReset"), FGSTATUS_OK);
    for (uint32_t channel = 0; channel < 8; ++channel) {
        uint32_t word = 0;
        ASSERT_EQ(VNHW_RegisterRead(board, StreamControlCLHS::get_decoder_addr(channel), &word, 1), HW_OK);
        EXPECT_EQ(word, kKept) << "decoder " << channel;
    }
}

// A Camera Link HS camera gets the board kind's stream controller over all its
// links, and the grabber learns its slave links.
TEST_F(LinkGrabber, ClhsCameraGetsTheCameraLinkHSStreamControllerOfItsLinks) {
    VN_TEST_OWN_PROCESS();
    CAMHANDLE handles[16];
    ASSERT_NO_FATAL_FAILURE(ScanTwoLinkClhsCamera(handles));
    const CAMHANDLE camera = handles[1];
    ASSERT_EQ(CreateStreamControl(camera), FGSTATUS_OK);
    const FG_CAMERA_INTERNAL_INFO& record = FG_HANDLE_PTRS[0]->cameras[((camera >> 8) & 0xFF) - 1];
    auto* control = dynamic_cast<StreamControlCLHS*>(record.streamControl.get());
    ASSERT_NE(control, nullptr) << "the Camera Link HS controller";
    ASSERT_EQ(control->getStreamChannelCount(), 2u);
    EXPECT_EQ(control->getStreamChannel(0), 2u);
    EXPECT_EQ(control->getStreamChannel(1), 3u);
    EXPECT_EQ(GetGrabberValueInt(camera, "CameraMasterLink"), 2);
    EXPECT_EQ(GetGrabberValueInt(camera, "CameraSlave1Link"), 3);
    EXPECT_EQ(CreateStreamControl(0x10900), FGSTATUS_UNKNOWN_HANDLE);
}

// The lane arrangement mode a Camera Link HS controller was built with.
struct LaneModeOf : StreamControlCLHS {
    static uint32_t Get(const StreamControlCLHS& control) { return control.*(&LaneModeOf::m_sectionMode); }
};

// The controller takes its lane arrangement mode from bits 7-6 of the
// configuration the camera has in use.
TEST_F(LinkGrabber, ClhsControllerTakesTheLaneModeOfTheConfigurationInUse) {
    VN_TEST_OWN_PROCESS();
    CAMHANDLE handles[16];
    ASSERT_NO_FATAL_FAILURE(ScanTwoLinkClhsCamera(handles));
    const CAMHANDLE camera = handles[1];
    const FG_CAMERA_INTERNAL_INFO& record = FG_HANDLE_PTRS[0]->cameras[((camera >> 8) & 0xFF) - 1];
    for (uint32_t mode : {1u, 2u, 3u, 0u}) {
        SCOPED_TRACE(mode);
        // The mode sits in the second configuration, the one in use; the
        // first one carries another.
        pair->SetConnectionConfigs(
            {SimGenCPCamera::ConfigDescriptor(1, (mode + 1) % 4), SimGenCPCamera::ConfigDescriptor(2, mode)}, 1);
        ASSERT_EQ(CreateStreamControl(camera), FGSTATUS_OK);
        auto* control = dynamic_cast<StreamControlCLHS*>(record.streamControl.get());
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(LaneModeOf::Get(*control), mode);
    }
}

// A 10GigE camera's channels follow the grabber's "StreamDuplicationChannel0":
// 3 gives the master link's channel and channel 1, 15 the master's and
// channels 1 to 3, anything else the master's alone; the grabber learns
// each slave link. The camera record is the one detection fills for a camera
// on link 2.
TEST_F(LinkGrabber, GigEDuplicationGivesTheCameraTwoOrFourChannels) {
    VN_TEST_OWN_PROCESS();
    Open(0x222);
    FG_HANDLE_INFO& grabber = *FG_HANDLE_PTRS[0];
    ASSERT_GE(grabber.info.maxCameras, 1u);
    constexpr CAMHANDLE kCamera = kGrabber | 0x100;
    FG_CAMERA_INTERNAL_INFO& record = grabber.cameras[0];
    record.cameraHandle = kCamera;
    record.info.masterLink = 2;
    grabber.links[2].connections[0] = 1u << 2;
    struct Case {
        int64_t duplication;
        std::vector<uint32_t> channels;
    };
    const Case cases[] = {{3, {2, 1}}, {15, {2, 1, 2, 3}}, {1, {2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duplication);
        ASSERT_EQ(VNFG_SetGrabberValueInt(kCamera, "StreamDuplicationChannel0", c.duplication), FGSTATUS_OK);
        for (int slave = 1; slave <= 3; ++slave)
            SetGrabberValueInt(kCamera, ("CameraSlave" + std::to_string(slave) + "Link").c_str(), 7, false);
        ASSERT_EQ(CreateStreamControl(kCamera), FGSTATUS_OK);
        auto* control = dynamic_cast<StreamControlGIGE*>(record.streamControl.get());
        ASSERT_NE(control, nullptr) << "the 10GigE controller";
        ASSERT_EQ(control->getStreamChannelCount(), c.channels.size());
        for (std::size_t i = 0; i < c.channels.size(); ++i) EXPECT_EQ(control->getStreamChannel(static_cast<uint32_t>(i)), c.channels[i]);
        EXPECT_EQ(GetGrabberValueInt(kCamera, "CameraMasterLink"), 2);
        for (std::size_t slave = 1; slave <= 3; ++slave)
            EXPECT_EQ(GetGrabberValueInt(kCamera, ("CameraSlave" + std::to_string(slave) + "Link").c_str()),
                      slave < c.channels.size() ? int64_t{c.channels[slave]} : 7)
                << "slave " << slave;
    }
    record.SetStreamControl(nullptr);
    grabber.links[2].connections[0] = 0;
    record.cameraHandle = INVALID_CAMERA_HANDLE;
}

// A speed-configuration channel that keeps the code it was given (the
// simulated boards have no speed chips).
class KeptSpeedChannel : public SpeedConfigChannel {
public:
    explicit KeptSpeedChannel(unsigned int channel) : SpeedConfigChannel(channel, nullptr) {}
    void SetSpeed(unsigned int code) override { m_code = code; }
    void GetSpeed(unsigned int* code) override { *code = m_code; }

private:
    unsigned int m_code = 0;
};

// A Camera Link HS link's "ConnectionSpeed" is the board's speed
// configuration of the selected link: written through, read back.
TEST_F(LinkGrabber, ClhsConnectionSpeedIsTheSpeedConfigurationOfTheSelectedLink) {
    VN_TEST_OWN_PROCESS();
    Open(0x221);
    const VNHWHANDLE board = FG_HANDLE_PTRS[0]->hwHandle;
    VNHW_HANDLE_STRUCT& hardware = *VNHW_HANDLE_STRUCT_PTRS[VNHW_SlotOfHandle(board)];
    for (unsigned int link = 0; link < 8; ++link)
        hardware.speedConfigChannels.push_back(std::make_shared<KeptSpeedChannel>(link));
    // The links' reflectors are installed with the first scan.
    CAMHANDLE handles[16];
    Scan(handles);
    for (uint32_t link : {1u, 2u}) {
        SCOPED_TRACE(link);
        const uint32_t speed = 0x40 + link;
        ASSERT_EQ(VNFG_SetGrabberValueInt(kGrabber, "ConnectionChannelSelector", link), FGSTATUS_OK);
        ASSERT_EQ(VNFG_SetGrabberValueInt(kGrabber, "ConnectionSpeed", speed), FGSTATUS_OK);
        uint32_t configured = 0;
        ASSERT_EQ(VNHW_SpeedControlGetSpeed(board, link, &configured), HW_OK);
        EXPECT_EQ(configured, speed);
        EXPECT_EQ(VNFG_GetGrabberValueInt(kGrabber, "ConnectionSpeed"), static_cast<int64_t>(speed));
    }
    uint32_t other = 0;
    ASSERT_EQ(VNHW_SpeedControlGetSpeed(board, 0, &other), HW_OK);
    EXPECT_NE(other, 0x41u) << "the other links keep theirs";
}

// The output of a command, its trailing newline removed.
std::string Output(const char* command) {
    std::string text;
    if (FILE* pipe = popen(command, "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
        pclose(pipe);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// The fake GigE Vision camera of aravis-tools on 127.0.0.1 (FakeGigECamera.h).
TEST_F(LinkGrabber, GigEScanFindsThePeerCameraOnlyThroughTheOverride) {
    VN_TEST_OWN_PROCESS();
    const FakeGigECamera fakeCamera;
    ASSERT_TRUE(fakeCamera.HasTurn()) << "another process kept the fake camera's turn";
    if (fakeCamera.PortHeld()) GTEST_SKIP() << "another program holds 127.0.0.1:" << FakeGigECamera::kPort;
    ASSERT_TRUE(fakeCamera.Started());
    std::string width;
    ASSERT_TRUE(VNTest::WaitUntil([&] {
        width = Output("arv-tool-0.8 -a 127.0.0.1 control Width 2>/dev/null");
        return width.find("Width") != std::string::npos;
    })) << "the fake camera did not come up";
    SetConf("GigE.LinkSynchronizationTimeoutTotal", 300);
    SetConf("GigE.GvcpDestinationIP-Overwrite", 0xFFFFFFFF);
    Open(0x222);
    CAMHANDLE handles[16];
    EXPECT_EQ(Scan(handles), 0) << "the broadcast discovery stays on the board";

    // The override sends every channel's discovery to the one peer, which
    // answers on each: one camera, found once, with its serial number.
    SetConf("GigE.GvcpDestinationIP-Overwrite", 0x7F000001);
    // Each scan runs one discovery window; a late acknowledge waits for the next scan.
    int found = 0;
    ASSERT_TRUE(VNTest::WaitUntil([&] { return (found = Scan(handles)) != 0; }));
    ASSERT_EQ(found, 1);
    const VNFGCAMERA_INFO2 info = Info(handles[0]);
    EXPECT_STREQ(info.deviceModelName, "Fake");
    EXPECT_STREQ(info.deviceVendorName, "Aravis");
    EXPECT_STREQ(info.deviceID, "GV01");
    ASSERT_EQ(VNFG_CameraOpen2(handles[0], nullptr), FGSTATUS_OK) << "the camera's own description";
    // The node map reaches the peer's own register.
    const int64_t cameraWidth = VNFG_GetCameraValueInt(handles[0], "Width");
    width = Output("arv-tool-0.8 -a 127.0.0.1 control Width 2>/dev/null");
    EXPECT_NE(width.find("Width = " + std::to_string(cameraWidth)), std::string::npos)
        << width << " vs " << cameraWidth;
    for (const auto& [address, expected] : {std::pair<uint64_t, uint32_t>{0x0954, 0x1}, {0x0938, 65535}}) {
        uint32_t value = 0;
        uint32_t size = sizeof value;
        ASSERT_EQ(VNFG_CameraReadReg(handles[0], address, &value, &size), FGSTATUS_OK);
        EXPECT_EQ(__builtin_bswap32(value), expected) << std::hex << address;
    }
    VNFG_CameraClose(handles[0]);
    VNFG_Close(kGrabber);
    SetConf("GigE.GvcpDestinationIP-Overwrite", 0xFFFFFFFF);
}

using FGLibTest::FilledBuffers;

// Whether a frame holds the board's own counting pattern (each byte one more than the one before).
bool IsCountingPattern(const uint8_t* bytes, size_t size) {
    for (size_t i = 1; i < size; ++i)
        if (bytes[i] != static_cast<uint8_t>(bytes[i - 1] + 1)) return false;
    return true;
}

// The fake GigE Vision camera of aravis-tools streams to the grabber: every
// frame it sends reaches a buffer whole, with the camera's block ids one
// after the other, and none is counted lost.
TEST_F(LinkGrabber, GigECameraStreamsEveryFrameItSendsIntoTheBuffers) {
    VN_TEST_OWN_PROCESS();
    const FakeGigECamera fakeCamera;
    ASSERT_TRUE(fakeCamera.HasTurn()) << "another process kept the fake camera's turn";
    if (fakeCamera.PortHeld()) GTEST_SKIP() << "another program holds 127.0.0.1:" << FakeGigECamera::kPort;
    ASSERT_TRUE(fakeCamera.Started());
    ASSERT_TRUE(VNTest::WaitUntil(FakeGigECamera::Answers)) << "the fake camera did not come up";
    SetConf("GigE.LinkSynchronizationTimeoutTotal", 300);
    SetConf("GigE.GvcpDestinationIP-Overwrite", 0x7F000001);
    Open(0x222);
    CAMHANDLE handles[16];
    ASSERT_TRUE(VNTest::WaitUntil([&] { return Scan(handles) == 1; }));
    const CAMHANDLE camera = handles[0];
    ASSERT_EQ(VNFG_CameraOpen2(camera, nullptr), FGSTATUS_OK);
    // Two packets a frame: 8112 bytes and the rest.
    constexpr int64_t kWidth = 256;
    constexpr int64_t kHeight = 40;
    ASSERT_EQ(VNFG_SetCameraValueInt(camera, "Width", kWidth), FGSTATUS_OK);
    ASSERT_EQ(VNFG_SetCameraValueInt(camera, "Height", kHeight), FGSTATUS_OK);
    EXPECT_EQ(VNFG_GetCameraValueInt(camera, "PixelFormat"), 0x01080001) << "Mono8";

    STREAM_HANDLE stream = 0;
    size_t payload = 0;
    constexpr int kFrames = 5;
    FilledBuffers buffers;
    ASSERT_NO_FATAL_FAILURE(StartFrames(camera, kFrames, buffers, &stream, &payload));
    EXPECT_EQ(payload, static_cast<size_t>(kWidth * kHeight));
    uint16_t lastId = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        SCOPED_TRACE(frame);
        const STREAM_BUFFER_HANDLE buffer = buffers.Next();
        ASSERT_NE(buffer, 0u);
        uint64_t imageId = 0;
        size_t size = sizeof imageId;
        ASSERT_EQ(VNFG_BufferGetInfo(buffer, VN_STREAM_BUFFER_INFO_IMAGEID, &imageId, &size, nullptr), FGSTATUS_OK);
        if (frame > 0) {
            EXPECT_EQ(static_cast<uint16_t>(imageId), static_cast<uint16_t>(lastId + 1)) << "block ids";
        }
        lastId = static_cast<uint16_t>(imageId);
        const uint8_t* bytes = nullptr;
        size = sizeof bytes;
        ASSERT_EQ(VNFG_BufferGetInfo(buffer, VN_STREAM_BUFFER_INFO_BASE, &bytes, &size, nullptr), FGSTATUS_OK);
        EXPECT_FALSE(IsCountingPattern(bytes, payload)) << "the camera's image, not the board's pattern";
    }
    uint64_t dropped = 1;
    size_t size = sizeof dropped;
    ASSERT_EQ(VNFG_StreamGetInfo(stream, VN_STREAM_INFO_DROPPED_FRAMES, &dropped, &size, nullptr), FGSTATUS_OK);
    EXPECT_EQ(dropped, 0u);
    const std::shared_ptr<SimGigEBoard> board = SimGigEBoardOf(Sim());
    ASSERT_TRUE(board);
    const SimGvspReceiver::Counters counters = board->StreamOf(0)->CountersOf();
    EXPECT_GE(counters.frames, uint64_t{kFrames});
    EXPECT_EQ(counters.lost, 0u) << "no frame lost on the loopback network";
    VNFG_CameraStop(camera);
    VNFG_StreamDelete(stream);
    VNFG_CameraClose(camera);
    VNFG_Close(kGrabber);
    SetConf("GigE.GvcpDestinationIP-Overwrite", 0xFFFFFFFF);
}

}  // namespace
}  // namespace LinkGrabberScan_test
