// The stream controller's register programming, the grabber register
// blocks and the frame geometry.

#include <functional>

#include "AcquisitionSupport.h"
#include "streams/ImageBufferDetails.h"
#include "streams/StreamControl.h"
#include "streams/StreamControlCLHS.h"
#include "streams/StreamControlGIGE.h"
#include "streams/StreamControlTessaro.h"
#include "streams/StreamControlVirtualChannel.h"
#include "VNHWRegisters.h"
#include "streams/VNFG_regs_interface.h"

namespace StreamControl_test {
namespace {

using namespace AcquisitionTest;

// Checks the stream controllers of several board kinds and the calculations behind them. Link
// order, frame geometry and packet geometry are compared with tables and need no board. The
// register tests program a controller and read the words back through the demo camera's grabber,
// whose memory also stands in for the Camera Link HS decoders and for the simulator's frame
// sequencer. Many of them plant a known pattern first, so that what a call leaves alone shows as
// clearly as what it writes.
TEST(StreamLinkOrder, OneNibblePerLinkRepeatedToFillTheWord) {
    // The first link takes the lowest nibble: links 1 and 3 make 0x31, repeated four times. Three
    // links do not divide the eight nibbles evenly; they appear once at the top and the rest stays
    // zero.
    const struct {
        std::vector<uint8_t> links;
        uint32_t order;
    } rows[] = {
        {{}, 0},
        {{2}, 0x22222222},
        {{1, 3}, 0x31313131},
        {{0, 1, 2, 3}, 0x32103210},
        {{1, 2, 3}, 0x32100000},
        {{0, 1, 2, 3, 4, 5, 6, 7}, 0x76543210},
    };
    for (const auto& row : rows)
        EXPECT_EQ(StreamLinkOrder(row.links.data(), row.links.size()), row.order) << row.links.size() << " links";
    // Nine channels: the order comes from the eight stored.
    const uint8_t nine[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(StreamLinkOrder(nine, 9), 0x76543210u);
}

// The width is a code, not a bit count: 1 stands for 8 bits and 3 for 12 in the tables below.
// Fields not named here are zero.
VIDEO_PIXELIF Pif(uint8_t width, uint8_t type, uint8_t subtype = 0) {
    VIDEO_PIXELIF pif{};
    pif.data_width = width;
    pif.data_type = type;
    pif.data_subtype = subtype;
    return pif;
}

TEST(FrameGeometry, RowsAndSizesFollowPackingTransformAndDecimation) {
    struct Row {
        const char* what;
        FrameGeometryInput in;
        uint64_t rowSize, rows, aligned;
    };
    // Fields not set here keep the defaults of FrameGeometryInput, among them a size increment of
    // 16, to which the aligned sizes below are rounded up.
    auto input = [](uint32_t width, uint32_t height, VIDEO_PIXELIF pif) {
        FrameGeometryInput in;
        in.width = width;
        in.height = height;
        in.pixelIF = pif;
        return in;
    };
    std::vector<Row> rows;
    rows.push_back({"mono8", input(1280, 720, Pif(1, DATA_TYPE_MONO)), 1280, 720, 921600});
    // 1252 pixels of 12 bits take 1878 bytes, and the 32-bit line alignment raises that to 1880.
    // Unpacked, each pixel fills two bytes, hence 2504 in the next row.
    FrameGeometryInput packed = input(1252, 2, Pif(3, DATA_TYPE_MONO));
    packed.packedMode = PACKED_DATA_MODE_LINE32ALIGNED;
    rows.push_back({"12-bit packed, lines on 32 bits", packed, 1880, 2, 3760});
    rows.push_back({"12-bit unpacked", input(1252, 2, Pif(3, DATA_TYPE_MONO)), 2504, 2, 5008});
    for (uint32_t width : {3003u, 4004u}) {
        FrameGeometryInput xrgb = input(width, 1, Pif(1, DATA_TYPE_RGB));
        xrgb.imageProcessing = true;
        xrgb.xrgb = true;
        // Three colour bytes become four per pixel. Width 3003 gives 12012 bytes, rounded up to
        // 12016, while width 4004 gives 16016, already a multiple of 16.
        rows.push_back({"RGB8 padded to XRGB", xrgb, uint64_t{width} * 4, 1, (uint64_t{width} * 4 + 15) / 16 * 16});
    }
    FrameGeometryInput decimated = input(4, 2, Pif(1, DATA_TYPE_MONO));
    // Factors above the frame size would leave no pixels; the clamp keeps one row of one byte, and
    // the increment makes that 16.
    decimated.decimationHorizontal = 8;
    decimated.decimationVertical = 5;
    rows.push_back({"decimation beyond the frame is clamped", decimated, 1, 1, 16});
    rows.push_back({"size rounded to the increment", input(1000, 1, Pif(1, DATA_TYPE_MONO)), 1000, 1, 1008});
    FrameGeometryInput transformed = input(100, 10, Pif(1, DATA_TYPE_BAYER, 1));
    transformed.imageProcessing = true;
    transformed.transform = true;
    // The row size follows the output format: 100 Bayer pixels become 300 bytes of RGB, and ten
    // rows make 3000 bytes, rounded up to 3008.
    transformed.transformPixelIF = Pif(1, DATA_TYPE_RGB);
    rows.push_back({"Bayer to RGB", transformed, 300, 10, 3008});
    for (const Row& row : rows) {
        // A new record for each row, so no result can carry over from the row before.
        ImageBufferDetails details;
        ASSERT_EQ(ComputeFrameGeometry(row.in, details), FGSTATUS_OK) << row.what;
        EXPECT_EQ(details.rowSize, row.rowSize) << row.what;
        EXPECT_EQ(details.rows, row.rows) << row.what;
        EXPECT_EQ(details.alignedFrameSize, row.aligned) << row.what;
    }
}

TEST(FrameGeometry, ZeroesAndUnknownTypesAreRefusedBeforeAnyDivision) {
    const auto base = [] {
        FrameGeometryInput in;
        in.width = 64;
        in.height = 64;
        in.pixelIF = Pif(1, DATA_TYPE_MONO);
        return in;
    };
    std::vector<std::pair<const char*, FrameGeometryInput>> rows;
    for (int field = 0; field < 6; ++field) {
        FrameGeometryInput in = base();
        // Clears one field at a time while the other five stay valid, so a refusal can come just
        // from the field being tested.
        uint32_t* zeroed[] = {
            &in.width,        &in.height, &in.decimationVertical, &in.decimationHorizontal, &in.horizontalSections,
            &in.sizeIncrement};
        *zeroed[field] = 0;
        ImageBufferDetails details;
        EXPECT_EQ(ComputeFrameGeometry(in, details), FGSTATUS_INVALID_VALUE) << "field " << field;
    }
    // A known type with a subtype that is not handled reports a different status from the unknown
    // type 9 further down, so callers can tell the two apart.
    FrameGeometryInput yuv = base();
    yuv.pixelIF = Pif(1, DATA_TYPE_YUV, 0);
    ImageBufferDetails details;
    EXPECT_EQ(ComputeFrameGeometry(yuv, details), FGSTATUS_CONFIG_NOT_LOADED);
    FrameGeometryInput unknown = base();
    unknown.pixelIF = Pif(1, 9);
    EXPECT_EQ(ComputeFrameGeometry(unknown, details), FGSTATUS_WRONG_PARAMETER_TYPE);
}

using GrabberRegisters = DemoCamera;

TEST_F(GrabberRegisters, AbsentRegistersAreSkippedAndBadGrabbersRefused) {
    uint32_t word = 0x5A5A5A5A;
    EXPECT_EQ(ReadRegs(8, 0, 0, 1, &word), FGSTATUS_UNKNOWN_HANDLE);
    EXPECT_EQ(ReadRegs(1, 0, 0, 1, &word), FGSTATUS_UNKNOWN_HANDLE) << "not open";
    EXPECT_EQ(ReadRegs(0, 0, 0, 1, nullptr), FGSTATUS_UNKNOWN_HANDLE);
    // An absent block base or an absent offset turns the access into a successful no-op. OK
    // therefore does not prove that the word was filled.
    EXPECT_EQ(ReadRegs(0, kAbsentRegister, 0x18, 1, &word), FGSTATUS_OK);
    EXPECT_EQ(ReadRegs(0, 0x400000, kAbsentRegister, 1, &word), FGSTATUS_OK);
    EXPECT_EQ(word, 0x5A5A5A5Au) << "a skipped read leaves the words";
    EXPECT_EQ(WriteRegs(0, kAbsentRegister, 0, 1, &word), FGSTATUS_OK);
}

TEST_F(GrabberRegisters, DecoderConfigurationAndControlBits) {
    const StreamControl& base = *Camera().streamControl;
    if (base.get_decoder_addr(1) == kAbsentRegister) GTEST_SKIP() << "no decoder controller";
    const uint8_t links[] = {1, 3};
    // A controller of the test's own, with links 1 and 3 instead of those of the open camera.
    StreamControl control(Grabber().hwHandle, kCamera, links, 2, false);
    const uint32_t decoder = control.get_decoder_addr(1);
    // Mask 0xA has bits 1 and 3 set, matching the two links; stream id 5 goes into the next byte.
    ASSERT_EQ(control.configure_stream_decoder(1, 5, 0xA), FGSTATUS_OK);
    uint32_t word = 0;
    ASSERT_EQ(ReadRegs(0, decoder, StreamDecoderRegs().decoderConfig, 1, &word), FGSTATUS_OK);
    EXPECT_EQ(word, 0x50Au) << "(stream id << 8) | link mask";
    ASSERT_EQ(control.stream_enable(1), FGSTATUS_OK);
    uint32_t active = 0;
    ASSERT_EQ(control.stream_read_active(1, &active), FGSTATUS_OK);
    EXPECT_EQ(active, 1u);
    ASSERT_EQ(control.stream_disable(1), FGSTATUS_OK);
    ASSERT_EQ(control.stream_read_active(1, &active), FGSTATUS_OK);
    EXPECT_EQ(active, 0u);
    EXPECT_EQ(control.getStreamChannel(0), 0u) << "the camera index";
    EXPECT_EQ(control.getStreamChannel(2), StreamControl::kNoChannel);
    EXPECT_EQ(control.LinkOrder(), 0x31313131u);
}

// The debug stream-channel override, changed while the camera is open, moves
// the next stream and its acquisition to the channel it names.
TEST_F(GrabberRegisters, ChangedChannelOverwriteReachesTheNextStream) {
    DeliverFrames();
    const char* key = "Stream.streamChannelIndex-Overwrite";
    // Clears the override when the test ends, also when an ASSERT leaves it early; otherwise later
    // tests would create their streams on channel 1.
    struct Restore {
        const char* key;
        ~Restore() { SetSetting<uint32_t>(VNSettings::FT_DEBUG, key, StreamControl::kNoChannel); }
    } restore{key};
    // This stream shows the channel without an override; it is deleted before the setting changes.
    STREAM_HANDLE first = 0;
    ASSERT_EQ(VNFG_StreamCreate(kCamera, &first, 0), FGSTATUS_OK);
    EXPECT_EQ(Record(first)->dmaStream.dmaChannel, 0u) << "camera 0, no override";
    ASSERT_EQ(VNFG_StreamDelete(first), FGSTATUS_OK);

    SetSetting<uint32_t>(VNSettings::FT_DEBUG, key, 1);
    STREAM_HANDLE stream = 0;
    // The camera has stayed open since before the change, so this shows that the override is
    // looked up again when a stream is created.
    ASSERT_EQ(VNFG_StreamCreate(kCamera, &stream, 0), FGSTATUS_OK);
    EXPECT_EQ(Record(stream)->dmaStream.dmaChannel, 1u);
    EXPECT_EQ(Record(stream)->dmaStream.channelList, std::vector<uint32_t>{1});
    // The acquisition runs on channel 1 and its stop ends it there.
    const std::vector<STREAM_BUFFER_HANDLE> buffers = Allocate(stream, 4);
    ASSERT_EQ(VNFG_BufferQueueAll(stream, VN_ACQ_QUEUE_UNQUEUED, VN_ACQ_QUEUE_AUTO), FGSTATUS_OK);
    const VNFG_StreamBufferCallbackOptions options{1, stream, &Recorder::Extended, &recorder, 0};
    ASSERT_EQ(VNFG_StreamBufferCallbackRegisterEx(&options), FGSTATUS_OK);
    // The third argument limits the acquisition to three frames, so it ends by itself and the end
    // callback can be awaited.
    ASSERT_EQ(VNFG_CameraStart(kCamera, stream, 3), FGSTATUS_OK);
    EXPECT_EQ(Camera().streamControl->getOperationalStreamChannel(0), 1u);
    ASSERT_TRUE(recorder.Wait([](Recorder& r) { return r.ends == 1; }));
    // The end callback alone is not enough: the test also waits for the stream to unlock before it
    // revokes the buffers.
    ASSERT_TRUE(WaitUnlocked(stream));
    EXPECT_EQ(recorder.frames, 3);
    for (STREAM_BUFFER_HANDLE buffer : buffers) EXPECT_EQ(VNFG_BufferRevoke(stream, buffer), FGSTATUS_OK);
    EXPECT_EQ(VNFG_StreamDelete(stream), FGSTATUS_OK);
}

// A virtual camera's controller answers every operation with success and
// leaves the decoders and image-processing blocks as they were.
TEST_F(GrabberRegisters, VirtualChannelSucceedsWithoutTouchingTheBoard) {
    // Two links are given, yet the controller reports a single channel, named by the first link;
    // index 1 therefore has none.
    const uint8_t links[] = {3, 5};
    StreamControlVirtualChannel control(Grabber().hwHandle, kCamera, links, 2, false);
    EXPECT_EQ(control.getStreamChannel(0), 3u) << "the first link";
    EXPECT_EQ(control.getStreamChannel(1), StreamControl::kNoChannel);
    EXPECT_EQ(control.getStreamChannelCount(), 1u);
    EXPECT_EQ(control.getOperationalStreamChannel(6), 6u);
    EXPECT_FALSE(control.isImageProcessingAvailable());

    // Collects 17 decoder words and 37 image-processing words per channel, so that two snapshots
    // can be compared as plain vectors.
    const auto snapshot = [&] {
        std::vector<uint32_t> words;
        for (uint32_t channel = 0; channel < StreamControl::kMaxChannels; ++channel) {
            uint32_t block[0x44 / 4] = {};
            // A channel without a decoder adds zeros, which keeps the words of the other channels
            // at the same places.
            if (control.get_decoder_addr(static_cast<uint8_t>(channel)) != kAbsentRegister)
                ReadRegs(0, control.get_decoder_addr(static_cast<uint8_t>(channel)), 0, 0x44 / 4, block);
            words.insert(words.end(), std::begin(block), std::end(block));
            uint32_t processing[0x94 / 4] = {};
            ReadRegs(0, StreamControl::kImageProcessingBase + channel * StreamControl::kImageProcessingStride, 0,
                     0x94 / 4, processing);
            words.insert(words.end(), std::begin(processing), std::end(processing));
        }
        return words;
    };
    // Taken before the first operation; the table below just stores the calls, and the loop after
    // it runs them.
    const std::vector<uint32_t> before = snapshot();
    uint32_t untouched = 0xA5A5A5A5;
    uint32_t amount = 0;
    uint32_t status[StreamControl::kStatusWords] = {};
    ImageBufferDetails details;
    const std::vector<std::pair<const char*, std::function<FGSTATUS()>>> operations = {
        {"supported amount", [&] { return control.stream_check_supported_amount(0, &amount); }},
        {"reset decoder parameters", [&] { return control.stream_reset_decoder_parameters(0); }},
        {"control format", [&] { return control.stream_set_control_format(details, 10, true, 25.0); }},
        {"prepare start", [&] { return control.PrepareDmaStart(3); }},
        {"started", [&] { return control.DmaStarted(3); }},
        {"prepare stop", [&] { return control.PrepareDmaStop(3); }},
        {"stopped", [&] { return control.DmaStopped(3); }},
        {"debug info", [&] { return control.log_debug_info(); }},
        {"enable", [&] { return control.stream_enable(3); }},
        {"disable", [&] { return control.stream_disable(3); }},
        {"read active", [&] { return control.stream_read_active(3, &untouched); }},
        {"test DMA", [&] { return control.stream_test_dma(3, true); }},
        {"reset", [&] { return control.stream_reset(3, true); }},
        {"decoder", [&] { return control.configure_stream_decoder(3, 7, 0x28); }},
        {"threshold", [&] { return control.set_threshold(3, 0x2000000); }},
        {"line pixels", [&] { return control.configure_stream_line_pixels(3, 640, 480, 640, 0x101, 8); }},
        {"status", [&] { return control.read_stream_status(3, status, 0); }},
        {"statistics", [&] { return control.reset_statistics_counters(3); }},
        {"latency", [&] { return control.reset_latency_counter(3); }},
        {"processing reset", [&] { return control.imgProccess_reset(3, true); }},
        {"bayer enable", [&] { return control.imgProccess_bayer_enable(3, true); }},
        {"bayer control", [&] { return control.imgProccess_get_bayer_control(3, &untouched); }},
        {"processing configure", [&] { return control.imgProccess_configure(3, DEBAYER_INFO{}); }},
        {"update parameters", [&] { return control.update_parameters(details); }},
    };
    for (const auto& operation : operations) EXPECT_EQ(operation.second(), FGSTATUS_OK) << operation.first;
    // The supported amount is the one output here that is filled in, although the board is not
    // touched.
    EXPECT_EQ(amount, 1u);
    // Reading the active state and the Bayer control returns OK without storing anything, so a
    // caller sees its own preset.
    EXPECT_EQ(untouched, 0xA5A5A5A5u) << "the read operations leave their output";
    EXPECT_EQ(snapshot(), before);
}

TEST(CounterAddresses, FollowTheCameraIndex) {
    // Each camera index adds 0x10000: camera 3 lies 0x30000 above camera 0.
    EXPECT_EQ(Calculate_CAMERA_CHANNEL_STATE_ADDR(0), 0xC0010000u);
    EXPECT_EQ(Calculate_CAMERA_CHANNEL_STATE_ADDR(3), 0xC0040000u);
    EXPECT_EQ(Calculate_CAMERA_FPS_ADDR(0, 0x10100), FGSTATUS_UNKNOWN_HANDLE) << "no grabber";
}

}  // namespace

namespace {

using BoardKindControllers = DemoCamera;

TEST_F(BoardKindControllers, CameraLinkHSSectionsFollowTheLaneArrangementMode) {
    const uint8_t links[] = {0, 1, 2, 3, 4, 5, 6, 7};
    // Mode 0 places the channels side by side and mode 3 stacks them. Mode 2 makes two columns, so
    // 8 channels give 2 x 4, while 3 channels cannot be paired and fall back to 1 x 1.
    const struct {
        uint32_t mode, channels, horizontal, vertical;
    } rows[] = {
        {0, 4, 4, 1}, {1, 2, 2, 1}, {2, 4, 2, 2}, {2, 8, 2, 4}, {2, 3, 1, 1}, {3, 4, 1, 4}, {3, 1, 1, 1},
    };
    for (const auto& row : rows) {
        StreamControlCLHS control(Grabber().hwHandle, kCamera, links, row.channels, false, row.mode);
        EXPECT_EQ(control.getStreamHorizontalSections(), row.horizontal) << "mode " << row.mode << ", " << row.channels;
        EXPECT_EQ(control.getStreamVerticalSections(), row.vertical) << "mode " << row.mode << ", " << row.channels;
        // The last configured link is still found, and the index just after it is not, although
        // the array holds more links.
        EXPECT_EQ(control.getStreamChannel(row.channels - 1), uint32_t{links[row.channels - 1]});
        EXPECT_EQ(control.getStreamChannel(row.channels), StreamControl::kNoChannel);
    }
    uint32_t amount = 0;
    // The supported amount does not follow the link count: one link still reports four.
    StreamControlCLHS control(Grabber().hwHandle, kCamera, links, 1, false, 3);
    EXPECT_EQ(control.stream_check_supported_amount(0, &amount), FGSTATUS_OK);
    EXPECT_EQ(amount, 4u);
    EXPECT_EQ(control.stream_check_supported_amount(0, nullptr), FGSTATUS_INVALID_VALUE);
    // Decoders lie 0x1000 apart from 0x408000 on, and channel 8 is past the last of them.
    EXPECT_EQ(StreamControlCLHS::get_decoder_addr(1), 0x409000u);
    EXPECT_EQ(StreamControlCLHS::get_decoder_addr(8), StreamControlCLHS::kNoDecoder);
}

TEST(GigEPackets, AFrameIsCutInto8112BytePayloads) {
    // 1920 x 1080 bytes are 2,073,600: 255 full payloads and 5040 bytes more, so 256 packets. The
    // last size includes 36 bytes of overhead, 5076. In the third row the data divides evenly, so
    // the last packet is a full one of 8148 and no empty packet follows. Samples of 12 bits take
    // two bytes each.
    const struct {
        uint32_t samples, height, bits, lineBytes, packets, lastPacket;
    } rows[] = {
        {1920, 1080, 8, 1920, 256, 5076},
        {1000, 1, 12, 2000, 1, 2036},
        {8112, 3, 8, 8112, 3, 8148},
    };
    for (const auto& row : rows) {
        const GigEFrameGeometry geometry = GigEPacketGeometry(row.samples, row.height, row.bits);
        EXPECT_EQ(geometry.lineBytes, row.lineBytes) << row.samples;
        EXPECT_EQ(geometry.packets, row.packets) << row.samples;
        EXPECT_EQ(geometry.lastPacket, row.lastPacket) << row.samples;
    }
    EXPECT_EQ(StreamControlGIGE::get_decoder_addr(1), 0xC00000u + 0x80000 + 0x40000);
}

// The Camera Link HS decoders sit on BAR 0 of any board: the demo board's
// memory stands in for them.
TEST_F(BoardKindControllers, CameraLinkHSFilterAndEnableBits) {
    const VNHWHANDLE board = Grabber().hwHandle;
    // With sixteen entries to a word, entry 17 is bit 1 of the second word of the filter at
    // 0x409100.
    StreamControlCLHS::imageAcquisitionFilterWriteValue(board, 1, 17, 1);
    uint32_t word = 0;
    ASSERT_EQ(VNHW_RegisterRead(board, 0x409104, &word, 1), HW_OK);
    EXPECT_EQ(word & 0x2, 0x2u) << "entry 17 of channel 1 is bit 1 of 0x409104";
    uint32_t value = 0;
    StreamControlCLHS::imageAcquisitionFilterReadValue(board, 1, 17, &value);
    EXPECT_EQ(value, 1u);

    const uint8_t links[] = {0, 1};
    StreamControlCLHS control(board, kCamera, links, 2, false, 3);
    for (uint64_t decoder : {0x408000u, 0x409000u}) {
        // Sets the test DMA bit in both decoders first, so that the enable below has something to
        // clear.
        uint32_t control0 = StreamControlCLHS::Registers().testDmaBit;
        ASSERT_EQ(VNHW_RegisterWrite(board, decoder, &control0, 1), HW_OK);
    }
    // kNoChannel addresses the controller's decoders together: both links are enabled by this one
    // call.
    ASSERT_EQ(control.stream_enable(StreamControl::kNoChannel), FGSTATUS_OK);
    for (uint64_t decoder : {0x408000u, 0x409000u}) {
        ASSERT_EQ(VNHW_RegisterRead(board, decoder, &word, 1), HW_OK);
        // Of the two masked bits, 0x8 is the enable and 0x10 the test DMA.
        EXPECT_EQ(word & 0x18, 0x8u) << std::hex << decoder << ": enable set, test DMA cleared";
    }
}

}  // namespace

namespace {

// The camera-simulator board's frame sequencer, programmed on the demo
// board's memory, which stands in for the sequencer block.
class SequencerControl : public AcquisitionTest::DemoCamera {
protected:
    using Seq = StreamControlTessaro;
    // The extra word makes the block include offset 0x94 itself: 38 words.
    static constexpr uint32_t kWords = 0x94 / 4 + 1;

