// What a stream tells about its frames: the hardware data of a frame, the
// software-demosaiced frame memory, and the end of a bandwidth test.

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "AcquisitionSupport.h"
#include "ControllerTestSupport.h"
#include "Debayer.h"
#include "StreamThreadHandler.h"
#include "VNHWFrame.h"
#include "VNHWMessages.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "device/VNFG_Device.h"
#include "parameters/GrabberValues.h"
#include "records/Handles.h"
#include "streams/BandwidthTestResult.h"
#include "streams/FrameCallback.h"
#include "streams/StopStatistics.h"
#include "streams/StreamDebayer.h"

namespace StreamFrameAccess_test {
namespace {

using namespace AcquisitionTest;

// The fixture gives each test an open demo camera with one stream and one announced buffer of
// kPayload bytes. As it is the stream's single buffer, tests may use index 0 for it, and index 1
// is already out of range.
class FrameAccess : public DemoCamera {
protected:
    // The base class has to run first, because the stream is created on the camera it sets up. A
    // failing ASSERT leaves SetUp at once and the test body is skipped, but TearDown still runs,
    // possibly with m_stream at 0.
    void SetUp() override {
        DemoCamera::SetUp();
        DeliverFrames();
        ASSERT_EQ(VNFG_StreamCreate(kCamera, &m_stream, 0), FGSTATUS_OK);
        ASSERT_EQ(VNFG_BufferAllocAndAnnounce(m_stream, kPayload, nullptr, &m_buffer), FGSTATUS_OK);
    }
    // The stream goes before the base class takes the camera down. The status is not checked,
    // since the bandwidth tests that call VNFG_StreamDelete themselves arrive here with a handle
    // that is already gone.
    void TearDown() override {
        VNFG_StreamDelete(m_stream);
        DemoCamera::TearDown();
    }
    // The descriptor is looked up again on each call and both pointers are dereferenced unchecked,
    // so this may be used only while the stream and its buffer exist.
    VNFrameMemoryDescriptor& Buffer() { return *FindBuffer(*Record(m_stream), BufferIdOf(m_buffer)); }

