// The simulator's frame sources on a stream of the demo camera: test
// patterns against hand-computed pixels, the demo camera's ramp, image and
// raw files, and the colour-correction upload. Each case gives the stream
// the geometry it needs before it announces its buffers.

#include <opencv2/imgcodecs.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AcquisitionSupport.h"
#include "VNFGLibBoardAccess.h"
#include "VNTestProcess.h"
#include "VNTestFolder.h"
#include "device/VNFG_Device.h"
#include "framesources/FrameSources.h"
#include "ports/VN_GenApi_Transport_Abstract.h"
#include "simulator/BandwidthUtilization.h"
#include "simulator/SimulatorImageFile.h"

namespace FrameSources_test {
namespace {

using namespace AcquisitionTest;

// These codes share the bit layout of VIDEO_PIXELIF: PixelIf copies one into that struct, while
// Stream stores the same number unchanged in inputPixelIF.
constexpr uint16_t kMono8 = 0x0101;
constexpr uint16_t kRgb12 = 0x0403;
constexpr uint16_t kMono12 = 0x0103;
constexpr uint16_t kRgb8 = 0x0401;
constexpr uint16_t kRgba8 = 0x0501;
constexpr uint16_t kYuv422 = 0x0621;
constexpr uint16_t kPlanar8 = 0x0211;
constexpr uint16_t kRaw8 = 0x0001;
// Fill value put in the buffers before a load. A load that wrote this very value would go
// unnoticed, so test data compared through AllUntouched should stay clear of it.
constexpr uint8_t kUntouched = 0xEE;

// Reads the code as the pixel format's fields. The copy length comes from the struct, so
// VIDEO_PIXELIF must not be larger than the two bytes of `code`.
VIDEO_PIXELIF PixelIf(uint16_t code) {
    VIDEO_PIXELIF pif;
    std::memcpy(&pif, &code, sizeof pif);
    return pif;
}

// The demo grabber and its camera 0 open once for a suite; each test builds
// and deletes its own stream.
class FrameSources : public DemoCamera {
protected:
    // The result is kept in a static because googletest makes a new fixture object for each test.
    // Derived fixtures inherit this, so the grabber is opened and closed again for each suite
    // built on them.
    static void SetUpTestSuite() { s_open = Open(); }
    static void TearDownTestSuite() { VNFG_Close(kGrabber); }
    static bool Open() {
        // Both settings are written before the scan, so that they are already in place when the
        // grabber is found and opened.
        SetSetting<uint32_t>(VNSettings::FT_DEBUG, "VNFGLib.ServiceLessRun", 1);
        SetSetting<uint32_t>(VNSettings::FT_CONF, "MonitorSystemState.(Default)", 0);
        unsigned ids[8] = {};
        CAMHANDLE cameras[16] = {};
        int count = 16;
        // The chain stops at the first call that fails. The open must return exactly kGrabber,
        // since the tests address the grabber and its camera by fixed handles; `count` goes in as
        // the capacity of `cameras`.
        return VNFG_Scan(ids, 8) >= 1 && VNFG_OpenEx(0, nullptr) == kGrabber &&
               VNFG_CameraScan(kGrabber, cameras, &count) == FGSTATUS_OK &&
               VNFG_CameraOpen2(kCamera, kDemoXml.c_str()) == FGSTATUS_OK;
    }
    // A fatal failure here makes googletest skip the test body, so no test runs on a grabber that
    // did not open. TearDown still runs and finds m_stream at 0.
    void SetUp() override { ASSERT_TRUE(s_open); }
    void TearDown() override {
        // The handle is 0 when a test made no stream or failed before it could. The buffers are
        // revoked first, while the stream they belong to still exists.
        if (m_stream != 0) {
            for (STREAM_BUFFER_HANDLE buffer : m_buffers) VNFG_BufferRevoke(m_stream, buffer);
            VNFG_StreamDelete(m_stream);
        }
    }

    // A stream of `buffers` buffers of `bufferBytes` each (the frame size
    // when 0), all bytes kUntouched, whose frames are `width` x `height` of
    // the pixel code.
    STREAM_HANDLE Stream(uint32_t width, uint32_t height, uint16_t code, int buffers, uint64_t bufferBytes = 0) {
        // A stream on the board's DMA channel (no buffer is queued, so no
        // frame lands in its buffers).
        DeliverFrames();
        // EXPECT is used because ASSERT returns without a value and cannot stand in a function
        // that returns a handle. Call this helper once per test: a second call would overwrite
        // m_stream, and TearDown would no longer delete the first stream.
        EXPECT_EQ(VNFG_StreamCreate(kCamera, &m_stream, 0), FGSTATUS_OK);
        FGSTREAM& stream = *Record(m_stream);
        const VIDEO_PIXELIF pif = PixelIf(code);
        uint32_t colours = 1;
        ColourCount(pif, &colours);
        // Components of 8 bits take one byte, wider ones two: 4 x 8 pixels of three 12-bit
        // components give 4 * 8 * 3 * 2 = 192 bytes. The first factor is widened so that the
        // product is computed in 64 bits.
        const uint64_t frameBytes = uint64_t{width} * height * colours * (pif.data_width == DATA_WIDTH_8BIT ? 1 : 2);
        // Buffers come in multiples of 16 bytes.
        stream.frameSize = ((bufferBytes != 0 ? bufferBytes : frameBytes) + 15) / 16 * 16;
        // The unrounded size is remembered so that Bytes can cut the padding off: a 4 x 2 mono
        // frame has 8 bytes but lies in a 16-byte buffer.
        m_frameBytes = frameBytes;
        m_buffers.resize(buffers);
        for (auto& buffer : m_buffers)
            EXPECT_EQ(VNFG_BufferAllocAndAnnounce(m_stream, stream.frameSize, nullptr, &buffer), FGSTATUS_OK);
        // The whole buffer is filled, padding included, so that a write past the end of the frame
        // shows up as well.
        for (const auto& entry : stream.dmaStream.buffers)
            std::memset(entry.second->GetBufferPtr(), kUntouched, entry.second->GetBufferSize());
        // Only now does the record get the true frame size; until here it held the rounded buffer
        // size. Setting the two apart is what allows buffers smaller than a frame, such as 64
        // bytes under a 256-byte frame.
        stream.frameSize = frameBytes;
        stream.details.Width = width;
        stream.details.Height = height;
        stream.details.pixelIF = pif;
        stream.inputPixelIF = code;
        // Counts the bytes of one component along a line, without the number of components: 4
        // columns of 12-bit samples give 8, and 2 columns of 8-bit RGB give 2.
        stream.inputColumns = uint64_t{width} * (pif.data_width == DATA_WIDTH_8BIT ? 1 : 2);
        stream.inputRows = height;
        stream.segmentsPerBuffer = 1;
        return m_stream;
    }
    // The bytes of buffer k: its whole memory, or the part that holds a frame.
    std::vector<uint8_t> Memory(int k) {
        // `k` counts in the iteration order of the stream's own container; the handles in
        // m_buffers are not consulted.
        const auto& buffers = Record(m_stream)->dmaStream.buffers;
        EXPECT_LT(static_cast<size_t>(k), buffers.size());
        // EXPECT only records the failure, so this check is still needed to keep std::next from
        // running past the end. A negative `k` turns into a huge size_t and is caught too.
        if (static_cast<size_t>(k) >= buffers.size()) return {};
        const auto& buffer = std::next(buffers.begin(), k)->second;
        const uint8_t* data = static_cast<const uint8_t*>(buffer->GetBufferPtr());
        // Returns a copy, so a frame taken before another load keeps its old content.
        return std::vector<uint8_t>(data, data + buffer->GetBufferSize());
    }
    std::vector<uint8_t> Bytes(int k) {
        std::vector<uint8_t> bytes = Memory(k);
        // m_frameBytes stays 0 when a test creates its stream without Stream(), and then the whole
        // buffer is returned. A buffer smaller than the frame is returned at its own size.
        if (m_frameBytes != 0 && bytes.size() > m_frameBytes) bytes.resize(m_frameBytes);
        return bytes;
    }
    // The samples are read in the byte order of the host, and an odd last byte is dropped.
    std::vector<uint16_t> Words(int k) {
        const std::vector<uint8_t> bytes = Bytes(k);
        std::vector<uint16_t> words(bytes.size() / 2);
        std::memcpy(words.data(), bytes.data(), words.size() * 2);
        return words;
    }
    // Looks at the whole memory of the buffers, not just the frame part. With no buffers it
    // returns true, so it proves something only for a stream that has some.
    bool AllUntouched() {
        for (size_t k = 0; k < m_buffers.size(); ++k)
            for (uint8_t byte : Memory(static_cast<int>(k)))
                if (byte != kUntouched) return false;
        return true;
    }

