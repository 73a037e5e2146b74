// The simulated CoaXPress frame grabber as the one interface, a camera
// plugged into its links as a device, and frames from it, which the board's
// DMA engine stamps with a time stamp and an image id. The board scan reads
// the simulated board's product id once per process, so every test here
// runs in a process of its own (OWN_PROCESS in CMakeLists.txt).

#include <atomic>
#include <chrono>
#include <thread>

#include "CxpGrabberTestSupport.h"
#include "GenTLFixture.h"
#include "dma/SimDispatcherFetch.h"
#include "WD_SofwareStreamChannel.h"

namespace CxpGrabber_test {
namespace {

using namespace GenTLTest;
using CxpGrabberTest::SetDebug;

// The simulated board plays the CoaXPress grabber, with the waits of camera
// discovery shortened.
void PrepareCxpGrabberProcess() {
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
    SetSetting<int32_t>(VNSettings::FT_DEBUG, "VNHWLib.CxpControl.DefaultTimeoutMs", 200000);
    CxpGrabberTest::UseShortCommandTimeout();
}

// The simulated links of the open grabber FG0, emptied, and the waits of
// their resets shortened.
std::shared_ptr<SimCxpLinks> EmptyLinks() {
    FG_HANDLE_INFO& grabber = *FG_HANDLE_PTRS[0];
    auto* sim =
        static_cast<WD_Device_Software*>(VNHW_HANDLE_STRUCT_PTRS[VNHW_SlotOfHandle(grabber.hwHandle)]->driverDevice);
    std::shared_ptr<SimCxpLinks> links = SimCxpLinksOf(*sim);
    for (uint32_t link = 0; link < SimCxpLinks::kLinkCount; ++link) links->Disconnect(link);
    return links;
}

// The grabber's links with one camera, on link 0.
std::shared_ptr<SimCxpLinks> OneCameraOnLinkZero() {
    std::shared_ptr<SimCxpLinks> links = EmptyLinks();
    links->Connect(0, std::make_shared<SimCxpCamera>(1), 0);
    return links;
}

TEST(CxpGrabberInterfaces, TheGrabberIsTheInterfaceAndItsCameraADevice) {
    VN_TEST_OWN_PROCESS();
    PrepareCxpGrabberProcess();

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
    std::shared_ptr<SimCxpLinks> links = EmptyLinks();
    auto camera = CxpGrabberTest::TwoLinkCamera("GenTL Camera");
    for (uint32_t k = 0; k < camera->ConnectionCount(); ++k) links->Connect(2 + k, camera, k);

    // The grabber's discovery finds its cameras only when it completes: an
    // update without a time-out waits for it.
    bool8_t changed = 0;
    ASSERT_EQ(p.IFUpdateDeviceList(iface, &changed, GENTL_INFINITE), GC_ERR_SUCCESS);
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

// The simulated CoaXPress grabber open as FG0; its cameras are found by the
// connection monitor's discovery, whose waits are shortened.
IF_HANDLE OpenCxpInterface(TL_HANDLE* tl) {
    PrepareCxpGrabberProcess();
    SetDebug("VNFGLib.VNFG_CameraScanEx.CXP.ConnectionsMonitor.(Default)", 1);
    CxpGrabberTest::SetAlpha("VNHWLib.CXPLinks.ConnectionsMonitor.PostResetWait", 0);
    CxpGrabberTest::SetAlpha("VNHWLib.CXPLinks.ConnectionsMonitor.LinkSynchronizedWait", 20);
    CxpGrabberTest::SetAlpha("VNHWLib.CXPLinks.ConnectionsMonitor.LinkResynchronizeWait", 0);
    CxpGrabberTest::SetAlpha("VNHWLib.CXPLinks.ConnectionsMonitor.MagicNumberReadRetryWait", 0);
    Producer& p = GenTL();
    IF_HANDLE iface = nullptr;
    EXPECT_EQ(p.GCInitLib(), GC_ERR_SUCCESS);
    EXPECT_EQ(p.TLOpen(tl), GC_ERR_SUCCESS);
    EXPECT_EQ(p.TLOpenInterface(*tl, "FG0", &iface), GC_ERR_SUCCESS);
    return iface;
}

uint32_t DeviceCount(IF_HANDLE iface) {
    uint32_t devices = 0;
    EXPECT_EQ(GenTL().IFGetNumDevices(iface, &devices), GC_ERR_SUCCESS);
    return devices;
}

// One wait of link discovery made far longer than a consumer's time-out.
struct LongDiscoveryWait {
    const char* what;
    bool monitor;  // through the connection monitor's discovery
    VNSettings::FeatureType type;
    const char* key;
    uint32_t shortValue;  // the value the rest of the test runs with
};

// The first update waits for the grabber's first discovery, whatever its
// time-out. While no camera is known, an update with a short time-out returns
// about then, whichever wait of discovery is long, and leaves the list as it
// was: the discovery it started goes on. One with no time-out ends that
// discovery, runs a new one and finds the camera.
TEST(CxpGrabberDiscovery, WhileNoCameraIsKnownAShortTimeOutReturnsWhileDiscoveryGoesOnAndNoTimeOutFindsTheCamera) {
    VN_TEST_OWN_PROCESS();
    TL_HANDLE tl = nullptr;
    const IF_HANDLE iface = OpenCxpInterface(&tl);
    ASSERT_NE(iface, nullptr);
    const LongDiscoveryWait waits[] = {
        {"the cameras' power-up wait", true, VNSettings::FT_DEBUG, "VNFGLib.VNFG_CameraScanEx.CXP.PostPoCXPWait", 0},
        {"the links' wait for synchronisation", true, VNSettings::FT_ALPHA,
         "VNHWLib.CXPLinks.ConnectionsMonitor.LinkSynchronizedWait", 20},
        {"the repeats of discovery without the monitor", false, VNSettings::FT_CONF, "CAMERA_DISCOVERY_MAX_TIMEOUT", 0},
    };
    constexpr uint32_t kLongWaitMs = 20000;
    constexpr uint64_t kTimeOutMs = 100;
    Producer& p = GenTL();
    for (const LongDiscoveryWait& wait : waits) {
        SCOPED_TRACE(wait.what);
        SetDebug("VNFGLib.VNFG_CameraScanEx.CXP.ConnectionsMonitor.(Default)", wait.monitor ? 1 : 0);
        SetSetting<uint32_t>(wait.type, wait.key, wait.shortValue);
        // No camera: discovery waits on every link.
        std::shared_ptr<SimCxpLinks> links = EmptyLinks();
        bool8_t changed = 0;
        ASSERT_EQ(p.IFUpdateDeviceList(iface, &changed, GENTL_INFINITE), GC_ERR_SUCCESS) << LastError();
        ASSERT_EQ(DeviceCount(iface), 0u);

        SetSetting<uint32_t>(wait.type, wait.key, kLongWaitMs);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(p.IFUpdateDeviceList(iface, &changed, kTimeOutMs), GC_ERR_SUCCESS) << LastError();
        const auto tookMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        // Far above the time-out, far below the wait.
        EXPECT_LT(tookMs, kLongWaitMs / 2);
        EXPECT_EQ(changed, 0);
        EXPECT_EQ(DeviceCount(iface), 0u);

        SetSetting<uint32_t>(wait.type, wait.key, wait.shortValue);
        links->Connect(0, std::make_shared<SimCxpCamera>(1), 0);
        const auto unbounded = std::chrono::steady_clock::now();
        ASSERT_EQ(p.IFUpdateDeviceList(iface, &changed, GENTL_INFINITE), GC_ERR_SUCCESS) << LastError();
        const auto unboundedMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - unbounded)
                .count();
        EXPECT_LT(unboundedMs, kLongWaitMs / 2) << "the discovery in flight did not end";
        EXPECT_EQ(DeviceCount(iface), 1u);
    }
    EXPECT_EQ(p.GCCloseLib(), GC_ERR_SUCCESS);
}

// Once a camera is known, a short update re-confirms it from its link's state
// at once, without detecting it again (which would take the power-up wait),
// and drops it when its link is lost, after which its id is refused at once;
// the discovery that then goes on finds it when it is back.
TEST(CxpGrabberDiscovery, AKnownCameraIsReconfirmedFromItsLinkAndLeavesTheListWithIt) {
    VN_TEST_OWN_PROCESS();
    TL_HANDLE tl = nullptr;
    IF_HANDLE iface = OpenCxpInterface(&tl);
    ASSERT_NE(iface, nullptr);
    Producer& p = GenTL();
    std::shared_ptr<SimCxpLinks> links = OneCameraOnLinkZero();
    bool8_t changed = 0;
    ASSERT_EQ(p.IFUpdateDeviceList(iface, &changed, 100), GC_ERR_SUCCESS) << LastError();
    ASSERT_EQ(DeviceCount(iface), 1u) << "the first update waits for the first discovery";

    constexpr uint32_t kLongWaitMs = 20000;
    SetDebug("VNFGLib.VNFG_CameraScanEx.CXP.PostPoCXPWait", kLongWaitMs);
    const auto quickUpdate = [&](const char* what) {
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(p.IFUpdateDeviceList(iface, &changed, 100), GC_ERR_SUCCESS) << LastError();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kLongWaitMs / 4)) << what;
    };
    quickUpdate("the camera linked");
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(DeviceCount(iface), 1u);

