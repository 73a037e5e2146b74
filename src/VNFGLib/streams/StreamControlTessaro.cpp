/*
 * Programs the board's frame sequencer through ReadRegs and WriteRegs so that it sends frames of a
 * given geometry. stream_set_control_format does the bulk: it checks width and frame rate, mirrors
 * three camera durations, then writes the control word, image header, frame period and counts. A
 * failure part way returns at once and leaves the registers already written as they are. The
 * control word it writes has the enable bit clear, so stream_enable has to come after it;
 * PrepareDmaStop later polls the done bit. The scan mode stored while formatting decides how the
 * frame counter is read afterwards.
 */
#include "streams/StreamControlTessaro.h"

#include <cerrno>
#include <cmath>
#include <ctime>
#include <vector>

#include "VNFGLibParameters.h"
#include "core/FGLibLogger.h"
#include "streams/VNFG_regs_interface.h"

static VNPocoLogger* VNLOG_FILE_LOGGER = InitLogger(nullptr, "stream_regs_tessaro", VNLOG_LEVEL_INHERIT);

namespace {

constexpr uint32_t kBase = StreamControlTessaro::SEQUENCER_0_CSR_ADDR;
// Handed out in place of 0 or 1 when the status word cannot be read, so a caller testing for 1
// does not take a failed read for a set bit.
constexpr uint32_t kUnreadable = 0xFFFFFFFF;

// Writes `count` words to the sequencer and logs them and the outcome.
FGSTATUS WriteRegsWithCheck(uint32_t grabberIndex, uint32_t base, uint32_t offset, uint32_t count,
                            const uint32_t* words) {
    VNLOG(Poco::Message::PRIO_DEBUG, "Writing to base 0x%08X, address 0x%08X, %d words, data: ", base, offset,
          static_cast<int>(count));
    for (uint32_t i = 0; i < count; ++i)
        VNLOG(Poco::Message::PRIO_DEBUG, "Data element #%02d: 0x%08X", static_cast<int>(i), words[i]);
    // WriteRegs gets its own copy, which keeps the caller's const words out of its reach.
    std::vector<uint32_t> copy(words, words + count);
    const FGSTATUS status = WriteRegs(grabberIndex, base, offset, count, copy.data());
    if (status != FGSTATUS_OK)
        VNLOG(Poco::Message::PRIO_ERROR, "Failed writing");
    else
        VNLOG(Poco::Message::PRIO_DEBUG, "Succeeded writing");
    return status;
}

FGSTATUS WriteSimulatorWord(uint32_t grabberIndex, uint32_t offset, uint32_t word) {
    return WriteRegsWithCheck(grabberIndex, kBase, offset, 1, &word);
}

// Reads `count` sequencer words back and logs them.
FGSTATUS ReadRegsWithCheck(uint32_t grabberIndex, uint32_t offset, uint32_t count) {
    std::vector<uint32_t> words(count);
    const FGSTATUS status = ReadRegs(grabberIndex, kBase, offset, count, words.data());
    // After a failed read the buffer holds nothing worth logging, so the words are printed only on
    // success.
    if (status != FGSTATUS_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "Failed reading back");
        return status;
    }
    VNLOG(Poco::Message::PRIO_DEBUG, "Succesful read back:");
    for (uint32_t i = 0; i < count; ++i)
        VNLOG(Poco::Message::PRIO_DEBUG, "Data element #%02d: 0x%08X", static_cast<int>(i), words[i]);
    return FGSTATUS_OK;
}

