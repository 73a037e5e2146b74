/*
 * Drives a camera's streams on a 10GigE grabber by programming each channel's decoder with the
 * connection, the packet sizes and the frame geometry. ForChannels turns a channel number, or
 * kNoChannel for all of the camera's channels, into decoder addresses for the methods that do the
 * register work. Configuring the camera's first channel also writes the stream port, packet size
 * and host address into the camera itself, so both ends agree. update_parameters starts from an
 * image buffer description and feeds the image processing and the line geometry from it.
 */
#include "streams/StreamControlGIGE.h"

#include <arpa/inet.h>

#include "VNHWRegisters.h"
#include "core/FGLibLogger.h"
#include "device/VNFG_Device.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/GrabberTable.h"
#include "streams/VNFG_regs_interface.h"

static VNPocoLogger* VNLOG_FILE_LOGGER = InitLogger(nullptr, "stream_regs", VNLOG_LEVEL_INHERIT);

namespace {

constexpr uint32_t kChannelBase = 0xC00000;
constexpr uint32_t kChannelStride = 0x80000;
constexpr uint32_t kDecoderOffset = 0x40000;
constexpr uint32_t kGigEStreamDecoderChannels = 8;
constexpr uint32_t kTimeoutValue = 1000;
constexpr uint32_t kPacketSizeWord = 0x00001FD4;
constexpr uint64_t kAddressChunk = 768;
constexpr uint32_t kAddressWaitMs = 1500;
constexpr uint64_t kGigEStreamDefaultChunk = 0xFFFFFFFF;
constexpr uint32_t kDefaultWait = 0xFFFFFFFF;

}  // namespace

// Works out how a frame is cut into packets. Samples above 8 bits take two bytes, and each line is
// padded to a multiple of 4: 1001 samples give 1004 bytes at 8 bits and 2004 at 12.
GigEFrameGeometry GigEPacketGeometry(uint32_t samples, uint32_t height, uint32_t bits) {
    GigEFrameGeometry geometry{};
    geometry.lineBytes = ((bits > 8 ? samples * 2 : samples) + 3) & ~3u;
    geometry.frameBytes = geometry.lineBytes * height;
    const uint32_t payload = StreamControlGIGE::kPacketPayload;
    // A frame that fills its packets exactly ends with a full-size one; without this case the last
    // packet would be counted as empty overhead.
    if (geometry.frameBytes % payload == 0) {
        geometry.packets = geometry.frameBytes / payload;
        geometry.lastPacket = StreamControlGIGE::kPacketSize;
    } else {
        geometry.packets = geometry.frameBytes / payload + 1;
        // The last packet carries the remainder plus the same per-packet overhead as a full one,
        // which is kPacketSize less the payload.
        geometry.lastPacket = geometry.frameBytes % payload + (StreamControlGIGE::kPacketSize - payload);
    }
    return geometry;
}

// Marks the offsets listed here as absent and clears the mode bits, since the GigE decoder is
// addressed through this class's own register constants instead of the shared table.
StreamDecoderRegs StreamControlGIGE::Registers() {
    StreamDecoderRegs regs;
    uint32_t* offsets[] = {&regs.control,     &regs.statistics0,   &regs.statistics1,  &regs.statistics2,
                           &regs.statistics3, &regs.decoderConfig, &regs.lineSamples,  &regs.pixelFormat,
                           &regs.lineBytes,   &regs.statistics4,   &regs.threshold,    &regs.statistics5,
                           &regs.statistics6, &regs.arbiterSelect, &regs.latencyReset, &regs.imageProcessingApply};
    for (uint32_t* offset : offsets) *offset = kAbsentRegister;
    regs.enableBit = regs.resetBit = regs.testDmaBit = regs.linescanBit = 0;
    return regs;
}

// Channel 1 gives 0xC00000 + 0x80000 + 0x40000 = 0xCC0000. Channels from 8 up give
// kAbsentRegister, which callers must test before adding an offset.
uint32_t StreamControlGIGE::get_decoder_addr(uint32_t channel) {
    return channel < kGigEStreamDecoderChannels ? kChannelBase + channel * kChannelStride + kDecoderOffset
                                                : kAbsentRegister;
}

StreamControlGIGE::StreamControlGIGE(VNHWHANDLE board, CAMHANDLE camera, const uint8_t* channels, uint32_t count,
                                     bool imageProcessingAvailable, const GigEStreamConnection& connection)
    : StreamControl(board, camera, channels, count, imageProcessingAvailable, Registers()), m_connection(connection) {}

uint32_t StreamControlGIGE::getStreamChannel(uint32_t index) const {
    if (index >= m_streamChannelCount || index >= kMaxChannels) return kNoChannel;
    return m_streamChannels[index];
}

// With several channels the answer is kNoChannel, which ForChannels takes as "all of them".
uint32_t StreamControlGIGE::getOperationalStreamChannel(uint32_t) const {
    return m_streamChannelCount > 1 ? kNoChannel : m_streamChannels[0];
}

