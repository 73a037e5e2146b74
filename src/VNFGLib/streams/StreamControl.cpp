/*
 * Programs a grabber's stream decoders, together with the arbiter and image-processing block that
 * go with them, by register reads and writes. A public method takes a channel number, turns it
 * into a decoder address, usually through ForChannels, and hands both to the underscore method
 * that does the register work; StreamFailed logs a failing step by number and passes its status
 * on. Callers first resolve the channel with getStreamChannel and getOperationalStreamChannel,
 * which share an override cached by the constructor and refreshed by update_parameters. Control
 * bits change by read, modify and write, so two such calls must not overlap on one decoder.
 */
#include "streams/StreamControl.h"

#include "ArbiterController.h"
#include "VNHWControllerAccess.h"
#include "VNHWDmaStream.h"
#include "VNHWService.h"
#include "VNSettings.h"
#include "core/FGLibLogger.h"
#include "core/StatusCodes.h"
#include "device/VNFG_Device.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/GrabberTable.h"
#include "records/Handles.h"
#include "streams/VNFG_regs_interface.h"

static VNPocoLogger* VNLOG_FILE_LOGGER = InitLogger(nullptr, "stream_regs", VNLOG_LEVEL_INHERIT);

namespace {

// Stands for a setting nobody has given. Zero cannot play that part, since 0 is a usable channel,
// stream id and threshold.
constexpr uint32_t kStreamNotSet = 0xFFFFFFFF;
constexpr uint32_t kMaxArbiterSearch = 8;
constexpr uint32_t kMaxResetStreams = 16;
// With this default, frames of up to 2 lines get the linescan bit and a frame of 3 lines does not.
constexpr uint32_t kDefaultLinescanThreshold = 2;

uint32_t StreamSetting(VNSettings::FeatureType type, const char* key, uint32_t fallback,
                       const char* description = nullptr) {
    // The result of Get is not examined: the value starts out as the fallback, so a lookup that
    // leaves it untouched still returns something usable.
    uint32_t value = fallback;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, type, key, value, fallback, true, description);
    return value;
}

// Evaluated once, during static initialisation, so changing the setting has no effect on a process
// that has already loaded this code.
const bool s_useMasterLink =
    StreamSetting(VNSettings::FT_DEBUG, "Stream.UseMasterLinkAsStreamChannel", 0,
                  "Not recommended - used only for debugging Feature #2767 (access the same grabber from different "
                  "processes)") != 0;

// "Exit, Returning error _status" with the step's number, when `status`
// failed; the status passes through.
// `name` is the status as the message names it.
FGSTATUS StreamFailed(int step, FGSTATUS status, const char* name = "_status") {
    // Success logs nothing, which lets a method wrap its last register write in this call and
    // return the result directly.
    if (status != FGSTATUS_OK)
        VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(VNLOG_FILE_LOGGER, "StreamControl",
                                                "[%d]: Exit, Returning error %s (0x%X)", step, name, status);
    return status;
}

}  // namespace

FGSTATUS StreamControl::LogFailure(int message, FGSTATUS status) { return StreamFailed(message, status); }

// Packs the channels into nibbles from the top down, the last one ending in bits 28 to 31, then
// repeats short lists until the word is full. Channels {2, 3} give 0x20000000, then 0x32000000;
// the two-channel step makes it 0x32320000 and the four-channel step 0x32323232. A single channel
// 5 passes through all three steps and ends as 0x55555555. Three channels are not repeated: {1, 2,
// 3} stays 0x32100000. An empty list gives 0.
uint32_t StreamLinkOrder(const uint8_t* channels, uint64_t count) {
    // The caller's count can exceed the array that holds the channels, so the loop is bounded by
    // the array's size.
    const uint64_t stored = count < StreamControl::kMaxChannels ? count : StreamControl::kMaxChannels;
    uint32_t order = 0;
    for (uint64_t i = 0; i < stored; ++i) order = (order >> 4) | (uint32_t{channels[i] & 0xFu} << 28);
    uint64_t effective = count;
    if (effective == 1) {
        order |= (order >> 4) & 0x0F000000u;
        effective = 2;
    }
    if (effective == 2) {
        order |= (order >> 8) & 0x00FF0000u;
        effective = 4;
    }
    if (effective == 4) order |= order >> 16;
    return order;
}

