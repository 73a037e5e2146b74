// A consumer that opens what it needs for each refresh of its device list and
// closes it again, as many consumers do: every refresh opens the system and
// the interface, updates the device list with a short time-out, reads the
// devices' ids and serials, and closes the interface and the system. To use a
// camera it opens the system and the interface again and opens the device by
// the id it listed. On each kind of simulated grabber the first refresh lists
// the cameras, every later one lists them again, quickly and with the same
// ids, and the open that follows is quick and streams.

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "PolledGrabbers.h"

namespace RefreshingConsumer_test {
namespace {

using namespace GenTLTest;

constexpr int kRefreshes = 12;
constexpr uint32_t kFrames = 10;

// What one refresh listed.
struct Listing {
    std::vector<std::string> ids;
    std::vector<std::string> serials;
    Clock::duration update{};
};

std::string DeviceId(IF_HANDLE iface, uint32_t index) {
    char id[256] = {};
    size_t size = sizeof id;
    EXPECT_EQ(GenTL().IFGetDeviceID(iface, index, id, &size), GC_ERR_SUCCESS) << LastError();
    return id;
}

std::string DeviceSerial(IF_HANDLE iface, const std::string& id) {
    return InfoText([&](INFO_DATATYPE* type, void* buffer, size_t* size) {
        return GenTL().IFGetDeviceInfo(iface, id.c_str(), DEVICE_INFO_SERIAL_NUMBER, type, buffer, size);
    });
}

// One refresh: system and FG0 opened, the device list updated with the short
// time-out and read, FG0 and the system closed.
Listing Refresh() {
    Producer& p = GenTL();
    Listing listing;
    TL_HANDLE tl = nullptr;
    EXPECT_EQ(p.TLOpen(&tl), GC_ERR_SUCCESS) << LastError();
    bool8_t changed = 0;
    EXPECT_EQ(p.TLUpdateInterfaceList(tl, &changed, kShortMs), GC_ERR_SUCCESS);
    IF_HANDLE iface = nullptr;
    EXPECT_EQ(p.TLOpenInterface(tl, "FG0", &iface), GC_ERR_SUCCESS) << LastError();
    const auto start = Clock::now();
    EXPECT_EQ(p.IFUpdateDeviceList(iface, &changed, kShortMs), GC_ERR_SUCCESS) << LastError();
    listing.update = Clock::now() - start;
    for (uint32_t device = 0; device < Devices(iface); ++device) {
        listing.ids.push_back(DeviceId(iface, device));
        listing.serials.push_back(DeviceSerial(iface, listing.ids.back()));
    }
    EXPECT_EQ(p.IFClose(iface), GC_ERR_SUCCESS);
    EXPECT_EQ(p.TLClose(tl), GC_ERR_SUCCESS);
    return listing;
}

class RefreshingConsumer : public ::testing::TestWithParam<PolledGrabber>, public StreamCalls {
protected:
    void SetUp() override {
        VN_TEST_OWN_PROCESS_SETUP();
        m_camera = std::make_unique<GrabberCamera>(GetParam().fakeGigECamera);
        if (m_camera->Skippable()) GTEST_SKIP() << m_camera->Missing();
        ASSERT_EQ(m_camera->Missing(), "");
        PrepareProcess();
        GetParam().prepare();
        m_service = std::make_unique<ServiceBeside>(GetParam());
        ASSERT_EQ(m_service->Failure(), "");
        ASSERT_EQ(GenTL().GCInitLib(), GC_ERR_SUCCESS);
    }
    void TearDown() override {
        if (IsSkipped()) return;
        EXPECT_EQ(GenTL().GCCloseLib(), GC_ERR_SUCCESS);
    }

    // The first refresh, which lists every camera of the grabber.
    Listing FirstRefresh() {
        const Listing first = Refresh();
        EXPECT_EQ(first.ids.size(), GetParam().cameras) << "the first refresh, in " << Ms(first.update) << " ms";
        EXPECT_LT(first.update, GetParam().firstUpdate) << Ms(first.update) << " ms";
        return first;
    }

