// The demo grabber through open, monitor cycles and close writes no error
// record: every feature its description reads at open and that the monitor
// polls is answered (the link speeds as registers of the grabber, the
// forward-error-correction counters by the board's transceivers). Its
// built-in cameras through open, an acquisition and close write none
// either: the open writes the demo table's row into what the camera's
// description lets one write, and what it computes follows.

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>

#include "ErrorRecords.h"
#include "FGLibTestSupport.h"
#include "FakeServiceTestSupport.h"
#include "FilledBuffers.h"
#include "OpenGrabberSupport.h"
#include "blocks/SimTransceiverReconfigBlock.h"
#include "VNFGLib.h"
#include "VNFGLibCamera.h"
#include "VNFGLibStream.h"
#include "VNHWHandle.h"
#include "VNHWFrame.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "VNTestWait.h"
#include "WD_Device_Software.h"
#include "records/FG_HANDLE_INFO.h"

namespace DemoGrabberLog_test {
namespace {

using namespace FGLibTest;

std::shared_ptr<SimTransceiverReconfigBlock> TransceiversOf(FGHANDLE handle) {
    const FG_HANDLE_INFO& record = *FG_HANDLE_PTRS[((handle >> 16) & 0xFF) - 1];
    auto& board = *static_cast<WD_Device_Software*>(
        VNHW_HANDLE_STRUCT_PTRS[VNHW_SlotOfHandle(record.hwHandle)]->driverDevice);
    return SimTransceiverReconfigBlockOf(board);
}

int64_t LinkValue(FGHANDLE handle, const char* name, int64_t link) {
    EXPECT_EQ(VNFG_SetGrabberValueInt(handle, "ConnectionChannelSelector", link), FGSTATUS_OK);
    int64_t value = -1;
    EXPECT_EQ(VNFG_GetGrabberValue(handle, name, &value), FGSTATUS_OK) << name << " of link " << link;
    return value;
}

// The demo board scanned, its monitor on, its frames a millisecond apart, and
// a stand-in for the service: the hardware layer asks the service about the
// board at open, and with the stand-in answering the records left are the
// grabber's own.
class DemoGrabberLog : public ::testing::Test {
protected:
    void SetUp() override {
        SetSetting<uint32_t>(VNSettings::FT_DEBUG, "VNFGLib.ServiceLessRun", 1);
        SetSetting<uint32_t>(VNSettings::FT_CONF, "MonitorSystemState.(Default)", 1);
        SetSetting<uint32_t>(VNSettings::FT_CONF, "VNHWLib.Demo_Device.StreamThreadFramePeriod", 1000);
        unsigned ids[8] = {};
        ASSERT_GE(VNFG_Scan(ids, 8), 1);
        ASSERT_EQ(ids[0], kDemoProductId);
        m_service = std::make_unique<ServiceTest::FakeService>(std::deque<std::string>());
    }

private:
    std::unique_ptr<ServiceTest::FakeService> m_service;
};

TEST_F(DemoGrabberLog, OpenMonitorCyclesAndCloseWriteNoErrorRecord) {
    ErrorRecords errors;
    const FGHANDLE handle = VNFG_OpenEx(0, nullptr);
    ASSERT_EQ(handle, kGrabber);
    const std::shared_ptr<SimTransceiverReconfigBlock> transceivers = TransceiversOf(handle);
    ASSERT_TRUE(transceivers) << "the demo grabber's transceivers count corrected and lost packets";

    // The counters of each link reach the grabber's features.
    transceivers->SetCounters(1, 0x01020304, 7);
    EXPECT_EQ(LinkValue(handle, "ConnectionFECCorrectedPackets", 1), 0x01020304);
    EXPECT_EQ(LinkValue(handle, "ConnectionFECCorruptedPackets", 1), 7);
    EXPECT_EQ(LinkValue(handle, "ConnectionFECCorrectedPackets", 0), 0);
    // A link speed written is read back.
    ASSERT_EQ(VNFG_SetGrabberValueInt(handle, "ConnectionChannelSelector", 1), FGSTATUS_OK);
    ASSERT_EQ(VNFG_SetGrabberValueInt(handle, "ConnectionSpeed", 0x48), FGSTATUS_OK);
    EXPECT_EQ(LinkValue(handle, "ConnectionSpeed", 1), 0x48);
    EXPECT_EQ(LinkValue(handle, "ConnectionSpeed", 2), 0);

    // Monitor cycles, one a millisecond once the thread runs: each re-reads
    // the polled counters from the board.
    ASSERT_TRUE(VNTest::WaitUntil([&] { return VNFG_GetGrabberValueInt(handle, "MonitorSystemStatePeriod") == 500; }));
    ASSERT_EQ(VNFG_SetGrabberValueInt(handle, "MonitorSystemStatePeriod", 1), FGSTATUS_OK);
    const uint64_t readsBefore = transceivers->CounterReads();
    EXPECT_TRUE(VNTest::WaitUntil([&] { return transceivers->CounterReads() >= readsBefore + 8 * 4; }))
        << "the monitor polls the counters";
    EXPECT_EQ(VNFG_Close(handle), FGSTATUS_OK);
    EXPECT_EQ(errors.Text(), "");
}

// Each built-in camera with the description its scan chose; the row of the
// demo table it reads back (Mono8: a byte a pixel).
struct DemoRow {
    CAMHANDLE camera;
    int64_t width;
    int64_t height;
};
constexpr DemoRow kRows[] = {{0x10100, 1280, 720}, {0x10200, 640, 480}};
constexpr int kFrames = 3;

void StreamFrames(CAMHANDLE camera, size_t payload) {
    STREAM_HANDLE stream = 0;
    size_t streamPayload = 0;
    FilledBuffers buffers;
    ASSERT_NO_FATAL_FAILURE(StartFrames(camera, kFrames, buffers, &stream, &streamPayload));
    EXPECT_EQ(streamPayload, payload) << "the stream is sized by the camera's payload";
    for (int frame = 0; frame < kFrames; ++frame) ASSERT_NE(buffers.Next(), 0u) << "frame " << frame;
    VNFG_CameraStop(camera);
    EXPECT_EQ(VNFG_StreamDelete(stream), FGSTATUS_OK);
}

TEST_F(DemoGrabberLog, CameraOpenAndAcquisitionWriteNoErrorRecord) {
    ASSERT_EQ(VNFG_OpenEx(0, nullptr), kGrabber);
    CAMHANDLE cameras[16] = {};
    int count = 16;
    ASSERT_EQ(VNFG_CameraScan(kGrabber, cameras, &count), FGSTATUS_OK);
    ASSERT_EQ(count, 2);
    ErrorRecords errors;
    for (const DemoRow& row : kRows) {
        SCOPED_TRACE(row.camera);
        ASSERT_EQ(VNFG_CameraOpen2(row.camera, nullptr), FGSTATUS_OK);
        EXPECT_EQ(VNFG_GetCameraValueInt(row.camera, "Width"), row.width);
        EXPECT_EQ(VNFG_GetCameraValueInt(row.camera, "Height"), row.height);
        EXPECT_EQ(VNFG_GetCameraValueInt(row.camera, "PixelFormat"), 0x0101);
        EXPECT_EQ(VNFG_GetCameraValueInt(row.camera, "PayloadSize"), row.width * row.height);
        EXPECT_EQ(VNFG_GetCameraValueInt(row.camera, "WidthMax"), 4096);
        ASSERT_NO_FATAL_FAILURE(StreamFrames(row.camera, static_cast<size_t>(row.width * row.height)));
        EXPECT_EQ(VNFG_CameraClose(row.camera), FGSTATUS_OK);
    }
    EXPECT_EQ(VNFG_Close(kGrabber), FGSTATUS_OK);
    EXPECT_EQ(errors.Text(), "");
}

}  // namespace
}  // namespace DemoGrabberLog_test