// Sleeps `milliseconds`, resuming after a signal with the time left.
void SimStreamSleepMs(long milliseconds) {
    // Split into seconds and nanoseconds because tv_nsec must stay below one billion: 1500 ms
    // becomes 1 s and 500000000 ns. nanosleep stores the unslept rest back into the same variable,
    // which is what lets the loop resume; an error other than EINTR ends it.
    timespec left{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// The CoaXPress rectangular image header, packed into the sequencer's six
// words: byte 4k of the header in bits 0-7 of word k.
struct ImageHeader {
    // Starts zeroed, so header bytes that nobody fills are sent as 0.
    uint8_t bytes[StreamControlTessaro::kImageHeaderWords * 4] = {};

    // Stores the low 24 bits of the value, most significant byte first; higher bits are dropped. A
    // width of 1920 (0x000780) put at 4 gives bytes 00 07 80, which Words then packs, with a zero
    // byte 7, as word 1 = 0x00800700.
    void Put24(int at, uint32_t value) {
        bytes[at] = static_cast<uint8_t>(value >> 16);
        bytes[at + 1] = static_cast<uint8_t>(value >> 8);
        bytes[at + 2] = static_cast<uint8_t>(value);
    }
    void Words(uint32_t* words) const {
        for (uint32_t k = 0; k < StreamControlTessaro::kImageHeaderWords; ++k)
            words[k] = uint32_t{bytes[4 * k]} | uint32_t{bytes[4 * k + 1]} << 8 | uint32_t{bytes[4 * k + 2]} << 16 |
                       uint32_t{bytes[4 * k + 3]} << 24;
    }
};

// The camera parameter `name` as a number, whether the description gives it
// as a float or as an integer.
bool CameraNumber(CAMHANDLE camera, const char* name, double* value) {
    // The declared type is asked for first because it decides whether a double or an int64_t is
    // passed to receive the value. A parameter of another type counts as unreadable.
    const cam_property_type type = VNFG_GetCameraValueType(camera, name);
    if (type == PROPERTY_TYPE_FLOAT) return VNFG_GetCameraValue(camera, name, value) == FGSTATUS_OK;
    int64_t integer = 0;
    if (type != PROPERTY_TYPE_INT || VNFG_GetCameraValue(camera, name, &integer) != FGSTATUS_OK) return false;
    *value = static_cast<double>(integer);
    return true;
}

// Colour components of a pixel of data type `type`; false for a type or a
// YUV/YCbCr sampling the sequencer cannot send (logged).
bool Components(const VIDEO_PIXELIF& pif, uint32_t* components) {
    // Rejects values past the last known type, which the default case below would otherwise accept
    // as one component.
    if (pif.data_type > DATA_TYPE_YCBCR709) {
        VNLOG(Poco::Message::PRIO_ERROR, "Invalid VIDEO_DATA_TYPE 0x%X in PixelFormat", pif.data_type);
        VNFG_LOG_EXIT_ERROR("FGSTATUS_CONFIG_NOT_LOADED", FGSTATUS_CONFIG_NOT_LOADED);
        return false;
    }
    switch (pif.data_type) {
    case DATA_TYPE_RGBA: *components = 4; return true;
    case DATA_TYPE_RGB: *components = 3; return true;
    case DATA_TYPE_YUV:
    case DATA_TYPE_YCBCR601:
    case DATA_TYPE_YCBCR709:
        // For these types the subtype itself is the component count, so only 1 to 3 make sense.
        if (pif.data_subtype < 1 || pif.data_subtype > 3) {
            VNLOG(Poco::Message::PRIO_ERROR, "Invalid VIDEO_DATA_SUBTYPE 0x%X in PixelFormat", pif.data_subtype);
            VNFG_LOG_EXIT_ERROR("FGSTATUS_CONFIG_NOT_LOADED", FGSTATUS_CONFIG_NOT_LOADED);
            return false;
        }
        *components = pif.data_subtype;
        return true;
    default: *components = 1; return true;
    }
}

}  // namespace

// The capability flag selects the tick scale, the minimum width and the line width correction used
// when formatting. The scan mode stays 0 until a format is programmed, so the frame counter is not
// halved before then.
StreamControlTessaro::StreamControlTessaro(VNHWHANDLE board, CAMHANDLE camera, const uint8_t* channels, uint32_t count,
                                           bool imageProcessingAvailable, bool sequencerCapability)
    : StreamControl(board, camera, channels, count, imageProcessingAvailable),
      m_sequencerCapability(sequencerCapability) {}

FGSTATUS StreamControlTessaro::stream_check_supported_amount(uint32_t, uint32_t* amount) {
    if (amount == nullptr) return FGSTATUS_INVALID_VALUE;
    *amount = 1;
    return FGSTATUS_OK;
}

// Read-modify-write of the control register, which keeps the format and trigger bits that
// stream_set_control_format put there. Clearing is applied last, so a bit given in both masks ends
// up 0. If the read fails nothing is written.
FGSTATUS StreamControlTessaro::ChangeSequencerControl(uint32_t set, uint32_t clear) const {
    uint32_t control = 0;
    if (ReadRegs(m_grabberIndex, kBase, SCSR_Control, 1, &control) != FGSTATUS_OK) return FGSTATUS_HARDWARE_ERROR;
    control = (control | set) & ~clear;
    return WriteRegs(m_grabberIndex, kBase, SCSR_Control, 1, &control);
}

FGSTATUS StreamControlTessaro::stream_enable(uint32_t) { return ChangeSequencerControl(kControlEnable, 0); }

FGSTATUS StreamControlTessaro::stream_disable(uint32_t) { return ChangeSequencerControl(0, kControlEnable); }

// Going into reset also drops the enable bit, and leaving reset does not bring it back: the
// sequencer stays idle until stream_enable is called. The other control bits survive both steps.
FGSTATUS StreamControlTessaro::stream_reset(uint32_t, bool on) {
    uint32_t control = 0;
    if (ReadRegs(m_grabberIndex, kBase, SCSR_Control, 1, &control) != FGSTATUS_OK) return FGSTATUS_HARDWARE_ERROR;
    control = on ? (control | kControlReset) & ~kControlEnable : control & ~(kControlEnable | kControlReset);
    return LogFailure(145, WriteRegs(m_grabberIndex, kBase, SCSR_Control, 1, &control));
}

// Tests one bit of the status register and reports it as 0 or 1, whatever its position in the
// word.
FGSTATUS StreamControlTessaro::ReadStatusBit(uint32_t bit, uint32_t* out) const {
    uint32_t status = 0;
    const FGSTATUS read = ReadRegs(m_grabberIndex, kBase, SCSR_Status, 1, &status);
    if (read != FGSTATUS_OK) {
        *out = kUnreadable;
        return read;
    }
    *out = (status & bit) != 0 ? 1 : 0;
    return FGSTATUS_OK;
}

FGSTATUS StreamControlTessaro::stream_read_active(uint32_t, uint32_t* active) {
    return ReadStatusBit(kStatusActive, active);
}

FGSTATUS StreamControlTessaro::stream_read_done(uint32_t, uint32_t* done) { return ReadStatusBit(kStatusDone, done); }

FGSTATUS StreamControlTessaro::reset_statistics_counters(uint32_t) {
    uint32_t zero = 0;
    return WriteRegs(m_grabberIndex, kBase, SCSR_FrameCounter, 1, &zero);
}

uint32_t StreamControlTessaro::stream_read_frame_counter(uint32_t) {
    uint32_t frames = 0;
    if (ReadRegs(m_grabberIndex, kBase, SCSR_FrameCounter, 1, &frames) != FGSTATUS_OK) return 0;
    // Relies on the scan mode of the last programmed format. In scan mode 1 a count of 7 fields
    // reads as 3 frames, the unfinished one being left out.
    return m_scanMode == 1 ? frames >> 1 : frames;
}

void StreamControlTessaro::ReflectFloatParameterToHardwareRegister(const char* name, uint32_t offset) {
    double value = 0;
    if (!CameraNumber(m_cameraHandle, name, &value)) {
        VNLOG(Poco::Message::PRIO_WARNING, "Couldn't read parameter '%s'", name);
        return;
    }
    // A value of 10 becomes 1250 ticks with the capability and 2500 without it.
    const double ticks = value * (m_sequencerCapability ? 125.0 : 250.0);
    // Written as a negated range test so that NaN is refused too; converting NaN or an
    // out-of-range double to uint32_t is undefined in C++.
    if (!(ticks >= 0.0 && ticks <= 4294967295.0)) {
        VNLOG(Poco::Message::PRIO_WARNING, "Parameter '%s' (%f) is out of the register's range", name, value);
        return;
    }
    const uint32_t word = static_cast<uint32_t>(ticks);
    if (WriteSimulatorWord(m_grabberIndex, offset, word) != FGSTATUS_OK)
        VNLOG(Poco::Message::PRIO_ERROR, "Couldn't write value %u to address 0x%u", word, offset);
    else
        VNLOG(Poco::Message::PRIO_DEBUG, "hardware value %u written to address 0x%u", word, offset);
}

FGSTATUS StreamControlTessaro::stream_set_control_format(const ImageBufferDetails& details, uint32_t frames,
                                                         bool trigger, double frameRate) {
    VNLOG(Poco::Message::PRIO_INFORMATION, "triggerEnable == %s", trigger ? "true" : "false");
    // This lower bound applies only with the capability. It is checked before any write, so a
    // refused width leaves the sequencer untouched.
    if (m_sequencerCapability && details.Width < 16) {
        VNLOG(Poco::Message::PRIO_ERROR, "Width must be minimum 16, %X requested", details.Width);
        return FGSTATUS_CONFIG_NOT_LOADED;
    }
    // The frame period must fit the 32-bit register; a rate of 0 has none.
    double period = frameRate > 0.0 ? kSequencerClock / frameRate : -1.0;
    // With two fields a frame, each gets half the time: 100 frames a second give 1250000 ticks,
    // halved to 625000. The -1 that marks a missing period stays negative and still fails the next
    // test.
    if (details.ScanMode == 1) period /= 2;
    if (!(period >= 0.0 && period < 4294967296.0)) {
        VNLOG(Poco::Message::PRIO_ERROR, "Frame rate %f gives no frame period", frameRate);
        VNFG_LOG_EXIT_ERROR("FGSTATUS_INVALID_VALUE", FGSTATUS_INVALID_VALUE);
        return FGSTATUS_INVALID_VALUE;
    }
    // These three only log their failures: a camera without one of the parameters can still be
    // formatted, and that register keeps its former value.
    ReflectFloatParameterToHardwareRegister("LineDuration", SCSR_LineDuration);
    ReflectFloatParameterToHardwareRegister("FrameDuration", SCSR_FrameDuration);
    ReflectFloatParameterToHardwareRegister("ActiveDuration", SCSR_ActiveDuration);

    const uint32_t w = details.pixelIF.data_width;
    // Widths outside 1 to 5 are sent with code 1, while the header and the bit count below still
    // use the raw value.
    const bool knownWidth = w >= 1 && w <= 5;
    const uint32_t widthCode = knownWidth ? w : 1;
    const uint64_t factor = knownWidth && w == 1 ? 1 : 2;

    m_scanMode = details.ScanMode;
    // Builds the whole word afresh instead of merging, so enable and reset are both cleared here.
    // Scan mode 1 with width code 2 gives 0x800 | 0x200 | 0x1180060 = 0x1180A60, and the trigger
    // makes it 0x1180A68.
    uint32_t control = details.ScanMode << kControlScanShift | widthCode << kControlWidthShift | kControlConstant;
    if (trigger) control |= kControlTrigger;
    if (WriteSimulatorWord(m_grabberIndex, SCSR_Control, control) != FGSTATUS_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "Failed writing to SEQUENCER_0_CSR_ADDR, SCSR_Control, data: 0x%X", control);
        return FGSTATUS_CONFIG_NOT_LOADED;
    }
    VNLOG(Poco::Message::PRIO_DEBUG, "Succesful writing to SEQUENCER_0_CSR_ADDR, SCSR_Control, data: 0x%X", control);

    uint32_t components = 1;
    if (!Components(details.pixelIF, &components)) return FGSTATUS_CONFIG_NOT_LOADED;
    // Width codes 1 to 5 yield 8, 10, 12, 14 and 16 bits a component; code 2 with three components
    // is 30 bits a pixel.
    const uint32_t bitsPerPixel = 2 * (w + 3) * components;
    // In a nonzero scan mode the header, the height and the pixel count all describe a single
    // field, half the frame's lines.
    const uint32_t lines = details.ScanMode != 0 ? details.Height / 2 : details.Height;
    // The line size in 32-bit words, rounded up: 1001 pixels of 10 bits are 10010 bits, hence 313
    // words.
    const uint32_t dsizeL =
        static_cast<uint32_t>(std::ceil(static_cast<float>(bitsPerPixel) * static_cast<float>(details.Width) / 32.0f));

    // Multi-byte fields go in most significant byte first. Bytes 2, 3 and 23 are not set and stay
    // 0.
    ImageHeader header;
    header.bytes[0] = 0x01;
    header.bytes[1] = 0x01;
    header.Put24(4, details.Width);
    header.Put24(7, details.XOffset);
    header.Put24(10, lines);
    header.Put24(13, details.YOffset);
    header.Put24(16, dsizeL);
    header.bytes[19] = details.pixelIF.data_type;
    // Subtype in the high four bits, width code in the low four: subtype 2 with width 1 is 0x21.
    header.bytes[20] = static_cast<uint8_t>(details.pixelIF.data_subtype << 4 | details.pixelIF.data_width);
    header.bytes[21] = static_cast<uint8_t>(details.tapGeometry >> 8);
    header.bytes[22] = static_cast<uint8_t>(details.tapGeometry);
    uint32_t words[kImageHeaderWords];
    header.Words(words);
    if (WriteRegsWithCheck(m_grabberIndex, kBase, SCSR_ImageHeader, kImageHeaderWords, words) != FGSTATUS_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "Failed writing to SEQUENCER_0_CSR_ADDR, SCSR_ImageHeader");
        VNFG_LOG_EXIT_ERROR("FGSTATUS_CONFIG_NOT_LOADED", FGSTATUS_CONFIG_NOT_LOADED);
        return FGSTATUS_CONFIG_NOT_LOADED;
    }
    VNLOG(Poco::Message::PRIO_DEBUG, "Succesful writing to SEQUENCER_0_CSR_ADDR, SCSR_ImageHeader");

    if (WriteSimulatorWord(m_grabberIndex, SCSR_FrameRate, static_cast<uint32_t>(period)) != FGSTATUS_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "Failed writing to SEQUENCER_0_CSR_ADDR, SCSR_FrameRate");
        VNFG_LOG_EXIT_ERROR("FGSTATUS_CONFIG_NOT_LOADED", FGSTATUS_CONFIG_NOT_LOADED);
        return FGSTATUS_CONFIG_NOT_LOADED;
    }
    VNLOG(Poco::Message::PRIO_DEBUG, "Succesful writing to SEQUENCER_0_CSR_ADDR, SCSR_FrameRate");

    // Starts from a 64-bit operand so that the product is not cut to 32 bits while it is being
    // formed.
    uint64_t pixelCount = uint64_t{lines} * factor * details.Width * components;
    // Rounds up to a multiple of 16. For widths other than 1 the count was doubled beforehand and
    // is halved again afterwards, which makes the effective step 8: 17 samples become 34, then 48,
    // then 24, whereas width 1 gives 32.
    pixelCount = (pixelCount + 15) / 16 * 16;
    if (w != 1) pixelCount /= 2;
    // Height, pixel count and frame count are stored as the amount minus one, so 1080 lines are
    // written as 1079. The width counts components and is 4 lower without the capability: 1920 RGB
    // pixels give 5760 or 5756.
    const struct {
        uint32_t offset;
        const char* name;
        uint32_t value;
    } registers[] = {
        {SCSR_LineHeader, "SCSR_LineHeader", kLineHeaderValue},
        {SCSR_ImgWidth, "SCSR_ImgWidth", details.Width * components - (m_sequencerCapability ? 0 : 4)},
        {SCSR_ImgHeight, "SCSR_ImgHeight", lines - 1},
        {SCSR_ImgPixelCount, "SCSR_ImgPixelCount", static_cast<uint32_t>(pixelCount - 1)},
        {SCSR_FramesToSend, "SCSR_FramesToSend", frames - 1},
    };
    for (const auto& reg : registers) {
        if (WriteSimulatorWord(m_grabberIndex, reg.offset, reg.value) != FGSTATUS_OK) {
            VNLOG(Poco::Message::PRIO_ERROR, "Failed writing to SEQUENCER_0_CSR_ADDR, %s", reg.name);
            return FGSTATUS_CONFIG_NOT_LOADED;
        }
        VNLOG(Poco::Message::PRIO_DEBUG, "Succesful writing to SEQUENCER_0_CSR_ADDR, %s", reg.name);
    }
    return FGSTATUS_OK;
}

