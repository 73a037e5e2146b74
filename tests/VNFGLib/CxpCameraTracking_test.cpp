// The library follows what an application writes to a streaming camera of
// the simulated CoaXPress grabber: a new frame size stops the acquisition
// (its buffers no longer fit), and a new pixel format moves the grabber's
// pixel transform to the format's entry.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AcquisitionSupport.h"
#include "CxpGrabberTestSupport.h"

namespace CxpCameraTracking_test {
namespace {

using AcquisitionTest::Recorder;

constexpr int64_t kWidth = 640;
constexpr int64_t kHeight = 480;
constexpr int64_t kMono8 = 0x0101;
constexpr int64_t kMono12 = 0x0103;
constexpr int kBuffers = 8;
// The grabber description's PixelIFTransformEnable entries "mono8" and "mono12".
constexpr int64_t kMono8TransformEntry = 16842753;
constexpr int64_t kMono12TransformEntry = 16973825;
constexpr int64_t kChannelStopped = 16;

class CxpCameraTracking : public CxpGrabberTest::CxpGrabber {
protected:
    // A frame every millisecond on the simulated board's DMA channels.
    void BeforeScan() override { CxpGrabberTest::SetConf("VNHWLib.Demo_Device.StreamThreadFramePeriod", 1000); }

    int Frames() {
        std::lock_guard<std::mutex> guard(recorder.lock);
        return recorder.frames;
    }
    int Ends() {
        std::lock_guard<std::mutex> guard(recorder.lock);
        return recorder.ends;
    }

    // Outlives the close of the grabber, whose stops still call the
    // callbacks a test registered with it.
    Recorder recorder;
};

TEST_F(CxpCameraTracking, ANewFrameSizeStopsTheStreamAndANewPixelFormatMovesTheTransform) {
    Plug(0, std::make_shared<SimCxpCamera>(1));
    const CAMHANDLE camera = ScanOne();
    const std::string xml = std::string(VNFG_TEST_BIN_DIR) + "/GrabberDemoCxpCamera.xml";
    ASSERT_EQ(VNFG_CameraOpen2(camera, xml.c_str()), FGSTATUS_OK);
    ASSERT_EQ(VNFG_SetCameraValueInt(camera, "Width", kWidth), FGSTATUS_OK);
    ASSERT_EQ(VNFG_SetCameraValueInt(camera, "Height", kHeight), FGSTATUS_OK);
    ASSERT_EQ(VNFG_SetCameraValueInt(camera, "PixelFormat", kMono8), FGSTATUS_OK);
    EXPECT_EQ(VNFG_GetGrabberValueEnum(camera, "PixelIFTransformEnable"), kMono8TransformEntry);

    STREAM_HANDLE stream = 0;
    ASSERT_EQ(VNFG_StreamCreate(camera, &stream, 0), FGSTATUS_OK);
    std::vector<STREAM_BUFFER_HANDLE> buffers(kBuffers);
    for (STREAM_BUFFER_HANDLE& buffer : buffers)
        ASSERT_EQ(VNFG_BufferAllocAndAnnounce(stream, kWidth * kHeight, nullptr, &buffer), FGSTATUS_OK);
    ASSERT_EQ(VNFG_BufferQueueAll(stream, VN_ACQ_QUEUE_UNQUEUED, VN_ACQ_QUEUE_AUTO), FGSTATUS_OK);
    const VNFG_StreamBufferCallbackOptions options{1, stream, &Recorder::Extended, &recorder, 0};
    ASSERT_EQ(VNFG_StreamBufferCallbackRegisterEx(&options), FGSTATUS_OK);
    ASSERT_EQ(VNFG_CameraStart(camera, stream, 0), FGSTATUS_OK);
    ASSERT_TRUE(recorder.Wait([](Recorder& r) { return r.frames > 0; }));

    // The size the camera already has: the stream goes on.
    ASSERT_EQ(VNFG_SetCameraValueInt(camera, "Width", kWidth), FGSTATUS_OK);
    const int seen = Frames();
    ASSERT_TRUE(recorder.Wait([&](Recorder& r) { return r.frames > seen + kBuffers; }));
    EXPECT_EQ(Ends(), 0);

    // A new width: the acquisition has ended when the write returns.
    ASSERT_EQ(VNFG_SetCameraValueInt(camera, "Width", 2 * kWidth), FGSTATUS_OK);
    EXPECT_EQ(Ends(), 1);
    EXPECT_EQ(VNFG_GetGrabberValueEnum(camera, "CameraChannelState"), kChannelStopped);
    ASSERT_EQ(VNFG_SetCameraValueInt(camera, "Height", 2 * kHeight), FGSTATUS_OK);
    EXPECT_EQ(Ends(), 1) << "a stopped camera has nothing more to end";

    // A stream made now is sized for the new frames.
    STREAM_HANDLE resized = 0;
    ASSERT_EQ(VNFG_StreamCreate(camera, &resized, 1), FGSTATUS_OK);
    size_t payload = 0;
    ASSERT_EQ(VNFG_StreamGetInfo(resized, VN_STREAM_INFO_PAYLOAD_SIZE, &payload, nullptr, nullptr), FGSTATUS_OK);
    EXPECT_EQ(payload, static_cast<size_t>(4 * kWidth * kHeight));
    EXPECT_EQ(VNFG_StreamDelete(resized), FGSTATUS_OK);

    // A new pixel format on the stopped camera moves the grabber's transform.
    ASSERT_EQ(VNFG_SetCameraValueInt(camera, "PixelFormat", kMono12), FGSTATUS_OK);
    EXPECT_EQ(VNFG_GetGrabberValueEnum(camera, "PixelIFTransformEnable"), kMono12TransformEntry);
    ASSERT_EQ(VNFG_SetCameraValueInt(camera, "PixelFormat", kMono12), FGSTATUS_OK);
    EXPECT_EQ(VNFG_GetGrabberValueEnum(camera, "PixelIFTransformEnable"), kMono12TransformEntry);

    for (STREAM_BUFFER_HANDLE buffer : buffers) EXPECT_EQ(VNFG_BufferRevoke(stream, buffer), FGSTATUS_OK);
    EXPECT_EQ(VNFG_StreamDelete(stream), FGSTATUS_OK);
}

}  // namespace
}  // namespace CxpCameraTracking_test