    // 0 means that no stream exists; TearDown relies on it.
    STREAM_HANDLE m_stream = 0;
    std::vector<STREAM_BUFFER_HANDLE> m_buffers;
    uint64_t m_frameBytes = 0;
    static bool s_open;
};
bool FrameSources::s_open = false;

// --- Test patterns --------------------------------------------------------

TEST_F(FrameSources, AWideMonoRampWrapsAndMovesFromBufferToBuffer) {
    const STREAM_HANDLE stream = Stream(1024, 4, kMono8, 4);
    ASSERT_EQ(VNFG_LoadPatternData(stream, 0, nullptr), FGSTATUS_OK);
    // The start moves on by 255 / 4 per buffer, rounded down: 1 * 255 / 4 = 63, 2 * 255 / 4 = 127,
    // 3 * 255 / 4 = 191.
    const uint32_t starts[] = {0, 63, 127, 191};
    for (int k = 0; k < 4; ++k) {
        const std::vector<uint8_t> frame = Bytes(k);
        for (uint32_t x = 0; x < 1024; ++x) {
            // The ramp goes up by 1 per column and wraps after 255: buffer 1 starts at 63 and is
            // back at 0 in column 193.
            const uint8_t expected = static_cast<uint8_t>((starts[k] + x) % 256);
            ASSERT_EQ(frame[x], expected) << "buffer " << k << " column " << x;
            for (uint32_t y = 1; y < 4; ++y) ASSERT_EQ(frame[y * 1024 + x], expected);
        }
    }
}

TEST_F(FrameSources, ANarrowMonoRampSpreadsOverTheLineInEveryBuffer) {
    const STREAM_HANDLE stream = Stream(200, 2, kMono8, 2);
    ASSERT_EQ(VNFG_LoadPatternData(stream, 0, nullptr), FGSTATUS_OK);
    for (int k = 0; k < 2; ++k) {
        const std::vector<uint8_t> frame = Bytes(k);
        // A line shorter than the value range is stretched to end at 255: column 0 holds 255 / 200
        // = 1, column 99 holds 100 * 255 / 200 = 127. The index 200 + x reads the second line, and
        // both buffers must match because this form does not move between buffers.
        for (uint32_t x = 0; x < 200; ++x) ASSERT_EQ(uint32_t{frame[200 + x]}, (x + 1) * 255 / 200) << x;
        EXPECT_EQ(frame[199], 255);
    }
}

// One pixel to check in one pattern. `name` becomes part of the test's name, so it must be unique
// in the table and made of letters, digits or underscores. The length of `samples` must equal the
// component count of `code`, because the pixel's offset is computed from it.
struct PixelCase {
    const char* name;
    uint32_t pattern, width, height;
    uint16_t code;
    uint32_t x, y;
    std::vector<uint32_t> samples;  // the pixel's components in buffer 0
};

// The table's 8-bit ramps follow the same rule with 255: row 1 of 4 gives 2 * 255 / 4 = 127. The
// diagonal ramp counts x + y + 1 over width + height, so in a 2 x 2 frame (1, 0) gives 2 * 255 / 4
// = 127 and (1, 1) gives 3 * 255 / 4 = 191. The horizontal bands of an 8-line frame are two lines
// high: grey, then the first, second and third component alone.
class PatternPixels : public FrameSources, public ::testing::WithParamInterface<PixelCase> {};

TEST_P(PatternPixels, HoldTheHandComputedValue) {
    const PixelCase& c = GetParam();
    const STREAM_HANDLE stream = Stream(c.width, c.height, c.code, 1);
    // Four distinct values, so that a swapped component would show; the solid pattern's row
    // expects them back in this order.
    uint16_t color[4] = {1, 2, 3, 4};
    ASSERT_EQ(VNFG_LoadPatternData(stream, c.pattern, color), FGSTATUS_OK);
    const size_t components = c.samples.size();
    // Index of the pixel's first component, counted in components and not bytes:
    // BandsThirdComponent at (0, 7) in a frame 4 wide gives (7 * 4 + 0) * 3 = 84.
    const size_t first = (size_t{c.y} * c.width + c.x) * components;
    // Decides which of the two views below is indexed. For 8-bit formats the word view has only
    // half as many elements, so the index would not fit it.
    const bool bytes = PixelIf(c.code).data_width == DATA_WIDTH_8BIT;
    const std::vector<uint8_t> b = Bytes(0);
    const std::vector<uint16_t> w = Words(0);
    for (size_t i = 0; i < components; ++i)
        EXPECT_EQ(static_cast<uint32_t>(bytes ? b[first + i] : w[first + i]), c.samples[i]) << "component " << i;
}

// Spread 12-bit values over 4 columns: (x + 1) * 4095 / 4 -> 1023, 2047, 3071, 4095.
// Diagonal bands of a 4 x 4 frame: t = 4 + y - x against the quarters 2, 4, 6.
INSTANTIATE_TEST_SUITE_P(Table, PatternPixels,
                         ::testing::Values(PixelCase{"BandsGreyFirstLines", 1, 4, 8, kRgb12, 1, 1, {2047, 2047, 2047}},
                                           PixelCase{"BandsFirstComponent", 1, 4, 8, kRgb12, 2, 3, {3071, 0, 0}},
                                           PixelCase{"BandsSecondComponent", 1, 4, 8, kRgb12, 3, 4, {0, 4095, 0}},
                                           PixelCase{"BandsThirdComponent", 1, 4, 8, kRgb12, 0, 7, {0, 0, 1023}},
                                           PixelCase{"VerticalRampRow1", 2, 3, 4, kMono8, 2, 1, {127}},
                                           PixelCase{"VerticalRampRow3", 2, 3, 4, kMono8, 0, 3, {255}},
                                           PixelCase{"VerticalBandsColumn1", 3, 2, 4, kRgb8, 1, 3, {255, 0, 0}},
                                           PixelCase{"DiagonalRamp", 4, 2, 2, kMono8, 1, 0, {127}},
                                           PixelCase{"DiagonalRampCorner", 4, 2, 2, kMono8, 1, 1, {191}},
                                           PixelCase{"DiagonalBand0", 5, 4, 4, kRgb8, 3, 0, {3, 3, 3}},
                                           PixelCase{"DiagonalBand1", 5, 4, 4, kRgb8, 1, 0, {1, 0, 0}},
                                           PixelCase{"DiagonalBand2", 5, 4, 4, kRgb8, 0, 1, {0, 1, 0}},
                                           PixelCase{"DiagonalBandEdge", 5, 4, 4, kRgb8, 2, 0, {0, 0, 2}},
                                           PixelCase{"SolidRgba", 6, 3, 2, kRgba8, 2, 1, {1, 2, 3, 4}},
                                           PixelCase{"AlphaAtFullScale", 0, 4, 1, kRgba8, 0, 0, {63, 63, 63, 255}}),
                         [](const ::testing::TestParamInfo<PixelCase>& row) { return std::string(row.param.name); });

// A load that must fail with exactly `status`. The name has to be unique and alphanumeric, as in
// PixelCase.
struct RefusalCase {
    const char* name;
    uint16_t code;
    uint32_t pattern;
    FGSTATUS status;
};

class PatternRefusals : public FrameSources, public ::testing::WithParamInterface<RefusalCase> {};

// The status alone is not enough: a loader that wrote some pixels before it refused the format
// would pass the first check and fail the last one.
TEST_P(PatternRefusals, TouchNoBuffer) {
    const STREAM_HANDLE stream = Stream(8, 2, GetParam().code, 2);
    uint16_t color[4] = {1, 2, 3, 4};
    EXPECT_EQ(VNFG_LoadPatternData(stream, GetParam().pattern, color), GetParam().status);
    // The demo ramp has its own entry point, so its refusal of this format is checked separately
    // on the same stream.
    if (GetParam().code == kYuv422) {
        EXPECT_EQ(LoadPatternDataDemo(stream), FGSTATUS_UNSUPPORTED_PARAMETER_TYPE);
    }
    EXPECT_TRUE(AllUntouched());
}

// PatternSeven uses a format that the other tests load, so only the number can be at fault: 0 to 6
// are the patterns those tests load. The other rows use pattern 0, so there only the format can be
// at fault.
INSTANTIATE_TEST_SUITE_P(Table, PatternRefusals,
                         ::testing::Values(RefusalCase{"PatternSeven", kMono8, 7, FGSTATUS_INVALID_VALUE},
                                           RefusalCase{"Yuv", kYuv422, 0, FGSTATUS_UNSUPPORTED_PARAMETER_TYPE},
                                           RefusalCase{"Planar", kPlanar8, 0, FGSTATUS_UNSUPPORTED_PARAMETER_TYPE},
                                           RefusalCase{"Raw", kRaw8, 0, FGSTATUS_WRONG_PARAMETER_TYPE}),
                         [](const ::testing::TestParamInfo<RefusalCase>& row) { return std::string(row.param.name); });

TEST_F(FrameSources, ABufferSmallerThanTheFrameGetsOnlyWhatFits) {
    // 64-byte buffers under a 16 x 16 frame: the first four lines (ASan
    // watches the rest).
    const STREAM_HANDLE stream = Stream(16, 16, kMono8, 1, 64);
    // The patterns are written over each other in the same buffer, and the solid one comes last so
    // that the final content is known.
    for (uint32_t pattern : {0u, 2u, 4u, 6u}) {
        uint16_t color[4] = {9, 9, 9, 9};
        ASSERT_EQ(VNFG_LoadPatternData(stream, pattern, color), FGSTATUS_OK) << pattern;
    }
    // The frame would have 16 * 16 = 256 bytes, more than the buffer, so Bytes cuts nothing and
    // the 64 bytes are the whole buffer: 4 lines of 16.
    EXPECT_EQ(Bytes(0), std::vector<uint8_t>(64, 9));
}

// Covers zero, a value with all bits set, and a number close to a real camera handle that names no
// stream.
TEST_F(FrameSources, BadHandlesAreRefused) {
    EXPECT_EQ(VNFG_LoadPatternData(0, 0, nullptr), FGSTATUS_UNKNOWN_HANDLE);
    EXPECT_EQ(VNFG_LoadFileData(0xFFFFFFFF, "/tmp", "bmp", 1), FGSTATUS_UNKNOWN_HANDLE);
    EXPECT_EQ(LoadPatternDataDemo(kCamera + 7), FGSTATUS_UNKNOWN_HANDLE);
}

TEST_F(FrameSources, TheDemoRampStartsHalfwayInTheSecondOfTwoBuffers) {
    const STREAM_HANDLE stream = Stream(300, 2, kMono8, 2);
    ASSERT_EQ(LoadPatternDataDemo(stream), FGSTATUS_OK);
    for (int k = 0; k < 2; ++k) {
        const std::vector<uint8_t> frame = Bytes(k);
        for (uint32_t y = 0; y < 2; ++y)
            for (uint32_t x = 0; x < 300; ++x)
                ASSERT_EQ(uint32_t{frame[y * 300 + x]}, (k * 128 + x) % 256) << k << " " << x;
    }
}

TEST_F(FrameSources, TheDemoRampLaysColourLinesWithoutOverlap) {
    const STREAM_HANDLE stream = Stream(3, 2, kRgba8, 1);
    // Demo geometry: input columns are bytes per line over the components.
    Record(stream)->inputColumns = 3;
    ASSERT_EQ(LoadPatternDataDemo(stream), FGSTATUS_OK);
    // A line has 3 pixels of 4 bytes, so the second one must start at byte 12. The ramp counts
    // pixels, not bytes, and alpha stays at 255. Bytes returns these 24 of the buffer's 32 bytes.
    const std::vector<uint8_t> expected = {0, 0, 0, 255, 1, 1, 1, 255, 2, 2, 2, 255,
                                           0, 0, 0, 255, 1, 1, 1, 255, 2, 2, 2, 255};
    EXPECT_EQ(Bytes(0), expected);
}

// Acquisition start fills the demo camera's buffers with its ramp (a stream
// that keeps its buffers, started as the demo camera's).
TEST_F(FrameSources, AcquisitionStartOfTheDemoCameraLoadsTheDemoRamp) {
    DeliverFrames();
    ASSERT_EQ(VNFG_StreamCreate(kCamera, &m_stream, 0), FGSTATUS_OK);
    // Kept in m_buffers so that TearDown revokes them, although the stream was not made by
    // Stream().
    m_buffers = Allocate(m_stream, 2);
    // Set between creating the stream and starting the camera. The next test leaves this out and
    // gets pattern 0 at the start instead of the demo ramp.
    Camera().simulatedStream = true;
    ASSERT_EQ(VNFG_CameraStart(kCamera, m_stream, 0), FGSTATUS_OK);
    ASSERT_EQ(VNFG_CameraStop(kCamera), FGSTATUS_OK);
    const std::vector<uint8_t> second = Bytes(1);
    EXPECT_EQ(second[0], 128);
    // Column 200 of the second line, in a frame 1280 columns wide: 328 % 256 = 72. It shows that
    // the ramp starts again with each line instead of running on.
    EXPECT_EQ(second[1280 + 200], (128 + 200) % 256);
}

// A grabber without hardware gets pattern 0 in every buffer at the start.
TEST_F(FrameSources, AcquisitionStartOfAVirtualGrabberLoadsTheGreyRamp) {
    DeliverFrames();  // no demo ramp; no buffer queued, so no frame overwrites it
    ASSERT_EQ(VNFG_StreamCreate(kCamera, &m_stream, 0), FGSTATUS_OK);
    // With a single buffer the ramp has no start offset, so column 0 holds 0.
    m_buffers = Allocate(m_stream, 1);
    ASSERT_EQ(VNFG_CameraStart(kCamera, m_stream, 0), FGSTATUS_OK);
    ASSERT_EQ(VNFG_CameraStop(kCamera), FGSTATUS_OK);
    const std::vector<uint8_t> frame = Bytes(0);
    // 1280 columns over 255 values: the wrap form, from 0 in steps of 1.
    EXPECT_EQ(frame[0], 0);
    EXPECT_EQ(frame[1], 1);
    EXPECT_EQ(frame[1280 * 719 + 300], 300 % 256);
}

// --- Files ------------------------------------------------------------------

class FrameFiles : public FrameSources {
protected:
    // A fatal failure in the base version returns only from that function, so the folder is still
    // made; googletest then skips the test body all the same. The folder is new for each test, so
    // files of one test cannot turn up in another's folder load.
    void SetUp() override {
        FrameSources::SetUp();
        m_folder = VNTest::FreshFolder();
        ASSERT_FALSE(m_folder.empty());
    }
    std::string WriteRaw(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = m_folder + "/" + name;
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before a load opens it. An empty vector leaves an empty file.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }
    // A grey image of one value.
    std::string WriteGrey(const std::string& name, uint8_t value, int width = 4, int height = 2) {
        const std::string path = m_folder + "/" + name;
        // OpenCV picks the file format from the extension in `name`, and cv::Mat takes the rows
        // first, hence height before width.
        EXPECT_TRUE(cv::imwrite(path, cv::Mat(height, width, CV_8UC1, cv::Scalar(value))));
        return path;
    }
    // The first byte of every buffer.
    std::vector<uint8_t> FirstBytes() {
        std::vector<uint8_t> firsts;
        // Needs at least one byte in every buffer, since element 0 is read without a check.
        for (size_t k = 0; k < m_buffers.size(); ++k) firsts.push_back(Bytes(static_cast<int>(k))[0]);
        return firsts;
    }
    std::string m_folder;
};

// Frame f of a raw file holds bytes of value f + 1.
std::vector<uint8_t> RawFrames(double frames, size_t frameBytes) {
    // A fractional count leaves a partial frame at the end: 2.5 frames of 8 bytes give 20 bytes,
    // eight 1s, eight 2s and four 3s.
    std::vector<uint8_t> bytes(static_cast<size_t>(frames * frameBytes));
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i / frameBytes + 1);
    return bytes;
}

TEST_F(FrameFiles, ThreeRawFramesInFourBuffersRepeatFromTheFirst) {
    const STREAM_HANDLE stream = Stream(4, 2, kMono8, 4);
    // The upper-case extension also checks that a single raw file is recognised whatever the case
    // of its ending.
    const std::string path = WriteRaw("clip.RAW", RawFrames(3, 8));
    ASSERT_EQ(VNFG_LoadFileData(stream, path.c_str(), "", 0), FGSTATUS_OK);
    // Buffer k gets frame k % 3, so the fourth buffer starts over with frame 0, whose bytes are 1.
    EXPECT_EQ(FirstBytes(), (std::vector<uint8_t>{1, 2, 3, 1}));
    EXPECT_EQ(Bytes(2), std::vector<uint8_t>(8, 3));
}

TEST_F(FrameFiles, TwoAndAHalfRawFramesFillTwoBuffersWhole) {
    const STREAM_HANDLE stream = Stream(4, 2, kMono8, 2);
    // The half frame at the end holds 3s; a 3 in either buffer would mean that the frames were cut
    // at the wrong place.
    const std::string path = WriteRaw("clip.raw", RawFrames(2.5, 8));
    ASSERT_EQ(VNFG_LoadFileData(stream, path.c_str(), "", 0), FGSTATUS_OK);
    EXPECT_EQ(Bytes(0), std::vector<uint8_t>(8, 1));
    EXPECT_EQ(Bytes(1), std::vector<uint8_t>(8, 2));
}

TEST_F(FrameFiles, AFolderIsUsedInNameOrderAndOverAgain) {
    const STREAM_HANDLE stream = Stream(4, 2, kMono8, 5);
    // Written in reverse name order, so that a loader taking the files in the order of their
    // creation would give 20 first. The hidden file matches the extension and the text file does
    // not; neither 99 nor 1 may appear.
    WriteGrey("b.bmp", 20);
    WriteGrey("a.bmp", 10);
    WriteGrey(".hidden.bmp", 99);
    WriteRaw("c.txt", RawFrames(1, 8));
    ASSERT_EQ(VNFG_LoadFileData(stream, m_folder.c_str(), "bmp", 5), FGSTATUS_OK);
    EXPECT_EQ(FirstBytes(), (std::vector<uint8_t>{10, 20, 10, 20, 10}));
}

TEST_F(FrameFiles, ARelativePathStartsAtTheProjectFolder) {
    const STREAM_HANDLE stream = Stream(4, 2, kMono8, 1);
    ASSERT_EQ(mkdir((m_folder + "/frames").c_str(), 0700), 0);
    WriteGrey("frames/img.png", 42, 8, 4);  // resized to the stream's 4 x 2
    // Only the folder part of this path matters: the project file itself is never created.
    Grabber().configurationFilePath = m_folder + "/cam.fgprj";
    // EXPECT instead of ASSERT, so that the path is cleared below even when the load fails. The
    // grabber stays open for the whole suite, and a path left behind would reach later tests.
    EXPECT_EQ(VNFG_LoadFileData(stream, "frames/img.png", "", 1), FGSTATUS_OK);
    Grabber().configurationFilePath.clear();
    EXPECT_EQ(Bytes(0), std::vector<uint8_t>(8, 42));
}

TEST_F(FrameFiles, AColourImageIsTurnedToTheStreamsOrder) {
    const STREAM_HANDLE stream = Stream(2, 2, kRgb8, 1);
    const std::string path = m_folder + "/rgb.png";
    ASSERT_TRUE(cv::imwrite(path, cv::Mat(2, 2, CV_8UC3, cv::Scalar(30, 20, 10))));  // B, G, R
    ASSERT_EQ(VNFG_LoadFileData(stream, path.c_str(), "", 1), FGSTATUS_OK);
    // OpenCV holds colours as blue, green, red, while the stream wants red first, so 30, 20, 10
    // comes out as 10, 20, 30 in all four pixels.
    EXPECT_EQ(Bytes(0), (std::vector<uint8_t>{10, 20, 30, 10, 20, 30, 10, 20, 30, 10, 20, 30}));
}

// A colour image of another size is resized to the stream's and turned to its RGB order; the buffer
// past the frame is zeroed.
TEST_F(FrameFiles, AColourImageIsResizedAndTheRestOfTheBufferZeroed) {
    const STREAM_HANDLE stream = Stream(2, 2, kRgb8, 1, 32);
    cv::Mat image(2, 4, CV_8UC3, cv::Scalar(30, 20, 10));  // B, G, R
    // The end of colRange is exclusive, so this sets columns 2 and 3. Halving the width then turns
    // each half into one column of its own colour, which shows a mirrored or cropped image as well
    // as a wrong colour order.
    image.colRange(2, 4).setTo(cv::Scalar(60, 50, 40));
    const std::string path = m_folder + "/halves.png";
    ASSERT_TRUE(cv::imwrite(path, image));
    ASSERT_EQ(VNFG_LoadFileData(stream, path.c_str(), "", 1), FGSTATUS_OK);
    std::vector<uint8_t> expected{10, 20, 30, 40, 50, 60, 10, 20, 30, 40, 50, 60};
    // The frame takes 2 * 2 * 3 = 12 bytes; the other 20 must change from kUntouched to 0. That is
    // why Memory is compared here and not Bytes, which would cut them off.
    expected.resize(32, 0);
    EXPECT_EQ(Memory(0), expected);
}

// With the debug dump on, a load also leaves the buffer's bytes beside the image; a symbolic link in
// the dump's place is not followed. The dump switch is read once per process.
TEST_F(FrameFiles, TheDebugDumpNeverFollowsASymbolicLink) {
    VN_TEST_OWN_PROCESS();
    // Must come before the first load in this process, because a later change of the switch would
    // not be seen.
    SetSetting<uint32_t>(VNSettings::FT_DEBUG, "Tessaro.SaveFinalBuffer", 1);
    const STREAM_HANDLE stream = Stream(4, 2, kMono8, 1);
    const std::string image = WriteGrey("grey.png", 7);
    // The dump lies beside the image and is named after it, without the image's extension. The
    // link below has to use exactly this name, or the test would prove nothing.
    const std::string dump = m_folder + "/grey_TessaroFinalBuffer.raw";
    const std::string victim = WriteRaw("victim.raw", {1, 2, 3});
    const auto content = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // A dump that followed the link would replace the three bytes of the victim with the buffer's
    // content.
    ASSERT_EQ(symlink(victim.c_str(), dump.c_str()), 0);
    EXPECT_EQ(VNFG_LoadFileData(stream, image.c_str(), "", 1), FGSTATUS_OK);
    EXPECT_EQ(Bytes(0), std::vector<uint8_t>(8, 7)) << "the load itself goes on";
    EXPECT_EQ(content(victim), (std::vector<uint8_t>{1, 2, 3}));
    // With the link gone, the second load must write a real dump. This shows that the switch was
    // on, so the unchanged victim above is due to the link and not to a dump that never ran.
    ASSERT_EQ(unlink(dump.c_str()), 0);
    EXPECT_EQ(VNFG_LoadFileData(stream, image.c_str(), "", 1), FGSTATUS_OK);
    EXPECT_EQ(content(dump), std::vector<uint8_t>(8, 7));
}

TEST_F(FrameFiles, AnEightBitImageIsScaledToTwelveBitSamples) {
    const STREAM_HANDLE stream = Stream(4, 2, kMono12, 1);
    const std::string path = WriteGrey("grey.png", 42);
    ASSERT_EQ(VNFG_LoadFileData(stream, path.c_str(), "", 1), FGSTATUS_OK);
    // Going from 8 to 12 bits multiplies by 16: 42 becomes 672. The 4 x 2 frame has 16 bytes,
    // which are 8 words.
    EXPECT_EQ(Words(0), std::vector<uint16_t>(8, 42 * 16));
}

// 16-byte buffers under 32-byte frames: each gets the start of its frame.
TEST_F(FrameFiles, BuffersSmallerThanTheFrameGetWhatFits) {
    const STREAM_HANDLE stream = Stream(8, 4, kMono8, 2, 16);
    const std::string raw = WriteRaw("clip.raw", RawFrames(2, 32));
    ASSERT_EQ(VNFG_LoadFileData(stream, raw.c_str(), "", 0), FGSTATUS_OK);
    EXPECT_EQ(Memory(0), std::vector<uint8_t>(16, 1));
    // Frame 1 starts at byte 32 of the file, although only 16 bytes of frame 0 fitted. A loader
    // that moved on by the buffer size would still find 1s here.
    EXPECT_EQ(Memory(1), std::vector<uint8_t>(16, 2));
    const std::string image = WriteGrey("grey.png", 9, 8, 4);
    ASSERT_EQ(VNFG_LoadFileData(stream, image.c_str(), "", 0), FGSTATUS_OK);
    // The one image goes into the second buffer too, in place of the 2s of the raw load.
    EXPECT_EQ(Memory(1), std::vector<uint8_t>(16, 9));
}

// A load that must fail with `status`. An empty `path` names the test folder itself, which turns
// the case into a folder load where `extension` selects the files.
struct FileRefusal {
    const char* name;
    const char* path;  // under the test folder; may name files the case writes
    const char* extension;
    FGSTATUS status;
};

class FileRefusals : public FrameFiles, public ::testing::WithParamInterface<FileRefusal> {};

TEST_P(FileRefusals, TouchNoBuffer) {
    const STREAM_HANDLE stream = Stream(4, 2, kMono8, 2);
    // All three files are written for every case, so a folder case has one good image, an empty
    // raw file and an undecodable image to choose from. The png case therefore finds a matching
    // file and still has to fail.
    WriteGrey("a.bmp", 10);
    WriteRaw("empty.raw", {});
    WriteRaw("broken.png", {1, 2, 3});
    const std::string path = m_folder + GetParam().path;
    EXPECT_EQ(VNFG_LoadFileData(stream, path.c_str(), GetParam().extension, 2), GetParam().status);
    EXPECT_TRUE(AllUntouched());
}

// An undecodable file gives the image loader's own status when it is named directly, but a read
// error when it is merely the only match in a folder.
INSTANTIATE_TEST_SUITE_P(
    Table, FileRefusals,
    ::testing::Values(FileRefusal{"MissingRaw", "/none.raw", "", FGSTATUS_FILE_NOT_FOUND},
                      FileRefusal{"MissingImage", "/none.png", "", SimulatorImageStatus::kCannotLoadImageFile},
                      FileRefusal{"UndecodableImage", "/broken.png", "", SimulatorImageStatus::kCannotLoadImageFile},
                      FileRefusal{"EmptyRaw", "/empty.raw", "", FGSTATUS_FILE_READ_ERROR},
                      // The extension of a folder's files is compared exactly.
                      FileRefusal{"ExtensionCase", "", "BMP", FGSTATUS_FILE_READ_ERROR},
                      FileRefusal{"NoMatchingFile", "", "tif", FGSTATUS_FILE_READ_ERROR},
                      FileRefusal{"OnlyUndecodableFiles", "", "png", FGSTATUS_FILE_READ_ERROR}),
    [](const ::testing::TestParamInfo<FileRefusal>& row) { return std::string(row.param.name); });

TEST_F(FrameFiles, AnEmptyFolderOrAStreamWithoutFrameSizeIsRefused) {
    const STREAM_HANDLE stream = Stream(4, 2, kMono8, 1);
    EXPECT_EQ(VNFG_LoadFileData(stream, m_folder.c_str(), "bmp", 1), FGSTATUS_FILE_READ_ERROR);
    // The folder is still empty, yet the status changes from a read error to a memory error: the
    // missing frame size is reported ahead of the missing files.
    Record(stream)->frameSize = 0;
    EXPECT_EQ(VNFG_LoadFileData(stream, m_folder.c_str(), "bmp", 1), FGSTATUS_MEMORY_ERROR);
    EXPECT_TRUE(AllUntouched());
}

TEST_F(FrameFiles, AFolderLoadsNothingIntoAStreamWithoutBuffers) {
    const STREAM_HANDLE stream = Stream(4, 2, kMono8, 0);
    WriteGrey("a.bmp", 10);
    // Starts at -1 so that the 0 checked below must have been written by the call.
    int filled = -1;
    EXPECT_EQ(LoadDirectory(stream, m_folder.c_str(), "bmp", 8, 0, &filled), FGSTATUS_OK);
    EXPECT_EQ(filled, 0);
}

TEST(ShiftColumns, TurnTheColumnsAroundToTheRight) {
    const cv::Mat source = (cv::Mat_<uint8_t>(2, 3) << 1, 2, 3, 4, 5, 6);
    const struct {
        int shift;
        std::vector<uint8_t> first_row;
    } cases[] = {{0, {1, 2, 3}}, {1, {3, 1, 2}}, {-1, {2, 3, 1}}, {4, {3, 1, 2}}, {3, {1, 2, 3}}};
    // The shift counts modulo the 3 columns: 4 acts like 1, 3 like 0, and -1 moves the columns one
    // to the left.
    for (const auto& c : cases) {
        cv::Mat shifted;
        shiftCol(shifted, source, c.shift);
        ASSERT_EQ(shifted.size(), source.size());
        EXPECT_EQ(std::vector<uint8_t>(shifted.ptr<uint8_t>(0), shifted.ptr<uint8_t>(0) + 3), c.first_row) << c.shift;
    }
}

TEST(SimulatorImageFile, MatrixTypeNames) {
    EXPECT_EQ(cvMatType2str(CV_8UC3), "8UC3");
    EXPECT_EQ(cvMatType2str(CV_32FC1), "32FC1");
    // In OpenCV's type number the low three bits are the depth and the channels follow above them,
    // so 7 is depth 7 with one channel.
    EXPECT_EQ(cvMatType2str(7), "UserC1");
    // Adding or removing a conversion means changing this count as well.
    EXPECT_EQ(colorConversionMapNew_Tessaro.size(), 22u);
}

// --- Colour-correction upload ---------------------------------------------

// Records the writes of the two correction registers in order; the index
// register reads as `start`.
class CorrectionRegisters : public AbstractAddressReflector {
public:
    explicit CorrectionRegisters(uint32_t first) : start(first) { ReplacesWrite = true; }
    uint32_t ReflectWrite(const void* buffer, long address, long) override {
        uint32_t value = 0;
        // Takes four bytes whatever length the caller passes, so it suits only writes of at least
        // a whole 32-bit register.
        std::memcpy(&value, buffer, sizeof value);
        writes.push_back({static_cast<uint32_t>(address), value});
        return FGSTATUS_OK;
    }
    // Does not look at the address, and writes never change `start`: the index reads the same
    // throughout an upload, so the uploader has to count on by itself.
    uint32_t ReflectRead(void* buffer, long, long) override {
        std::memcpy(buffer, &start, sizeof start);
        return FGSTATUS_OK;
    }
    uint32_t start;
    // Pairs of address and value in the order of arrival. Both registers share this list, so it
    // also shows how their writes alternate.
    std::vector<std::pair<uint32_t, uint32_t>> writes;
    // The port it is installed on. Held weakly: a port made when the grabber reopens may take a closed one's
    // address, and must get the reflector all the same.
    std::weak_ptr<const void> port;
};

class CorrectionUpload : public FrameFiles {
protected:
    // The registers' reflector, installed once on the grabber's port (a port
    // takes one reflector per address) and emptied for each test.
    std::shared_ptr<CorrectionRegisters> Registers(uint32_t start) {
        // Static because the fixture object lasts for one test only, while the reflector stays
        // installed on the port for longer.
        static std::shared_ptr<CorrectionRegisters> s_registers;
        auto port = Grabber().device->RegistersTransport();
        // Once the old port is gone, lock() gives null, which differs from the current port, so a
        // new reflector is installed after a reopen. The null check comes first because no
        // reflector exists on the first call.
        if (!s_registers || s_registers->port.lock() != port) {
            s_registers = std::make_shared<CorrectionRegisters>(start);
            s_registers->port = port;
            // The same object is installed at both addresses, which keeps the writes to the two
            // registers in one sequence.
            EXPECT_EQ(port->InstallAddressReflector(0xA0500084, s_registers), FGSTATUS_OK);
            EXPECT_EQ(port->InstallAddressReflector(0xA0500088, s_registers), FGSTATUS_OK);
        }
        // The object may come from an earlier test, so the index and the recorded writes are reset
        // even when nothing was installed.
        s_registers->start = start;
        s_registers->writes.clear();
        return s_registers;
    }
    // Mode and path go in as grabber values first, because the command itself takes no arguments.
    // Only the command's status is returned; a failure to set a value is recorded as a test
    // failure.
    FGSTATUS Upload(int64_t mode, const std::string& path) {
        EXPECT_EQ(VNFG_SetGrabberValueEnum(kGrabber, "ColorDistortionCorrectionLoadMode", mode), FGSTATUS_OK);
        EXPECT_EQ(VNFG_SetGrabberValueString(kGrabber, "ColorDistortionCorrectionUrl", path.c_str()), FGSTATUS_OK);
        return VNFG_GrabberExecuteCommand(kGrabber, "ColorDistortionCorrectionUploadFile");
    }
};

TEST_F(CorrectionUpload, IndexedCoefficientsGoToTheirIndexInFixedPoint) {
    auto registers = Registers(5);
    const std::string path = m_folder + "/zid.txt";
    std::ofstream(path) << "1.5\n-2\n-0.5\n";
    ASSERT_EQ(Upload(0, path), FGSTATUS_OK);
    // Values are multiplied by 256 and kept in 17 bits of two's complement: 1.5 gives 384 = 0x180,
    // -2 gives 0x20000 - 0x200 = 0x1FE00, and -0.5 gives 0x20000 - 0x80 = 0x1FF80. Each value is
    // preceded by its index, counting up from the 5 that was read.
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{0xA0500084, 5}, {0xA0500088, 0x180},
                                                                 {0xA0500084, 6}, {0xA0500088, 0x1FE00},
                                                                 {0xA0500084, 7}, {0xA0500088, 0x1FF80}};
    EXPECT_EQ(registers->writes, expected);
}

