#pragma once

// Fixtures of the producer's tests: the library initialised, the system
// open, the demo grabber open as FG0 and its first camera (1280 x 720, mono
// 8) open as Device00, with its data stream in queued or cyclic mode.
//
// The demo grabber's cameras run on simulated streams; a fixture that wants
// the board's DMA path gives camera 0 a stream controller on DMA channel 0 of
// the simulated board, whose software channel writes a frame into each queued
// buffer every millisecond (as the grabber library's acquisition tests do).

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FGLibTestSupport.h"
#include "GenTLConsumer.h"
#include "VNFGLib.h"
#include "VNTestWait.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/GrabberTable.h"
#include "streams/StreamControl.h"

namespace GenTLTest {

using FGLibTest::SetSetting;

constexpr uint64_t kPayload = 1280 * 720;
constexpr uint32_t kUnset = 0xFFFFFFFF;
// The grabber library's handle of the demo grabber's first camera.
constexpr CAMHANDLE kDemoCamera = 0x10100;

inline void SetConf(const char* key, uint32_t value) { SetSetting<uint32_t>(VNSettings::FT_CONF, key, value); }

// The Camera Link HS link waits and the camera discovery time-outs all 0: the
// simulated links and cameras are up at once.
inline void SkipLinkDiscoveryWaits() {
    for (const char* key : {"Discovery.CLHS.PostMasterLinkDetectWait", "Discovery.CLHS.PostHotPlugEventWait",
                            "Discovery.CLHS.PostPhyDisableAfterHotPlugEventWait", "CAMERA_DISCOVERY_MAX_TIMEOUT",
                            "VNFGLib.PostCameraResetTimeout-Overwrite"})
        SetConf(key, 0);
}

// Settings every producer test starts from.
inline void PrepareProcess() {
    // VN_TEST_GENTL_PATH points the harness at an installed producer instead
    // of the build's.
    const char* installed = std::getenv("VN_TEST_GENTL_PATH");
    setenv("GENICAM_GENTL64_PATH", installed != nullptr ? installed : VNFG_TEST_BIN_DIR, 1);
    SetSetting<uint32_t>(VNSettings::FT_DEBUG, "VNFGLib.ServiceLessRun", 1);
    SetConf("MonitorSystemState.(Default)", 0);
    SetConf("VNHWLib.Demo_Device.StreamThreadFramePeriod", 1000);
    SetConf("GenTL.Interface.ExposeDemoGrabber", 0);
    SetConf("GenTL.Stream.QueuedBufferMode-Overwrite", kUnset);
}

// The string answer of an info call.
template <class Call>
std::string InfoText(Call call) {
    INFO_DATATYPE type = 0;
    size_t size = 0;
    if (call(&type, nullptr, &size) != GC_ERR_SUCCESS) return "<error>";
    std::string text(size, '\0');
    if (call(&type, text.data(), &size) != GC_ERR_SUCCESS) return "<error>";
    text.resize(size > 0 ? size - 1 : 0);
    return text;
}

// A numeric answer of an info call, zero-extended.
template <class Call>
uint64_t InfoNumber(Call call) {
    INFO_DATATYPE type = 0;
    uint64_t value = 0;
    size_t size = sizeof value;
    EXPECT_EQ(call(&type, &value, &size), GC_ERR_SUCCESS);
    return value;
}

inline std::string LastError() {
    GC_ERROR code = 0;
    char text[1024] = {};
    size_t size = sizeof text;
    GenTL().GCGetLastError(&code, text, &size);
    return text;
}

// The library initialised, the system open and its first interface FG0, the
// board the settings name, open; null when it could not open.
inline IF_HANDLE OpenFirstInterface() {
    Producer& p = GenTL();
    EXPECT_EQ(p.GCInitLib(), GC_ERR_SUCCESS);
    TL_HANDLE tl = nullptr;
    EXPECT_EQ(p.TLOpen(&tl), GC_ERR_SUCCESS) << LastError();
    bool8_t changed = 0;
    EXPECT_EQ(p.TLUpdateInterfaceList(tl, &changed, 0), GC_ERR_SUCCESS);
    IF_HANDLE iface = nullptr;
    EXPECT_EQ(p.TLOpenInterface(tl, "FG0", &iface), GC_ERR_SUCCESS) << LastError();
    return iface;
}

// Device-list updates with `timeout` ms, as a consumer that polls makes them,
// until the list names `count` devices (a CoaXPress grabber's discovery goes
// on between them) or VNTest's wait limit; the number of devices listed.
inline uint32_t UpdateUntilListed(IF_HANDLE iface, uint32_t count, uint64_t timeout = 1000) {
    uint32_t devices = 0;
    VNTest::WaitUntil([&] {
        bool8_t changed = 0;
        EXPECT_EQ(GenTL().IFUpdateDeviceList(iface, &changed, timeout), GC_ERR_SUCCESS) << LastError();
        EXPECT_EQ(GenTL().IFGetNumDevices(iface, &devices), GC_ERR_SUCCESS);
        return devices >= count;
    });
    return devices;
}

// The frame period of the demo board's next acquisitions while in scope (0:
// each queued buffer is filled at once).
class FramePeriod {
public:
    explicit FramePeriod(uint32_t microseconds) { SetConf(kKey, microseconds); }
    ~FramePeriod() { SetConf(kKey, 1000); }

private:
    static constexpr const char* kKey = "VNHWLib.Demo_Device.StreamThreadFramePeriod";
};

// Library and system open.
class System : public ::testing::Test {
protected:
    void SetUp() override {
        PrepareProcess();
        SetConf("GenTL.Stream.SignaledEventMode", SignaledEvents() ? 1 : 0);
        ASSERT_EQ(GenTL().GCInitLib(), GC_ERR_SUCCESS);
        ASSERT_EQ(GenTL().TLOpen(&tl), GC_ERR_SUCCESS);
    }
    void TearDown() override {
        EXPECT_EQ(GenTL().GCCloseLib(), GC_ERR_SUCCESS);
        SetConf("GenTL.Stream.SignaledEventMode", 1);
    }
    // Streams built by this fixture wait on their event objects (or poll).
    virtual bool SignaledEvents() const { return true; }

