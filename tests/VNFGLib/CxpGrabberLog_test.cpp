// The simulated CoaXPress frame grabber through a normal run writes no error
// record in a process without the service: the grabber's open (the power
// over CoaXPress features and their service questions), the monitor's
// cycles (the forward-error-correction counters it polls are the board's
// transceivers'), camera detection, the camera opened with its description,
// an acquisition and the close.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AcquisitionSupport.h"
#include "CxpGrabberTestSupport.h"
#include "ErrorRecords.h"
#include "VNTestWait.h"
#include "blocks/SimTransceiverReconfigBlock.h"

namespace CxpGrabberLog_test {
namespace {

using AcquisitionTest::Recorder;
using namespace CxpGrabberTest;

constexpr uint32_t kFrames = 10;
constexpr int kBuffers = 4;

class CxpGrabberLog : public CxpGrabber {
protected:
    // The monitor runs, a frame every millisecond, and the records are
    // collected from before the grabber's open on.
    void BeforeScan() override {
        SetConf("MonitorSystemState.(Default)", 1);
        SetConf("VNHWLib.Demo_Device.StreamThreadFramePeriod", 1000);
        errors.emplace();
    }

    std::optional<FGLibTest::ErrorRecords> errors;
    Recorder recorder;
};

TEST_F(CxpGrabberLog, OpenMonitorDetectionAndAcquisitionWriteNoErrorRecord) {
    const std::shared_ptr<SimTransceiverReconfigBlock> transceivers = SimTransceiverReconfigBlockOf(Sim());
    ASSERT_TRUE(transceivers) << "the grabber's transceivers count what forward error correction met";
    ASSERT_TRUE(VNTest::WaitUntil([] { return VNFG_GetGrabberValueInt(kGrabber, "MonitorSystemStatePeriod") == 500; }));
    ASSERT_EQ(VNFG_SetGrabberValueInt(kGrabber, "MonitorSystemStatePeriod", 1), FGSTATUS_OK);

    Plug(0, std::make_shared<SimCxpCamera>(1));
    const CAMHANDLE camera = ScanOne();
    const std::string xml = std::string(VNFG_TEST_BIN_DIR) + "/GrabberDemoCxpCamera.xml";
    ASSERT_EQ(VNFG_CameraOpen2(camera, xml.c_str()), FGSTATUS_OK);
    STREAM_HANDLE stream = 0;
    ASSERT_EQ(VNFG_StreamCreate(camera, &stream, 0), FGSTATUS_OK);
    size_t payload = 0;
    ASSERT_EQ(VNFG_StreamGetInfo(stream, VN_STREAM_INFO_PAYLOAD_SIZE, &payload, nullptr, nullptr), FGSTATUS_OK);
    std::vector<STREAM_BUFFER_HANDLE> buffers(kBuffers);
    for (STREAM_BUFFER_HANDLE& buffer : buffers)
        ASSERT_EQ(VNFG_BufferAllocAndAnnounce(stream, payload, nullptr, &buffer), FGSTATUS_OK);
    ASSERT_EQ(VNFG_BufferQueueAll(stream, VN_ACQ_QUEUE_UNQUEUED, VN_ACQ_QUEUE_AUTO), FGSTATUS_OK);
    const VNFG_StreamBufferCallbackOptions options{1, stream, &Recorder::Extended, &recorder, 0};
    ASSERT_EQ(VNFG_StreamBufferCallbackRegisterEx(&options), FGSTATUS_OK);

    const uint64_t readsBefore = transceivers->CounterReads();
    ASSERT_EQ(VNFG_CameraStart(camera, stream, kFrames), FGSTATUS_OK);
    ASSERT_TRUE(recorder.Wait([](Recorder& r) { return r.ends == 1; }));
    EXPECT_TRUE(VNTest::WaitUntil([&] { return transceivers->CounterReads() >= readsBefore + 8 * 4; }))
        << "the monitor polls the counters while the camera streams";

    ASSERT_TRUE(VNTest::WaitUntil([&] { return !StreamAt((stream - 1) & 0xFF)->IsLocked(); }));
    for (STREAM_BUFFER_HANDLE buffer : buffers) EXPECT_EQ(VNFG_BufferRevoke(stream, buffer), FGSTATUS_OK);
    EXPECT_EQ(VNFG_StreamDelete(stream), FGSTATUS_OK);
    EXPECT_EQ(VNFG_CameraClose(camera), FGSTATUS_OK);
    EXPECT_EQ(VNFG_Close(kGrabber), FGSTATUS_OK);
    EXPECT_EQ(errors->Text(), "");
}

}  // namespace
}  // namespace CxpGrabberLog_test