TEST_F(CorrectionUpload, SequentialCoefficientsLeaveTheIndexAlone) {
    auto registers = Registers(5);
    const std::string path = m_folder + "/zid.txt";
    std::ofstream(path) << "1\n";
    ASSERT_EQ(Upload(1, path), FGSTATUS_OK);
    // 1 * 256 = 0x100, with no write to the index register before it.
    EXPECT_EQ(registers->writes, (std::vector<std::pair<uint32_t, uint32_t>>{{0xA0500088, 0x100}}));
}

// The register holds [-256, 256) in steps of 1/256: a file with a coefficient
// outside it (or not a number) is refused whole.
TEST_F(CorrectionUpload, ACoefficientTheRegisterCannotHoldRefusesTheFile) {
    auto registers = Registers(5);
    const std::string path = m_folder + "/zid.txt";
    for (const char* bad : {"1e20", "-1e20", "256", "-256.01", "nan", "inf"}) {
        // Opening the file again empties it, so each round has just these two lines. The good
        // coefficient comes first: an uploader that wrote while still reading would leave it in
        // the register and fail the check below.
        std::ofstream(path) << "1\n" << bad << "\n";
        EXPECT_EQ(Upload(0, path), FGSTATUS_INVALID_VALUE) << bad;
        EXPECT_TRUE(registers->writes.empty()) << bad;
    }
    std::ofstream(path) << "255.999\n-256\n";
    ASSERT_EQ(Upload(1, path), FGSTATUS_OK);
    // The two ends of the range: 255.999 * 256 = 65535.744 is cut to 0xFFFF, since rounding up
    // would give 0x10000, which is the pattern of -256. That value follows as 0x20000 - 0x10000.
    EXPECT_EQ(registers->writes,
              (std::vector<std::pair<uint32_t, uint32_t>>{{0xA0500088, 0xFFFF}, {0xA0500088, 0x10000}}));
}