FGSTATUS StreamControlGIGE::stream_check_supported_amount(uint32_t, uint32_t* amount) {
    if (amount == nullptr) return FGSTATUS_INVALID_VALUE;
    *amount = kSupportedStreams;
    return FGSTATUS_OK;
}

// Skips a channel that has no decoder and drops the write's status, so methods that only use Put
// return FGSTATUS_OK even if a write failed.
void StreamControlGIGE::Put(uint32_t decoder, uint32_t offset, uint32_t value) const {
    if (decoder == kAbsentRegister) return;
    VNHW_RegisterWrite(m_hwHandle, uint64_t{decoder} + offset, &value, 1);
}

// A single channel returns the operation's own status. For kNoChannel every channel is tried, a
// failure on one does not stop the rest, and the result is FGSTATUS_OK.
FGSTATUS StreamControlGIGE::ForChannels(uint32_t channel, int, const ChannelOperation& operation) {
    if (channel != kNoChannel) return operation(DecoderOf(channel), channel);
    for (uint32_t i = 0; i < getStreamChannelCount() && i < kMaxChannels; ++i)
        operation(DecoderOf(m_streamChannels[i]), m_streamChannels[i]);
    return FGSTATUS_OK;
}

FGSTATUS StreamControlGIGE::_stream_enable(uint32_t decoder, uint32_t) {
    Put(decoder, kEnable, 1);
    return FGSTATUS_OK;
}

FGSTATUS StreamControlGIGE::_stream_disable(uint32_t decoder, uint32_t) {
    Put(decoder, kEnable, 0);
    return FGSTATUS_OK;
}

// Reads back bit 0 of the register that _stream_enable sets. A channel without a decoder, or a
// read that leaves the word untouched, counts as inactive.
FGSTATUS StreamControlGIGE::stream_read_active(uint32_t channel, uint32_t* active) {
    uint32_t word = 0;
    const uint32_t decoder = DecoderOf(channel);
    if (decoder != kAbsentRegister) VNHW_RegisterRead(m_hwHandle, uint64_t{decoder} + kEnable, &word, 1);
    *active = word & 1;
    return FGSTATUS_OK;
}

// Done is simply the opposite of active, so a channel without a decoder reports done.
FGSTATUS StreamControlGIGE::stream_read_done(uint32_t channel, uint32_t* done) {
    uint32_t active = 0;
    const FGSTATUS status = stream_read_active(channel, &active);
    if (status != FGSTATUS_OK) return LogFailure(1590, status);
    *done = active == 0 ? 1 : 0;
    return FGSTATUS_OK;
}

// Fills words[0] only; callers must not expect further status words from this controller.
FGSTATUS StreamControlGIGE::read_stream_status(uint32_t channel, uint32_t* words, uint32_t) {
    uint32_t word = 0;
    const uint32_t decoder = DecoderOf(channel);
    if (decoder != kAbsentRegister) VNHW_RegisterRead(m_hwHandle, uint64_t{decoder} + kStatus, &word, 1);
    words[0] = word;
    return FGSTATUS_OK;
}

// Like the bayer and configure calls below, this discards the decoder address from ForChannels and
// passes kAbsentRegister, leaving the helper only the channel number to work from. The helper's
// status is dropped.
FGSTATUS StreamControlGIGE::imgProccess_reset(uint32_t channel, bool on) {
    ForChannels(channel, 0, [&](uint32_t, uint32_t c) { return _imgProccess_reset(kAbsentRegister, c, on); });
    return FGSTATUS_OK;
}

FGSTATUS StreamControlGIGE::imgProccess_bayer_enable(uint32_t channel, bool on) {
    ForChannels(channel, 0, [&](uint32_t, uint32_t c) { return _imgProccess_bayer_enable(kAbsentRegister, c, on); });
    return FGSTATUS_OK;
}

// One result cannot describe several channels, so kNoChannel reads the camera's first channel.
FGSTATUS StreamControlGIGE::imgProccess_get_bayer_control(uint32_t channel, uint32_t* control) {
    _imgProccess_get_bayer_control(kAbsentRegister, channel != kNoChannel ? channel : getStreamChannel(0), control);
    return FGSTATUS_OK;
}

FGSTATUS StreamControlGIGE::imgProccess_configure(uint32_t channel, DEBAYER_INFO info) {
    ForChannels(channel, 0, [&](uint32_t, uint32_t c) { return _imgProccess_configure(kAbsentRegister, c, info); });
    return FGSTATUS_OK;
}

