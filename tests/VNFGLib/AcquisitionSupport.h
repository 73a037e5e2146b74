#pragma once

// A demo grabber whose camera 0 (1280 x 720, 8-bit mono) is open, and what
// the acquisition tests record of the frame callbacks.
//
// The demo grabber's cameras run on simulated streams (DemoCameraFrames_test).
// For the board's DMA path the fixture clears camera 0's simulated mark: its
// stream then runs on DMA channel 0 of the simulated board, whose software
// channel writes a frame into each queued buffer every millisecond.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FGLibTestSupport.h"
#include "VNFGLib.h"
#include "VNFrameMemoryDescriptor.h"
#include "VNTestWait.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/GrabberTable.h"
#include "streams/FGSTREAM.h"
#include "streams/StreamControl.h"

namespace AcquisitionTest {

using namespace FGLibTest;

constexpr CAMHANDLE kCamera = 0x10100;
constexpr uint64_t kPayload = 1280 * 720;
const std::string kDemoXml = std::string(VNFG_TEST_BIN_DIR) + "/GrabberDemoCxpCamera.xml";

// One callback call: its kind ('G'rabber, 'S'tream, 'E'xtended, 'C'amera),
// the handle or frame index it got and its thread.
struct Call {
    char kind;
    uint64_t value;
    std::thread::id thread;
};

// Every callback call in order; `ended` once the extended callback got the
// end of the acquisition.
struct Recorder {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Call> calls;
    int frames = 0;
    int ends = 0;

    void Add(char kind, uint64_t value) {
        std::lock_guard<std::mutex> guard(lock);
        calls.push_back({kind, value, std::this_thread::get_id()});
        if (kind == 'E') (value == 0xFFFFFFFF ? ends : frames)++;
        changed.notify_all();
    }
    template <class Condition>
    bool Wait(Condition condition) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(30), [&] { return condition(*this); });
    }
    std::vector<Call> Calls() {
        std::lock_guard<std::mutex> guard(lock);
        return calls;
    }

    static void Grabber(uint32_t stream, void* self) { static_cast<Recorder*>(self)->Add('G', stream); }
    static void Stream(STREAM_BUFFER_HANDLE buffer, void* self) { static_cast<Recorder*>(self)->Add('S', buffer); }
    static void Extended(StreamBufferCallbackInfo* info) {
        static_cast<Recorder*>(info->userContext)->Add('E', info->frameIndex);
    }
    static void Camera(void* self, STREAM_HANDLE stream) { static_cast<Recorder*>(self)->Add('C', stream); }
};

// Opens the first scanned board as grabber 0 and lists its cameras into
// `cameras` (`count`: room in, found out).
inline void OpenGrabberAndScan(CAMHANDLE* cameras, int* count) {
    unsigned ids[8] = {};
    ASSERT_GE(VNFG_Scan(ids, 8), 1);
    ASSERT_EQ(VNFG_OpenEx(0, nullptr), kGrabber);
    ASSERT_EQ(VNFG_CameraScan(kGrabber, cameras, count), FGSTATUS_OK);
}

class DemoCamera : public ::testing::Test {
protected:
    void SetUp() override {
        SetSetting<uint32_t>(VNSettings::FT_DEBUG, "VNFGLib.ServiceLessRun", 1);
        SetSetting<uint32_t>(VNSettings::FT_CONF, "MonitorSystemState.(Default)", 0);
        SetSetting<uint32_t>(VNSettings::FT_CONF, "VNHWLib.Demo_Device.StreamThreadFramePeriod", 1000);
        CAMHANDLE cameras[16] = {};
        int count = 16;
        ASSERT_NO_FATAL_FAILURE(OpenGrabberAndScan(cameras, &count));
        ASSERT_EQ(VNFG_CameraOpen2(kCamera, kDemoXml.c_str()), FGSTATUS_OK);
    }
    void TearDown() override { VNFG_Close(kGrabber); }

    // Outlives the close of the grabber, whose stops still call the
    // callbacks a test registered with it.
    Recorder recorder;

    static FG_HANDLE_INFO& Grabber() { return *FG_HANDLE_PTRS[0]; }
    static FG_CAMERA_INTERNAL_INFO& Camera() { return Grabber().cameras[0]; }
    // Camera 0 becomes a camera of its own whose streams get frames from DMA
    // channel 0: a plain controller on link 0 and no simulated mark.
    static void DeliverFrames() {
        const uint8_t link = 0;
        Camera().streamControl.reset(new StreamControl(Grabber().hwHandle, kCamera, &link, 1, false));
        Camera().simulatedStream = false;
    }
    static StreamRef Record(STREAM_HANDLE stream) { return StreamAt((stream - 1) & 0xFF); }
    // Waits until the stop that sent the end calls has let the stream go.
    static bool WaitUnlocked(STREAM_HANDLE stream) {
        return VNTest::WaitUntil([&] { return !Record(stream)->IsLocked(); });
    }
    // The queue marks of every buffer of the stream, ORed.
    static uint32_t QueueMarks(STREAM_HANDLE stream) {
        uint32_t marks = 0;
        for (const auto& entry : Record(stream)->dmaStream.buffers) marks |= entry.second->GetFlags();
        return marks & (BUFFER_FLAG_QUEUED | BUFFER_FLAG_AUTO);
    }
    // `count` library buffers of the payload size; their handles.
    static std::vector<STREAM_BUFFER_HANDLE> Allocate(STREAM_HANDLE stream, int count) {
        std::vector<STREAM_BUFFER_HANDLE> buffers(count);
        for (auto& buffer : buffers)
            EXPECT_EQ(VNFG_BufferAllocAndAnnounce(stream, kPayload, nullptr, &buffer), FGSTATUS_OK);
        return buffers;
    }
};

}  // namespace AcquisitionTest
