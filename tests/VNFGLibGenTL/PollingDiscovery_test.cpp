// A consumer that keeps its interface open and polls the device list with a
// short time-out, as polling consumers do, on each kind of simulated grabber:
// every camera is listed by the first update, stays listed, opens without
// being detected again and streams. Every test here runs in a process of its
// own (PolledGrabbers.h).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "PolledGrabbers.h"

namespace PollingDiscovery_test {
namespace {

using namespace GenTLTest;

// A polling consumer's rhythm: an update every quarter second.
constexpr auto kPollPeriod = std::chrono::milliseconds(250);
// Far beyond the whole discovery of every grabber here, even on a loaded
// machine: only a consumer that is never shown its camera polls this long.
constexpr auto kGiveUp = std::chrono::seconds(40);
constexpr uint32_t kLongWindowMs = 30000;
constexpr auto kGigEUpdateBound = std::chrono::milliseconds(kLongWindowMs / 4);

// The grabber's settings made.
void PrepareGrabber(void (*prepare)()) {
    PrepareProcess();
    prepare();
}

// FG0 of the grabber the settings name, open; null when it could not open.
IF_HANDLE OpenGrabber(void (*prepare)()) {
    PrepareGrabber(prepare);
    return OpenFirstInterface();
}

// One update with the short time-out, which returns within `bound`; how long
// it took.
Clock::duration ShortUpdate(IF_HANDLE iface, Clock::duration bound, bool8_t* changed = nullptr) {
    bool8_t ignored = 0;
    const auto start = Clock::now();
    EXPECT_EQ(GenTL().IFUpdateDeviceList(iface, changed != nullptr ? changed : &ignored, kShortMs), GC_ERR_SUCCESS)
        << LastError();
    const Clock::duration took = Clock::now() - start;
    EXPECT_LT(took, bound) << "took " << Ms(took) << " ms";
    return took;
}

// What a polling consumer saw until its cameras were listed.
struct Polling {
    int updates = 0;  // the update that listed them, counted from 1
    bool listed = false;
};

// Short updates, one every kPollPeriod, until `cameras` devices are listed:
// the first within `first`, the later ones quick.
Polling PollUntilListed(IF_HANDLE iface, uint32_t cameras, Clock::duration first) {
    Polling polling;
    const auto start = Clock::now();
    for (auto next = start; Clock::now() - start < kGiveUp; next += kPollPeriod) {
        std::this_thread::sleep_until(next);
        ++polling.updates;
        ShortUpdate(iface, polling.updates == 1 ? first : kQuickUpdate);
        if (Devices(iface) >= cameras) {
            polling.listed = true;
            break;
        }
    }
    return polling;
}

class PollingConsumer : public ::testing::TestWithParam<PolledGrabber> {};

// Updates with a 100 ms time-out, four a second, the interface kept open
// between them: the first update lists the cameras (on the CoaXPress grabber
// it waits for the grabber's first discovery to complete), and every later
// update keeps them and returns about its time-out.
TEST_P(PollingConsumer, TheFirstShortUpdateListsTheCameraAndLaterOnesKeepIt) {
    VN_TEST_OWN_PROCESS();
    const PolledGrabber& grabber = GetParam();
    const GrabberCamera camera(grabber.fakeGigECamera);
    if (camera.Skippable()) GTEST_SKIP() << camera.Missing();
    ASSERT_EQ(camera.Missing(), "");
    PrepareGrabber(grabber.prepare);
    ServiceBeside service(grabber);
    ASSERT_EQ(service.Failure(), "");
    const IF_HANDLE iface = OpenFirstInterface();
    ASSERT_NE(iface, nullptr);

    const Polling polling = PollUntilListed(iface, grabber.cameras, grabber.firstUpdate);
    ASSERT_TRUE(polling.listed) << "not listed after " << polling.updates << " updates";
    EXPECT_EQ(polling.updates, 1);
    EXPECT_EQ(Devices(iface), grabber.cameras);
    for (int update = 0; update < 5; ++update) {
        bool8_t changed = 1;
        ShortUpdate(iface, kQuickUpdate, &changed);
        EXPECT_EQ(Devices(iface), grabber.cameras) << "update " << update << " after the listing one";
        EXPECT_EQ(changed, 0) << "update " << update << " after the listing one";
    }
    // A discovery run may be in flight: closing ends it.
    const auto close = Clock::now();
    EXPECT_EQ(GenTL().GCCloseLib(), GC_ERR_SUCCESS);
    EXPECT_LT(Clock::now() - close, std::chrono::seconds(5));
}

INSTANTIATE_TEST_SUITE_P(Grabbers, PollingConsumer, ::testing::ValuesIn(kPolledGrabbers), PolledGrabberName);

// A small mono 8 frame, as the demo camera's description names it.
constexpr int64_t kWidth = 64;
constexpr int64_t kHeight = 16;
constexpr int64_t kMono8 = 0x0101;
constexpr size_t kFramePayload = kWidth * kHeight;

class PollingConsumerRoad : public ::testing::Test, public StreamCalls {};

// A consumer that polls with 100 ms until the CoaXPress camera is listed, and
// goes on polling, opens it by its id at once, without a new detection (a
// camera plugged in after the listing would be found by one) and without
// waiting for a discovery, and takes ten frames from it.
TEST_F(PollingConsumerRoad, OpensTheListedCameraWithoutDetectingAgainAndStreams) {
    VN_TEST_OWN_PROCESS();
    const IF_HANDLE iface = OpenGrabber(PrepareCoaXPress);
    ASSERT_NE(iface, nullptr);
    ASSERT_TRUE(PollUntilListed(iface, 1, kPolledGrabbers[0].firstUpdate).listed);
    for (int update = 0; update < 3; ++update) ShortUpdate(iface, kQuickUpdate);
    FG_HANDLE_INFO& grabber = *FG_HANDLE_PTRS[0];
    auto* board =
        static_cast<WD_Device_Software*>(VNHW_HANDLE_STRUCT_PTRS[VNHW_SlotOfHandle(grabber.hwHandle)]->driverDevice);
    SimCxpLinksOf(*board)->Connect(2, std::make_shared<SimCxpCamera>(1), 0);

    Producer& p = GenTL();
    DEV_HANDLE device = nullptr;
    const auto open = Clock::now();
    ASSERT_EQ(p.IFOpenDevice(iface, "Device00", DEVICE_ACCESS_EXCLUSIVE, &device), GC_ERR_SUCCESS) << LastError();
    EXPECT_LT(Clock::now() - open, kQuickOpen) << "the open waited for a discovery";
    EXPECT_EQ(Devices(iface), 1u) << "the open detected the cameras again";
    EXPECT_EQ(grabber.cameras[1].cameraHandle, INVALID_CAMERA_HANDLE) << "the open detected the cameras again";

    const CAMHANDLE camera = grabber.cameras[0].cameraHandle;
    ASSERT_EQ(VNFG_SetCameraValueInt(camera, "Width", kWidth), FGSTATUS_OK);
    ASSERT_EQ(VNFG_SetCameraValueInt(camera, "Height", kHeight), FGSTATUS_OK);
    ASSERT_EQ(VNFG_SetCameraValueInt(camera, "PixelFormat", kMono8), FGSTATUS_OK);
    ASSERT_EQ(p.DevOpenDataStream(device, "Stream000", &stream), GC_ERR_SUCCESS) << LastError();
    const std::vector<BUFFER_HANDLE> buffers = Allocate(4, kFramePayload);
    for (BUFFER_HANDLE buffer : buffers) ASSERT_EQ(p.DSQueueBuffer(stream, buffer), GC_ERR_SUCCESS);
    const EVENT_HANDLE event = Register();
    ASSERT_EQ(p.DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    for (int frame = 0; frame < 10; ++frame) {
        const EVENT_NEW_BUFFER_DATA data = Next(event);
        ASSERT_NE(data.BufferHandle, nullptr) << "frame " << frame;
        EXPECT_EQ(BufferNumber(data.BufferHandle, BUFFER_INFO_SIZE_FILLED), kFramePayload) << "frame " << frame;
        ASSERT_EQ(p.DSQueueBuffer(stream, data.BufferHandle), GC_ERR_SUCCESS);
    }
    ASSERT_EQ(p.DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    ASSERT_EQ(p.DevClose(device), GC_ERR_SUCCESS);

    // A detection finds the camera plugged in after the listing.
    bool8_t changed = 0;
    ASSERT_EQ(p.IFUpdateDeviceList(iface, &changed, GENTL_INFINITE), GC_ERR_SUCCESS) << LastError();
    EXPECT_EQ(Devices(iface), 2u);
    EXPECT_EQ(p.GCCloseLib(), GC_ERR_SUCCESS);
}

// Beside the fake GigE Vision camera, which answers the 10GigE grabber's
// discovery within milliseconds, every 100 ms update lists it and returns
// about its time-out, not at the end of a long discovery window.
// VN_TEST_GIGE_UPDATES sets the number of updates.
TEST(PollingGigEConsumer, EveryShortUpdateListsTheCameraThatAnswered) {
    VN_TEST_OWN_PROCESS();
    const GrabberCamera camera(true);
    if (camera.Skippable()) GTEST_SKIP() << camera.Missing();
    ASSERT_EQ(camera.Missing(), "");
    const IF_HANDLE iface = OpenGrabber([] {
        PrepareGigE();
        SetConf("GigE.LinkSynchronizationTimeoutTotal", kLongWindowMs);
    });
    ASSERT_NE(iface, nullptr);
    const char* count = std::getenv("VN_TEST_GIGE_UPDATES");
    const int updates = count != nullptr ? std::max(1, std::atoi(count)) : 30;
    std::vector<int64_t> tookMs;
    int listed = 0;
    for (int update = 0; update < updates; ++update) {
        tookMs.push_back(Ms(ShortUpdate(iface, kGigEUpdateBound)));
        const uint32_t devices = Devices(iface);
        EXPECT_EQ(devices, 1u) << "update " << update << " took " << tookMs.back() << " ms";
        listed += devices == 1 ? 1 : 0;
    }
    std::sort(tookMs.begin(), tookMs.end());
    std::printf("%d of %d updates listed the camera; %lld ms median, %lld ms at most\n", listed, updates,
                static_cast<long long>(tookMs[tookMs.size() / 2]), static_cast<long long>(tookMs.back()));
    EXPECT_EQ(GenTL().GCCloseLib(), GC_ERR_SUCCESS);
}

}  // namespace
}  // namespace PollingDiscovery_test