    TL_HANDLE tl = nullptr;
};

// FG0 open with its device list built.
class Interface : public System {
protected:
    void SetUp() override {
        System::SetUp();
        ASSERT_EQ(GenTL().TLOpenInterface(tl, "FG0", &iface), GC_ERR_SUCCESS);
        bool8_t changed = 0;
        ASSERT_EQ(GenTL().IFUpdateDeviceList(iface, &changed, 100), GC_ERR_SUCCESS);
    }

    IF_HANDLE iface = nullptr;
};

// Device00 open.
class Device : public Interface {
protected:
    void SetUp() override {
        Interface::SetUp();
        ASSERT_EQ(GenTL().IFOpenDevice(iface, "Device00", DEVICE_ACCESS_EXCLUSIVE, &device), GC_ERR_SUCCESS);
    }

    // Camera 0 of the demo grabber gets frames from DMA channel 0.
    static void DeliverFrames() {
        FG_HANDLE_INFO& grabber = *FG_HANDLE_PTRS[0];
        FG_CAMERA_INTERNAL_INFO& camera = grabber.cameras[0];
        const uint8_t link = 0;
        camera.streamControl.reset(new StreamControl(grabber.hwHandle, camera.cameraHandle, &link, 1, false));
        camera.simulatedStream = false;
    }

    DEV_HANDLE device = nullptr;
};

// Calls on an open data stream, and the consumer road through it.
class StreamCalls {
protected:
    std::vector<BUFFER_HANDLE> Allocate(int count, size_t size = kPayload) {
        std::vector<BUFFER_HANDLE> buffers(count);
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(GenTL().DSAllocAndAnnounceBuffer(stream, size, reinterpret_cast<void*>(uintptr_t(0x100 + i)),
                                                       &buffers[i]),
                      GC_ERR_SUCCESS);
        return buffers;
    }
    EVENT_HANDLE Register() {
        EVENT_HANDLE event = nullptr;
        EXPECT_EQ(GenTL().GCRegisterEvent(stream, EVENT_NEW_BUFFER, &event), GC_ERR_SUCCESS);
        return event;
    }
    uint64_t StreamNumber(STREAM_INFO_CMD command) {
        return InfoNumber(
            [&](INFO_DATATYPE* t, void* b, size_t* s) { return GenTL().DSGetInfo(stream, command, t, b, s); });
    }
    uint64_t BufferNumber(BUFFER_HANDLE buffer, BUFFER_INFO_CMD command) {
        return InfoNumber([&](INFO_DATATYPE* t, void* b, size_t* s) {
            return GenTL().DSGetBufferInfo(stream, buffer, command, t, b, s);
        });
    }
    // The next filled buffer, or null.
    EVENT_NEW_BUFFER_DATA Next(EVENT_HANDLE event, uint64_t timeout = 30000) {
        EVENT_NEW_BUFFER_DATA data{};
        size_t size = sizeof data;
        EXPECT_EQ(GenTL().EventGetData(event, &data, &size, timeout), GC_ERR_SUCCESS);
        return data;
    }

