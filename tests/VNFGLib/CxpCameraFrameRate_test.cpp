// The simulated CoaXPress camera's AcquisitionFrameRate, as its description
// (GrabberDemoCxpCamera.xml) offers it: it reads the rate its frames come
// at, the board's until the host sets one, and a rate written paces the
// frames of the next acquisition.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "AcquisitionSupport.h"
#include "CxpGrabberTestSupport.h"
#include "VNTestWait.h"

namespace CxpCameraFrameRate_test {
namespace {

using AcquisitionTest::Recorder;
using namespace CxpGrabberTest;

constexpr uint32_t kBoardPeriodUs = 2000;  // 500 frames a second
constexpr double kBoardRate = 500.0;
constexpr double kSetRate = 50.0;
constexpr uint32_t kFrames = 11;
constexpr int kBuffers = 4;

class CxpCameraFrameRate : public CxpGrabber {
protected:
    void BeforeScan() override { SetConf("VNHWLib.Demo_Device.StreamThreadFramePeriod", kBoardPeriodUs); }

    // The board's camera on link 0, found and opened with its description.
    CAMHANDLE OpenBoardCamera() {
        auto camera = std::make_shared<SimCxpCamera>(1);
        camera->SetBoardFrameRate(SimCxpBoardFrameRate);
        Plug(0, camera);
        const CAMHANDLE handle = ScanOne();
        const std::string xml = std::string(VNFG_TEST_BIN_DIR) + "/GrabberDemoCxpCamera.xml";
        EXPECT_EQ(VNFG_CameraOpen2(handle, xml.c_str()), FGSTATUS_OK);
        return handle;
    }

    // The time kFrames frames of one acquisition take from the first.
    std::chrono::steady_clock::duration Acquire(CAMHANDLE camera) {
        STREAM_HANDLE stream = 0;
        EXPECT_EQ(VNFG_StreamCreate(camera, &stream, 0), FGSTATUS_OK);
        size_t payload = 0;
        EXPECT_EQ(VNFG_StreamGetInfo(stream, VN_STREAM_INFO_PAYLOAD_SIZE, &payload, nullptr, nullptr), FGSTATUS_OK);
        std::vector<STREAM_BUFFER_HANDLE> buffers(kBuffers);
        for (STREAM_BUFFER_HANDLE& buffer : buffers)
            EXPECT_EQ(VNFG_BufferAllocAndAnnounce(stream, payload, nullptr, &buffer), FGSTATUS_OK);
        EXPECT_EQ(VNFG_BufferQueueAll(stream, VN_ACQ_QUEUE_UNQUEUED, VN_ACQ_QUEUE_AUTO), FGSTATUS_OK);
        Recorder recorder;
        std::vector<std::chrono::steady_clock::time_point> arrivals;
        const VNFG_StreamBufferCallbackOptions options{1, stream, &Recorder::Extended, &recorder, 0};
        EXPECT_EQ(VNFG_StreamBufferCallbackRegisterEx(&options), FGSTATUS_OK);
        EXPECT_EQ(VNFG_CameraStart(camera, stream, kFrames), FGSTATUS_OK);
        EXPECT_TRUE(recorder.Wait([&](Recorder& r) {
            while (arrivals.size() < static_cast<size_t>(r.frames))
                arrivals.push_back(std::chrono::steady_clock::now());
            return r.ends == 1;
        }));
        EXPECT_TRUE(VNTest::WaitUntil([&] { return !StreamAt((stream - 1) & 0xFF)->IsLocked(); }));
        for (STREAM_BUFFER_HANDLE buffer : buffers) EXPECT_EQ(VNFG_BufferRevoke(stream, buffer), FGSTATUS_OK);
        EXPECT_EQ(VNFG_StreamDelete(stream), FGSTATUS_OK);
        return arrivals.size() == kFrames ? arrivals.back() - arrivals.front() : std::chrono::steady_clock::duration{};
    }
};

TEST_F(CxpCameraFrameRate, ReadsTheRateOfItsFramesAndAWrittenRatePacesThem) {
    const CAMHANDLE camera = OpenBoardCamera();
    ASSERT_FALSE(HasFailure());
    EXPECT_DOUBLE_EQ(VNFG_GetCameraValueFloat(camera, "AcquisitionFrameRate"), kBoardRate) << "the board's pace";

    ASSERT_EQ(VNFG_SetCameraValueFloat(camera, "AcquisitionFrameRate", kSetRate), FGSTATUS_OK);
    EXPECT_DOUBLE_EQ(VNFG_GetCameraValueFloat(camera, "AcquisitionFrameRate"), kSetRate);
    // Ten periods of 20 ms between the first frame and the last; at the
    // board's pace they would take 20 ms.
    const auto slow = Acquire(camera);
    EXPECT_GE(slow, std::chrono::milliseconds(150)) << "frames at the written rate, not the board's";

    EXPECT_NE(VNFG_SetCameraValueFloat(camera, "AcquisitionFrameRate", -1.0), FGSTATUS_OK) << "no negative rate";
    EXPECT_DOUBLE_EQ(VNFG_GetCameraValueFloat(camera, "AcquisitionFrameRate"), kSetRate) << "kept";
    EXPECT_EQ(VNFG_CameraClose(camera), FGSTATUS_OK);
}

}  // namespace
}  // namespace CxpCameraFrameRate_test