    STREAM_HANDLE m_stream = 0;
    STREAM_BUFFER_HANDLE m_buffer = 0;
};

// Goes from the first grabber's hardware handle to its slot and from there to the board's
// structure. Nothing is checked on the way, so the grabber in slot 0 must be open.
VNHW_HANDLE_STRUCT& Board() { return *VNHW_HANDLE_STRUCT_PTRS[VNHW_SlotOfHandle(FG_HANDLE_PTRS[0]->hwHandle)]; }

// The record's words as the interrupt path stores them: number, data size,
// then the data with the board's timestamp (8 ns ticks) in its bytes 4-11.
VNHWMSG_DETAILS Message(uint32_t number, uint64_t size, uint32_t word0, uint64_t ticks) {
    VNHWMSG_DETAILS details{};
    details.interruptNumber = number;
    details.elementWidth = size;
    details.element[0] = word0;
    // The eight-byte count starts at byte 4, across element[1] and element[2], where a uint64_t
    // would not be aligned; hence memcpy and not a cast pointer.
    std::memcpy(&details.element[1], &ticks, sizeof ticks);
    // A recognisable value in bytes 12-15, behind the timestamp, shows whether the whole sixteen
    // bytes were copied or only the first four.
    details.element[3] = 0xCAFEF00D;
    return details;
}

TEST_F(FrameAccess, AuxDataCopiesTheMessageAndGivesTheTimestampInNanoseconds) {
    // The timestamp column is the board's count times 8 ns: 125 ticks give 1000 and 2 ticks give
    // 16. A 0 means that the message is too short to hold a count, so the buffer's own timestamp
    // is expected; the 0x55 ticks of the first row must then be ignored.
    const struct {
        const char* what;
        VNHWMSG_DETAILS message;
        size_t copied;
        uint64_t timestamp;
    } rows[] = {
        {"four data bytes: no board timestamp", Message(3, 4, 0x11223344, 0x55), 4, 0},
        {"sixteen bytes with the board's count", Message(3, 16, 0x11223344, 125), 16, 1000},
        {"a larger size copies sixteen bytes", Message(7, 64, 0xA, 2), 16, 16},
    };
    for (const auto& row : rows) {
        Buffer().SetHwMsgDetails(row.message);
        VN_FRAME_AUX_DATA aux;
        // Filling the result with 0xEE first makes a byte that the call leaves unwritten differ
        // from the zeros expected for the reserved field and for data beyond the copied part.
        std::memset(&aux, 0xEE, sizeof aux);
        ASSERT_EQ(VNFG_StreamGetAux(m_stream, static_cast<int>(BufferIdOf(m_buffer)), &aux), FGSTATUS_OK) << row.what;
        // Packed fields are compared as copies: a reference to one may be
        // misaligned.
        EXPECT_EQ(uint32_t{aux.messageId}, uint32_t{row.message.interruptNumber}) << row.what;
        EXPECT_EQ(int{aux.reserved}, 0) << row.what;
        EXPECT_EQ(uint64_t{aux.dataSize}, uint64_t{row.message.elementWidth}) << row.what;
        // The expectation is built in the order copy, then timestamp, because the nanoseconds
        // replace the raw ticks in bytes 4-11. With four copied bytes, bytes 0-3 hold the first
        // word, 4-11 the timestamp and 12-15 stay zero.
        uint8_t expected[16] = {};
        std::memcpy(expected, row.message.element, row.copied);
        uint64_t timestamp = row.timestamp == 0 ? Buffer().GetTimestampNanosec() : row.timestamp;
        std::memcpy(expected + 4, &timestamp, sizeof timestamp);
        EXPECT_EQ(std::memcmp(aux.data, expected, sizeof expected), 0) << row.what;
    }
    // The odd size can come out only without padding; aligned to its 64-bit field, the structure
    // would be rounded up to a multiple of that alignment.
    static_assert(sizeof(VN_FRAME_AUX_DATA) == 29, "29 packed bytes");
}

TEST_F(FrameAccess, AuxDataRefusesBadHandlesFramesAndPointers) {
    VN_FRAME_AUX_DATA aux{};
    // Handle and index are valid here, so the refusal can come only from the null pointer. The
    // lines below likewise spoil one argument at a time.
    EXPECT_EQ(VNFG_StreamGetAux(m_stream, 0, nullptr), FGSTATUS_INVALID_VALUE);
    EXPECT_EQ(VNFG_StreamGetAux(m_stream, 1, &aux), FGSTATUS_OUT_OF_RANGE_ADDRESS) << "no such buffer";
    EXPECT_EQ(VNFG_StreamGetAux(m_stream, -1, &aux), FGSTATUS_OUT_OF_RANGE_ADDRESS);
    EXPECT_EQ(VNFG_StreamGetAux(0, 0, &aux), FGSTATUS_UNKNOWN_HANDLE);
    EXPECT_EQ(VNFG_StreamGetAux(m_stream + 1, 0, &aux), FGSTATUS_UNKNOWN_HANDLE) << "an empty slot";
}

// Gives a small geometry whose result is known: 64 / 2 = 32 columns and 8 x 2 / 1 = 16 rows. The
// two decimations differ, so a mix-up of the axes would show. Tests that need another size
// overwrite these fields afterwards.
ImageBufferDetails BayerDetails(uint32_t debayerMode, uint8_t type, uint8_t subtype, uint8_t width) {
    ImageBufferDetails details;
    details.DebayerMode = debayerMode;
    details.pixelIF.data_type = type;
    details.pixelIF.data_subtype = subtype;
    details.pixelIF.data_width = width;
    details.Width = 64;
    details.Height = 8;
    details.SegmentsPerBuffer = 2;
    details.DecimationHorizontal = 2;
    details.DecimationVertical = 1;
    return details;
}

TEST(StreamDebayer, OnlySoftwareDecodingOfAKnownPatternConverts) {
    // The code column alone tells whether a conversion is expected. Depth cannot, because CV_8U is
    // itself 0, the value the rows without a conversion carry. Samples of 12 bits do not fit a
    // byte, so that row expects CV_16U.
    const struct {
        const char* what;
        ImageBufferDetails details;
        int code;  // -1: no conversion
        int depth;
    } rows[] = {
        {"RG 8-bit", BayerDetails(DEBAYER_SOFTWARE, DATA_TYPE_BAYER, DATA_SUBTYPE_BAYER_RG, DATA_WIDTH_8BIT), 48,
         CV_8U},
        {"GR 12-bit", BayerDetails(DEBAYER_SOFTWARE, DATA_TYPE_BAYER, DATA_SUBTYPE_BAYER_GR, 3), 49, CV_16U},
        {"BG 8-bit", BayerDetails(DEBAYER_SOFTWARE, DATA_TYPE_BAYER, DATA_SUBTYPE_BAYER_BG, DATA_WIDTH_8BIT), 46,
         CV_8U},
        {"decoded by the board", BayerDetails(0, DATA_TYPE_BAYER, DATA_SUBTYPE_BAYER_RG, DATA_WIDTH_8BIT), -1, 0},
        {"mono", BayerDetails(DEBAYER_SOFTWARE, DATA_TYPE_MONO, 0, DATA_WIDTH_8BIT), -1, 0},
        {"no pattern", BayerDetails(DEBAYER_SOFTWARE, DATA_TYPE_BAYER, 0, DATA_WIDTH_8BIT), -1, 0},
    };
    for (const auto& row : rows) {
        const std::shared_ptr<DebayerConversion> conversion = MakeDebayerConversion(row.details);
        if (row.code < 0) {
            EXPECT_EQ(conversion, nullptr) << row.what;
            // A row without a conversion ends here, as the checks below dereference the pointer.
            continue;
        }
        ASSERT_NE(conversion, nullptr) << row.what;
        EXPECT_EQ(conversion->code, row.code) << row.what;
        EXPECT_EQ(conversion->depth, row.depth) << row.what;
        EXPECT_EQ(conversion->cols, 32) << "width / horizontal decimation";
        EXPECT_EQ(conversion->rows, 16) << "height x segments / vertical decimation";
    }
}

// A frame geometry an image cannot hold has no conversion: no side of 0, none
// above 2^31 - 1, and height x segments counted without a 32-bit wrap.
TEST(StreamDebayer, AGeometryTheImageCannotHoldHasNoConversion) {
    // The rows reach the limits by different ways. A width of 1 over a decimation of 2 is 0 in
    // integer division. 0x10000 x 0x10001 is 0x100010000, which cut to 32 bits would be a
    // harmless-looking 0x10000. 0x8000 x 0x10000 is exactly 2^31, one more than a signed 32-bit
    // side can hold.
    const struct {
        const char* what;
        uint32_t width, height, segments, horizontal;
    } rows[] = {
        {"width 0", 0, 8, 2, 1},
        {"width under the decimation", 1, 8, 2, 2},
        {"height 0", 64, 0, 2, 1},
        {"no segments", 64, 8, 0, 1},
        {"width above 2^31", 0x80000002u, 8, 2, 1},
        {"height x segments past 2^32", 64, 0x10000, 0x10001, 1},
        {"height x segments of 2^31", 64, 0x8000, 0x10000, 1},
    };
    for (const auto& row : rows) {
        ImageBufferDetails details =
            BayerDetails(DEBAYER_SOFTWARE, DATA_TYPE_BAYER, DATA_SUBTYPE_BAYER_RG, DATA_WIDTH_8BIT);
        details.Width = row.width;
        details.Height = row.height;
        details.SegmentsPerBuffer = row.segments;
        // The vertical decimation keeps the helper's value of 1, so the row count under test is
        // height x segments undivided.
        details.DecimationHorizontal = row.horizontal;
        EXPECT_EQ(MakeDebayerConversion(details), nullptr) << row.what;
    }
    // The counterpart to the refused rows: a width of exactly 2^31 - 1 and 0x7FFF x 0x10000 =
    // 0x7FFF0000 rows still fit, so the limit must not be drawn any tighter.
    ImageBufferDetails largest = BayerDetails(DEBAYER_SOFTWARE, DATA_TYPE_BAYER, DATA_SUBTYPE_BAYER_RG, DATA_WIDTH_8BIT);
    largest.Width = 0x7FFFFFFF;
    largest.Height = 0x7FFF;
    largest.SegmentsPerBuffer = 0x10000;
    largest.DecimationHorizontal = 1;
    const std::shared_ptr<DebayerConversion> conversion = MakeDebayerConversion(largest);
    ASSERT_NE(conversion, nullptr);
    EXPECT_EQ(conversion->cols, 0x7FFFFFFF);
    EXPECT_EQ(conversion->rows, 0x7FFF0000);
}

// A stream that demosaics in software hands out the RGB image of the
// buffer, three times the frame size, and refuses nothing else.
TEST_F(FrameAccess, ASoftwareDebayeredStreamGivesTheRgbImage) {
    FGSTREAM& stream = *Record(m_stream);
    // Before a conversion is set, the stream hands out the raw frame memory. This is the baseline
    // for the pointer comparison further down.
    EXPECT_EQ(VNFG_StreamGetPtr(m_stream, 0), Buffer().GetBufferPtr());
    ImageBufferDetails details =
        BayerDetails(DEBAYER_SOFTWARE, DATA_TYPE_BAYER, DATA_SUBTYPE_BAYER_RG, DATA_WIDTH_8BIT);
    // The helper's 64 x 8 geometry is replaced by the size of the demo camera's frame, because
    // this conversion is really carried out on the announced buffer.
    details.Width = 1280;
    details.Height = 720;
    details.SegmentsPerBuffer = 1;
    details.DecimationHorizontal = 1;
    // The shared pointer is published with the atomic free function, so that a thread loading it
    // the same way gets either the old conversion or the new one, whole.
    std::atomic_store(&stream.debayer, MakeDebayerConversion(details));
    stream.debayerMode = DEBAYER_SOFTWARE;
    // The pixel format is packed into one word: the data type from bit 8 up, the subtype from bit
    // 4 and the width code in the lowest bits. The output format below has no subtype, so those
    // bits stay 0.
    stream.inputPixelIF = DATA_TYPE_BAYER << 8 | DATA_SUBTYPE_BAYER_RG << 4 | DATA_WIDTH_8BIT;
    stream.outputPixelIF = DATA_TYPE_RGB << 8 | DATA_WIDTH_8BIT;
    // With each Bayer sample at the same value, interpolating between neighbours gives that value
    // again in all three colours, so the check need not depend on the pattern or the algorithm.
    std::memset(Buffer().GetBufferPtr(), 0x40, kPayload);

    auto* rgb = static_cast<unsigned char*>(VNFG_StreamGetPtr(m_stream, 0));
    ASSERT_NE(rgb, nullptr);
    EXPECT_NE(static_cast<void*>(rgb), Buffer().GetBufferPtr());
    // The index lies in the middle of an image of 3 x kPayload bytes, away from the borders and
    // beyond the length of the raw frame.
    EXPECT_EQ(rgb[3 * kPayload / 2], 0x40) << "a flat image stays flat";
    EXPECT_EQ(VNFG_StreamGetSize(m_stream), static_cast<int64_t>(3 * kPayload));
    void* base = nullptr;
    ASSERT_EQ(VNFG_BufferGetInfo(m_buffer, VN_STREAM_BUFFER_INFO_BASE, &base, nullptr, nullptr), FGSTATUS_OK);
    EXPECT_EQ(base, static_cast<void*>(rgb)) << "the buffer's base is the converted image too";
    // An unknown stream and a missing buffer each give a null pointer instead of an image.
    EXPECT_EQ(Convert_BAYER_to_RGB(0, FindBuffer(stream, 0)), nullptr);
    EXPECT_EQ(Convert_BAYER_to_RGB(m_stream, nullptr), nullptr);
}

// The extended callback gets the frame as the application reads it: the
// converted image of a software-debayered stream, not the raw frame.
TEST_F(FrameAccess, TheExtendedCallbackGetsTheDebayeredImage) {
    FGSTREAM& stream = *Record(m_stream);
    ImageBufferDetails details =
        BayerDetails(DEBAYER_SOFTWARE, DATA_TYPE_BAYER, DATA_SUBTYPE_BAYER_RG, DATA_WIDTH_8BIT);
    details.Width = 1280;
    details.Height = 720;
    details.SegmentsPerBuffer = 1;
    details.DecimationHorizontal = 1;
    std::atomic_store(&stream.debayer, MakeDebayerConversion(details));
    stream.debayerMode = DEBAYER_SOFTWARE;
    stream.inputPixelIF = DATA_TYPE_BAYER << 8 | DATA_SUBTYPE_BAYER_RG << 4 | DATA_WIDTH_8BIT;
    stream.outputPixelIF = DATA_TYPE_RGB << 8 | DATA_WIDTH_8BIT;
    // Shared between the test and the callback's thread: the lock guards both fields, and the
    // condition variable wakes the test once called is set.
    struct Seen {
        std::mutex lock;
        std::condition_variable changed;
        void* buffer = nullptr;
        bool called = false;
    } seen;
    // The lambda captures nothing, so that it converts to the plain function pointer the options
    // take. Its state therefore travels through the user context, which is the address of seen.
    const VNFG_StreamBufferCallbackOptions options{1, m_stream,
                                                   [](StreamBufferCallbackInfo* info) {
                                                       auto& s = *static_cast<Seen*>(info->userContext);
                                                       // A call with this index is not counted as a frame,
                                                       // so it can neither wake the test nor store its
                                                       // buffer pointer.
                                                       if (info->frameIndex == 0xFFFFFFFF) return;
                                                       std::lock_guard<std::mutex> guard(s.lock);
                                                       // Only the first frame's pointer is kept; later
                                                       // calls leave it as it is.
                                                       if (!s.called) s.buffer = info->buffer;
                                                       s.called = true;
                                                       s.changed.notify_all();
                                                   },
                                                   &seen, 0};
    ASSERT_EQ(VNFG_StreamBufferCallbackRegisterEx(&options), FGSTATUS_OK);
    // The buffer must be in the input queue before the camera starts, or the first frame would
    // have nowhere to go.
    ASSERT_EQ(VNFG_BufferQueueAll(m_stream, VN_ACQ_QUEUE_UNQUEUED, VN_ACQ_QUEUE_INPUT), FGSTATUS_OK);
    ASSERT_EQ(VNFG_CameraStart(kCamera, m_stream, 1), FGSTATUS_OK);
    {
        std::unique_lock<std::mutex> guard(seen.lock);
        // The predicate covers a callback that came before the wait began as well as spurious
        // wakeups. The time limit turns a callback that never comes into a failure instead of a
        // hang.
        ASSERT_TRUE(seen.changed.wait_for(guard, std::chrono::seconds(30), [&] { return seen.called; }));
    }
    ASSERT_TRUE(WaitUnlocked(m_stream));
    EXPECT_NE(seen.buffer, Buffer().GetBufferPtr()) << "not the raw frame";
    // The pointer asked for after the callback is the same one, so both ways of reading a frame
    // share one converted image per buffer.
    EXPECT_EQ(seen.buffer, VNFG_StreamGetPtr(m_stream, 0));
}

// A stream controller that records the steps of a stream-path reset.
struct ResetRecorder : StreamControl {
    ResetRecorder(VNHWHANDLE board, CAMHANDLE camera, const uint8_t* link)
        : StreamControl(board, camera, link, 1, false) {}
    FGSTATUS stream_disable(uint32_t) override { return Step("disable"); }
    // One method both asserts and lifts the reset; the two names keep these apart, so a full pulse
    // reads "reset", "release".
    FGSTATUS stream_reset(uint32_t, bool on) override { return Step(on ? "reset" : "release"); }
    FGSTATUS PrepareDmaStart(uint32_t) override { return Step("prepare"); }
    FGSTATUS Step(const char* step) {
        steps.push_back(step);
        return FGSTATUS_OK;
    }
    std::vector<std::string> steps;
};

// A frame whose DMA stream lost its alignment restarts the camera's stream
// path and reaches no user callback.
TEST_F(FrameAccess, AFrameOfAMisalignedStreamResetsThePathInsteadOfDispatching) {
    const uint8_t link = 0;
    auto* control = new ResetRecorder(Grabber().hwHandle, kCamera, &link);
    // The camera's pointer takes ownership of the recorder. The raw pointer stays valid for
    // reading the steps only until streamControl is replaced.
    Camera().streamControl.reset(control);
    // Callbacks are registered at all three levels, grabber, stream and camera, so an empty call
    // list means that none of them was reached.
    ASSERT_EQ(VNFG_CallbackRegister(kGrabber, &Recorder::Grabber, &recorder), FGSTATUS_OK);
    ASSERT_EQ(VNFG_StreamBufferCallbackRegister(m_stream, &Recorder::Stream, &recorder), FGSTATUS_OK);
    ASSERT_EQ(VNFG_CameraCallbackRegister(kCamera, &Recorder::Camera, &recorder), FGSTATUS_OK);
    VNHWDMA_STREAM& dma = Record(m_stream)->dmaStream;
    // This state marks the lost alignment. It is set by hand, and the frame path is then called
    // directly on this thread, so its effects can be checked right after it returns.
    dma.state.store(0xFF);
    VNFG_CallbackFunc(DmaCallbackPapams{&dma, static_cast<uint32_t>(BufferIdOf(m_buffer)), nullptr, 0});
    // The stopped state is put back before the fixture deletes the stream.
    dma.state.store(VNHWDMA_STREAM::STATE_STOPPED);
    EXPECT_TRUE(recorder.Calls().empty());
    EXPECT_EQ(Camera().receivedFrames, 0u);
    // The order matters: the stream is off before the reset is pulsed, and DMA is prepared again
    // only once the reset has been released.
    EXPECT_EQ(control->steps, (std::vector<std::string>{"disable", "reset", "release", "prepare"}));
    VNFG_CallbackUnregister(kGrabber, &Recorder::Grabber);
}

// The actual payload size reads the features again; a geometry they cannot
// give (a zero width) is the query's failure and leaves the stream's frame
// size and descriptions as they were.
TEST_F(FrameAccess, AnActualPayloadSizeThatCannotBeHadFailsAndKeepsTheFrameSize) {
    size_t payload = 0;
    // First the good case, which shows that the query succeeds with the unchanged features and
    // that the later failure comes from the zero width.
    ASSERT_EQ(VNFG_StreamGetInfo(m_stream, VN_STREAM_INFO_ACTUAL_PAYLOAD_SIZE, &payload, nullptr, nullptr),
              FGSTATUS_OK);
    EXPECT_EQ(payload, kPayload);
    const int64_t width = GetGrabberValueInt(kCamera, "Width");
    // The width is set to 0 both among the grabber's values and in the camera, so neither side can
    // supply a usable one.
    ASSERT_EQ(SetGrabberValueInt(kCamera, "Width", 0, false), FGSTATUS_OK);
    ASSERT_EQ(VNFG_SetCameraValueInt(kCamera, "Width", 0), FGSTATUS_OK);
    // An arbitrary value unlike any real payload, so that a write by the failing query would be
    // noticed.
    payload = 7;
    EXPECT_EQ(VNFG_StreamGetInfo(m_stream, VN_STREAM_INFO_ACTUAL_PAYLOAD_SIZE, &payload, nullptr, nullptr),
              FGSTATUS_INVALID_VALUE);
    EXPECT_EQ(payload, 7u) << "nothing written";
    // This query returns the stream's stored frame size, so it still succeeds while the width is
    // 0.
    ASSERT_EQ(VNFG_StreamGetInfo(m_stream, VN_STREAM_INFO_PAYLOAD_SIZE, &payload, nullptr, nullptr), FGSTATUS_OK);
    EXPECT_EQ(payload, kPayload);
    EXPECT_EQ(VNFG_StreamGetSize(m_stream), static_cast<int64_t>(kPayload));
    EXPECT_EQ(Record(m_stream)->inputColumns, 1280u);
    // The grabber's width is put back to the value read before the test changed it.
    SetGrabberValueInt(kCamera, "Width", width, false);
}

// The last-resort reset disables and resets every camera's stream channel and
// stops each DMA channel of the open boards.
TEST_F(FrameAccess, TheLastResortResetStopsEveryStreamPathAndChannel) {
    const uint8_t link = 0;
    auto* control = new ResetRecorder(Grabber().hwHandle, kCamera, &link);
    // The real controller is set aside rather than destroyed, and goes back at the end.
    std::unique_ptr<StreamControl> kept = std::move(Camera().streamControl);
    Camera().streamControl.reset(control);
    ControllerTest::LogRecords log("stream_regs");
    reset_all_on_exeption();
    // Unlike the reset after a lost alignment, this one has no "prepare" step: the path is left
    // stopped.
    EXPECT_EQ(control->steps, (std::vector<std::string>{"disable", "reset", "release"}));
    EXPECT_EQ(log.Count("reset_all_on_exeption() Grabber 0, Camera 0 stream reset", Poco::Message::PRIO_FATAL), 1);
    EXPECT_EQ(log.Count("reset_all_on_exeption() Grabber 0, DMA 15 stop", Poco::Message::PRIO_FATAL), 1);
    // The shorter text matches the message of any grabber or camera, so a count of 1 shows that
    // cameras without a controller were passed over.
    EXPECT_EQ(log.Count("stream reset", Poco::Message::PRIO_FATAL), 1) << "one camera has a controller";
    // Putting the real controller back destroys the recorder, so control must not be used after
    // this line.
    Camera().streamControl = std::move(kept);
}

TEST(StreamInfoNames, EnumeratorNamesOrInvalid) {
    EXPECT_STREQ(VN_STREAM_INFO_CMD_2_String(VN_STREAM_INFO_PAYLOAD_SIZE), "VN_STREAM_INFO_PAYLOAD_SIZE");
    EXPECT_STREQ(VN_STREAM_INFO_CMD_2_String(VN_STREAM_INFO_CAMHANDLE), "VN_STREAM_INFO_CAMHANDLE");
    // 8 is no enumerator of this type, and neither is 14 of the data types below; such values get
    // a fixed text and not a null pointer.
    EXPECT_STREQ(VN_STREAM_INFO_CMD_2_String(static_cast<VN_STREAM_INFO_CMD>(8)), "<Invalid value>");
    EXPECT_STREQ(VN_DATA_TYPE_CMD_2_String(VN_DATATYPE_SIZET), "VN_DATATYPE_SIZET");
    EXPECT_STREQ(VN_DATA_TYPE_CMD_2_String(VN_DATATYPE_CAMHANDLE), "VN_DATATYPE_CAMHANDLE");
    EXPECT_STREQ(VN_DATA_TYPE_CMD_2_String(static_cast<VN_DATA_TYPE>(14)), "<Invalid value>");
}

TEST(BandwidthTest, AveragesOverTheIntervalsBetweenBuffers) {
    // Timestamps are in nanoseconds and a buffer has 1000 x 1000 bytes. Four buffers 1,000,000 ns
    // apart make three intervals of 1000 microseconds; 1,000,000 bytes per millisecond are 1e9
    // bytes per second, divided by 1048576 for MiB. Halving the interval doubles the speed. One
    // buffer or none has no interval, and equal timestamps have no elapsed time, so both averages
    // are 0 rather than a division by zero.
    const struct {
        std::vector<uint64_t> timestamps;
        double time, speed;
    } rows[] = {
        {{0, 1000000, 2000000, 3000000}, 1000, 1e9 / 1048576},
        {{0, 500000}, 500, 2e9 / 1048576},
        {{7}, 0, 0},
        {{}, 0, 0},
        {{5, 5, 5}, 0, 0},
    };
    for (const auto& row : rows) {
        const BandwidthTestAverages averages = AverageBandwidth(row.timestamps, 1000, 1000);
        EXPECT_DOUBLE_EQ(averages.timeMicroseconds, row.time) << row.timestamps.size() << " buffers";
        EXPECT_DOUBLE_EQ(averages.speedMiBPerSecond, row.speed) << row.timestamps.size() << " buffers";
    }
}

// The test streams from the grabber's first camera and ends in the frame
// path, which reports the averages and closes the camera.
TEST_F(FrameAccess, ABandwidthTestRunsOnTheFirstCameraAndEndsInTheFramePath) {
    // The bandwidth test opens the camera and makes a stream of its own, so the fixture's stream
    // is removed first.
    VNFG_StreamDelete(m_stream);
    // make_pair turns the names, literals of different lengths, into const char*, and the int64_t
    // braces fix the second type, so all elements of the list have one type.
    for (const auto& value : {std::make_pair("BandwidthTestReferenceBufferSize", int64_t{kPayload}),
                              std::make_pair("BandwidthTestPayloadBufferWidth", int64_t{1280}),
                              std::make_pair("BandwidthTestPayloadBufferHeight", int64_t{720}),
                              std::make_pair("BandwidthTestPayloadBuffersCount", int64_t{4})})
        ASSERT_EQ(SetGrabberValueInt(kGrabber, value.first, value.second, true), FGSTATUS_OK) << value.first;
    VNFG_Device& device = *Grabber().device;
    ASSERT_EQ(device.BandwidthTestPerform(), FGSTATUS_OK);
    // The refusal depends on the first test still running, so this call has to follow at once.
    EXPECT_EQ(device.BandwidthTestPerform(), FGSTATUS_EXCEEDED_MAX_CAMERA_CONNECTIONS) << "one test at a time";
    // BandwidthTestPerform only starts the test. It finishes on another thread, so the status has
    // to be polled.
    ASSERT_TRUE(VNTest::WaitUntil([] { return VNFG_GetGrabberValueEnum(kGrabber, "BandwidthTestStatus") == 3; }))
        << "Finished";
    // The test ended on the stream-handler thread, which then ends itself.
    ASSERT_TRUE(VNTest::WaitUntil([] { return Board().dma.handlers[0]->LiveThreads() == 0; }));
    EXPECT_FALSE(device.BandwidthTestInProgress());
    // With no test running, the camera handle reads as all ones.
    EXPECT_EQ(device.BandwidthTestCamera(), 0xFFFFFFFFu);
    EXPECT_FALSE(Camera().opened) << "the test camera is closed";
    // The simulated channel reports no board timestamps: the averages are
    // written, and zero.
    EXPECT_EQ(VNFG_GetGrabberValueFloat(kGrabber, "BandwidthTestAverageTime"), 0.0);
    EXPECT_EQ(VNFG_GetGrabberValueFloat(kGrabber, "BandwidthTestAverageSpeed"), 0.0);
}

// The test's stream carries the bandwidth-test flags, and its reference
// buffer has the size the grabber asks for, not the payload's.
TEST_F(FrameAccess, ABandwidthTestStreamIsMarkedAndItsReferenceBufferSized) {
    VNFG_StreamDelete(m_stream);
    // One frame at once, the next not before the test looked.
    SetSetting<uint32_t>(VNSettings::FT_CONF, "VNHWLib.Demo_Device.StreamThreadFramePeriod", 60000000);
    // The reference size is twice the payload, so the two kinds of buffer can be told apart by
    // size alone.
    for (const auto& value : {std::make_pair("BandwidthTestReferenceBufferSize", int64_t{2 * kPayload}),
                              std::make_pair("BandwidthTestPayloadBufferWidth", int64_t{1280}),
                              std::make_pair("BandwidthTestPayloadBufferHeight", int64_t{720}),
                              std::make_pair("BandwidthTestPayloadBuffersCount", int64_t{2})})
        ASSERT_EQ(SetGrabberValueInt(kGrabber, value.first, value.second, true), FGSTATUS_OK) << value.first;
    VNFG_Device& device = *Grabber().device;
    ASSERT_EQ(device.BandwidthTestPerform(), FGSTATUS_OK);
    // The test creates its stream internally; the camera's acquisition handle is the way to reach
    // it.
    const STREAM_HANDLE stream = Camera().acquisitionStreamHandle;
    ASSERT_NE(stream, 0u);
    const uint32_t flags = Record(stream)->dmaStream.descriptorOptions.load();
    EXPECT_NE(flags & STREAM_FLAG_BANDWIDTH_TEST, 0u);
    EXPECT_EQ(flags & STREAM_FLAG_BANDWIDTH_TEST_CYCLIC, 0u) << "buffers of its own";
    uint64_t size = 0;
    size_t length = sizeof size;
    // Buffer 0 is the reference buffer and the payload buffers follow from index 1.
    ASSERT_EQ(VNFG_BufferGetInfo(MakeBufferHandle(stream, 0), VN_STREAM_BUFFER_INFO_SIZE, &size, &length, nullptr),
              FGSTATUS_OK);
    EXPECT_EQ(size, 2 * kPayload) << "the reference buffer";
    ASSERT_EQ(VNFG_BufferGetInfo(MakeBufferHandle(stream, 1), VN_STREAM_BUFFER_INFO_SIZE, &size, &length, nullptr),
              FGSTATUS_OK);
    EXPECT_EQ(size, kPayload);
    // The second frame is still far off, so the test is ended by hand; the abort has already
    // cleared the running state when it returns.
    EXPECT_EQ(device.BandwidthTestAbort(), FGSTATUS_OK);
    EXPECT_FALSE(device.BandwidthTestInProgress());
}

TEST_F(FrameAccess, ABandwidthTestThatCannotStartReportsAnErrorAndAnAbortStops) {
    VNFG_Device& device = *Grabber().device;
    ASSERT_EQ(SetGrabberValueInt(kGrabber, "BandwidthTestPayloadBuffersCount", 0, true), FGSTATUS_OK);
    ASSERT_EQ(SetGrabberValueInt(kGrabber, "BandwidthTestReferenceBufferSize", 7, true), FGSTATUS_OK);
    // A reference size that is no multiple of the size increment cannot be
    // announced; the camera the test opened is closed again.
    EXPECT_EQ(device.BandwidthTestPerform(), FGSTATUS_BUFFER_UNSUPPORTED_SIZE);
    EXPECT_FALSE(Camera().opened);
    EXPECT_EQ(VNFG_GetGrabberValueEnum(kGrabber, "BandwidthTestStatus"), 4) << "Error";
    EXPECT_FALSE(device.BandwidthTestInProgress());
    EXPECT_EQ(device.BandwidthTestCamera(), 0xFFFFFFFFu);
    // Aborting with no test in progress still succeeds, and moves the status from Error to
    // Stopped.
    EXPECT_EQ(device.BandwidthTestAbort(), FGSTATUS_OK);
    EXPECT_EQ(VNFG_GetGrabberValueEnum(kGrabber, "BandwidthTestStatus"), 0) << "Stopped";
}

// Every counter on a line of its own behind 16 tabs, between the header
// and the footer.
TEST_F(FrameAccess, PostStopStatisticsListEveryCounter) {
    const std::string text = PostStopStatisticsText(kCamera);
    const std::string header = " ------ Post Camera 0x10100 Stop statistics: ------\n";
    const std::string footer = " --- End of Post CameraStop statistics: ---";
    ASSERT_EQ(text.compare(0, header.size(), header), 0) << text;
    // Without this length check the subtraction in the next line could wrap below zero and substr
    // would throw.
    ASSERT_GE(text.size(), header.size() + footer.size());
    EXPECT_EQ(text.substr(text.size() - footer.size()), footer);
    // The order counts as well: the loop below takes one line per name and expects the names in
    // this sequence.
    const char* names[] = {"DropFrameCounter", "CRCErrorCounter",      "RXPacketCounter",     "DropPacketCounter",
                           "RXFrameCounter",   "OutOfOrderPackets",    "OverflowCounter",     "DropStreamIdCounter",
                           "FEC_RXPackets",    "FEC_CorrectedPackets", "FEC_CorruptedPackets"};
    size_t at = header.size();
    for (const char* name : names) {
        const size_t end = text.find('\n', at);
        ASSERT_NE(end, std::string::npos) << name;
        const std::string line = text.substr(at, end - at);
        EXPECT_EQ(line.compare(0, 16 + std::strlen(name), std::string(16, '\t') + name), 0) << line;
        // The character after the name must not be another tab, so the name and its value share a
        // single tab-free joint. If the line ended with the name, the index would equal its
        // length, where std::string yields a null character.
        EXPECT_NE(line[16 + std::strlen(name)], '\t') << line;
        at = end + 1;
    }
    // After the last name the footer must follow directly, so an extra counter or a stray line
    // fails here.
    EXPECT_EQ(at, text.size() - footer.size());
}

// The statistics of a stop are written while the monitor thread refreshes
// the same counters (an invalidation fires their value-change callbacks,
// which rewrite the feature descriptors): the text asks the nodes for their
// access, under their map's lock, and lists every counter.
TEST_F(FrameAccess, PostStopStatisticsWhileAnotherThreadRefreshesTheCounters) {
    const char* names[] = {"DropFrameCounter", "RXFrameCounter", "OverflowCounter", "FEC_RXPackets"};
    const auto grabberIndex = static_cast<uint8_t>(GrabberIndexOfHandle(kGrabber));
    std::atomic<bool> started{false};
    // The thread uses the locals by reference and is joined at the end. The checks in between are
    // EXPECT, not ASSERT: an early return would destroy a joinable thread, which terminates the
    // program.
    std::thread refresher([&] {
        started = true;
        // 200 rounds over four names make 800 invalidations, meant to overlap with the twenty
        // texts written below.
        for (int i = 0; i < 200; ++i)
            for (const char* name : names) InvalidateGrabberParameter(grabberIndex, name);
    });
    while (!started) std::this_thread::yield();
    for (int i = 0; i < 20; ++i) {
        const std::string text = PostStopStatisticsText(kCamera);
        // The name must follow its 16 tabs and be followed by a colon and a space, so a counter
        // that was dropped or cut short during a refresh is noticed.
        for (const char* name : names) EXPECT_NE(text.find(std::string(16, '\t') + name + ": "), std::string::npos) << text;
    }
    refresher.join();
}

}  // namespace
}  // namespace StreamFrameAccess_test