// The board's base addresses and arbiter are fetched before the camera is checked. A controller
// built with an invalid camera therefore still has what stream_reset_decoder_parameters needs,
// though it has no grabber index, channel list or channel mask from here.
StreamControl::StreamControl(VNHWHANDLE board, CAMHANDLE camera, const uint8_t* channels, uint32_t count,
                             bool imageProcessingAvailable, const StreamDecoderRegs& regs)
    : m_hwHandle(board),
      m_cameraHandle(camera),
      m_imageProcessingAvailable(imageProcessingAvailable),
      m_regs(regs),
      m_streamChannelCount(count) {
    m_decoderBase = VNHW_DecoderAddress(board);
    m_hostIpBase = VNHW_HostIPAddress(board);
    m_arbiter = VNHW_ArbiterController(board);
    m_csrBase = VNHW_FG_CSR_Address(board);
    m_streamCheckActiveTimeout = StreamSetting(VNSettings::FT_CONF, "Stream.StreamCheckActiveTimeout", 1000);
    ReadChannelOverwrite();
    if (!CameraValid(camera)) {
        VNLOG(Poco::Message::PRIO_ERROR, "Camera 0x%X invalid", camera);
        return;
    }
    m_grabberIndex = static_cast<uint8_t>(GrabberIndexOfHandle(camera));
    bool sharing = false;
    // If the query fails, the member keeps its initial value instead of taking an unconfirmed
    // answer.
    if (VNHW_IsInterProcessSharingSupported(board, &sharing) == HW_OK) m_interProcessSharing = sharing;
    // Each channel contributes a bit to the mask, but only the first kMaxChannels are stored for
    // the link order. Channels 0 and 2 give mask 0x5; the & 31 keeps the shift within the word.
    for (uint32_t i = 0; i < count; ++i) {
        if (i < kMaxChannels) m_streamChannels[i] = channels[i];
        m_channelMask |= 1u << (channels[i] & 31);
    }
}

// Any derived part is already destroyed at this point, so the qualified calls name the versions
// that run. Without a channel, getStreamChannel gives kNoChannel and the reset does nothing.
StreamControl::~StreamControl() { StreamControl::Uninit(StreamControl::getStreamChannel(0)); }

FGSTATUS StreamControl::Init(uint32_t channel) {
    _ResetConfiguration(channel);
    m_initialized.store(true);
    return FGSTATUS_OK;
}

FGSTATUS StreamControl::Uninit(uint32_t channel) {
    // The exchange lets one caller alone do the reset per Init: the destructor's call after an
    // explicit Uninit leaves the registers as they are.
    if (m_initialized.exchange(false)) _ResetConfiguration(channel);
    return FGSTATUS_OK;
}

FGSTATUS StreamControl::Release() {
    VNLoggerScopeHandler<char> scope(VNLOG_FILE_LOGGER, "[72]", "Release", Poco::Message::PRIO_DEBUG, nullptr);
    return FGSTATUS_OK;
}

// Relaxed ordering is enough because the override is a single word and no other data is published
// with it.
void StreamControl::ReadChannelOverwrite() {
    m_channelOverwrite.store(StreamSetting(VNSettings::FT_DEBUG, "Stream.streamChannelIndex-Overwrite", kStreamNotSet),
                             std::memory_order_relaxed);
}

// Each check guards the next: the grabber index is bounded before FG_HANDLES is indexed, and the
// camera index before the camera array is.
bool StreamControl::CameraValid(CAMHANDLE camera) {
    if (IsNullOrInvalidHandle(camera)) return false;
    const uint32_t grabberIndex = GrabberIndexOfHandle(camera);
    if (grabberIndex >= VN_MAX_GRABBERS) return false;
    const FG_HANDLE_INFO& grabber = FG_HANDLES[grabberIndex];
    // The handle counts cameras from 1 in bits 8 to 15, so a field of 3 means index 2. A field of
    // 0 wraps to 0xFFFFFFFF and fails the range checks below.
    const uint32_t cameraIndex = ((camera >> 8) & 0xFF) - 1;
    return grabber.HasValidHardwareHandle() && cameraIndex < grabber.info.maxCameras && cameraIndex < VN_MAX_CAMERAS &&
           grabber.cameras[cameraIndex].cameraHandle != 0xFFFFFFFF;
}

// Takes both the board's support and the debug setting; the setting defaults to 0, so shared mode
// is normally off.
bool StreamControl::SharedBoardMode() const { return m_interProcessSharing && s_useMasterLink; }

// Looks the link up on first use and keeps it; while a value is cached the camera record is not
// consulted again. A failed lookup is not cached, so a later call can still succeed once the
// camera is valid.
uint32_t StreamControl::MasterLinkChannel() const {
    uint32_t cached = m_masterLinkChannel.load();
    if (cached != kNoChannel) return cached;
    if (!CameraValid(m_cameraHandle)) return kNoChannel;
    cached =
        FG_HANDLES[GrabberIndexOfHandle(m_cameraHandle)].cameras[CameraIndexOfHandle(m_cameraHandle)].info.masterLink;
    m_masterLinkChannel.store(cached);
    return cached;
}

