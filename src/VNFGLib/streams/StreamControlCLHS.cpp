/*
 * Drives a camera's stream decoders on a board with eight of them per grabber, by handing the base
 * controller a different register table and replacing the operations whose layout or meaning
 * differs. Calls that name a channel go straight to its decoder; for kNoChannel, ForChannels walks
 * the camera's channels, while the read-back calls answer from the first channel alone. The
 * underscore methods then do the register work on the decoder base they are given. The section
 * mode, fixed at construction, shapes both the section counts and the linescan control bits. The
 * two acquisition filter functions stand apart: they take a board handle and use no controller
 * state.
 */
#include "streams/StreamControlCLHS.h"

#include "VNHWRegisters.h"
#include "VNSettings.h"
#include "core/FGLibLogger.h"
#include "records/Handles.h"
#include "streams/VNFG_regs_interface.h"

static VNPocoLogger* VNLOG_FILE_LOGGER = InitLogger(nullptr, "stream_regs", VNLOG_LEVEL_INHERIT);

namespace {

constexpr uint32_t kDecoderBase = 0x408000;
constexpr uint32_t kDecoderStride = 0x1000;
constexpr uint32_t kDecoderChannels = 8;
// The enable bit 0x8 and the reset bit 0x4 of this board's control word, as set in Registers().
constexpr uint32_t kResetAndEnable = 0xC;
constexpr uint32_t kClhsStreamDefaultLinescanThreshold = 3;
// Marks a setting as absent, so all ones cannot be used as a real override value.
constexpr uint32_t kClhsStreamNotSet = 0xFFFFFFFF;

// Each 32-bit filter word carries 16 filter bits in its low half, so index / 16 picks the word and
// FilterBit the bit: index 35 is bit 3 of the word at offset 8 from kFilterWords.
uint64_t FilterWordAddress(uint32_t decoder, uint32_t index) {
    return uint64_t{decoder} + StreamControlCLHS::kFilterWords + (index >> 4) * 4;
}

uint32_t FilterBit(uint32_t index) { return uint32_t{1} << (index & 15); }

uint32_t ClhsStreamSetting(const char* key, uint32_t fallback) {
    // Starts as the fallback, so a lookup that stores nothing still returns a defined value.
    uint32_t value = fallback;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, key, value, fallback, true, nullptr);
    return value;
}

}  // namespace

// An offset of kAbsentRegister lets shared code go on writing that register: the access succeeds
// without reaching the board. latencyReset has the same offset as statistics0, so a write there
// lands on the first statistics word.
StreamDecoderRegs StreamControlCLHS::Registers() {
    StreamDecoderRegs regs;
    regs.control = 0x00;
    regs.statistics0 = 0x30;
    regs.statistics1 = 0x34;
    regs.statistics2 = 0x38;
    regs.statistics3 = 0x3C;
    regs.statistics4 = 0x40;
    regs.decoderConfig = 0x70;
    regs.lineSamples = 0x0C;
    regs.pixelFormat = 0x08;
    regs.lineBytes = 0x68;
    regs.threshold = 0x10;
    regs.statistics5 = kAbsentRegister;
    regs.statistics6 = kAbsentRegister;
    regs.arbiterSelect = kAbsentRegister;
    regs.latencyReset = 0x30;
    regs.imageProcessingApply = kAbsentRegister;
    regs.enableBit = 0x8;
    regs.resetBit = 0x4;
    regs.testDmaBit = 0x10;
    regs.linescanBit = 0x40;
    return regs;
}

// The register table goes to the base constructor, which runs before m_sectionMode is set.
StreamControlCLHS::StreamControlCLHS(VNHWHANDLE board, CAMHANDLE camera, const uint8_t* channels, uint32_t count,
                                     bool imageProcessingAvailable, uint32_t sectionMode)
    : StreamControl(board, camera, channels, count, imageProcessingAvailable, Registers()),
      m_sectionMode(sectionMode) {}

