// Two cameras on one CoaXPress grabber: opening and reconfiguring camera B
// resets and resynchronises B's links alone, so camera A, streaming on its
// own links meanwhile, keeps its frames and its synchronisation.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "CxpGrabberTestSupport.h"
#include "cxp/SimHostIPCore.h"
#include "VNTestWait.h"
#include "VNFGLibStream.h"

namespace CxpLinkIsolation_test {
namespace {

using namespace CxpGrabberTest;

// Camera A is opened with this description rather than kSimCameraXml, which has no Height or
// PixelFormat node for SetSmallFrame to write.
const std::string kImageCameraXml = std::string(VNFG_TEST_BIN_DIR) + "/GrabberDemoCxpCamera.xml";

// Raised by the stream's callback while the test thread polls it, hence atomic. It is not reset
// between checks, so FramesArrive works with differences.
std::atomic<int> s_frames{0};
void CountFrame(STREAM_BUFFER_HANDLE, void*) { ++s_frames; }

class CxpLinkIsolation : public CxpGrabber {
protected:
    // A small 8-bit mono frame: the simulated camera's image registers start
    // at zero.
    void SetSmallFrame(CAMHANDLE camera) {
        EXPECT_EQ(VNFG_SetCameraValueInt(camera, "Width", 64), FGSTATUS_OK);
        EXPECT_EQ(VNFG_SetCameraValueInt(camera, "Height", 16), FGSTATUS_OK);
        // With one byte a pixel, 64 x 16 gives 1024 bytes of image a frame.
        EXPECT_EQ(VNFG_SetCameraValueInt(camera, "PixelFormat", 0x0101), FGSTATUS_OK);
    }
    bool Synchronised(uint32_t link) { return Record().device->IsLinkSynchronized(link); }
    // How often the transceiver of `link` was reset.
    uint32_t Resets(uint32_t link) { return SimHostIPCoreOf(Sim())->ResetCount(link); }
    // Counts from the moment of the call: with 5 frames counted and more = 3 it waits for the 8th,
    // so frames from before a step on camera B can't pass for frames after it.
    bool FramesArrive(int more) {
        const int target = s_frames.load() + more;
        return VNTest::WaitUntil([&] { return s_frames.load() >= target; });
    }
};

TEST_F(CxpLinkIsolation, OpeningAndReconfiguringCameraBKeepsCameraAStreaming) {
    UseMonitor(false);
    auto cameraA = TwoLinkCamera("Camera A");
    auto cameraB = TwoLinkCamera("Camera B");
    Plug(0, cameraA);
    // Each camera has two connections, so A takes links 0 and 1 and B takes links 2 and 3.
    Plug(2, cameraB);
    CAMHANDLE handles[16];
    int count = 16;
    ASSERT_EQ(VNFG_CameraScan(kGrabber, handles, &count), FGSTATUS_OK);
    ASSERT_EQ(count, 2);
    // The order of the scan's handles is not relied on. The mask tells the cameras apart: each
    // position is a link and its digit the camera's connection there, so "01------" is the camera
    // on links 0 and 1.
    const CAMHANDLE a = ConnectionMask(handles[0]) == "01------" ? handles[0] : handles[1];
    const CAMHANDLE b = a == handles[0] ? handles[1] : handles[0];
    ASSERT_EQ(ConnectionMask(a), "01------") << "each camera reads its own links";
    ASSERT_EQ(ConnectionMask(b), "--01----");

    ASSERT_EQ(VNFG_CameraOpen2(a, kImageCameraXml.c_str()), FGSTATUS_OK);
    SetSmallFrame(a);
    int64_t width = 0;
    ASSERT_EQ(VNFG_GetCameraValue(a, "Width", &width), FGSTATUS_OK);
    ASSERT_GT(Resets(0), 0u) << "A's open resets A's links";
    // The upper half asks for two connections, as many as the camera has; its default, 0x00040048,
    // asks for four.
    ASSERT_EQ(VNFG_SetCameraValueInt(a, "ConnectionConfig", 0x00020040), FGSTATUS_OK);
    ASSERT_TRUE(Synchronised(0) && Synchronised(1));
    STREAM_HANDLE stream = 0;
    ASSERT_EQ(VNFG_StreamCreate(a, &stream, 0), FGSTATUS_OK);
    size_t payload = 0;
    ASSERT_EQ(VNFG_StreamGetInfo(stream, VN_STREAM_INFO_PAYLOAD_SIZE, &payload, nullptr, nullptr), FGSTATUS_OK);
    ASSERT_GT(payload, 0u);
    std::vector<STREAM_BUFFER_HANDLE> buffers(4);
    for (auto& buffer : buffers) ASSERT_EQ(VNFG_BufferAllocAndAnnounce(stream, payload, nullptr, &buffer), FGSTATUS_OK);
    // The buffers are queued and the callback registered before the start, so the first frames
    // have a place to go and are counted.
    ASSERT_EQ(VNFG_BufferQueueAll(stream, VN_ACQ_QUEUE_UNQUEUED, VN_ACQ_QUEUE_AUTO), FGSTATUS_OK);
    ASSERT_EQ(VNFG_StreamBufferCallbackRegister(stream, &CountFrame, nullptr), FGSTATUS_OK);
    ASSERT_EQ(VNFG_CameraStart(a, stream, 0), FGSTATUS_OK);
    ASSERT_TRUE(FramesArrive(3)) << "camera A streams";
    // Taken only now, because A's own open and reconfiguration reset its links. From here on the
    // test acts on B alone, so a higher count on link 0 or 1 would come from B's steps.
    const uint32_t resetsA[] = {Resets(0), Resets(1)};
    const uint32_t resetsB = Resets(2);

    ASSERT_EQ(OpenCamera(b), FGSTATUS_OK);
    EXPECT_TRUE(FramesArrive(3)) << "after B's open";
    ASSERT_EQ(VNFG_SetCameraValueInt(b, "ConnectionConfig", 0x00020040), FGSTATUS_OK);
    EXPECT_EQ(cameraB->Register(kConnectionConfig), 0x00020040u) << "B runs at its new speed";
    EXPECT_TRUE(FramesArrive(3)) << "after B's reconfiguration";

    EXPECT_EQ(Resets(0), resetsA[0]) << "no reset of A's links";
    EXPECT_EQ(Resets(1), resetsA[1]) << "no reset of A's links";
    EXPECT_GT(Resets(2), resetsB) << "B's open and reconfiguration reset B's links";
    EXPECT_TRUE(Synchronised(0) && Synchronised(1));
    EXPECT_TRUE(Synchronised(2) && Synchronised(3)) << "B's links came back";
    int64_t widthAfter = 0;
    EXPECT_EQ(VNFG_GetCameraValue(a, "Width", &widthAfter), FGSTATUS_OK) << "A still answers";
    EXPECT_EQ(widthAfter, width);

    // The order matters: the stream can be deleted only after the stop has released it, and the
    // cameras are closed last.
    EXPECT_EQ(VNFG_CameraStop(a), FGSTATUS_OK);
    // The stop lets the stream go once the handler thread has ended it.
    EXPECT_TRUE(VNTest::WaitUntil([&] { return VNFG_StreamDelete(stream) != FGSTATUS_STREAM_IS_LOCKED; }));
    VNFG_CameraClose(b);
    VNFG_CameraClose(a);
}

}  // namespace
}  // namespace CxpLinkIsolation_test