// The index only decides whether there is a channel at all; the number returned does not depend on
// it. In shared mode it is the camera's master link, otherwise the override if one is set,
// otherwise the camera's own index. With camera index 2, no override gives 2 and an override of 5
// gives 5.
uint32_t StreamControl::getStreamChannel(uint32_t index) const {
    if (index >= m_streamChannelCount) return kNoChannel;
    uint32_t channel;
    if (SharedBoardMode()) {
        channel = MasterLinkChannel();
        if (channel == kNoChannel) {
            StreamFailed(139, FGSTATUS_UNKNOWN_HANDLE, "FGSTATUS_UNKNOWN_HANDLE");
            return kNoChannel;
        }
    } else {
        // The override as the last configuration read it.
        const uint32_t overwrite = m_channelOverwrite.load(std::memory_order_relaxed);
        channel = overwrite != kStreamNotSet ? overwrite : CameraIndexOfHandle(m_cameraHandle);
    }
    VNLOG(Poco::Message::PRIO_DEBUG, "returning streamChannel: %u for channel %u", channel, index);
    return channel;
}

// Applies the override last, so it wins over the master link too. The exception is shared mode
// without a master link, which returns kNoChannel before the override is looked at.
uint32_t StreamControl::getOperationalStreamChannel(uint32_t channel) const {
    uint32_t candidate = channel;
    if (SharedBoardMode()) {
        candidate = MasterLinkChannel();
        if (candidate == kNoChannel) {
            StreamFailed(169, FGSTATUS_UNKNOWN_HANDLE, "FGSTATUS_UNKNOWN_HANDLE");
            return kNoChannel;
        }
    }
    // The override as the last configuration read it: the frame path looks
    // the channel up with every frame pointer it hands out.
    const uint32_t overwrite = m_channelOverwrite.load(std::memory_order_relaxed);
    return overwrite != kStreamNotSet ? overwrite : candidate;
}

uint32_t StreamControl::StreamAmount() const { return StreamAmountOf(m_grabberIndex); }

uint32_t StreamControl::StreamAmountOf(uint32_t grabberIndex) const {
    uint32_t amount = 0;
    // A failed read counts as no streams, which makes the arbiter search and the decoder reset
    // loop over nothing instead of over an undefined number.
    if (ReadRegs(static_cast<uint8_t>(grabberIndex), m_csrBase, kCsrStreamAmount, 1, &amount) != FGSTATUS_OK) return 0;
    return amount;
}

// Unlike StreamAmountOf, passes the read's status on, so the caller can tell a failed read from a
// true zero.
FGSTATUS StreamControl::stream_check_supported_amount(uint32_t handle, uint32_t* amount) {
    return ReadRegs(static_cast<uint8_t>(GrabberIndexOfHandle(handle)), m_csrBase, kCsrStreamAmount, 1, amount);
}

// Resets a run of decoders starting at channel 0. The number comes from the setting, or from the
// stream-amount register when the setting is 0, and anything above 16 is replaced by the grabber's
// link count: a register reading 0xFFFFFFFF does not lead to billions of resets. The register
// helpers address the board through m_grabberIndex, so it has to be in place before the first of
// them runs.
FGSTATUS StreamControl::stream_reset_decoder_parameters(uint32_t handle) {
    const uint32_t grabber = GrabberIndexOfHandle(handle);
    // A board-wide controller, built before any camera is open, resets the
    // decoders of the handle's grabber.
    if (m_grabberIndex >= VN_MAX_GRABBERS && grabber < VN_MAX_GRABBERS) m_grabberIndex = static_cast<uint8_t>(grabber);
    uint32_t streams = StreamSetting(VNSettings::FT_CONF, "FG_STREAM_AMOUNT", 0);
    VNLOG(Poco::Message::PRIO_INFORMATION, "FG_STREAM_AMOUNT in registry - %u", streams);
    if (streams == 0) {
        streams = StreamAmountOf(grabber);
        VNLOG(Poco::Message::PRIO_INFORMATION, "nSupportedStreams taken from register FG_STREAM_AMOUNT - %u", streams);
    }
    if (streams > kMaxResetStreams) {
        // A handle whose grabber is out of range has no record to ask, and then no decoder is
        // reset.
        const uint32_t links = grabber < VN_MAX_GRABBERS ? FG_HANDLES[grabber].maxAvailableLinks : 0;
        VNLOG(Poco::Message::PRIO_WARNING,
              "nSupportedStreams taken from register FG_STREAM_AMOUNT - %u > 16, replacing it with %u", streams, links);
        streams = links;
    }
    VNLOG(Poco::Message::PRIO_INFORMATION, "Going to reset %u streams", streams);
    for (uint32_t channel = 0; channel < streams; ++channel) _ResetConfiguration(channel);
    return FGSTATUS_OK;
}

FGSTATUS StreamControl::stream_set_control_format(const ImageBufferDetails&, uint32_t, bool, double) {
    return FGSTATUS_OK;
}

uint64_t StreamControl::getStreamLogicalChunkSize(uint64_t /*size*/) const { return 4096; }