    // Opens device `id` on a system and an interface opened anew and, where
    // the grabber's camera starts by itself, takes kFrames frames from it;
    // everything is closed again. How long the open took.
    Clock::duration OpenAndStream(const std::string& id) {
        Producer& p = GenTL();
        TL_HANDLE tl = nullptr;
        EXPECT_EQ(p.TLOpen(&tl), GC_ERR_SUCCESS) << LastError();
        IF_HANDLE iface = nullptr;
        EXPECT_EQ(p.TLOpenInterface(tl, "FG0", &iface), GC_ERR_SUCCESS) << LastError();
        DEV_HANDLE device = nullptr;
        const auto start = Clock::now();
        EXPECT_EQ(p.IFOpenDevice(iface, id.c_str(), DEVICE_ACCESS_CONTROL, &device), GC_ERR_SUCCESS) << LastError();
        const Clock::duration took = Clock::now() - start;
        // The fake GigE Vision camera sends frames only after its own
        // acquisition start, which a consumer executes in its feature tree.
        if (device != nullptr && !GetParam().fakeGigECamera) Stream(device);
        if (device != nullptr) {
            EXPECT_EQ(p.DevClose(device), GC_ERR_SUCCESS);
        }
        EXPECT_EQ(p.IFClose(iface), GC_ERR_SUCCESS);
        EXPECT_EQ(p.TLClose(tl), GC_ERR_SUCCESS);
        return took;
    }

private:
    void Stream(DEV_HANDLE device) {
        Producer& p = GenTL();
        char id[64] = {};
        size_t size = sizeof id;
        ASSERT_EQ(p.DevGetDataStreamID(device, 0, id, &size), GC_ERR_SUCCESS);
        ASSERT_EQ(p.DevOpenDataStream(device, id, &stream), GC_ERR_SUCCESS) << LastError();
        const uint64_t payload = StreamNumber(STREAM_INFO_PAYLOAD_SIZE);
        ASSERT_GT(payload, 0u);
        const std::vector<BUFFER_HANDLE> buffers = Allocate(4, payload);
        for (BUFFER_HANDLE buffer : buffers) ASSERT_EQ(p.DSQueueBuffer(stream, buffer), GC_ERR_SUCCESS);
        const EVENT_HANDLE event = Register();
        ASSERT_EQ(p.DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
        uint32_t frames = 0;
        for (; frames < kFrames; ++frames) {
            const EVENT_NEW_BUFFER_DATA data = Next(event, 5000);
            if (data.BufferHandle == nullptr) break;
            ASSERT_EQ(p.DSQueueBuffer(stream, data.BufferHandle), GC_ERR_SUCCESS);
        }
        EXPECT_EQ(frames, kFrames);
        EXPECT_EQ(p.DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
        EXPECT_EQ(p.DSFlushQueue(stream, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
        for (BUFFER_HANDLE buffer : buffers) EXPECT_EQ(p.DSRevokeBuffer(stream, buffer, nullptr, nullptr), GC_ERR_SUCCESS);
        EXPECT_EQ(p.GCUnregisterEvent(stream, EVENT_NEW_BUFFER), GC_ERR_SUCCESS);
        EXPECT_EQ(p.DSClose(stream), GC_ERR_SUCCESS);
    }

    std::unique_ptr<GrabberCamera> m_camera;
    std::unique_ptr<ServiceBeside> m_service;
};

// A one-shot consumer: one refresh lists the cameras (on the CoaXPress
// grabber the update waits for the grabber's first discovery, whatever its
// time-out), and the first of them opens and streams.
TEST_P(RefreshingConsumer, OneRefreshListsTheCamerasWhichOpenAndStream) {
    const Listing first = FirstRefresh();
    ASSERT_FALSE(first.ids.empty());
    const Clock::duration open = OpenAndStream(first.ids.front());
    EXPECT_LT(open, kQuickOpen) << Ms(open) << " ms";
}

// A viewer's refreshes: each lists the same cameras with the same ids and
// serials, each after the first returns about its time-out, and the open
// after them neither detects the cameras again nor waits for a discovery.
TEST_P(RefreshingConsumer, EveryRefreshListsTheSameCamerasQuicklyAndTheOpenAfterThemIsQuick) {
    const Listing first = FirstRefresh();
    ASSERT_FALSE(first.ids.empty());
    int64_t slowest = 0;
    for (int refresh = 2; refresh <= kRefreshes; ++refresh) {
        const Listing later = Refresh();
        EXPECT_EQ(later.ids, first.ids) << "refresh " << refresh;
        EXPECT_EQ(later.serials, first.serials) << "refresh " << refresh;
        EXPECT_LT(later.update, kQuickUpdate) << "refresh " << refresh << ": " << Ms(later.update) << " ms";
        slowest = std::max(slowest, Ms(later.update));
    }
    const Clock::duration open = OpenAndStream(first.ids.front());
    EXPECT_LT(open, kQuickOpen) << Ms(open) << " ms";
    std::printf("%s: first update %lld ms, later ones at most %lld ms, open %lld ms\n", GetParam().name,
                static_cast<long long>(Ms(first.update)), static_cast<long long>(slowest),
                static_cast<long long>(Ms(open)));
    // The cameras are listed again after the open.
    EXPECT_EQ(Refresh().ids, first.ids);
}

INSTANTIATE_TEST_SUITE_P(Grabbers, RefreshingConsumer, ::testing::ValuesIn(kPolledGrabbers), PolledGrabberName);

}  // namespace
}  // namespace RefreshingConsumer_test
