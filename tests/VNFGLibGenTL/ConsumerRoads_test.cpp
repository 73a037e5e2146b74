// The roads an independent GenTL consumer takes on the simulated CoaXPress
// grabber with the camera it finds on link 0, described by the demo camera's
// description: discovery, close and reopen, deep input queues, the part road
// of a buffer, and the camera driven through its own node map on the remote
// port (geometry, payload size, acquisition start and stop), in queued and
// cyclic mode. The board scan reads the simulated board's product id once per
// process, so every test here runs in a process of its own (OWN_PROCESS in
// CMakeLists.txt).

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "CxpGrabberTestSupport.h"
#include "GenApi.h"
#include "GenTLFixture.h"
#include "ServiceTestSupport.h"
#include "dma/SimDispatcherFetch.h"
#include "WD_SofwareStreamChannel.h"

namespace ConsumerRoads_test {
namespace {

using namespace GenTLTest;
using namespace GenApi;
using CxpGrabberTest::SetDebug;

constexpr int64_t kWidth = 64;
constexpr int64_t kHeight = 16;

// The simulated board plays the CoaXPress grabber with its camera on link 0,
// described by the demo camera's description, with the waits of camera
// discovery shortened and a frame every 200 us.
void PrepareConsumerProcess() {
    PrepareProcess();
    SetConf("DemoDevicePID", CxpGrabberTest::kCxpGrabberPid);
    SetConf("Discovery.PostSpeedResyncTime", 0);
    SetConf("Discovery.SpeedSyncRetryTimeout", 1);
    SetConf("CAMERA_DISCOVERY_MAX_TIMEOUT", 0);
    SetConf("VNFGLib.PostCameraResetTimeout-Overwrite", 0);
    SetDebug("VNFGLib.VNFG_CameraScanEx.CXP.PostPoCXPWait", 0);
    // The simulated cameras are up the moment their power is: no wait for them to boot.
    SetConf("VNFGLib.CXP.CameraDiscoveryTimeoutDefault", 0);
    SetDebug("VNFGLib.VNFG_CameraScanEx.CXP.ConnectionsMonitor.(Default)", 0);
    SetConf("VNHWMonitorThread.LoopPeriod", 1);
    SetConf("VNHWLib.Demo_Device.StreamThreadFramePeriod", 200);
    SetSetting<int32_t>(VNSettings::FT_DEBUG, "VNHWLib.CxpControl.DefaultTimeoutMs", 200000);
    CxpGrabberTest::UseShortCommandTimeout();
    FGLibTest::SetTextSetting(VNSettings::FT_CONF, "CameraXMLPath",
                              std::string(VNFG_TEST_BIN_DIR) + "/GrabberDemoCxpCamera.xml");
}

// The open grabber's board, and the camera plugged into its link 0.
WD_Device_Software& Board() {
    FG_HANDLE_INFO& grabber = *FG_HANDLE_PTRS[0];
    return *static_cast<WD_Device_Software*>(
        VNHW_HANDLE_STRUCT_PTRS[VNHW_SlotOfHandle(grabber.hwHandle)]->driverDevice);
}
std::shared_ptr<SimCxpCamera> LinkZeroCamera() { return SimCxpLinksOf(Board())->At(0).camera; }

// The interface FG0 opened as a consumer opens it.
IF_HANDLE OpenInterface(TL_HANDLE tl) {
    IF_HANDLE iface = nullptr;
    EXPECT_EQ(GenTL().TLOpenInterface(tl, "FG0", &iface), GC_ERR_SUCCESS);
    return iface;
}

std::string DeviceText(IF_HANDLE iface, const std::string& id, DEVICE_INFO_CMD command) {
    return InfoText([&](INFO_DATATYPE* t, void* b, size_t* s) {
        return GenTL().IFGetDeviceInfo(iface, id.c_str(), command, t, b, s);
    });
}

// A consumer's port onto the remote device: every register access is a
// GCReadPort or GCWritePort.
class RemotePort : public IPort {
public:
    explicit RemotePort(PORT_HANDLE port) : m_port(port) {}
    EAccessMode GetAccessMode() const override { return RW; }
    void Read(void* buffer, int64_t address, int64_t length) override {
        size_t size = static_cast<size_t>(length);
        if (GenTL().GCReadPort(m_port, static_cast<uint64_t>(address), buffer, &size) != GC_ERR_SUCCESS)
            throw std::runtime_error("GCReadPort failed");
    }
    void Write(const void* buffer, int64_t address, int64_t length) override {
        size_t size = static_cast<size_t>(length);
        if (GenTL().GCWritePort(m_port, static_cast<uint64_t>(address), buffer, &size) != GC_ERR_SUCCESS)
            throw std::runtime_error("GCWritePort failed");
    }

private:
    PORT_HANDLE m_port;
};

// The camera's node map as a consumer builds it: the description the port's
// URL names ("Local:" read through the port, or "file:"), on the port.
class CameraNodeMap {
public:
    explicit CameraNodeMap(PORT_HANDLE port) : m_port(port) {
        size_t size = 0;
        EXPECT_EQ(GenTL().GCGetPortURL(port, nullptr, &size), GC_ERR_SUCCESS);
        std::string url(size, '\0');
        EXPECT_EQ(GenTL().GCGetPortURL(port, url.data(), &size), GC_ERR_SUCCESS);
        url.resize(size > 0 ? size - 1 : 0);
        std::smatch match;
        static const std::regex local("^[Ll]ocal:([^;]+);([0-9A-Fa-f]+);([0-9A-Fa-f]+).*$");
        std::string xml;
        if (std::regex_match(url, match, local)) {
            const uint64_t address = std::stoull(match[2], nullptr, 16);
            xml.resize(std::stoull(match[3], nullptr, 16));
            size_t read = xml.size();
            EXPECT_EQ(GenTL().GCReadPort(port, address, xml.data(), &read), GC_ERR_SUCCESS);
            xml.resize(read);
        } else if (url.rfind("file://", 0) == 0) {
            std::ifstream in(url.substr(7, url.find('?') == std::string::npos ? std::string::npos : url.find('?') - 7));
            std::ostringstream text;
            text << in.rdbuf();
            xml = text.str();
        }
        if (xml.rfind("PK", 0) == 0)
            m_map._LoadXMLFromZIPData(xml.data(), xml.size());
        else
            m_map._LoadXMLFromString(xml.c_str());
        EXPECT_TRUE(m_map._Connect(&m_port, "Device")) << url;
    }
    INode* Node(const char* name) const { return m_map._GetNode(name); }
    int64_t Int(const char* name) const { return CIntegerPtr(Node(name))->GetValue(); }
    void SetInt(const char* name, int64_t value) { CIntegerPtr(Node(name))->SetValue(value); }
    void SetEnum(const char* name, const char* entry) { CEnumerationPtr(Node(name))->FromString(entry); }
    void Execute(const char* name) { CCommandPtr(Node(name))->Execute(); }

private:
    RemotePort m_port;
    CNodeMapRef m_map{"Device"};
};

// Library and system open on the simulated CoaXPress grabber, the data
// stream in the mode of the parameter.
class ConsumerRoads : public ::testing::TestWithParam<bool>, public StreamCalls {
protected:
    static bool Queued() { return GetParam(); }
    void SetUp() override {
        VN_TEST_OWN_PROCESS_SETUP();
        PrepareConsumerProcess();
        SetConf("GenTL.Stream.QueuedBufferMode-Overwrite", Queued() ? 1 : 0);
        ASSERT_EQ(GenTL().GCInitLib(), GC_ERR_SUCCESS);
        ASSERT_EQ(GenTL().TLOpen(&tl), GC_ERR_SUCCESS);
    }
    void TearDown() override {
        if (IsSkipped()) return;
        EXPECT_EQ(GenTL().GCCloseLib(), GC_ERR_SUCCESS);
    }