TEST_F(CorrectionUpload, AnUnreadableFileWritesNothing) {
    auto registers = Registers(5);
    EXPECT_EQ(Upload(0, m_folder + "/none.txt"), FGSTATUS_UNKNOWN_ERROR);
    EXPECT_TRUE(registers->writes.empty());
    EXPECT_EQ(DebugZIDFromFile(0), FGSTATUS_UNKNOWN_HANDLE);
}

// What is planted where a file is read: a FIFO (which has no writer and
// would hold its reader for good), a link to one and a folder.
enum class Planted { Fifo, LinkToFifo, Folder };

// Returns void so that ASSERT can be used inside. Such a failure leaves only this function, so
// callers have to wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
void Plant(Planted kind, const std::string& path) {
    const std::string fifo = path + ".fifo";
    switch (kind) {
    case Planted::Fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
    case Planted::LinkToFifo:
        // The link's target lies beside it under a name ending in .fifo, so a folder load for
        // "raw" does not match the target, only the link.
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        ASSERT_EQ(::symlink(fifo.c_str(), path.c_str()), 0);
        break;
    case Planted::Folder: ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); break;
    }
}

// Every road that reads a caller's file refuses at once what is no regular
// file and changes nothing: frame loads of a raw file, of an image and of a
// folder holding such an entry, and the correction upload.
TEST_F(CorrectionUpload, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
    auto registers = Registers(5);
    const STREAM_HANDLE stream = Stream(4, 2, kMono8, 2);
    int row = 0;
    for (const Planted kind : {Planted::Fifo, Planted::LinkToFifo, Planted::Folder}) {
        // Each kind gets a folder of its own, because the same four names are planted every time.
        // `row` is already increased when it is traced below, so trace 1 belongs to folder 0.
        const std::string base = m_folder + "/" + std::to_string(row++);
        ASSERT_EQ(::mkdir(base.c_str(), 0700), 0);
        ASSERT_EQ(::mkdir((base + "/frames").c_str(), 0700), 0);
        for (const char* name : {"/clip.raw", "/image.png", "/frames/a.raw", "/zid.txt"})
            ASSERT_NO_FATAL_FAILURE(Plant(kind, base + name));
        SCOPED_TRACE(row);
        EXPECT_NE(VNFG_LoadFileData(stream, (base + "/clip.raw").c_str(), "", 0), FGSTATUS_OK);
        EXPECT_NE(VNFG_LoadFileData(stream, (base + "/image.png").c_str(), "", 0), FGSTATUS_OK);
        // The folder is a real one and its only match is the planted entry, so the load ends as if
        // no usable file had been found.
        EXPECT_EQ(VNFG_LoadFileData(stream, (base + "/frames").c_str(), "raw", 2), FGSTATUS_FILE_READ_ERROR);
        EXPECT_TRUE(AllUntouched());
        EXPECT_EQ(Upload(0, base + "/zid.txt"), FGSTATUS_UNKNOWN_ERROR);
        // The list is emptied only once, before the loop, so it covers the uploads of all kinds up
        // to this one.
        EXPECT_TRUE(registers->writes.empty());
    }
}