// Channel 3 gives 0x40B000; a channel of 8 or more gives kNoDecoder, which callers must test
// before adding an offset.
uint32_t StreamControlCLHS::get_decoder_addr(uint32_t channel) {
    return channel < kDecoderChannels ? kDecoderBase + channel * kDecoderStride : kNoDecoder;
}

// A channel without a decoder reads as 0, the same as a cleared filter bit.
void StreamControlCLHS::imageAcquisitionFilterReadValue(VNHWHANDLE board, uint32_t channel, uint32_t index,
                                                        uint32_t* value) {
    uint32_t word = 0;
    const uint32_t decoder = get_decoder_addr(channel);
    if (decoder != kNoDecoder) VNHW_RegisterRead(board, FilterWordAddress(decoder, index), &word, 1);
    *value = (word & FilterBit(index)) != 0 ? 1 : 0;
}

void StreamControlCLHS::imageAcquisitionFilterWriteValue(VNHWHANDLE board, uint32_t channel, uint32_t index,
                                                         uint32_t value) {
    const uint32_t decoder = get_decoder_addr(channel);
    if (decoder == kNoDecoder) return;
    const uint64_t address = FilterWordAddress(decoder, index);
    uint32_t word = 0;
    VNHW_RegisterRead(board, address, &word, 1);
    // Any non-zero value sets the bit. The word is read first because it also holds the bits of 15
    // other indexes, which must survive the write.
    word = value != 0 ? word | FilterBit(index) : word & ~FilterBit(index);
    VNHW_RegisterWrite(board, address, &word, 1);
}

// Returns the stored channel without consulting m_channelOverwrite. The second bound protects the
// fixed array should the count exceed kMaxChannels.
uint32_t StreamControlCLHS::getStreamChannel(uint32_t index) const {
    if (index >= m_streamChannelCount || index >= kMaxChannels) return kNoChannel;
    return m_streamChannels[index];
}

// Together with getStreamVerticalSections this gives the section grid. Modes 0 and 1 put the
// channels side by side and mode 3 stacks them; mode 2 makes 2x2 of four channels and two across
// by four down of eight.
uint32_t StreamControlCLHS::getStreamHorizontalSections() const {
    const uint32_t count = getStreamChannelCount();
    switch (m_sectionMode) {
    case 0:
    case 1: return count;
    case 2: return (count == 1 || count == 2 || count == 4 || count == 8) ? 2 : 1;
    default: return 1;
    }
}

uint32_t StreamControlCLHS::getStreamVerticalSections() const {
    const uint32_t count = getStreamChannelCount();
    if (m_sectionMode == 2) return count == 4 ? 2 : count == 8 ? 4 : 1;
    if (m_sectionMode == 3) return count;
    return 1;
}

FGSTATUS StreamControlCLHS::stream_check_supported_amount(uint32_t, uint32_t* amount) {
    if (amount == nullptr) return FGSTATUS_INVALID_VALUE;
    *amount = kSupportedStreams;
    return FGSTATUS_OK;
}

FGSTATUS StreamControlCLHS::stream_reset_decoder_parameters(uint32_t handle) {
    // The decoders of the handle's grabber: a board-wide controller, built
    // before any camera is open, has no grabber of its own.
    const uint8_t grabber = static_cast<uint8_t>(GrabberIndexOfHandle(handle));
    // Covers all eight decoders of the grabber, not just this controller's channels, so another
    // camera streaming there loses its enable bit too. The first failure ends the loop and leaves
    // the later decoders as they were.
    for (uint32_t channel = 0; channel < kDecoderChannels; ++channel) {
        uint32_t control = 0;
        FGSTATUS status = ReadRegs(grabber, get_decoder_addr(channel), m_regs.control, 1, &control);
        if (status != FGSTATUS_OK) return LogFailure(1133, status);
        control &= ~kResetAndEnable;
        status = WriteRegs(grabber, get_decoder_addr(channel), m_regs.control, 1, &control);
        if (status != FGSTATUS_OK) return LogFailure(1136, status);
    }
    return FGSTATUS_OK;
}