// Waits about a millisecond before each poll, so the timeout is roughly in milliseconds: 5 allows
// five polls. Running out of time or failing to read the status also ends the wait, and the result
// is FGSTATUS_OK in each case, so it does not prove that the sequencer finished.
FGSTATUS StreamControlTessaro::PrepareDmaStop(uint32_t channel) {
    // A timeout of 0 polls once: the wait is always bounded.
    for (uint32_t left = m_streamCheckActiveTimeout;; --left) {
        SimStreamSleepMs(1);
        uint32_t done = 0;
        if (stream_read_done(channel, &done) != FGSTATUS_OK || done == 1 || left <= 1) break;
    }
    return FGSTATUS_OK;
}

// Reads the programmed registers back into the log without comparing them with what was written.
// The first failed read ends the dump, and the registers after it are not shown.
FGSTATUS StreamControlTessaro::log_debug_info() {
    const struct {
        uint32_t offset;
        uint32_t count;
        const char* name;
    } registers[] = {
        {SCSR_Control, 1, "SCSR_Control"},
        {SCSR_ImageHeader, kImageHeaderWords, "SCSR_ImageHeader"},
        {SCSR_FrameRate, 1, "SCSR_FrameRate"},
        {SCSR_LineHeader, 1, "SCSR_LineHeader"},
        {SCSR_ImgWidth, 1, "SCSR_ImgWidth"},
        {SCSR_ImgHeight, 1, "SCSR_ImgHeight"},
        {SCSR_ImgPixelCount, 1, "SCSR_ImgPixelCount"},
        {SCSR_FramesToSend, 1, "SCSR_FramesToSend"},
    };
    for (const auto& reg : registers) {
        if (ReadRegsWithCheck(m_grabberIndex, reg.offset, reg.count) != FGSTATUS_OK) {
            VNLOG(Poco::Message::PRIO_ERROR, "Failed reading from SEQUENCER_0_CSR_ADDR, %s", reg.name);
            return FGSTATUS_CONFIG_NOT_LOADED;
        }
        VNLOG(Poco::Message::PRIO_DEBUG, "Succesful reading from SEQUENCER_0_CSR_ADDR, %s", reg.name);
    }
    return FGSTATUS_OK;
}
