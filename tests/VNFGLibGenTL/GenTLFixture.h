#pragma once

// Fixtures of the producer's tests: the library initialised, the system
// open, the demo grabber open as FG0 and its first camera (1280 x 720, mono
// 8) open as Device00, with its data stream in queued or cyclic mode.
//
// The demo grabber's cameras keep simulated streams without frames; to see
// frames a fixture gives camera 0 a stream controller on DMA channel 0 of the
// simulated board, whose software channel writes a frame into each queued
// buffer every millisecond (as the grabber library's acquisition tests do).

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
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

// Settings every producer test starts from.
inline void PrepareProcess() {
    setenv("GENICAM_GENTL64_PATH", VNFG_TEST_BIN_DIR, 1);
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

// Device00's data stream open, in the mode the parameter asks for.
class Stream : public Device, public ::testing::WithParamInterface<bool> {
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

    DS_HANDLE stream = nullptr;
};

inline std::string ModeName(const ::testing::TestParamInfo<bool>& info) { return info.param ? "Queued" : "Cyclic"; }

}  // namespace GenTLTest