// A named channel is not checked against the camera's own list, and its failure is returned
// without the log message. For kNoChannel the first failure stops the walk, and channels already
// handled keep their change.
FGSTATUS StreamControlCLHS::ForChannels(uint32_t channel, int message, const ChannelOperation& operation) {
    if (channel != kNoChannel) return operation(DecoderOf(channel), channel);
    for (uint32_t i = 0; i < getStreamChannelCount() && i < kMaxChannels; ++i) {
        const FGSTATUS status = operation(DecoderOf(m_streamChannels[i]), m_streamChannels[i]);
        if (status != FGSTATUS_OK) return LogFailure(message, status);
    }
    return FGSTATUS_OK;
}

// One result cannot describe several channels, so kNoChannel reports the first channel's state,
// not a combination.
FGSTATUS StreamControlCLHS::stream_read_active(uint32_t channel, uint32_t* active) {
    if (channel != kNoChannel) return _stream_read_active(DecoderOf(channel), channel, active);
    const uint32_t first = getStreamChannel(0);
    return LogFailure(1205, _stream_read_active(DecoderOf(first), first, active));
}

FGSTATUS StreamControlCLHS::stream_read_done(uint32_t channel, uint32_t* done) {
    if (channel != kNoChannel) return _stream_read_done(DecoderOf(channel), channel, done);
    const uint32_t first = getStreamChannel(0);
    return LogFailure(1224, _stream_read_done(DecoderOf(first), first, done));
}

FGSTATUS StreamControlCLHS::imgProccess_get_bayer_control(uint32_t channel, uint32_t* control) {
    const uint32_t target = channel != kNoChannel ? channel : getStreamChannel(0);
    return _imgProccess_get_bayer_control(DecoderOf(target), target, control);
}

// Touches the reset bit alone; this code releases the reset only through a second call with `on`
// false.
FGSTATUS StreamControlCLHS::_stream_reset(uint32_t decoder, uint32_t, bool on) {
    return ChangeControl(decoder, on ? m_regs.resetBit : 0, on ? 0 : m_regs.resetBit);
}

FGSTATUS StreamControlCLHS::_configure_stream_decoder(uint32_t decoder, uint32_t channel, uint32_t streamId,
                                                      uint32_t linkMask) {
    // With this setting on, the caller's mask is dropped and each channel listens to the link of
    // its own number: channel 2 gets 0x4.
    if (ClhsStreamSetting("IndividualCameraChannelLinkMask", 0) != 0) {
        linkMask = 1u << (channel & 31);
        VNLOG(Poco::Message::PRIO_WARNING,
              "IndividualCameraChannelLinkMask parameter is set, LinkMask value for channel %u is 0x%X", channel,
              linkMask);
    }
    // The stream id sits above an 8-bit link mask: id 2 with mask 0xF gives 0x20F. The whole word
    // is replaced, so a stream id override written by _configure_stream_line_pixels survives only
    // if that runs afterwards.
    FGSTATUS status = Write(decoder, m_regs.decoderConfig, (streamId << 8) | linkMask);
    if (status != FGSTATUS_OK) return LogFailure(989, status);
    // Absent in this board's table, so this write succeeds without effect.
    status = Write(decoder, m_regs.arbiterSelect, linkMask);
    if (status != FGSTATUS_OK) return LogFailure(993, status);
    // Every decoder of the camera gets the same one-hot word, naming the camera's first channel.
    status = Write(decoder, kMasterChannel, 1u << (m_streamChannels[0] & 31));
    if (status != FGSTATUS_OK) return LogFailure(996, status);
    if (isImageProcessingAvailable()) return LogFailure(1002, Write(ImageProcessingBlock(channel), kIpLink, linkMask));
    return FGSTATUS_OK;
}

// The register takes the value divided by 16 and rounded down: 100 becomes 6, and anything below
// 16 becomes 0.
FGSTATUS StreamControlCLHS::_set_threshold(uint32_t decoder, uint32_t, uint32_t value) {
    return Write(decoder, m_regs.threshold, value >> 4);
}