FGSTATUS StreamControlGIGE::_configure_stream_decoder(uint32_t decoder, uint32_t channel, uint32_t, uint32_t) {
    Put(decoder, kConnectionWord0, m_connection.word0);
    Put(decoder, kConnectionWord1, m_connection.word1);
    Put(decoder, kHostIp, m_connection.hostIpAddress);
    Put(decoder, kSourcePort, m_connection.streamPort);
    Put(decoder, kCameraIp, m_connection.cameraIpAddress);
    Put(decoder, kDestinationPort, m_connection.streamPort);
    // The camera has one set of stream registers to fill, so only its first channel goes on to
    // write them; the others stop once their decoder is set up.
    if (m_streamChannelCount == 0 || channel != m_streamChannels[0] || m_grabberIndex >= VN_MAX_GRABBERS)
        return FGSTATUS_OK;
    FG_HANDLE_INFO& grabber = FG_HANDLES[m_grabberIndex];
    if (!grabber.device) return FGSTATUS_OK;
    const unsigned link = m_streamChannels[0];
    auto write = [&](uint32_t address, uint32_t value, uint64_t chunk, uint32_t wait) {
        // The camera's registers are big-endian on the wire, hence the swap on a little-endian
        // host. Write results are not checked.
        const uint32_t wire = htonl(value);
        grabber.device->RemotePortWrite(link, address, &wire, sizeof wire, true, chunk, wait);
    };
    write(kSCP0, m_connection.streamPort, kGigEStreamDefaultChunk, kDefaultWait);
    write(kSCPS0, kPacketSizeWord, kGigEStreamDefaultChunk, kDefaultWait);
    // The host address is the one write with its own chunk and wait values; the other three pass
    // the all-ones defaults.
    write(kSCDA0, m_connection.hostIpAddress, kAddressChunk, kAddressWaitMs);
    write(kSCPD0, 0, kGigEStreamDefaultChunk, kDefaultWait);
    return FGSTATUS_OK;
}

FGSTATUS StreamControlGIGE::_configure_stream_line_pixels(uint32_t decoder, uint32_t channel, uint32_t samples,
                                                          uint32_t height, uint32_t, uint32_t pixelFormat,
                                                          uint32_t bits) {
    const GigEFrameGeometry geometry = GigEPacketGeometry(samples, height, bits);
    Put(decoder, kPacketSizeReg, kPacketSize);
    Put(decoder, kSamples, samples);
    Put(decoder, kLineBytes, geometry.lineBytes);
    Put(decoder, kLines, height);
    Put(decoder, kLastPacket, geometry.lastPacket);
    Put(decoder, kPixelFormat, pixelFormat);
    Put(decoder, kPackets, geometry.packets);
    Put(decoder, kTimeout, kTimeoutValue);
    Put(decoder, kFrameBytes, geometry.frameBytes);
    if (!isImageProcessingAvailable()) return FGSTATUS_OK;
    // This width is in packed bytes, rounded up, unlike the padded lineBytes above: 1001 samples
    // at 12 bits give 1502 here but 2004 there.
    const uint32_t width = (samples * bits + 7) / 8;
    const FGSTATUS status = Write(ImageProcessingBlock(channel), kIpLineWidth, width);
    if (status != FGSTATUS_OK) return LogFailure(1714, status);
    VNLOG(Poco::Message::PRIO_DEBUG, "Image processing %u (0x%X): DWidth=%u", channel, ImageProcessingBlock(channel),
          width);
    return status;
}

FGSTATUS StreamControlGIGE::_reset_statistics_counters(uint32_t decoder, uint32_t) {
    if (decoder == kAbsentRegister) return FGSTATUS_OK;
    uint32_t word = 0;
    VNHW_RegisterRead(m_hwHandle, uint64_t{decoder} + kStatisticsReset, &word, 1);
    // Only bit 0 is added, so the other bits go back as they were read. The read's status is
    // ignored; only a failed write is reported.
    word |= 1;
    if (VNHW_RegisterWrite(m_hwHandle, uint64_t{decoder} + kStatisticsReset, &word, 1) != HW_OK)
        return LogFailure(1756, FGSTATUS_CONFIG_NOT_LOADED);
    return FGSTATUS_OK;
}

FGSTATUS StreamControlGIGE::update_parameters(ImageBufferDetails& details) {
    const uint32_t channel = m_streamChannelCount <= 1 ? m_streamChannels[0] : kNoChannel;
    if (isImageProcessingAvailable()) {
        imgProccess_configure(channel, details.debayer);
        // Debayering is switched on only when Bayer data is to be transformed to RGB; otherwise it
        // is explicitly switched off, clearing an earlier setting.
        imgProccess_bayer_enable(channel, details.pixelIF.data_type == DATA_TYPE_BAYER && details.TransformFlag &&
                                              details.Transform_PixelIF.data_type == DATA_TYPE_RGB);
    }
    // Zero sections count as one, which keeps the divisions below defined.
    const uint32_t sections = details.buffHorizontalSections != 0 ? details.buffHorizontalSections : 1;
    // Maps the data_width code to bits: 1 gives 8, 2 gives 10, 3 gives 12. Unpacked data above 8
    // bits occupies 16 per sample, so 10 becomes 16.
    uint32_t bits = 2 * details.pixelIF.data_width + 6;
    if (details.bUnpackedPixelIF && bits > 8) bits = 16;
    // Samples count colours, pixels do not: 3 colours, width 4096 and 2 sections give 6144 samples
    // and 2048 pixels per line.
    configure_stream_line_pixels(channel, details.nColors * details.Width / sections, details.Height,
                                 details.Width / sections, details.PixelFormatCameraParamValue, bits);
    return FGSTATUS_OK;
}