FGSTATUS StreamControl::PrepareDmaStart(uint32_t) { return FGSTATUS_OK; }

// Enables the decoder first and then flushes. The flush covers all the controller's channels
// through its mask, not just this one, and its status is the one returned; a failed enable shows
// in the log.
FGSTATUS StreamControl::DmaStarted(uint32_t channel) {
    stream_enable(channel);
    return stream_flush_buffers();
}

FGSTATUS StreamControl::PrepareDmaStop(uint32_t) { return FGSTATUS_OK; }
FGSTATUS StreamControl::DmaStopped(uint32_t) { return FGSTATUS_OK; }
FGSTATUS StreamControl::log_debug_info() { return FGSTATUS_OK; }

uint32_t StreamControl::DecoderOf(uint32_t channel) const { return get_decoder_addr(static_cast<uint8_t>(channel)); }

// Runs the operation once, for the given channel. The operation must finish before this returns,
// because the callers' lambdas capture their arguments by reference.
FGSTATUS StreamControl::ForChannels(uint32_t channel, int /*message*/, const ChannelOperation& operation) {
    return operation(DecoderOf(channel), channel);
}

FGSTATUS StreamControl::stream_enable(uint32_t channel) {
    return ForChannels(channel, 1149, [&](uint32_t d, uint32_t c) { return _stream_enable(d, c); });
}
FGSTATUS StreamControl::stream_disable(uint32_t channel) {
    return ForChannels(channel, 1167, [&](uint32_t d, uint32_t c) { return _stream_disable(d, c); });
}
// Goes straight to the decoder instead of through ForChannels, as imgProccess_get_bayer_control
// does: the one output word holds the answer for one channel.
FGSTATUS StreamControl::stream_read_active(uint32_t channel, uint32_t* active) {
    return _stream_read_active(DecoderOf(channel), channel, active);
}
FGSTATUS StreamControl::stream_test_dma(uint32_t channel, bool on) {
    return ForChannels(channel, 1186, [&](uint32_t d, uint32_t c) { return _stream_test_dma(d, c, on); });
}
FGSTATUS StreamControl::stream_reset(uint32_t channel, bool on) {
    return ForChannels(channel, 1243, [&](uint32_t d, uint32_t c) { return _stream_reset(d, c, on); });
}
FGSTATUS StreamControl::configure_stream_decoder(uint32_t channel, uint32_t streamId, uint32_t linkMask) {
    return ForChannels(channel, 1262,
                       [&](uint32_t d, uint32_t c) { return _configure_stream_decoder(d, c, streamId, linkMask); });
}
FGSTATUS StreamControl::set_threshold(uint32_t channel, uint32_t value) {
    return ForChannels(channel, 1281, [&](uint32_t d, uint32_t c) { return _set_threshold(d, c, value); });
}
FGSTATUS StreamControl::configure_stream_line_pixels(uint32_t channel, uint32_t samples, uint32_t height,
                                                     uint32_t pixels, uint32_t pixelFormat, uint32_t bits) {
    return ForChannels(channel, 1303, [&](uint32_t d, uint32_t c) {
        return _configure_stream_line_pixels(d, c, samples, height, pixels, pixelFormat, bits);
    });
}
FGSTATUS StreamControl::read_stream_status(uint32_t channel, uint32_t* words, uint32_t flag) {
    return ForChannels(channel, 1321, [&](uint32_t d, uint32_t c) { return _read_stream_status(d, c, words, flag); });
}
FGSTATUS StreamControl::reset_statistics_counters(uint32_t channel) {
    return ForChannels(channel, 1357, [&](uint32_t d, uint32_t c) { return _reset_statistics_counters(d, c); });
}
FGSTATUS StreamControl::reset_latency_counter(uint32_t channel) {
    return ForChannels(channel, 1339, [&](uint32_t d, uint32_t c) { return _reset_latency_counter(d, c); });
}
FGSTATUS StreamControl::imgProccess_reset(uint32_t channel, bool on) {
    return ForChannels(channel, 1375, [&](uint32_t d, uint32_t c) { return _imgProccess_reset(d, c, on); });
}
FGSTATUS StreamControl::imgProccess_bayer_enable(uint32_t channel, bool on) {
    return ForChannels(channel, 1393, [&](uint32_t d, uint32_t c) { return _imgProccess_bayer_enable(d, c, on); });
}
FGSTATUS StreamControl::imgProccess_get_bayer_control(uint32_t channel, uint32_t* control) {
    return _imgProccess_get_bayer_control(DecoderOf(channel), channel, control);
}
FGSTATUS StreamControl::imgProccess_configure(uint32_t channel, DEBAYER_INFO info) {
    return ForChannels(channel, 1424, [&](uint32_t d, uint32_t c) { return _imgProccess_configure(d, c, info); });
}