    links->Disconnect(0);
    quickUpdate("the camera's link lost");
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(DeviceCount(iface), 0u);
    // The lost camera's id is refused at once: the open detects nothing again
    // (which would take the long waits of the links' speed changes), on this
    // interface and on a new one.
    SetConf("Discovery.PostSpeedResyncTime", kLongWaitMs);
    const auto quickRefusal = [&](IF_HANDLE on, const char* what) {
        DEV_HANDLE device = nullptr;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(p.IFOpenDevice(on, "Device00", DEVICE_ACCESS_CONTROL, &device), GC_ERR_INVALID_ID) << what;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kLongWaitMs / 4)) << what;
    };
    quickRefusal(iface, "the open of the lost id");
    ASSERT_EQ(p.IFClose(iface), GC_ERR_SUCCESS);
    IF_HANDLE reopened = nullptr;
    ASSERT_EQ(p.TLOpenInterface(tl, "FG0", &reopened), GC_ERR_SUCCESS) << LastError();
    quickRefusal(reopened, "the open of the lost id on a new interface");
    iface = reopened;

    SetConf("Discovery.PostSpeedResyncTime", 0);
    SetDebug("VNFGLib.VNFG_CameraScanEx.CXP.PostPoCXPWait", 0);
    links->Connect(0, std::make_shared<SimCxpCamera>(1), 0);
    EXPECT_EQ(UpdateUntilListed(iface, 1, 100), 1u);
    EXPECT_EQ(p.GCCloseLib(), GC_ERR_SUCCESS);
}