    // Announce (four buffers of the producer's, one of the consumer's own),
    // queue, register, start, twelve frames read and queued again, stop,
    // discard, revoke, unregister and close, as a GenTL consumer runs it.
    // Frames carry strictly rising frame ids and time stamps (the host's
    // clock where the board gives none); the stream's counters hold after the
    // stop.
    void ConsumerRoad(size_t payload) {
        Producer& p = GenTL();
        std::vector<BUFFER_HANDLE> buffers = Allocate(4, payload);
        std::unique_ptr<uint8_t[]> own(new uint8_t[payload]);
        BUFFER_HANDLE ownBuffer = nullptr;
        ASSERT_EQ(p.DSAnnounceBuffer(stream, own.get(), payload, own.get(), &ownBuffer), GC_ERR_SUCCESS);
        buffers.push_back(ownBuffer);
        EXPECT_EQ(StreamNumber(STREAM_INFO_NUM_ANNOUNCED), 5u);
        for (BUFFER_HANDLE buffer : buffers) ASSERT_EQ(p.DSQueueBuffer(stream, buffer), GC_ERR_SUCCESS);
        EXPECT_EQ(StreamNumber(STREAM_INFO_NUM_QUEUED), 5u);
        const EVENT_HANDLE event = Register();

        ASSERT_EQ(p.DSStartAcquisition(stream, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
        uint64_t lastTimestamp = 0;
        uint64_t lastFrameId = 0;
        for (int frame = 0; frame < 12; ++frame) {
            const EVENT_NEW_BUFFER_DATA data = Next(event);
            ASSERT_NE(data.BufferHandle, nullptr) << "frame " << frame;
            EXPECT_EQ(BufferNumber(data.BufferHandle, BUFFER_INFO_PIXELFORMAT), 0x01080001u) << "mono 8";
            EXPECT_EQ(BufferNumber(data.BufferHandle, BUFFER_INFO_NEW_DATA), 1u);
            EXPECT_EQ(BufferNumber(data.BufferHandle, BUFFER_INFO_USER_PTR),
                      reinterpret_cast<uintptr_t>(data.pUserPointer));
            const uint64_t timestamp = BufferNumber(data.BufferHandle, BUFFER_INFO_TIMESTAMP);
            const uint64_t frameId = BufferNumber(data.BufferHandle, BUFFER_INFO_FRAMEID);
            EXPECT_GT(timestamp, lastTimestamp) << "frame " << frame;
            if (frame > 0) {
                EXPECT_GT(frameId, lastFrameId) << "frame " << frame;
            }
            lastTimestamp = timestamp;
            lastFrameId = frameId;
            ASSERT_EQ(p.DSQueueBuffer(stream, data.BufferHandle), GC_ERR_SUCCESS);
        }
        ASSERT_EQ(p.DSStopAcquisition(stream, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
        EXPECT_GE(StreamNumber(STREAM_INFO_NUM_DELIVERED), 12u) << "kept after the stop";
        ASSERT_EQ(p.DSFlushQueue(stream, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
        EXPECT_EQ(StreamNumber(STREAM_INFO_NUM_QUEUED), 0u);
        EXPECT_EQ(StreamNumber(STREAM_INFO_NUM_AWAIT_DELIVERY), 0u);
        for (BUFFER_HANDLE buffer : buffers) {
            void* memory = nullptr;
            void* user = nullptr;
            ASSERT_EQ(p.DSRevokeBuffer(stream, buffer, &memory, &user), GC_ERR_SUCCESS);
            if (buffer == ownBuffer) {
                EXPECT_EQ(memory, own.get());
                EXPECT_EQ(user, own.get());
            }
        }
        EXPECT_EQ(StreamNumber(STREAM_INFO_NUM_ANNOUNCED), 0u);
        ASSERT_EQ(p.GCUnregisterEvent(stream, EVENT_NEW_BUFFER), GC_ERR_SUCCESS);
        EXPECT_EQ(p.GCUnregisterEvent(stream, EVENT_NEW_BUFFER), GC_ERR_NOT_INITIALIZED);
        ASSERT_EQ(p.DSClose(stream), GC_ERR_SUCCESS);
    }

    DS_HANDLE stream = nullptr;
};

// Device00's data stream open, in the mode the parameter asks for.
class Stream : public Device, public StreamCalls, public ::testing::WithParamInterface<bool> {
protected:
    static bool Queued() { return GetParam(); }
    void SetUp() override {
        Device::SetUp();
        DeliverFrames();
        SetConf("GenTL.Stream.QueuedBufferMode-Overwrite", Queued() ? 1 : 0);
        ASSERT_EQ(GenTL().DevOpenDataStream(device, "Stream000", &stream), GC_ERR_SUCCESS);
    }
    void TearDown() override {
        SetConf("GenTL.Stream.QueuedBufferMode-Overwrite", kUnset);
        Device::TearDown();
    }
};

inline std::string ModeName(const ::testing::TestParamInfo<bool>& info) { return info.param ? "Queued" : "Cyclic"; }

}  // namespace GenTLTest