    // Discovery as a consumer runs it: the interface list, FG0 opened, its
    // device list; the id of its one device.
    std::string Discover() {
        Producer& p = GenTL();
        bool8_t changed = 0;
        EXPECT_EQ(p.TLUpdateInterfaceList(tl, &changed, 1000), GC_ERR_SUCCESS);
        uint32_t interfaces = 0;
        EXPECT_EQ(p.TLGetNumInterfaces(tl, &interfaces), GC_ERR_SUCCESS);
        EXPECT_EQ(interfaces, 1u);
        iface = OpenInterface(tl);
        EXPECT_EQ(UpdateUntilListed(iface, 1), 1u) << "the camera on link 0";
        char id[64] = {};
        size_t size = sizeof id;
        EXPECT_EQ(p.IFGetDeviceID(iface, 0, id, &size), GC_ERR_SUCCESS);
        return id;
    }

    // Device `id` open with its remote port's node map and its data stream.
    void OpenCamera(const std::string& id) {
        Producer& p = GenTL();
        ASSERT_EQ(p.IFOpenDevice(iface, id.c_str(), DEVICE_ACCESS_CONTROL, &device), GC_ERR_SUCCESS) << LastError();
        PORT_HANDLE port = nullptr;
        ASSERT_EQ(p.DevGetPort(device, &port), GC_ERR_SUCCESS);
        camera.reset(new CameraNodeMap(port));
    }
    void OpenStream() {
        char id[64] = {};
        size_t size = sizeof id;
        ASSERT_EQ(GenTL().DevGetDataStreamID(device, 0, id, &size), GC_ERR_SUCCESS);
        ASSERT_EQ(GenTL().DevOpenDataStream(device, id, &stream), GC_ERR_SUCCESS);
    }
    // A small frame, written as a consumer writes it.
    void SmallFrame() {
        camera->SetInt("Width", kWidth);
        camera->SetInt("Height", kHeight);
        camera->SetEnum("PixelFormat", "Mono8");
    }