// A discovery run that outlives its update belongs to the producer: closing
// the interface or the system returns at once and leaves the run going, and
// the next interface opened lists what it found; closing the library ends
// it. Each close returns far sooner than the run's power-up wait.
TEST(CxpGrabberDiscovery, ARunInFlightOutlivesTheInterfaceAndSystemAndEndsWithTheLibrary) {
    VN_TEST_OWN_PROCESS();
    for (const std::string close : {"IFClose", "TLClose", "GCCloseLib"}) {
        SCOPED_TRACE(close);
        // The library's close ends the run: its wait is long. The others
        // leave it going, and the next interface lists its camera.
        const uint32_t waitMs = close == "GCCloseLib" ? 30000 : 3000;
        TL_HANDLE tl = nullptr;
        IF_HANDLE iface = OpenCxpInterface(&tl);
        ASSERT_NE(iface, nullptr);
        Producer& p = GenTL();
        std::shared_ptr<SimCxpLinks> links = EmptyLinks();
        bool8_t changed = 0;
        ASSERT_EQ(p.IFUpdateDeviceList(iface, &changed, 100), GC_ERR_SUCCESS) << LastError();
        ASSERT_EQ(DeviceCount(iface), 0u);
        links->Connect(0, std::make_shared<SimCxpCamera>(1), 0);
        SetDebug("VNFGLib.VNFG_CameraScanEx.CXP.PostPoCXPWait", waitMs);
        ASSERT_EQ(p.IFUpdateDeviceList(iface, &changed, 100), GC_ERR_SUCCESS) << LastError();
        EXPECT_EQ(DeviceCount(iface), 0u) << "the run in flight has not found the camera yet";
        const auto start = std::chrono::steady_clock::now();
        GC_ERROR closed = GC_ERR_SUCCESS;
        if (close == "IFClose") closed = p.IFClose(iface);
        if (close == "TLClose") closed = p.TLClose(tl);
        if (close == "GCCloseLib") closed = p.GCCloseLib();
        EXPECT_EQ(closed, GC_ERR_SUCCESS);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(waitMs / 2));
        if (close != "GCCloseLib") {
            if (close == "TLClose") {
                ASSERT_EQ(p.TLOpen(&tl), GC_ERR_SUCCESS);
            }
            ASSERT_EQ(p.TLOpenInterface(tl, "FG0", &iface), GC_ERR_SUCCESS) << LastError();
            EXPECT_EQ(UpdateUntilListed(iface, 1, 100), 1u) << "the next interface lists the run's camera";
            EXPECT_EQ(p.GCCloseLib(), GC_ERR_SUCCESS);
        }
        SetDebug("VNFGLib.VNFG_CameraScanEx.CXP.PostPoCXPWait", 0);
    }
}