FGSTATUS StreamControl::stream_flush_buffers() {
    const FGSTATUS status = Write(m_hostIpBase, kHostIpFlush, m_channelMask);
    if (status != FGSTATUS_OK) return StreamFailed(779, status);
    VNLOG(Poco::Message::PRIO_DEBUG, "Hw host stream flush channel mask 0x%x", m_channelMask);
    return status;
}

// Refreshes the override before resolving the channel, so that a changed setting takes effect with
// the new geometry and the later frame lookups agree with it. The single steps log their own
// failures.
FGSTATUS StreamControl::update_parameters(ImageBufferDetails& details) {
    ReadChannelOverwrite();
    const uint32_t channel = getOperationalStreamChannel(getStreamChannel(0));
    if (isImageProcessingAvailable()) {
        imgProccess_configure(channel, details.debayer);
        // The Bayer stage is switched on only for a Bayer source that is to be transformed to RGB;
        // any other combination switches it off explicitly, so a former setting does not linger.
        imgProccess_bayer_enable(channel, details.pixelIF.data_type == DATA_TYPE_BAYER && details.TransformFlag &&
                                              details.Transform_PixelIF.data_type == DATA_TYPE_RGB);
    }
    // A section count of 0 is taken as 1, since it divides the width below.
    const uint32_t sections = details.buffHorizontalSections != 0 ? details.buffHorizontalSections : 1;
    // The decoder is told the size of one horizontal section. With 3 colours, a width of 1920 and
    // 2 sections it gets 2880 samples and 960 pixels per line. The last argument is the bits per
    // component: data_width 1 gives 8, 2 gives 10 and 3 gives 12.
    configure_stream_line_pixels(channel, details.nColors * details.Width / sections, details.Height,
                                 details.Width / sections, details.m_pixelIFNumeric,
                                 2 * details.pixelIF.data_width + 6);
    return FGSTATUS_OK;
}

uint32_t StreamControl::LinkOrder() const { return StreamLinkOrder(m_streamChannels, m_streamChannelCount); }

// ---- registers --------------------------------------------------------------

FGSTATUS StreamControl::Read(uint32_t base, uint32_t offset, uint32_t* word) const {
    return ReadRegs(m_grabberIndex, base, offset, 1, word);
}

FGSTATUS StreamControl::Write(uint32_t base, uint32_t offset, uint32_t word) const {
    return WriteRegs(m_grabberIndex, base, offset, 1, &word);
}

// Keeps the control bits that are in neither mask. Clearing comes after setting, so a bit given in
// both ends up 0: 0x0A with set 0x1 and clear 0x8 becomes 0x03. If the read fails nothing is
// written, as the other bits would be lost.
FGSTATUS StreamControl::ChangeControl(uint32_t decoder, uint32_t set, uint32_t clear) const {
    uint32_t control = 0;
    const FGSTATUS read = Read(decoder, m_regs.control, &control);
    if (read != FGSTATUS_OK) return read;
    return Write(decoder, m_regs.control, (control | set) & ~clear);
}

FGSTATUS StreamControl::_stream_enable(uint32_t decoder, uint32_t) {
    // Drops the test-DMA bit in the same write, so that mode does not outlast an enable.
    return StreamFailed(247, ChangeControl(decoder, m_regs.enableBit, m_regs.testDmaBit));
}

FGSTATUS StreamControl::_stream_disable(uint32_t decoder, uint32_t) {
    return StreamFailed(258, ChangeControl(decoder, 0, m_regs.enableBit | m_regs.testDmaBit));
}

FGSTATUS StreamControl::_stream_test_dma(uint32_t decoder, uint32_t, bool on) {
    return StreamFailed(270, ChangeControl(decoder, on ? m_regs.testDmaBit : 0, on ? 0 : m_regs.testDmaBit));
}

FGSTATUS StreamControl::_stream_read_active(uint32_t decoder, uint32_t, uint32_t* active) {
    uint32_t control = 0;
    const FGSTATUS status = Read(decoder, m_regs.control, &control);
    if (status != FGSTATUS_OK) return StreamFailed(288, status);
    *active = (control & m_regs.enableBit) != 0 ? 1 : 0;
    return FGSTATUS_OK;
}

// There is no separate flag behind this: done is the inverse of the enable bit read back from the
// control register.
FGSTATUS StreamControl::_stream_read_done(uint32_t decoder, uint32_t channel, uint32_t* done) {
    uint32_t active = 0;
    const FGSTATUS status = _stream_read_active(decoder, channel, &active);
    if (status != FGSTATUS_OK) return StreamFailed(304, status);
    *done = active == 0 ? 1 : 0;
    return FGSTATUS_OK;
}