    static std::vector<uint32_t> Sequencer() {
        std::vector<uint32_t> words(kWords);
        // A function that returns a value cannot use ASSERT, so a failed read is reported and the
        // zeroed words are returned.
        EXPECT_EQ(ReadRegs(0, Seq::SEQUENCER_0_CSR_ADDR, 0, kWords, words.data()), FGSTATUS_OK);
        return words;
    }
    // Reads the whole block anew for each call, so the value is current even right after an
    // operation.
    static uint32_t Word(uint32_t offset) { return Sequencer()[offset / 4]; }
    // Overwrites the entire block, control, status and counters included, so a state that a test
    // needs has to be written after it.
    static void Fill(uint32_t value) {
        std::vector<uint32_t> words(kWords, value);
        ASSERT_EQ(WriteRegs(0, Seq::SEQUENCER_0_CSR_ADDR, 0, kWords, words.data()), FGSTATUS_OK);
    }
    // Byte `at` of the image header as the sequencer sends it.
    static uint8_t HeaderByte(uint32_t at) { return Word(Seq::SCSR_ImageHeader + at / 4 * 4) >> (8 * (at % 4)); }
    // Header fields of 24 bits are sent high byte first and may cross a register word: the one at
    // byte 10 ends in byte 12, the next word.
    static uint32_t Header24(uint32_t at) {
        return uint32_t{HeaderByte(at)} << 16 | uint32_t{HeaderByte(at + 1)} << 8 | HeaderByte(at + 2);
    }
    static ImageBufferDetails Details(uint32_t width, uint32_t height, VIDEO_PIXELIF pif, uint32_t scanMode = 0) {
        ImageBufferDetails details;
        details.Width = width;
        details.Height = height;
        details.pixelIF = pif;
        details.ScanMode = scanMode;
        return details;
    }
};

TEST_F(SequencerControl, FormatProgramsGeometryHeaderRateAndFrameCount) {
    const struct {
        const char* what;
        ImageBufferDetails details;
        bool capability, trigger;
        uint32_t frames;
        double rate;
        uint32_t control, ysize, dsizeL, width, height, pixelCount, framePeriod, framesToSend;
    } rows[] = {
        {"mono8 1024 x 768", Details(1024, 768, Pif(1, DATA_TYPE_MONO)), true, false, 0, 60.0, 0x1180160, 768, 256,
         1024, 767, 786431, 2083333, 0xFFFFFFFF},
        {"old sequencer", Details(1024, 768, Pif(1, DATA_TYPE_MONO)), false, false, 10, 60.0, 0x1180160, 768, 256, 1020,
         767, 786431, 2083333, 9},
        {"RGB 12-bit", Details(100, 10, Pif(3, DATA_TYPE_RGB)), true, true, 1, 25.0, 0x1180368, 10, 113, 300, 9, 2999,
         5000000, 0},
        {"two fields", Details(1920, 1080, Pif(1, DATA_TYPE_MONO), 1), true, false, 0, 25.0, 0x1180960, 540, 480, 1920,
         539, 1036799, 2500000, 0xFFFFFFFF},
        {"YCbCr 4:2:2", Details(64, 4, Pif(1, DATA_TYPE_YCBCR601, 2)), true, false, 0, 50.0, 0x1180160, 4, 32, 128, 3,
         511, 2500000, 0xFFFFFFFF},
        {"unknown width code", Details(64, 2, Pif(7, DATA_TYPE_MONO)), true, false, 0, 50.0, 0x1180160, 2, 40, 64, 1,
         127, 2500000, 0xFFFFFFFF},
    };
    for (const auto& row : rows) {
        // Starts each row from zeros, so a field the format call forgot cannot pass with the value
        // of the row before.
        Fill(0);
        Seq control(Grabber().hwHandle, kCamera, nullptr, 0, false, row.capability);
        ASSERT_EQ(control.stream_set_control_format(row.details, row.frames, row.trigger, row.rate), FGSTATUS_OK)
            << row.what;
        EXPECT_EQ(Word(Seq::SCSR_Control), row.control) << row.what;
        // Lines per field rather than per frame: 1080 lines in two fields give 540.
        EXPECT_EQ(Header24(10), row.ysize) << row.what;
        // Line length in 32-bit words, rounded up: 100 RGB pixels of 12 bits are 3600 bits, or
        // 112.5 words, hence 113. The unknown width code is accepted and counted with 20 bits a
        // sample, 40 words for 64.
        EXPECT_EQ(Header24(16), row.dsizeL) << row.what;
        // Counted in samples, not pixels: 100 RGB pixels give 300, and 64 pixels of YCbCr 4:2:2
        // give 128. The old sequencer gets four less, 1020 for 1024.
        EXPECT_EQ(Word(Seq::SCSR_ImgWidth), row.width) << row.what;
        // Holds the number of the last line, so it is one less than the header's line count.
        EXPECT_EQ(Word(Seq::SCSR_ImgHeight), row.height) << row.what;
        // Also one less than the total: 300 samples on 10 lines give 2999. For two fields it
        // covers one field, 1920 x 540 - 1.
        EXPECT_EQ(Word(Seq::SCSR_ImgPixelCount), row.pixelCount) << row.what;
        // The values equal 125,000,000 divided by the rate, cut to a whole number: 60 gives
        // 2083333. With two fields the rate counts double, so 25 frames give 2500000 instead of
        // 5000000.
        EXPECT_EQ(Word(Seq::SCSR_FrameRate), row.framePeriod) << row.what;
        // One less than the frames asked for: 10 gives 9 and 1 gives 0. A request for 0 comes out
        // as 0xFFFFFFFF.
        EXPECT_EQ(Word(Seq::SCSR_FramesToSend), row.framesToSend) << row.what;
        EXPECT_EQ(Word(Seq::SCSR_LineHeader), 2u) << row.what;
        // The controller remembers the scan mode, which it needs later to turn the counted fields
        // into frames.
        EXPECT_EQ(control.ScanMode(), row.details.ScanMode) << row.what;
    }
}

TEST_F(SequencerControl, ImageHeaderIsTheRectangularHeaderByteByByte) {
    // The sizes and offsets differ in their bytes, so swapped or shifted fields show up in the
    // comparison.
    ImageBufferDetails details = Details(0x12345, 0x678, Pif(2, DATA_TYPE_BAYER, 3));
    details.XOffset = 0x0A0B0C;
    details.YOffset = 0x10;
    // Just the low half fits into the header: bytes 21 and 22 hold 0x12 and 0x34, and 0xABCD is
    // dropped.
    details.tapGeometry = 0xABCD1234;
    Seq control(Grabber().hwHandle, kCamera, nullptr, 0, false, true);
    ASSERT_EQ(control.stream_set_control_format(details, 0, false, 60.0), FGSTATUS_OK);
    // Bytes 16 to 18 are the line length: 0x12345 samples of 10 bits make 745650 bits, which need
    // 23302 words, or 0x5B06.
    const uint8_t expected[24] = {0x01, 0x01, 0, 0,    0x01, 0x23, 0x45, 0x0A, 0x0B, 0x0C, 0x00, 0x06,
                                  0x78, 0,    0, 0x10, 0x00, 0x5B, 0x06, 0x03, 0x32, 0x12, 0x34, 0};
    for (uint32_t at = 0; at < 24; ++at) EXPECT_EQ(HeaderByte(at), expected[at]) << "byte " << at;
}

TEST_F(SequencerControl, RefusalsLeaveTheRegistersTheyReached) {
    Seq control(Grabber().hwHandle, kCamera, nullptr, 0, false, true);
    // A pattern unlike any value the format call would write, so a comparison with it shows
    // whether a register was reached.
    Fill(0xA5A5A5A5);
    const std::vector<uint32_t> before = Sequencer();
    EXPECT_EQ(control.stream_set_control_format(Details(8, 4, Pif(1, DATA_TYPE_MONO)), 0, false, 60.0),
              FGSTATUS_CONFIG_NOT_LOADED);
    EXPECT_EQ(Sequencer(), before) << "width below 16 with the new sequencer: nothing written";
    // Zero and negative rates have no period, and 0.001 would need 125,000,000,000 ticks, more
    // than 32 bits can hold.
    for (double rate : {0.0, -5.0, 0.001}) {
        EXPECT_EQ(control.stream_set_control_format(Details(64, 4, Pif(1, DATA_TYPE_MONO)), 0, false, rate),
                  FGSTATUS_INVALID_VALUE)
            << rate;
        EXPECT_EQ(Sequencer(), before) << "a rate with no 32-bit frame period: nothing written";
    }
    Seq old(Grabber().hwHandle, kCamera, nullptr, 0, false, false);
    EXPECT_EQ(old.stream_set_control_format(Details(8, 4, Pif(1, DATA_TYPE_MONO)), 0, false, 60.0), FGSTATUS_OK)
        << "the old sequencer takes narrow frames";
    Fill(0xA5A5A5A5);
    // A known type with an unhandled subtype, and an unknown type. Both are found after the
    // control word is written, so a refusal does not mean that the sequencer is unchanged.
    for (VIDEO_PIXELIF pif : {Pif(1, DATA_TYPE_YCBCR601, 0), Pif(1, 9)}) {
        EXPECT_EQ(control.stream_set_control_format(Details(64, 4, pif), 0, false, 60.0), FGSTATUS_CONFIG_NOT_LOADED);
        EXPECT_NE(Word(Seq::SCSR_Control), 0xA5A5A5A5u) << "refused after the control word";
        EXPECT_EQ(Word(Seq::SCSR_ImgWidth), 0xA5A5A5A5u) << "and before the geometry";
    }
}

TEST_F(SequencerControl, EnableResetStatusAndCounters) {
    Seq control(Grabber().hwHandle, kCamera, nullptr, 0, true, true);
    // The sequencer has a single channel, so any index, here 3, leads to channel 0.
    EXPECT_EQ(control.getStreamChannel(3), 0u);
    EXPECT_EQ(control.getStreamChannelCount(), 1u);
    EXPECT_EQ(control.getOperationalStreamChannel(5), 5u);
    uint32_t amount = 0;
    EXPECT_EQ(control.stream_check_supported_amount(0, &amount), FGSTATUS_OK);
    EXPECT_EQ(amount, 1u);

    Fill(0);
    const uint32_t control0 = 0x1180160;
    // WriteRegs takes a pointer to non-const words, hence the cast.
    ASSERT_EQ(WriteRegs(0, Seq::SEQUENCER_0_CSR_ADDR, Seq::SCSR_Control, 1, const_cast<uint32_t*>(&control0)),
              FGSTATUS_OK);
    // The steps build on each other and must run in this order: bit 0 is enable and bit 1 is
    // reset. Turning reset on also drops the enable left by the first step, while the other
    // control bits stay as they were.
    const struct {
        const char* what;
        std::function<FGSTATUS()> operation;
        uint32_t control;
    } steps[] = {
        {"prepare start enables", [&] { return control.PrepareDmaStart(0); }, control0 | 1},
        {"reset on clears enable", [&] { return control.stream_reset(0, true); }, control0 | 2},
        {"reset off", [&] { return control.stream_reset(0, false); }, control0},
        {"enable", [&] { return control.stream_enable(0); }, control0 | 1},
        {"disable", [&] { return control.stream_disable(0); }, control0},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(step.operation(), FGSTATUS_OK) << step.what;
        EXPECT_EQ(Word(Seq::SCSR_Control), step.control) << step.what;
    }

    uint32_t status = Seq::kStatusActive;
    ASSERT_EQ(WriteRegs(0, Seq::SEQUENCER_0_CSR_ADDR, Seq::SCSR_Status, 1, &status), FGSTATUS_OK);
    // Presets opposite to the expected answers, so that a read which stores nothing would fail the
    // test.
    uint32_t active = 0, done = 7;
    EXPECT_EQ(control.stream_read_active(0, &active), FGSTATUS_OK);
    EXPECT_EQ(control.stream_read_done(0, &done), FGSTATUS_OK);
    EXPECT_EQ(active, 1u);
    EXPECT_EQ(done, 0u);
    // PrepareDmaStop waits for the done bit, so the test sets it beforehand and the first poll
    // ends the wait.
    status = Seq::kStatusDone;
    ASSERT_EQ(WriteRegs(0, Seq::SEQUENCER_0_CSR_ADDR, Seq::SCSR_Status, 1, &status), FGSTATUS_OK);
    EXPECT_EQ(control.PrepareDmaStop(0), FGSTATUS_OK) << "done already: one poll";

    uint32_t frames = 41;
    ASSERT_EQ(WriteRegs(0, Seq::SEQUENCER_0_CSR_ADDR, Seq::SCSR_FrameCounter, 1, &frames), FGSTATUS_OK);
    EXPECT_EQ(control.stream_read_frame_counter(0), 41u);
    // The format call changes the scan mode but not the counter, which still holds 41 fields: 20
    // whole frames, with the odd field left out.
    ASSERT_EQ(control.stream_set_control_format(Details(64, 4, Pif(1, DATA_TYPE_MONO), 1), 0, false, 60.0),
              FGSTATUS_OK);
    EXPECT_EQ(control.stream_read_frame_counter(0), 20u) << "two fields a frame";
    EXPECT_EQ(control.reset_statistics_counters(0), FGSTATUS_OK);
    EXPECT_EQ(Word(Seq::SCSR_FrameCounter), 0u);
    EXPECT_EQ(control.log_debug_info(), FGSTATUS_OK);

    // The decoder-side operations succeed without touching the sequencer.
    const std::vector<uint32_t> before = Sequencer();
    uint32_t untouched = 0x5A5A5A5A;
    uint32_t words[StreamControl::kStatusWords] = {};
    ImageBufferDetails details;
    EXPECT_EQ(control.configure_stream_decoder(0, 1, 1), FGSTATUS_OK);
    EXPECT_EQ(control.configure_stream_line_pixels(0, 64, 4, 64, 0x101, 8), FGSTATUS_OK);
    EXPECT_EQ(control.read_stream_status(0, words, 0), FGSTATUS_OK);
    EXPECT_EQ(control.imgProccess_get_bayer_control(0, &untouched), FGSTATUS_OK);
    EXPECT_EQ(control.update_parameters(details), FGSTATUS_OK);
    // The Bayer control read reports success but leaves its output alone, so callers need a preset
    // of their own.
    EXPECT_EQ(untouched, 0x5A5A5A5Au);
    EXPECT_EQ(Sequencer(), before);
}

TEST_F(SequencerControl, UnreadableSequencerIsReported) {
    // A camera handle that leads to no grabber, so each register access fails.
    Seq control(Grabber().hwHandle, 0xFFFFFFFF, nullptr, 0, false, true);
    uint32_t active = 0, done = 0;
    EXPECT_EQ(control.stream_enable(0), FGSTATUS_HARDWARE_ERROR);
    EXPECT_EQ(control.stream_reset(0, true), FGSTATUS_HARDWARE_ERROR);
    EXPECT_NE(control.stream_read_active(0, &active), FGSTATUS_OK);
    EXPECT_NE(control.stream_read_done(0, &done), FGSTATUS_OK);
    // After a failed read both outputs are non-zero and would pass for active and done, so callers
    // have to check the status first.
    EXPECT_EQ(active, 0xFFFFFFFFu);
    EXPECT_EQ(done, 0xFFFFFFFFu);
    // This call returns no status: 0 can mean either no frames or a failed read.
    EXPECT_EQ(control.stream_read_frame_counter(0), 0u);
    EXPECT_EQ(control.PrepareDmaStop(0), FGSTATUS_OK) << "a failed poll ends the wait";
    EXPECT_EQ(control.log_debug_info(), FGSTATUS_CONFIG_NOT_LOADED);
}

}  // namespace
}  // namespace StreamControl_test