// A device-list update keeps the cameras it found before, not opened, and
// IFOpenDevice opens the camera the list names: a camera plugged in since
// is not looked for, and the list stays as the update made it.
TEST(CxpGrabberDiscovery, TheListKeepsItsCamerasAndIFOpenDeviceOpensThemWithoutDetectingAgain) {
    VN_TEST_OWN_PROCESS();
    FGLibTest::SetTextSetting(VNSettings::FT_CONF, "CameraXMLPath",
                              std::string(VNFG_TEST_BIN_DIR) + "/GrabberDemoCxpCamera.xml");
    TL_HANDLE tl = nullptr;
    const IF_HANDLE iface = OpenCxpInterface(&tl);
    ASSERT_NE(iface, nullptr);
    Producer& p = GenTL();
    std::shared_ptr<SimCxpLinks> links = OneCameraOnLinkZero();
    for (const bool8_t changes : {1, 0}) {
        bool8_t changed = 0;
        ASSERT_EQ(p.IFUpdateDeviceList(iface, &changed, GENTL_INFINITE), GC_ERR_SUCCESS) << LastError();
        EXPECT_EQ(changed, changes);
        ASSERT_EQ(DeviceCount(iface), 1u);
    }

    links->Connect(2, std::make_shared<SimCxpCamera>(1), 0);
    DEV_HANDLE device = nullptr;
    EXPECT_EQ(p.IFOpenDevice(iface, "Device01", DEVICE_ACCESS_CONTROL, &device), GC_ERR_INVALID_ID);
    EXPECT_EQ(p.IFOpenDevice(iface, "Device00", DEVICE_ACCESS_CONTROL, &device), GC_ERR_SUCCESS) << LastError();
    EXPECT_EQ(DeviceCount(iface), 1u);
    // The next update finds the camera plugged in meanwhile.
    bool8_t changed = 0;
    ASSERT_EQ(p.IFUpdateDeviceList(iface, &changed, GENTL_INFINITE), GC_ERR_SUCCESS) << LastError();
    EXPECT_EQ(DeviceCount(iface), 2u);
    EXPECT_EQ(p.GCCloseLib(), GC_ERR_SUCCESS);
}

// A small mono 8 frame, as the demo camera's description names it.
constexpr int64_t kWidth = 64;
constexpr int64_t kHeight = 16;
constexpr int64_t kMono8 = 0x0101;
constexpr size_t kFramePayload = kWidth * kHeight;