// The reset is a level, not a pulse. Whoever calls this with on set must call it again with on
// cleared, as reset_all_on_exeption does. The arbiter's channel follows the decoder, and is left
// alone if the decoder could not be written.
FGSTATUS StreamControl::_stream_reset(uint32_t decoder, uint32_t channel, bool on) {
    uint32_t control = 0;
    FGSTATUS status = Read(decoder, m_regs.control, &control);
    if (status != FGSTATUS_OK) return StreamFailed(317, status);
    control = on ? control | m_regs.resetBit : control & ~m_regs.resetBit;
    status = Write(decoder, m_regs.control, control);
    if (status != FGSTATUS_OK) return StreamFailed(327, status);
    if (m_arbiter == nullptr) return FGSTATUS_OK;
    return StreamFailed(342, VNHW2FGStatus(m_arbiter->ResetChannel(channel, on)));
}

// Writes the stream id and link mask to the decoder, then finds it an arbiter. One that already
// carries the same link mask is shared; otherwise the arbiter with the channel's own number is
// programmed with the mask and the link order.
FGSTATUS StreamControl::_configure_stream_decoder(uint32_t decoder, uint32_t channel, uint32_t streamId,
                                                  uint32_t linkMask) {
    if (StreamSetting(VNSettings::FT_CONF, "IndividualCameraChannelLinkMask", 0) != 0) {
        // The setting replaces the caller's mask with the channel's own link alone: channel 3 gets
        // 0x08.
        linkMask = 1u << (channel & 31);
        VNLOG(Poco::Message::PRIO_WARNING,
              "IndividualCameraChannelLinkMask parameter is set, LinkMask value for channel %u is 0x%X", channel,
              linkMask);
    }
    // The id sits above the low byte that holds the mask: stream id 2 with links 0x3 gives 0x0203.
    const uint32_t config = (streamId << 8) | linkMask;
    FGSTATUS status = Write(decoder, m_regs.decoderConfig, config);
    if (status != FGSTATUS_OK) return StreamFailed(363, status);
    uint32_t linkWord = config;
    if (m_regs.arbiterSelect != kAbsentRegister && m_arbiter != nullptr) {
        // Zero, also the answer when the register cannot be read, skips the search, and the
        // channel's own arbiter is used.
        uint32_t amount = StreamAmount();
        if (amount > kMaxArbiterSearch) amount = kMaxArbiterSearch;
        uint32_t arbiter = channel;
        bool shared = false;
        // An empty mask must not be searched for: _ResetConfiguration leaves idle arbiters with
        // mask 0, and the first of those would look like a match.
        for (uint32_t candidate = 0; candidate < amount && linkMask != 0; ++candidate) {
            uint32_t mask = 0;
            const VNHWSTATUS read = m_arbiter->GetChannelMask(candidate, &mask);
            if (read != HW_OK) return StreamFailed(383, VNHW2FGStatus(read));
            if (mask == linkMask) {
                arbiter = candidate;
                shared = true;
                VNLOG(Poco::Message::PRIO_INFORMATION,
                      "Found matching arbiter %u for decoder 0x%x with same link mask=0x%x", arbiter, decoder,
                      linkMask);
                break;
            }
        }
        // The decoder is pointed at its arbiter in both cases, shared or new; only a new one has
        // its mask and order written below, so the streams already using a shared arbiter are not
        // disturbed.
        status = Write(decoder, m_regs.arbiterSelect, arbiter);
        if (status != FGSTATUS_OK) return StreamFailed(396, status);
        if (!shared) {
            status = VNHW2FGStatus(m_arbiter->SetChannelMask(arbiter, linkMask));
            if (status != FGSTATUS_OK) return StreamFailed(404, status);
            linkWord = LinkOrder();
            status = VNHW2FGStatus(m_arbiter->SetLinkOrder(arbiter, linkWord));
            if (status != FGSTATUS_OK) return StreamFailed(443, status);
            VNLOG(Poco::Message::PRIO_DEBUG, "Configured new arbiter %u for decoder 0x%x for link mask=0x%x", arbiter,
                  decoder, linkMask);
        }
    }
    if (isImageProcessingAvailable()) return StreamFailed(452, Write(ImageProcessingBlock(channel), kIpLink, linkWord));
    return FGSTATUS_OK;
}

FGSTATUS StreamControl::_set_threshold(uint32_t, uint32_t, uint32_t) { return FGSTATUS_OK; }