    TL_HANDLE tl = nullptr;
    IF_HANDLE iface = nullptr;
    DEV_HANDLE device = nullptr;
    std::unique_ptr<CameraNodeMap> camera;
};

// The device found once opens by its id after the interface, or the whole
// system, was closed and opened again, without a new device list; its
// information names the camera.
TEST_P(ConsumerRoads, ADeviceIdFoundOnceOpensAfterReopeningInterfaceAndSystem) {
    Producer& p = GenTL();
    const std::string id = Discover();
    ASSERT_EQ(id, "Device00");
    const std::shared_ptr<SimCxpCamera> sim = LinkZeroCamera();
    ASSERT_NE(sim, nullptr);
    EXPECT_EQ(DeviceText(iface, id, DEVICE_INFO_VENDOR), SimCxpCamera::kVendorName);
    EXPECT_EQ(DeviceText(iface, id, DEVICE_INFO_MODEL), SimCxpCamera::kModelName);
    const std::string serial = DeviceText(iface, id, DEVICE_INFO_SERIAL_NUMBER);
    EXPECT_EQ(serial.rfind("VSC", 0), 0u) << serial;

    // The interface closed and opened again.
    ASSERT_EQ(p.IFClose(iface), GC_ERR_SUCCESS);
    iface = OpenInterface(tl);
    ASSERT_NO_FATAL_FAILURE(OpenCamera(id));
    EXPECT_EQ(camera->Int("Width"), SimCxpCamera::kStartWidth) << "the camera's start-up geometry";
    EXPECT_EQ(camera->Int("PayloadSize"), int64_t{SimCxpCamera::kStartWidth} * SimCxpCamera::kStartHeight);
    ASSERT_EQ(p.DevClose(device), GC_ERR_SUCCESS);
    camera.reset();

    // The system closed and opened again.
    ASSERT_EQ(p.IFClose(iface), GC_ERR_SUCCESS);
    ASSERT_EQ(p.TLClose(tl), GC_ERR_SUCCESS);
    ASSERT_EQ(p.TLOpen(&tl), GC_ERR_SUCCESS);
    iface = OpenInterface(tl);
    ASSERT_NO_FATAL_FAILURE(OpenCamera(id));
    EXPECT_EQ(DeviceText(iface, id, DEVICE_INFO_MODEL), SimCxpCamera::kModelName);
    EXPECT_EQ(DeviceText(iface, id, DEVICE_INFO_SERIAL_NUMBER), serial) << "the board was opened again, not the camera";
    EXPECT_EQ(p.IFOpenDevice(iface, "Device07", DEVICE_ACCESS_CONTROL, &device), GC_ERR_INVALID_ID)
        << "an id no camera has stays unknown";
}

// Width, Height and PixelFormat written through the remote port: the camera's
// PayloadSize follows, and so do the stream's payload size and every
// delivered buffer; the camera's own AcquisitionStart and AcquisitionStop
// reach it around the stream's start and stop; each buffer's one part answers
// as the buffer does.
TEST_P(ConsumerRoads, TheCameraIsDrivenThroughItsRemotePort) {
    Producer& p = GenTL();
    ASSERT_NO_FATAL_FAILURE(OpenCamera(Discover()));
    const std::shared_ptr<SimCxpCamera> sim = LinkZeroCamera();
    ASSERT_NE(sim, nullptr);
    struct Geometry {
        int64_t width, height;
        const char* format;
        int64_t payload;
    };
    for (const Geometry& g : {Geometry{kWidth, kHeight, "Mono8", kWidth * kHeight},
                              Geometry{kWidth, kHeight, "Mono16", 2 * kWidth * kHeight},
                              Geometry{32, 8, "RGB8", 3 * 32 * 8}}) {
        camera->SetInt("Width", g.width);
        camera->SetInt("Height", g.height);
        camera->SetEnum("PixelFormat", g.format);
        EXPECT_EQ(camera->Int("PayloadSize"), g.payload) << g.format;
        EXPECT_EQ(sim->Register(SimCxpCamera::kWidthRegister), static_cast<uint32_t>(g.width));
    }
    SmallFrame();
    camera->SetEnum("AcquisitionMode", "Continuous");
    ASSERT_NO_FATAL_FAILURE(OpenStream());
    EXPECT_EQ(StreamNumber(STREAM_INFO_PAYLOAD_SIZE), uint64_t(camera->Int("PayloadSize")));

    const std::vector<BUFFER_HANDLE> buffers = Allocate(8, kWidth * kHeight);
    for (BUFFER_HANDLE buffer : buffers) ASSERT_EQ(p.DSQueueBuffer(stream, buffer), GC_ERR_SUCCESS);
    const EVENT_HANDLE event = Register();
    ASSERT_EQ(p.DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    EXPECT_FALSE(sim->Acquiring()) << "the producer leaves the camera's start to the consumer";
    camera->Execute("AcquisitionStart");
    EXPECT_TRUE(sim->Acquiring());
    EXPECT_TRUE(CCommandPtr(camera->Node("AcquisitionStart"))->IsDone()) << "the camera cleared the command";

    const std::vector<std::pair<BUFFER_INFO_CMD, BUFFER_PART_INFO_CMD>> pairs = {
        {BUFFER_INFO_BASE, BUFFER_PART_INFO_BASE},
        {BUFFER_INFO_DATA_SIZE, BUFFER_PART_INFO_DATA_SIZE},
        {BUFFER_INFO_PIXELFORMAT, BUFFER_PART_INFO_DATA_FORMAT},
        {BUFFER_INFO_PIXELFORMAT_NAMESPACE, BUFFER_PART_INFO_DATA_FORMAT_NAMESPACE},
        {BUFFER_INFO_WIDTH, BUFFER_PART_INFO_WIDTH},
        {BUFFER_INFO_HEIGHT, BUFFER_PART_INFO_HEIGHT},
        {BUFFER_INFO_XOFFSET, BUFFER_PART_INFO_XOFFSET},
        {BUFFER_INFO_YOFFSET, BUFFER_PART_INFO_YOFFSET},
        {BUFFER_INFO_XPADDING, BUFFER_PART_INFO_XPADDING},
        {BUFFER_INFO_DELIVERED_IMAGEHEIGHT, BUFFER_PART_INFO_DELIVERED_IMAGEHEIGHT},
    };
    for (int frame = 0; frame < 4; ++frame) {
        const EVENT_NEW_BUFFER_DATA data = Next(event, 10000);
        ASSERT_NE(data.BufferHandle, nullptr) << frame;
        EXPECT_EQ(BufferNumber(data.BufferHandle, BUFFER_INFO_WIDTH), uint64_t{kWidth});
        EXPECT_EQ(BufferNumber(data.BufferHandle, BUFFER_INFO_HEIGHT), uint64_t{kHeight});
        EXPECT_EQ(BufferNumber(data.BufferHandle, BUFFER_INFO_PIXELFORMAT), 0x01080001u) << "mono 8";
        uint32_t parts = 0;
        ASSERT_EQ(p.DSGetNumBufferParts(stream, data.BufferHandle, &parts), GC_ERR_SUCCESS);
        ASSERT_EQ(parts, 1u);
        for (const auto& pair : pairs) {
            SCOPED_TRACE(pair.second);
            INFO_DATATYPE bufferType = 0, partType = 0;
            uint64_t bufferValue = 0, partValue = 0;
            size_t bufferSize = sizeof bufferValue, partSize = sizeof partValue;
            ASSERT_EQ(p.DSGetBufferInfo(stream, data.BufferHandle, pair.first, &bufferType, &bufferValue, &bufferSize),
                      GC_ERR_SUCCESS);
            ASSERT_EQ(p.DSGetBufferPartInfo(stream, data.BufferHandle, 0, pair.second, &partType, &partValue,
                                            &partSize),
                      GC_ERR_SUCCESS);
            EXPECT_EQ(partType, bufferType);
            EXPECT_EQ(partSize, bufferSize);
            EXPECT_EQ(partValue, bufferValue);
        }
        INFO_DATATYPE type = 0;
        size_t dataType = 0;
        size_t size = sizeof dataType;
        ASSERT_EQ(p.DSGetBufferPartInfo(stream, data.BufferHandle, 0, BUFFER_PART_INFO_DATA_TYPE, &type, &dataType,
                                        &size),
                  GC_ERR_SUCCESS);
        EXPECT_EQ(dataType, size_t{PART_DATATYPE_2D_IMAGE});
        EXPECT_EQ(p.DSGetBufferPartInfo(stream, data.BufferHandle, 1, BUFFER_PART_INFO_BASE, &type, &dataType, &size),
                  GC_ERR_INVALID_PARAMETER);
        ASSERT_EQ(p.DSQueueBuffer(stream, data.BufferHandle), GC_ERR_SUCCESS);
    }
    camera->Execute("AcquisitionStop");
    EXPECT_FALSE(sim->Acquiring());
    ASSERT_EQ(p.DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
}

// More buffers queued than the hardware queue has room for (128 on the
// simulated board): every one comes back, without re-queueing, and none
// stays queued.
TEST_P(ConsumerRoads, EveryQueuedBufferComesBackBeyondTheHardwareQueue) {
    Producer& p = GenTL();
    ASSERT_NO_FATAL_FAILURE(OpenCamera(Discover()));
    SmallFrame();
    ASSERT_NO_FATAL_FAILURE(OpenStream());
    const EVENT_HANDLE event = Register();
    for (const int count : {129, 1000}) {
        SCOPED_TRACE(count);
        const std::vector<BUFFER_HANDLE> buffers = Allocate(count, kWidth * kHeight);
        for (BUFFER_HANDLE buffer : buffers) ASSERT_EQ(p.DSQueueBuffer(stream, buffer), GC_ERR_SUCCESS);
        EXPECT_EQ(StreamNumber(STREAM_INFO_NUM_QUEUED), uint64_t(count));
        ASSERT_EQ(p.DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
        camera->Execute("AcquisitionStart");
        std::set<BUFFER_HANDLE> returned;
        for (int frame = 0; frame < count; ++frame) {
            const EVENT_NEW_BUFFER_DATA data = Next(event, 10000);
            ASSERT_NE(data.BufferHandle, nullptr) << "frame " << frame << " of " << count;
            returned.insert(data.BufferHandle);
        }
        EXPECT_EQ(returned.size(), size_t(count)) << "each buffer once";
        EXPECT_EQ(StreamNumber(STREAM_INFO_NUM_QUEUED), 0u);
        camera->Execute("AcquisitionStop");
        ASSERT_EQ(p.DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
        ASSERT_EQ(p.DSFlushQueue(stream, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
        for (BUFFER_HANDLE buffer : buffers) ASSERT_EQ(p.DSRevokeBuffer(stream, buffer, nullptr, nullptr), GC_ERR_SUCCESS);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ConsumerRoads, ::testing::Bool(), ModeName);

// The simulated Camera Link HS grabber's camera, found and opened as the
// CoaXPress one is, describes what a consumer needs to stream (PayloadSize
// following the geometry, AcquisitionMode, AcquisitionStart and
// AcquisitionStop); the consumer sizes its buffers from it and streams.
class ClhsConsumer : public ::testing::Test, public StreamCalls {
protected:
    // The simulated board plays the Camera Link HS grabber with the waits of
    // camera discovery shortened; the producer finds its camera on link 0 and
    // opens it as Device00. `port` is the camera's port.
    void OpenClhsCamera(PORT_HANDLE* port) {
        PrepareProcess();
        SetConf("DemoDevicePID", 0x221);
        SkipLinkDiscoveryWaits();
        Producer& p = GenTL();
        IF_HANDLE iface = OpenFirstInterface();
        ASSERT_NE(iface, nullptr);
        bool8_t changed = 0;
        ASSERT_EQ(p.IFUpdateDeviceList(iface, &changed, 1000), GC_ERR_SUCCESS) << LastError();
        uint32_t devices = 0;
        ASSERT_EQ(p.IFGetNumDevices(iface, &devices), GC_ERR_SUCCESS);
        ASSERT_EQ(devices, 1u) << "the camera on link 0";
        ASSERT_EQ(p.IFOpenDevice(iface, "Device00", DEVICE_ACCESS_CONTROL, &device), GC_ERR_SUCCESS) << LastError();
        ASSERT_EQ(p.DevGetPort(device, port), GC_ERR_SUCCESS);
    }

    // The camera at the test geometry in Mono8 with a frame every 100 us, and
    // the device's data stream open: what the slow consumers stream from.
    void OpenFastMono8Stream(CameraNodeMap& camera) {
        SetConf("VNHWLib.Demo_Device.StreamThreadFramePeriod", 100);
        camera.SetInt("Width", kWidth);
        camera.SetInt("Height", kHeight);
        camera.SetEnum("PixelFormat", "Mono8");
        ASSERT_EQ(GenTL().DevOpenDataStream(device, "Stream000", &stream), GC_ERR_SUCCESS) << LastError();
    }

    DEV_HANDLE device = nullptr;
};

TEST_F(ClhsConsumer, SizesItsBuffersFromTheCamerasPayloadSizeAndStreams) {
    VN_TEST_OWN_PROCESS();
    PORT_HANDLE port = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenClhsCamera(&port));
    Producer& p = GenTL();
    CameraNodeMap camera(port);
    for (const char* name : {"PayloadSize", "AcquisitionMode", "AcquisitionStart", "AcquisitionStop"})
        ASSERT_NE(camera.Node(name), nullptr) << name;
    camera.SetInt("Width", kWidth);
    camera.SetInt("Height", kHeight);
    camera.SetEnum("PixelFormat", "Mono16");
    EXPECT_EQ(camera.Int("PayloadSize"), kWidth * kHeight * 2) << "follows the pixel format";
    camera.SetEnum("PixelFormat", "Mono8");
    const int64_t payload = camera.Int("PayloadSize");
    EXPECT_EQ(payload, kWidth * kHeight);
    camera.SetEnum("AcquisitionMode", "Continuous");

    ASSERT_EQ(p.DevOpenDataStream(device, "Stream000", &stream), GC_ERR_SUCCESS) << LastError();
    camera.Execute("AcquisitionStart");
    ConsumerRoad(size_t(payload));
    camera.Execute("AcquisitionStop");
    EXPECT_EQ(p.GCCloseLib(), GC_ERR_SUCCESS);
}

// What the simulated board's DMA channels did so far: frames written to the
// host and frames dropped because no buffer was queued.
struct BoardFrames {
    uint64_t written = 0;
    uint64_t dropped = 0;
};
BoardFrames BoardFramesNow() {
    BoardFrames frames;
    for (size_t k = 0; k < Board().ChannelCount(); ++k) {
        const uint64_t counter = WD_Device_Software::kFrameCounterBase + WD_Device_Software::kFrameCounterStride * k;
        uint32_t written = 0;
        Board().WDC_ReadAddrBlock(0, counter, sizeof written, &written);
        frames.written += written;
        frames.dropped += Board().Channel(k)->Fetch()->DroppedFrames();
    }
    return frames;
}

// A consumer much slower than the camera (a frame every 100 us, two buffers,
// each given back only after the board dropped a frame meanwhile): the board
// drops the frames that find no buffer queued, and every one of them is an
// underrun, counted while the acquisition runs and held after the stop.
// Delivered frames and underruns together are the frames the camera sent.
TEST_F(ClhsConsumer, EveryFrameThatFindsNoBufferIsAnUnderrun) {
    VN_TEST_OWN_PROCESS();
    PORT_HANDLE port = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenClhsCamera(&port));
    Producer& p = GenTL();
    CameraNodeMap camera(port);
    ASSERT_NO_FATAL_FAILURE(OpenFastMono8Stream(camera));
    const std::vector<BUFFER_HANDLE> buffers = Allocate(2, size_t(camera.Int("PayloadSize")));
    for (BUFFER_HANDLE buffer : buffers) ASSERT_EQ(p.DSQueueBuffer(stream, buffer), GC_ERR_SUCCESS);
    const EVENT_HANDLE event = Register();
    const BoardFrames before = BoardFramesNow();
    ASSERT_EQ(p.DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    camera.Execute("AcquisitionStart");
    constexpr int kFrames = 50;
    for (int frame = 0; frame < kFrames; ++frame) {
        const EVENT_NEW_BUFFER_DATA data = Next(event, 5000);
        ASSERT_NE(data.BufferHandle, nullptr) << "frame " << frame;
        const uint64_t dropped = BoardFramesNow().dropped;
        ASSERT_TRUE(VNTest::WaitUntil([&] { return BoardFramesNow().dropped > dropped; })) << "frame " << frame;
        ASSERT_EQ(p.DSQueueBuffer(stream, data.BufferHandle), GC_ERR_SUCCESS);
    }
    EXPECT_GE(StreamNumber(STREAM_INFO_NUM_UNDERRUN), uint64_t{kFrames}) << "counted while it runs";
    camera.Execute("AcquisitionStop");
    ASSERT_EQ(p.DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    const BoardFrames after = BoardFramesNow();
    const uint64_t delivered = StreamNumber(STREAM_INFO_NUM_DELIVERED);
    const uint64_t underruns = StreamNumber(STREAM_INFO_NUM_UNDERRUN);
    EXPECT_EQ(underruns, after.dropped - before.dropped) << "each dropped frame once, held after the stop";
    EXPECT_GE(delivered, uint64_t{kFrames});
    // The frame counters start again with the channel; the buffers filled
    // while the stop ran (two at most) may not have been delivered.
    EXPECT_LE(delivered, after.written);
    EXPECT_GE(delivered + 2, after.written);
    EXPECT_EQ(p.GCCloseLib(), GC_ERR_SUCCESS);
}

// What a slow consumer sees of an acquisition of a set number of frames on
// the Camera Link HS grabber, whose DMA stamps no image id: two buffers, each
// given back only after a frame found none queued meanwhile.
struct SlowConsumerRun {
    std::vector<uint64_t> frameIds;  // of the buffers delivered, in order
    uint64_t delivered = 0;
    uint64_t underruns = 0;
    uint64_t boardDropped = 0;  // by the board's DMA channels
};

class ClhsFrameIds : public ClhsConsumer {
protected:
    void Run(bool queued, uint64_t frames, SlowConsumerRun& run) {
        PORT_HANDLE port = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenClhsCamera(&port));
        SetConf("GenTL.Stream.QueuedBufferMode-Overwrite", queued ? 1 : 0);
        Producer& p = GenTL();
        CameraNodeMap camera(port);
        ASSERT_NO_FATAL_FAILURE(OpenFastMono8Stream(camera));
        for (BUFFER_HANDLE buffer : Allocate(2, size_t(camera.Int("PayloadSize"))))
            ASSERT_EQ(p.DSQueueBuffer(stream, buffer), GC_ERR_SUCCESS);
        const EVENT_HANDLE event = Register();
        const BoardFrames before = BoardFramesNow();
        ASSERT_EQ(p.DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, frames), GC_ERR_SUCCESS);
        camera.Execute("AcquisitionStart");
        // The library stops after `frames` frames of its own: in queued mode
        // each is a delivered buffer, in cyclic mode a delivered buffer or an
        // underrun.
        const auto ended = [&] {
            return StreamNumber(STREAM_INFO_NUM_DELIVERED) + (queued ? 0 : StreamNumber(STREAM_INFO_NUM_UNDERRUN)) >=
                   frames;
        };
        while (!(ended() && run.frameIds.size() == StreamNumber(STREAM_INFO_NUM_DELIVERED))) {
            const EVENT_NEW_BUFFER_DATA data = Next(event, 5000);
            ASSERT_NE(data.BufferHandle, nullptr) << "buffer " << run.frameIds.size();
            run.frameIds.push_back(BufferNumber(data.BufferHandle, BUFFER_INFO_FRAMEID));
            const uint64_t underruns = StreamNumber(STREAM_INFO_NUM_UNDERRUN);
            ASSERT_TRUE(VNTest::WaitUntil([&] { return StreamNumber(STREAM_INFO_NUM_UNDERRUN) > underruns || ended(); }))
                << "buffer " << run.frameIds.size();
            if (!ended()) {
                ASSERT_EQ(p.DSQueueBuffer(stream, data.BufferHandle), GC_ERR_SUCCESS);
            }
        }
        run.delivered = StreamNumber(STREAM_INFO_NUM_DELIVERED);
        run.underruns = StreamNumber(STREAM_INFO_NUM_UNDERRUN);
        run.boardDropped = BoardFramesNow().dropped - before.dropped;
        camera.Execute("AcquisitionStop");
        ASSERT_EQ(p.DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
        EXPECT_EQ(p.GCCloseLib(), GC_ERR_SUCCESS);
    }
};

constexpr uint64_t kLimitedFrames = 40;

// Queued mode: the board fills the consumer's buffers and drops the frames
// that find none queued. The frame ids count the frames delivered: 0 to 39
// without a gap, however many the board dropped; the underruns hold them.
TEST_F(ClhsFrameIds, QueuedModeIdsCountTheDeliveredFramesAndADropLeavesNoGap) {
    VN_TEST_OWN_PROCESS();
    SlowConsumerRun run;
    ASSERT_NO_FATAL_FAILURE(Run(true, kLimitedFrames, run));
    std::vector<uint64_t> counted(kLimitedFrames);
    for (uint64_t i = 0; i < kLimitedFrames; ++i) counted[i] = i;
    EXPECT_EQ(run.frameIds, counted);
    EXPECT_EQ(run.delivered, kLimitedFrames);
    // Every buffer but the last two went back only after a drop.
    EXPECT_GE(run.underruns, kLimitedFrames - 2);
    EXPECT_LE(run.underruns, run.boardDropped) << "the underruns are the board's drops";
}

// Cyclic mode: the library's four frames form a ring, which the board never
// finds empty; a library frame that finds no consumer buffer queued is an
// underrun and spends its id. The ids run from 0 to 39, and the ids missing
// among them are the underruns, one for one.
TEST_F(ClhsFrameIds, CyclicModeIdsCountTheLibrarysFramesAndTheGapsAreTheUnderruns) {
    VN_TEST_OWN_PROCESS();
    SlowConsumerRun run;
    ASSERT_NO_FATAL_FAILURE(Run(false, kLimitedFrames, run));
    ASSERT_FALSE(run.frameIds.empty());
    EXPECT_EQ(run.boardDropped, 0u);
    EXPECT_EQ(run.delivered + run.underruns, kLimitedFrames);
    EXPECT_GT(run.underruns, 0u);
    uint64_t missing = run.frameIds.front();
    for (size_t i = 1; i < run.frameIds.size(); ++i) {
        ASSERT_GT(run.frameIds[i], run.frameIds[i - 1]) << "buffer " << i;
        missing += run.frameIds[i] - run.frameIds[i - 1] - 1;
    }
    ASSERT_LT(run.frameIds.back(), kLimitedFrames);
    missing += kLimitedFrames - 1 - run.frameIds.back();
    EXPECT_EQ(missing, run.underruns);
}

// Without the service, and without running service-less, the system does
// not open, and the consumer reads why.
TEST(ConsumerSetUp, WithoutTheServiceTLOpenSaysWhy) {
    VN_TEST_OWN_PROCESS();
    PrepareConsumerProcess();
    ServiceTest::Configure(CxpGrabberTest::kCxpGrabberPid);  // an endpoint nobody serves
    SetSetting<uint32_t>(VNSettings::FT_DEBUG, "VNFGLib.ServiceLessRun", 0);
    Producer& p = GenTL();
    ASSERT_EQ(p.GCInitLib(), GC_ERR_SUCCESS);
    TL_HANDLE tl = nullptr;
    EXPECT_EQ(p.TLOpen(&tl), GC_ERR_NOT_AVAILABLE);
    EXPECT_EQ(tl, nullptr);
    EXPECT_NE(LastError().find("VNService is not running"), std::string::npos) << LastError();
    EXPECT_NE(LastError().find("VNFGLib.ServiceLessRun"), std::string::npos) << LastError();
    SetSetting<uint32_t>(VNSettings::FT_DEBUG, "VNFGLib.ServiceLessRun", 1);
    EXPECT_EQ(p.TLOpen(&tl), GC_ERR_SUCCESS) << "opens once the library may run without the service";
    EXPECT_EQ(p.GCCloseLib(), GC_ERR_SUCCESS);
}

// The simulated camera carries no description of its own: without
// "CameraXMLPath" the device does not open, and the consumer reads which
// setting names the description; with it, the same id opens.
TEST(ConsumerSetUp, WithoutADescriptionDevOpenSaysWhichSettingNamesOne) {
    VN_TEST_OWN_PROCESS();
    PrepareConsumerProcess();
    FGLibTest::SetTextSetting(VNSettings::FT_CONF, "CameraXMLPath", "");
    Producer& p = GenTL();
    ASSERT_EQ(p.GCInitLib(), GC_ERR_SUCCESS);
    TL_HANDLE tl = nullptr;
    ASSERT_EQ(p.TLOpen(&tl), GC_ERR_SUCCESS) << LastError();
    IF_HANDLE iface = OpenInterface(tl);
    bool8_t changed = 0;
    ASSERT_EQ(p.IFUpdateDeviceList(iface, &changed, 1000), GC_ERR_SUCCESS) << LastError();
    DEV_HANDLE device = nullptr;
    EXPECT_EQ(p.IFOpenDevice(iface, "Device00", DEVICE_ACCESS_CONTROL, &device), GC_ERR_ACCESS_DENIED);
    EXPECT_EQ(device, nullptr);
    EXPECT_NE(LastError().find("\"CameraXMLPath\""), std::string::npos) << LastError();
    EXPECT_NE(LastError().find("no GenICam description"), std::string::npos) << LastError();

    FGLibTest::SetTextSetting(VNSettings::FT_CONF, "CameraXMLPath",
                              std::string(VNFG_TEST_BIN_DIR) + "/GrabberDemoCxpCamera.xml");
    ASSERT_EQ(p.IFOpenDevice(iface, "Device00", DEVICE_ACCESS_CONTROL, &device), GC_ERR_SUCCESS) << LastError();
    EXPECT_EQ(p.GCCloseLib(), GC_ERR_SUCCESS);
}

// Eight frames of kWidth x kHeight from the open device's first stream, each
// buffer queued again, started and stopped in the camera too.
void StreamEightFrames(DEV_HANDLE device, CameraNodeMap& camera) {
    Producer& p = GenTL();
    DS_HANDLE stream = nullptr;
    ASSERT_EQ(p.DevOpenDataStream(device, "Stream000", &stream), GC_ERR_SUCCESS);
    std::vector<BUFFER_HANDLE> buffers(4);
    for (BUFFER_HANDLE& buffer : buffers) {
        ASSERT_EQ(p.DSAllocAndAnnounceBuffer(stream, kWidth * kHeight, nullptr, &buffer), GC_ERR_SUCCESS);
        ASSERT_EQ(p.DSQueueBuffer(stream, buffer), GC_ERR_SUCCESS);
    }
    EVENT_HANDLE event = nullptr;
    ASSERT_EQ(p.GCRegisterEvent(stream, EVENT_NEW_BUFFER, &event), GC_ERR_SUCCESS);
    ASSERT_EQ(p.DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    camera.Execute("AcquisitionStart");
    for (int frame = 0; frame < 8; ++frame) {
        EVENT_NEW_BUFFER_DATA data{};
        size_t size = sizeof data;
        ASSERT_EQ(p.EventGetData(event, &data, &size, 10000), GC_ERR_SUCCESS) << frame;
        ASSERT_EQ(p.DSQueueBuffer(stream, data.BufferHandle), GC_ERR_SUCCESS);
    }
    camera.Execute("AcquisitionStop");
    ASSERT_EQ(p.DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
}

// The normal set-up: the service runs and owns the boards; a consumer finds
// the simulated CoaXPress grabber's camera, opens it by its id after a
// reopen and takes frames from it in both modes.
TEST(ConsumerSetUp, WithTheServiceRunningTheCameraIsFoundAndDeliversFrames) {
    VN_TEST_OWN_PROCESS();
    PrepareConsumerProcess();
    ServiceTest::Configure(CxpGrabberTest::kCxpGrabberPid);
    SetSetting<uint32_t>(VNSettings::FT_DEBUG, "VNFGLib.ServiceLessRun", 0);
    ServiceTest::ServiceProcess service;
    ASSERT_TRUE(service.WaitUntilServing()) << service.Output();
    Producer& p = GenTL();
    ASSERT_EQ(p.GCInitLib(), GC_ERR_SUCCESS);
    TL_HANDLE tl = nullptr;
    ASSERT_EQ(p.TLOpen(&tl), GC_ERR_SUCCESS) << LastError();
    for (const bool queued : {true, false}) {
        SCOPED_TRACE(queued ? "queued" : "cyclic");
        SetConf("GenTL.Stream.QueuedBufferMode-Overwrite", queued ? 1 : 0);
        IF_HANDLE iface = OpenInterface(tl);
        ASSERT_NE(iface, nullptr);
        ASSERT_EQ(UpdateUntilListed(iface, 1), 1u) << "the camera on link 0";
        EXPECT_EQ(DeviceText(iface, "Device00", DEVICE_INFO_MODEL), SimCxpCamera::kModelName);
        ASSERT_EQ(p.IFClose(iface), GC_ERR_SUCCESS);
        iface = OpenInterface(tl);
        DEV_HANDLE device = nullptr;
        ASSERT_EQ(p.IFOpenDevice(iface, "Device00", DEVICE_ACCESS_CONTROL, &device), GC_ERR_SUCCESS) << LastError();
        PORT_HANDLE port = nullptr;
        ASSERT_EQ(p.DevGetPort(device, &port), GC_ERR_SUCCESS);
        CameraNodeMap camera(port);
        camera.SetInt("Width", kWidth);
        camera.SetInt("Height", kHeight);
        EXPECT_EQ(camera.Int("PayloadSize"), kWidth * kHeight);
        ASSERT_NO_FATAL_FAILURE(StreamEightFrames(device, camera));
        ASSERT_EQ(p.DevClose(device), GC_ERR_SUCCESS);
        ASSERT_EQ(p.IFClose(iface), GC_ERR_SUCCESS);
    }
    EXPECT_EQ(p.GCCloseLib(), GC_ERR_SUCCESS);
}

// The demo board shared with the service (0x201): beside the running service
// a consumer finds the board's one camera, the simulated CoaXPress camera on
// link 0, opens it with the camera's own features (its own size, not a demo
// camera's) and takes frames from it.
TEST(ConsumerSetUp, BesideTheServiceTheSharedDemoBoardsCameraIsFoundAndDeliversFrames) {
    VN_TEST_OWN_PROCESS();
    PrepareConsumerProcess();
    ServiceTest::Configure(ServiceTest::kSharedDemoBoard);
    SetSetting<uint32_t>(VNSettings::FT_DEBUG, "VNFGLib.ServiceLessRun", 0);
    ServiceTest::ServiceProcess service;
    ASSERT_TRUE(service.WaitUntilServing()) << service.Output();
    Producer& p = GenTL();
    ASSERT_EQ(p.GCInitLib(), GC_ERR_SUCCESS);
    TL_HANDLE tl = nullptr;
    ASSERT_EQ(p.TLOpen(&tl), GC_ERR_SUCCESS) << LastError();
    IF_HANDLE iface = OpenInterface(tl);
    ASSERT_NE(iface, nullptr);
    ASSERT_EQ(UpdateUntilListed(iface, 1), 1u) << "the camera on link 0";
    EXPECT_EQ(DeviceText(iface, "Device00", DEVICE_INFO_MODEL), SimCxpCamera::kModelName);
    DEV_HANDLE device = nullptr;
    ASSERT_EQ(p.IFOpenDevice(iface, "Device00", DEVICE_ACCESS_CONTROL, &device), GC_ERR_SUCCESS) << LastError();
    PORT_HANDLE port = nullptr;
    ASSERT_EQ(p.DevGetPort(device, &port), GC_ERR_SUCCESS);
    CameraNodeMap camera(port);
    EXPECT_EQ(camera.Int("Width"), SimCxpCamera::kStartWidth) << "the camera's own size";
    camera.SetInt("Width", kWidth);
    camera.SetInt("Height", kHeight);
    ASSERT_NO_FATAL_FAILURE(StreamEightFrames(device, camera));
    ASSERT_EQ(p.DevClose(device), GC_ERR_SUCCESS);
    ASSERT_EQ(p.IFClose(iface), GC_ERR_SUCCESS);
    EXPECT_EQ(p.GCCloseLib(), GC_ERR_SUCCESS);
}

// A service that was killed leaves its endpoint file. A consumer started
// after it is refused at once, not after the request time-outs.
TEST(ConsumerSetUp, AfterTheServiceWasKilledTLOpenIsRefusedAtOnce) {
    VN_TEST_OWN_PROCESS();
    PrepareConsumerProcess();
    ServiceTest::Configure(CxpGrabberTest::kCxpGrabberPid);
    SetSetting<uint32_t>(VNSettings::FT_DEBUG, "VNFGLib.ServiceLessRun", 0);
    {
        ServiceTest::ServiceProcess service;
        ASSERT_TRUE(service.WaitUntilServing()) << service.Output();
        service.Signal(SIGKILL);
        EXPECT_EQ(service.Wait(), -1);
    }
    ASSERT_TRUE(std::filesystem::is_socket(ServiceTest::EndpointPath())) << "the endpoint file stays";
    Producer& p = GenTL();
    ASSERT_EQ(p.GCInitLib(), GC_ERR_SUCCESS);
    TL_HANDLE tl = nullptr;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(p.TLOpen(&tl), GC_ERR_NOT_AVAILABLE);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << "TLOpen waited";
    EXPECT_NE(LastError().find("VNService is not running"), std::string::npos) << LastError();
    EXPECT_EQ(p.GCCloseLib(), GC_ERR_SUCCESS);
}

// A consumer that outlives the service it opened the system with closes
// without waiting for the dead service's answers.
TEST(ConsumerSetUp, AConsumerThatOutlivedTheServiceClosesAtOnce) {
    VN_TEST_OWN_PROCESS();
    PrepareConsumerProcess();
    ServiceTest::Configure(CxpGrabberTest::kCxpGrabberPid);
    SetSetting<uint32_t>(VNSettings::FT_DEBUG, "VNFGLib.ServiceLessRun", 0);
    Producer& p = GenTL();
    ASSERT_EQ(p.GCInitLib(), GC_ERR_SUCCESS);
    TL_HANDLE tl = nullptr;
    IF_HANDLE iface = nullptr;
    {
        ServiceTest::ServiceProcess service;
        ASSERT_TRUE(service.WaitUntilServing()) << service.Output();
        ASSERT_EQ(p.TLOpen(&tl), GC_ERR_SUCCESS) << LastError();
        iface = OpenInterface(tl);
        ASSERT_NE(iface, nullptr);
        service.Signal(SIGKILL);
        EXPECT_EQ(service.Wait(), -1);
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(p.IFClose(iface), GC_ERR_SUCCESS);
    EXPECT_EQ(p.TLClose(tl), GC_ERR_SUCCESS);
    EXPECT_EQ(p.GCCloseLib(), GC_ERR_SUCCESS);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << "the close waited";
}

}  // namespace
}  // namespace ConsumerRoads_test