// The camera on link 0 of the simulated CoaXPress grabber, open as Device00
// with the demo camera's description, its data stream open in the mode the
// parameter asks for.
class CxpGrabberFrames : public ::testing::TestWithParam<bool>, public StreamCalls {
protected:
    static bool Queued() { return GetParam(); }
    void SetUp() override {
        VN_TEST_OWN_PROCESS_SETUP();
        PrepareCxpGrabberProcess();
        SetConf("GenTL.Stream.QueuedBufferMode-Overwrite", Queued() ? 1 : 0);
        FGLibTest::SetTextSetting(VNSettings::FT_CONF, "CameraXMLPath",
                                  std::string(VNFG_TEST_BIN_DIR) + "/GrabberDemoCxpCamera.xml");
        Producer& p = GenTL();
        ASSERT_EQ(p.GCInitLib(), GC_ERR_SUCCESS);
        ASSERT_EQ(p.TLOpen(&tl), GC_ERR_SUCCESS);
        ASSERT_EQ(p.TLOpenInterface(tl, "FG0", &iface), GC_ERR_SUCCESS);
        EmptyLinks()->Connect(0, std::make_shared<SimCxpCamera>(1), 0);
        bool8_t changed = 0;
        ASSERT_EQ(p.IFUpdateDeviceList(iface, &changed, 0), GC_ERR_SUCCESS);
        ASSERT_EQ(p.IFOpenDevice(iface, "Device00", DEVICE_ACCESS_EXCLUSIVE, &device), GC_ERR_SUCCESS);
        const CAMHANDLE camera = FG_HANDLE_PTRS[0]->cameras[0].cameraHandle;
        ASSERT_EQ(VNFG_SetCameraValueInt(camera, "Width", kWidth), FGSTATUS_OK);
        ASSERT_EQ(VNFG_SetCameraValueInt(camera, "Height", kHeight), FGSTATUS_OK);
        ASSERT_EQ(VNFG_SetCameraValueInt(camera, "PixelFormat", kMono8), FGSTATUS_OK);
        ASSERT_EQ(p.DevOpenDataStream(device, "Stream000", &stream), GC_ERR_SUCCESS);
    }
    void TearDown() override {
        if (IsSkipped()) return;
        EXPECT_EQ(GenTL().GCCloseLib(), GC_ERR_SUCCESS);
    }

    TL_HANDLE tl = nullptr;
    IF_HANDLE iface = nullptr;
    DEV_HANDLE device = nullptr;
};

TEST_P(CxpGrabberFrames, ConsumerRoadDeliversFramesWithRisingIdsAndTimestamps) {
    Producer& p = GenTL();
    PORT_HANDLE port = nullptr;
    ASSERT_EQ(p.DevGetPort(device, &port), GC_ERR_SUCCESS);
    size_t urlSize = 0;
    ASSERT_EQ(p.GCGetPortURL(port, nullptr, &urlSize), GC_ERR_SUCCESS);
    EXPECT_GT(urlSize, 1u) << "the camera's description has a URL";
    ConsumerRoad(kFramePayload);
    ASSERT_EQ(p.DevClose(device), GC_ERR_SUCCESS);
    ASSERT_EQ(p.IFClose(iface), GC_ERR_SUCCESS);
    ASSERT_EQ(p.TLClose(tl), GC_ERR_SUCCESS);
}

// Every start of N frames gives exactly N new-buffer events, also when the
// first frames complete while the start is still under way (a frame every
// 100 us, as many frames as queued buffers), and nothing after them.
TEST_P(CxpGrabberFrames, EveryStartOfNFramesDeliversExactlyN) {
    Producer& p = GenTL();
    SetConf("VNHWLib.Demo_Device.StreamThreadFramePeriod", 100);
    constexpr int kBuffers = 8;
    const std::vector<BUFFER_HANDLE> buffers = Allocate(kBuffers, kFramePayload);
    const EVENT_HANDLE event = Register();
    for (int run = 0; run < 100; ++run) {
        SCOPED_TRACE(run);
        for (BUFFER_HANDLE buffer : buffers) ASSERT_EQ(p.DSQueueBuffer(stream, buffer), GC_ERR_SUCCESS);
        ASSERT_EQ(p.DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, kBuffers), GC_ERR_SUCCESS);
        for (int frame = 0; frame < kBuffers; ++frame) ASSERT_NE(Next(event, 5000).BufferHandle, nullptr) << frame;
        EXPECT_LE(StreamNumber(STREAM_INFO_NUM_DELIVERED), uint64_t{kBuffers});
        ASSERT_EQ(p.DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
        EVENT_NEW_BUFFER_DATA extra{};
        size_t size = sizeof extra;
        EXPECT_EQ(p.EventGetData(event, &extra, &size, 0), GC_ERR_TIMEOUT) << "a frame beyond the ones asked for";
    }
}