// Programs what depends on the line and pixel format, in register order, and stops at the first
// failure, leaving the registers written so far with their new values.
FGSTATUS StreamControl::_configure_stream_line_pixels(uint32_t decoder, uint32_t channel, uint32_t samples,
                                                      uint32_t height, uint32_t pixels, uint32_t pixelFormat,
                                                      uint32_t bits) {
    const uint32_t overrideId = StreamSetting(VNSettings::FT_CONF, "OverrideStreamIdRuntime", kStreamNotSet);
    uint32_t threshold = StreamSetting(VNSettings::FT_CONF, "Stream.LinescanHeightThreshold-Overwrite", kStreamNotSet);
    // An overwrite of 0 is a real threshold, not an absent one; it leaves the linescan bit off for
    // every frame with at least one line.
    if (threshold == kStreamNotSet) threshold = kDefaultLinescanThreshold;
    FGSTATUS status;
    if (overrideId != kStreamNotSet) {
        uint32_t config = 0;
        status = Read(decoder, m_regs.decoderConfig, &config);
        if (status != FGSTATUS_OK) return StreamFailed(473, status);
        // Replaces only bits 8 to 15, so the link mask written by _configure_stream_decoder
        // survives: 0x0203 with an override of 5 becomes 0x0503.
        config = (config & ~0xFF00u) | ((overrideId & 0xFF) << 8);
        status = Write(decoder, m_regs.decoderConfig, config);
        if (status != FGSTATUS_OK) return StreamFailed(476, status);
    }
    if ((status = Write(decoder, m_regs.lineSamples, samples)) != FGSTATUS_OK) return StreamFailed(479, status);
    if ((status = Write(decoder, m_regs.pixelFormat, pixelFormat)) != FGSTATUS_OK) return StreamFailed(480, status);
    // Rounds the line up to a multiple of 4 bytes: 1001 pixels of 8 bits are 1001 bytes and give
    // 1004.
    const uint32_t lineBytes = ((pixels * bits / 8) + 3) & ~3u;
    if ((status = Write(decoder, m_regs.lineBytes, lineBytes)) != FGSTATUS_OK) return StreamFailed(486, status);
    uint32_t control = 0;
    if ((status = Read(decoder, m_regs.control, &control)) != FGSTATUS_OK) return StreamFailed(488, status);
    control = height <= threshold ? control | m_regs.linescanBit : control & ~m_regs.linescanBit;
    if ((status = Write(decoder, m_regs.control, control)) != FGSTATUS_OK) return StreamFailed(497, status);
    if (isImageProcessingAvailable()) {
        // Counts samples, not pixels, and rounds up to whole bytes without the padding to 4: 1001
        // samples of 10 bits are 10010 bits and give 1252.
        const uint32_t width = (samples * bits + 7) / 8;
        status = Write(ImageProcessingBlock(channel), kIpLineWidth, width);
        if (status != FGSTATUS_OK) return StreamFailed(505, status);
        VNLOG(Poco::Message::PRIO_DEBUG, "Image processing %u (0x%X): DWidth=%u", channel,
              ImageProcessingBlock(channel), width);
    }
    return FGSTATUS_OK;
}

// Reads kStatusWords consecutive registers starting at statistics0, so the caller's array must
// have room for that many.
FGSTATUS StreamControl::_read_stream_status(uint32_t decoder, uint32_t, uint32_t* words, uint32_t) {
    return StreamFailed(514, ReadRegs(m_grabberIndex, decoder, m_regs.statistics0, kStatusWords, words));
}

FGSTATUS StreamControl::_reset_statistics_counters(uint32_t decoder, uint32_t) {
    const uint32_t counters[] = {m_regs.statistics0, m_regs.statistics1, m_regs.statistics2, m_regs.statistics3,
                                 m_regs.statistics4, m_regs.statistics5, m_regs.statistics6};
    for (size_t i = 0; i < sizeof counters / sizeof counters[0]; ++i) {
        const FGSTATUS status = Write(decoder, counters[i], 0);
        // The step number tells which counter failed: 567 means the third. The counters after it
        // keep their values.
        if (status != FGSTATUS_OK) return StreamFailed(565 + static_cast<int>(i), status);
    }
    return FGSTATUS_OK;
}

FGSTATUS StreamControl::_reset_latency_counter(uint32_t decoder, uint32_t) {
    return StreamFailed(554, Write(decoder, m_regs.latencyReset, 0));
}

// A board without the block is not an error here: the call is logged and reports success, so
// callers need not test for it first.
FGSTATUS StreamControl::_imgProccess_reset(uint32_t, uint32_t channel, bool on) {
    if (!isImageProcessingAvailable()) {
        VNLOG(Poco::Message::PRIO_INFORMATION, "Image processing is not available");
        return FGSTATUS_OK;
    }
    uint32_t control = 0;
    FGSTATUS status = Read(ImageProcessingBlock(channel), kIpControl, &control);
    if (status != FGSTATUS_OK) return StreamFailed(608, status);
    control = on ? control | kIpResetBit : control & ~kIpResetBit;
    return StreamFailed(617, Write(ImageProcessingBlock(channel), kIpControl, control));
}