// How much of the link capacity the camera's image needs at a frame rate:
// width x height x bytes a pixel x rate against the connections and the bit
// rate of the connection configuration the camera record names.
using BandwidthEstimate = DemoCamera;

TEST_F(BandwidthEstimate, IsTheShareOfTheConnectionsCapacityInPercent) {
    // Names the camera value that holds the connection configuration; it must be the same one that
    // the loop sets for each row.
    Camera().linkConfigName = "ConnectionConfig";
    ASSERT_EQ(VNFG_SetCameraValueInt(kCamera, "Width", 1920), FGSTATUS_OK);
    ASSERT_EQ(VNFG_SetCameraValueInt(kCamera, "Height", 1080), FGSTATUS_OK);
    // For the first row 1920 * 1080 * 1 * 100 = 207360000 bytes a second are 19.3119 % of
    // 1073741824. Twice the connections halve the share and two bytes a pixel double it. At rate
    // 600 the share would be about 115.9 %, so the result is capped at 100. The last row's
    // configuration gives 0 instead of an error.
    const struct {
        const char* format;
        int64_t config;
        double rate;
        float percent;
    } rows[] = {
        {"Mono8", 0x10028, 100, 19.3119f}, {"Mono8", 0x10028, 600, 100.0f},    {"Mono8", 0x20028, 100, 9.6560f},
        {"Mono8", 0x10048, 100, 3.8624f},  {"Mono16", 0x10028, 100, 38.6238f}, {"RGB8", 0x40040, 25, 0.9052f},
        {"RGBA8", 0x10038, 10, 3.0899f},   {"Mono8", 0x10099, 100, 0.0f},
    };
    for (const auto& row : rows) {
        ASSERT_EQ(VNFG_SetCameraValueEnum_ByValueName(kCamera, "PixelFormat", row.format), FGSTATUS_OK);
        ASSERT_EQ(VNFG_SetCameraValueInt(kCamera, "ConnectionConfig", row.config), FGSTATUS_OK);
        // The expected values are rounded to four decimals, hence the tolerance. The stream is set
        // back to decimal after the configuration so that the rate is not affected by the hex
        // output.
        EXPECT_NEAR(check_bandwidth_utilization(kCamera, row.rate), row.percent, 0.001f)
            << row.format << std::hex << " 0x" << row.config << std::dec << " at " << row.rate;
    }
    // An unknown camera gives 0, the same result as an unusable configuration, so a caller cannot
    // tell the two apart.
    EXPECT_EQ(check_bandwidth_utilization(kCamera + 0x100, 100), 0.0f) << "no such camera";
}

}  // namespace
}  // namespace FrameSources_test