// Interrupts the simulated board has raised so far, on every number.
uint64_t BoardInterrupts() {
    const VNHW_HANDLE_STRUCT& record = *VNHW_HANDLE_STRUCT_PTRS[VNHW_SlotOfHandle(FG_HANDLE_PTRS[0]->hwHandle)];
    uint64_t total = 0;
    for (const uint64_t& count : record.interruptCounters) total += __atomic_load_n(&count, __ATOMIC_RELAXED);
    return total;
}

// Frames the simulated board dropped so far on DMA channel 0 (link 0's) for
// want of a queued buffer.
uint64_t BoardDroppedFrames() {
    const VNHW_HANDLE_STRUCT& record = *VNHW_HANDLE_STRUCT_PTRS[VNHW_SlotOfHandle(FG_HANDLE_PTRS[0]->hwHandle)];
    return static_cast<WD_Device_Software*>(record.driverDevice)->Channel(0)->Fetch()->DroppedFrames();
}

// A grabber callback, called on the delivery thread before the producer's,
// that holds every kPeriod-th delivery until the board has completed more
// frames than the cyclic stream has buffers: the board writes the held
// frame's buffer again while its delivery still runs.
struct HeldDeliveries {
    static constexpr int kPeriod = 16;
    static constexpr uint64_t kFramesMeanwhile = 8;
    std::atomic<int> calls{0};
    // Cleared before the acquisition stops: the board completes no more frames.
    std::atomic<bool> holding{true};

    static void Hold(uint32_t, void* context) {
        auto& self = *static_cast<HeldDeliveries*>(context);
        if (self.calls++ % kPeriod != 0) return;
        const uint64_t start = BoardInterrupts();
        // In queued mode the board may run out of queued buffers first: it
        // then drops the camera's frames and completes no more.
        const uint64_t dropped = BoardDroppedFrames();
        // Bounded only so that a board that stopped cannot hang the test.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (self.holding && BoardInterrupts() < start + kFramesMeanwhile && BoardDroppedFrames() == dropped &&
               std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
    }
};