FGSTATUS StreamControlCLHS::_configure_stream_line_pixels(uint32_t decoder, uint32_t channel, uint32_t samples,
                                                          uint32_t height, uint32_t pixels, uint32_t pixelFormat,
                                                          uint32_t bits) {
    const uint32_t overrideId = ClhsStreamSetting("OverrideStreamIdRuntime", kClhsStreamNotSet);
    uint32_t threshold = ClhsStreamSetting("Stream.LinescanHeightThreshold-Overwrite", kClhsStreamNotSet);
    if (threshold == kClhsStreamNotSet) threshold = kClhsStreamDefaultLinescanThreshold;
    const bool forceSkipRowMarker = ClhsStreamSetting("Stream.ForceSkipRowMarker", 0) != 0;
    FGSTATUS status;
    if (overrideId != kClhsStreamNotSet) {
        uint32_t config = 0;
        if ((status = Read(decoder, m_regs.decoderConfig, &config)) != FGSTATUS_OK) return LogFailure(912, status);
        // Replaces the stream id byte alone, keeping the link mask below it; override bits above
        // the low eight are dropped.
        config = (config & ~0xFF00u) | ((overrideId & 0xFF) << 8);
        if ((status = Write(decoder, m_regs.decoderConfig, config)) != FGSTATUS_OK) return LogFailure(915, status);
    }
    if ((status = Write(decoder, m_regs.lineSamples, samples)) != FGSTATUS_OK) return LogFailure(918, status);
    if ((status = Write(decoder, m_regs.pixelFormat, pixelFormat)) != FGSTATUS_OK) return LogFailure(919, status);
    // Pads the line to whole 32-bit words: 1000 pixels of 10 bits are 1250 bytes, written as 1252.
    const uint32_t lineBytes = ((pixels * bits / 8) + 3) & ~3u;
    if ((status = Write(decoder, m_regs.lineBytes, lineBytes)) != FGSTATUS_OK) return LogFailure(925, status);
    uint32_t control = 0;
    if ((status = Read(decoder, m_regs.control, &control)) != FGSTATUS_OK) return LogFailure(927, status);
    // Heights up to and including the threshold count as linescan: with the default of 3, height 3
    // sets the linescan bit and height 4 clears it. The other control bits, enable among them, are
    // carried over from the read.
    if (height > threshold) {
        control &= ~(m_regs.linescanBit | kSkipRowMarker);
    } else {
        control |= m_regs.linescanBit;
        if (forceSkipRowMarker || m_sectionMode == 0) control |= kSkipRowMarker;
    }
    if ((status = Write(decoder, m_regs.control, control)) != FGSTATUS_OK) return LogFailure(944, status);
    if (isImageProcessingAvailable()) {
        // Counted from samples rather than pixels and rounded up to whole bytes, not words: 1001
        // samples of 10 bits give 1252.
        const uint32_t width = (samples * bits + 7) / 8;
        status = Write(ImageProcessingBlock(channel), kIpLineWidth, width);
        if (status != FGSTATUS_OK) return LogFailure(952, status);
        VNLOG(Poco::Message::PRIO_DEBUG, "Image processing %u (0x%X): DWidth=%u", channel,
              ImageProcessingBlock(channel), width);
    }
    return FGSTATUS_OK;
}

// `words` must have room for kStatusWords (14) entries, read in one block from 0x30 through 0x64.
FGSTATUS StreamControlCLHS::_read_stream_status(uint32_t decoder, uint32_t, uint32_t* words, uint32_t) {
    const FGSTATUS status = ReadRegs(m_grabberIndex, decoder, m_regs.statistics0, kStatusWords, words);
    if (status != FGSTATUS_OK) return LogFailure(961, status);
    // Entries 6, 12 and 13 are overwritten with copies of words 4 and 5, so their raw register
    // contents do not reach the caller.
    words[6] = words[4];
    words[13] = words[4];
    words[12] = words[5];
    return FGSTATUS_OK;
}

// Uses this board's own reset register, which StreamDecoderRegs has no field for.
FGSTATUS StreamControlCLHS::_reset_statistics_counters(uint32_t decoder, uint32_t) {
    return Write(decoder, kStatisticsReset, 1);
}