// Does not test whether the block exists; update_parameters does so before it calls.
FGSTATUS StreamControl::_imgProccess_bayer_enable(uint32_t, uint32_t channel, bool on) {
    uint32_t control = 0;
    FGSTATUS status = Read(ImageProcessingBlock(channel), kIpControl, &control);
    if (status != FGSTATUS_OK) return StreamFailed(627, status);
    control = on ? control | kIpBayerBit : control & ~kIpBayerBit;
    return StreamFailed(633, Write(ImageProcessingBlock(channel), kIpControl, control));
}

FGSTATUS StreamControl::_imgProccess_get_bayer_control(uint32_t, uint32_t channel, uint32_t* control) {
    return StreamFailed(641, Read(ImageProcessingBlock(channel), kIpControl, control));
}

// The four values go to the image-processing block first and the apply write goes to the decoder
// last. A failure on the way returns before it, so an incomplete set is not applied.
FGSTATUS StreamControl::_imgProccess_configure(uint32_t decoder, uint32_t channel, DEBAYER_INFO info) {
    const uint32_t block = ImageProcessingBlock(channel);
    FGSTATUS status;
    if ((status = Write(block, kIpRowsPerSection, info.rowsPerSection)) != FGSTATUS_OK)
        return StreamFailed(652, status);
    if ((status = Write(block, kIpSamplesPerLine, info.samplesPerSectionLine)) != FGSTATUS_OK)
        return StreamFailed(654, status);
    if ((status = Write(block, kIpSegments, info.segmentsPerBuffer)) != FGSTATUS_OK) return StreamFailed(656, status);
    if ((status = Write(block, kIpPixelInterface, info.pixelInterface)) != FGSTATUS_OK)
        return StreamFailed(661, status);
    return StreamFailed(666, Write(decoder, m_regs.imageProcessingApply, 1));
}

// Puts a channel's decoder and arbiter back to an idle state. It uses fixed offsets instead of the
// m_regs table, and does not look at the results of the decoder writes: the status returned is the
// arbiter's, or OK when there is no arbiter. kNoChannel is accepted and ignored, which the
// destructor relies on.
FGSTATUS StreamControl::_ResetConfiguration(uint32_t channel) {
    if (channel == kNoChannel) return FGSTATUS_OK;
    const uint32_t decoder = get_decoder_addr(static_cast<uint8_t>(channel));
    // Writing 0 before and after makes bit 1 rise and fall whatever the register held, and leaves
    // all its other bits cleared as well.
    for (uint32_t pulse : {0u, 2u, 0u}) Write(decoder, 0x00, pulse);
    Write(decoder, 0x18, 0);
    Write(decoder, 0x40, 0);
    Write(decoder, 0x34, channel);
    if (m_arbiter == nullptr) return FGSTATUS_OK;
    // Mask 0 marks the arbiter as unused, so a later _configure_stream_decoder cannot take it for
    // a match.
    FGSTATUS status = VNHW2FGStatus(m_arbiter->SetChannelMask(channel, 0));
    if (status != FGSTATUS_OK) return StreamFailed(716, status);
    return StreamFailed(719, VNHW2FGStatus(m_arbiter->SetLinkOrder(channel, 0)));
}

// Brings the streams and DMA channels of every grabber to a stop as a best effort: no status is
// examined, so one failing board does not keep the rest from being reset. On each grabber the
// streams are stopped before the DMA channels. It borrows the controllers from the global table,
// so they must stay alive while it runs.
void reset_all_on_exeption() {
    constexpr uint32_t kCamerasReset = 16;
    constexpr uint32_t kDmaChannelsReset = 16;
    for (uint32_t g = 0; g < VN_MAX_GRABBERS; ++g) {
        FG_HANDLE_INFO& grabber = FG_HANDLES[g];
        // The second bound keeps the index inside the camera array should it have fewer than 16
        // entries.
        for (uint32_t c = 0; c < kCamerasReset && c < VN_MAX_CAMERAS; ++c) {
            StreamControl* control = grabber.cameras[c].streamControl.get();
            if (control == nullptr) continue;
            const uint32_t channel = control->getOperationalStreamChannel(c);
            control->stream_disable(channel);
            // Asserting and then releasing the reset leaves the decoder out of reset but disabled,
            // ready to be configured again.
            control->stream_reset(channel, true);
            control->stream_reset(channel, false);
            VNLOG(Poco::Message::PRIO_FATAL, "reset_all_on_exeption() Grabber %d, Camera %d stream reset",
                  static_cast<int>(g), static_cast<int>(c));
        }
        // The DMA reset goes through the hardware handle, so it needs a valid one; the stream part
        // above needs only a controller.
        if (!grabber.HasValidHardwareHandle()) continue;
        for (uint32_t dma = 0; dma < kDmaChannelsReset; ++dma) {
            VNHW_DMAReset(grabber.hwHandle, dma);
            VNLOG(Poco::Message::PRIO_FATAL, "reset_all_on_exeption() Grabber %d, DMA %d stop", static_cast<int>(g),
                  static_cast<int>(dma));
        }
    }
}