// Each delivered buffer carries its own frame's image id and time stamp,
// also for frames whose delivery lags so far behind the board that their
// library buffer was filled again meanwhile (a frame every 200 us).
TEST_P(CxpGrabberFrames, EveryBufferCarriesItsOwnFramesIdAndTimestamp) {
    Producer& p = GenTL();
    SetConf("VNHWLib.Demo_Device.StreamThreadFramePeriod", 200);
    const FGHANDLE grabber = FG_HANDLE_PTRS[0]->cameras[0].cameraHandle & 0xFFFF0000u;
    // Outlives a failed assertion: the fixture's close still delivers frames.
    static HeldDeliveries held;
    ASSERT_EQ(VNFG_CallbackRegister(grabber, &HeldDeliveries::Hold, &held), FGSTATUS_OK);
    const std::vector<BUFFER_HANDLE> buffers = Allocate(16, kFramePayload);
    for (BUFFER_HANDLE buffer : buffers) ASSERT_EQ(p.DSQueueBuffer(stream, buffer), GC_ERR_SUCCESS);
    const EVENT_HANDLE event = Register();
    ASSERT_EQ(p.DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    uint64_t lastFrameId = ~uint64_t{0};  // none yet
    uint64_t lastTimestamp = 0;
    for (int frame = 0; frame < 4 * HeldDeliveries::kPeriod; ++frame) {
        // A held delivery may take the hold's whole 10 s bound on a loaded
        // machine: the wait for it is the fixture's longer one.
        const EVENT_NEW_BUFFER_DATA data = Next(event);
        ASSERT_NE(data.BufferHandle, nullptr) << "frame " << frame;
        const uint64_t frameId = BufferNumber(data.BufferHandle, BUFFER_INFO_FRAMEID);
        const uint64_t timestamp = BufferNumber(data.BufferHandle, BUFFER_INFO_TIMESTAMP);
        // The ids are the board's 16-bit image ids: they wrap, and frames
        // dropped while a delivery was held (the camera goes on sending) may
        // take them around more than half the range. A buffer that carried a
        // later or an earlier frame's data shows in the time stamps, which
        // come with the id from the same library buffer.
        EXPECT_LT(frameId, 0x10000u) << "frame " << frame;
        EXPECT_NE(frameId, lastFrameId) << "frame " << frame;
        EXPECT_GT(timestamp, lastTimestamp) << "frame " << frame;
        lastFrameId = frameId;
        lastTimestamp = timestamp;
        ASSERT_EQ(p.DSQueueBuffer(stream, data.BufferHandle), GC_ERR_SUCCESS);
    }
    held.holding = false;
    ASSERT_EQ(p.DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    EXPECT_EQ(VNFG_CallbackUnregister(grabber, &HeldDeliveries::Hold), FGSTATUS_OK);
}

// A consumer slower than the camera (a frame every 100 us, two buffers):
// it gives each buffer back only after a frame was lost meanwhile (queued
// mode: the board found no buffer queued; cyclic mode: no buffer waited for
// the library's frame). Over thousands of frames the stream keeps running,
// and every lost frame is counted as an underrun as it is lost.
TEST_P(CxpGrabberFrames, AConsumerSlowerThanTheCameraLosesFramesButTheStreamRuns) {
    Producer& p = GenTL();
    SetConf("VNHWLib.Demo_Device.StreamThreadFramePeriod", 100);
    constexpr int kFrames = 2000;
    const std::vector<BUFFER_HANDLE> buffers = Allocate(2, kFramePayload);
    for (BUFFER_HANDLE buffer : buffers) ASSERT_EQ(p.DSQueueBuffer(stream, buffer), GC_ERR_SUCCESS);
    const EVENT_HANDLE event = Register();
    // The board drops nothing before the start.
    const uint64_t droppedBefore = BoardDroppedFrames();
    ASSERT_EQ(p.DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    // A lost frame is counted when it is lost, not when a later frame shows
    // the gap it left: the consumer watches the count while it holds its buffer.
    const auto lost = [&] { return StreamNumber(STREAM_INFO_NUM_UNDERRUN); };
    uint64_t lastFrameId = 0;
    uint64_t idGaps = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        const EVENT_NEW_BUFFER_DATA data = Next(event, 5000);
        ASSERT_NE(data.BufferHandle, nullptr) << "frame " << frame << ", lost " << lost();
        const uint64_t frameId = BufferNumber(data.BufferHandle, BUFFER_INFO_FRAMEID);
        if (frame > 0) idGaps += static_cast<uint16_t>(frameId - lastFrameId) - 1u;
        lastFrameId = frameId;
        const uint64_t seen = lost();
        ASSERT_TRUE(VNTest::WaitUntil([&] { return lost() > seen; })) << "frame " << frame << ": no frame lost";
        ASSERT_EQ(p.DSQueueBuffer(stream, data.BufferHandle), GC_ERR_SUCCESS);
    }
    // A frame may have filled the buffer given back last.
    EXPECT_GE(StreamNumber(STREAM_INFO_NUM_DELIVERED), uint64_t{kFrames});
    const uint64_t underruns = StreamNumber(STREAM_INFO_NUM_UNDERRUN);
    if (Queued()) {
        // Each lost frame left its gap in the board's image ids.
        EXPECT_GE(idGaps, uint64_t{kFrames - 1});
        // (and frames that came after the last one taken)
        EXPECT_GE(underruns, idGaps);
        EXPECT_LE(underruns, BoardDroppedFrames() - droppedBefore);
    } else {
        EXPECT_GE(underruns, uint64_t{kFrames});
    }
    // Still running: the next frames come.
    for (int frame = 0; frame < 4; ++frame) {
        const EVENT_NEW_BUFFER_DATA data = Next(event, 5000);
        ASSERT_NE(data.BufferHandle, nullptr) << frame;
        ASSERT_EQ(p.DSQueueBuffer(stream, data.BufferHandle), GC_ERR_SUCCESS);
    }
    ASSERT_EQ(p.DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Modes, CxpGrabberFrames, ::testing::Bool(), ModeName);

}  // namespace
}  // namespace CxpGrabber_test
