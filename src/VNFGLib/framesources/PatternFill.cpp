// Filling a stream's buffers with test patterns: the application's pattern
// call and the demo camera's moving ramp.

#include <opencv2/core.hpp>

#include <cstring>
#include <vector>

#include "FrameTranspose.h"
#include "VNFGLibFrameSources.h"
#include "VNFGLibParameters.h"
#include "VNFrameMemoryDescriptor.h"
#include "core/FGLibLogger.h"
#include "core/LibraryCall.h"
#include "framesources/FrameSources.h"
#include "framesources/PatternGenerators.h"
#include "parameters/GrabberValues.h"
#include "records/FG_CAMERA_INTERNAL_INFO.h"
#include "streams/FGSTREAM.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

// The numbers are what callers of VNFG_LoadPatternData pass, so they must not be reordered.
// kSolidColor has to stay the highest, because the range check there refuses everything above it.
enum Pattern : uint32_t {
    kHorizontalRamp = 0,
    kHorizontalBands = 1,
    kVerticalRamp = 2,
    kVerticalBands = 3,
    kDiagonalRamp = 4,
    kDiagonalBands = 5,
    kSolidColor = 6,
};

constexpr uint32_t kDemoStarts = 256;  // buffer k of N starts at k * 256 / N

FGSTATUS PatternRefused(const char* name, FGSTATUS status) {
    VNFG_LOG_EXIT_ERROR(name, status);
    return status;
}

// Names just the types that PatternComponents refuses as unsupported; others give an empty string.
const char* DataTypeName(uint32_t type) {
    switch (type) {
    case DATA_TYPE_PLANAR: return "DATA_TYPE_PLANAR";
    case DATA_TYPE_YUV: return "DATA_TYPE_YUV";
    case DATA_TYPE_YCBCR601: return "DATA_TYPE_YCBCR601";
    case DATA_TYPE_YCBCR709: return "DATA_TYPE_YCBCR709";
    default: return "";
    }
}

bool IsYuv(uint32_t type) { return type == DATA_TYPE_YUV || type == DATA_TYPE_YCBCR601 || type == DATA_TYPE_YCBCR709; }

// Components per pixel of the pattern call; a refusal for the data types it
// cannot draw.
FGSTATUS PatternComponents(uint32_t type, uint8_t* components) {
    // `components` is written only on success, so a caller must not use it after a refusal.
    switch (type) {
    case DATA_TYPE_MONO:
    case DATA_TYPE_BAYER: *components = 1; return FGSTATUS_OK;
    case DATA_TYPE_RGB: *components = 3; return FGSTATUS_OK;
    case DATA_TYPE_RGBA: *components = 4; return FGSTATUS_OK;
    case DATA_TYPE_PLANAR:
    case DATA_TYPE_YUV:
    case DATA_TYPE_YCBCR601:
    case DATA_TYPE_YCBCR709:
        VNLOG(Poco::Message::PRIO_ERROR, "Unsupported data type 0x%X (%s)", type, DataTypeName(type));
        return PatternRefused("FGSTATUS_UNSUPPORTED_PARAMETER_TYPE", FGSTATUS_UNSUPPORTED_PARAMETER_TYPE);
    default:
        VNLOG(Poco::Message::PRIO_ERROR, "Wrong data type 0x%u", type);
        return PatternRefused("FGSTATUS_WRONG_PARAMETER_TYPE", FGSTATUS_WRONG_PARAMETER_TYPE);
    }
}

// Components per pixel of the demo pattern.
uint8_t DemoComponents(uint32_t type) {
    if (type == DATA_TYPE_RGB) return 3;
    if (type == DATA_TYPE_RGBA) return 4;
    // Types such as DATA_TYPE_PLANAR, which the pattern call refuses, are drawn here as one
    // component per pixel.
    return 1;
}

// The frames of the stream in frame-map order.
std::vector<VNFrameMemoryDescriptor*> Frames(FGSTREAM& stream) {
    // The pointers are borrowed from the stream's map and hold only as long as its entries do.
    // Empty entries are dropped, so frame numbers count existing descriptors, though a
    // descriptor's data pointer may still be null.
    std::vector<VNFrameMemoryDescriptor*> frames;
    for (const auto& entry : stream.dmaStream.buffers)
        if (entry.second) frames.push_back(entry.second.get());
    return frames;
}

// Where a generator draws one frame of `frameBytes`: the buffer itself, or a
// scratch frame when the buffer is smaller (what fits is copied at the end),
// so that no pattern writes past a buffer.
class FrameTarget {
public:
    FrameTarget(VNFrameMemoryDescriptor& buffer, uint64_t frameBytes)
        : m_buffer(static_cast<uint8_t*>(buffer.GetBufferPtr())), m_size(buffer.GetBufferSize()) {
        if (m_size < frameBytes) m_scratch.resize(frameBytes);
    }
    // The copy out of the scratch frame happens on destruction, so the buffer has its picture only
    // once the target goes out of scope. The scratch is larger than `m_size` whenever it exists,
    // so the copy stays within both.
    ~FrameTarget() {
        if (!m_scratch.empty() && m_buffer != nullptr) std::memcpy(m_buffer, m_scratch.data(), m_size);
    }
    // A copy would write its own scratch frame over the same buffer when destroyed.
    FrameTarget(const FrameTarget&) = delete;
    FrameTarget& operator=(const FrameTarget&) = delete;
    uint8_t* Data() { return m_scratch.empty() ? m_buffer : m_scratch.data(); }

private:
    uint8_t* m_buffer;
    uint64_t m_size;
    std::vector<uint8_t> m_scratch;
};

struct PatternFrame {
    VIDEO_PIXELIF pixelIf;
    uint8_t components;
    uint32_t width, height;
    PatternSamples samples;
    // The first factor is widened so that the product is computed in 64 bits. A 1920 x 1080 frame
    // of three two-byte components takes 12441600 bytes.
    uint64_t Bytes() const { return uint64_t{width} * height * components * (samples.bytes ? 1 : 2); }
};

// Pattern 6: the caller's colour over the stream's frame size, bounded by the
// buffer.
void SolidColor(const PatternFrame& frame, VNFrameMemoryDescriptor& buffer, uint64_t frameSize, const uint16_t* color) {
    const uint32_t mask = frame.samples.maximum;
    const uint64_t bytes = std::min<uint64_t>(frameSize, buffer.GetBufferSize());
    uint8_t* data = static_cast<uint8_t*>(buffer.GetBufferPtr());
    if (data == nullptr) return;
    if (frame.samples.bytes) {
        // The colour repeats by component, 0, 1, 2, 0 and so on for RGB, so `color` must hold at
        // least `components` entries. Only the low byte of each is used here.
        for (uint64_t i = 0; i < bytes; ++i) data[i] = static_cast<uint8_t>(color[i % frame.components]);
    } else {
        uint16_t* words = reinterpret_cast<uint16_t*>(data);
        // The mask cuts off bits above the sample range: with a maximum of 1023, a colour value of
        // 1500 becomes 476. Halving the byte count leaves an odd last byte untouched.
        for (uint64_t i = 0; i < bytes / 2; ++i) words[i] = static_cast<uint16_t>(color[i % frame.components] & mask);
    }
}

void DrawPattern(const PatternFrame& frame, uint32_t pattern, VNFrameMemoryDescriptor& buffer, uint32_t offset,
                 double mode) {
    const uint32_t maximum = frame.samples.maximum;
    FrameTarget target(buffer, frame.Bytes());
    // Null only when the buffer has no memory yet reports enough size; with a smaller size the
    // scratch frame is drawn and then dropped.
    if (target.Data() == nullptr) return;
    switch (pattern) {
    case kHorizontalRamp:
        generate_xramp(frame.pixelIf, target.Data(), frame.components, frame.width, frame.height, offset, maximum,
                       mode);
        break;
    case kHorizontalBands:
        generate_xramp_color(frame.pixelIf, target.Data(), frame.components, frame.width, frame.height, offset, maximum,
                             mode);
        break;
    case kDiagonalRamp:
        generate_xyramp(frame.pixelIf, target.Data(), frame.components, frame.width, frame.height, offset, maximum,
                        mode);
        break;
    case kDiagonalBands:
        generate_xyramp_color(frame.pixelIf, target.Data(), frame.components, frame.width, frame.height, offset,
                              maximum, mode);
        break;
    default: {  // the vertical patterns: the horizontal ones drawn transposed, then turned
        // Width and height change places in the generator call, while the byte count stays the
        // same. For a 640 x 480 frame the horizontal pattern is drawn 480 pixels wide and 640
        // lines high, then turned into the target.
        std::vector<uint8_t> transposed(frame.Bytes());
        if (pattern == kVerticalRamp)
            generate_xramp(frame.pixelIf, transposed.data(), frame.components, frame.height, frame.width, offset,
                           maximum, mode);
        else
            generate_xramp_color(frame.pixelIf, transposed.data(), frame.components, frame.height, frame.width, offset,
                                 maximum, mode);
        RotateCW90(frame.pixelIf, frame.components, frame.width, frame.height, transposed.data(), target.Data());
    }
    }
}

}  // namespace

FGSTATUS VNFG_LoadPatternData(STREAM_HANDLE handle, uint32_t pattern, uint16_t* color) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    ResolvedStream resolved;
    const FGSTATUS check = ResolveStream(handle, true, &resolved);
    if (check != FGSTATUS_OK) return PatternRefused(StreamCheckName(check), check);
    FGSTREAM& stream = *resolved.stream;
    // The component count is 0 until PatternComponents sets it, and Bytes() is meaningless before
    // that.
    PatternFrame frame{stream.details.pixelIF, 0, stream.details.Width, stream.details.Height,
                       SamplesOf(stream.details.pixelIF)};
    const FGSTATUS typed = PatternComponents(frame.pixelIf.data_type, &frame.components);
    if (typed != FGSTATUS_OK) return typed;
    // Room for the feature's value whatever its type: a boolean fills the
    // low byte, an integer all eight. Only a video source offers it; other
    // cameras' patterns move.
    int64_t moving = 1;
    const uint32_t camera = resolved.camera->cameraHandle;
    if (CameraOffersFeature(camera, "VideoSourceMovingFrames")) {
        // All eight bytes must be 0 before the read, since a boolean writes just one and the rest
        // would keep old bits. A failed read goes back to 1, the moving default.
        moving = 0;
        if (VNFG_GetCameraValue(camera, "VideoSourceMovingFrames", &moving) != FGSTATUS_OK) moving = 1;
    }
    const std::vector<VNFrameMemoryDescriptor*> frames = Frames(stream);
    const uint64_t count = frames.size();
    VNLOG(Poco::Message::PRIO_INFORMATION, "%d frames will be now filled with pattern %d", static_cast<int>(count),
          static_cast<int>(pattern));
    const uint32_t maximum = frame.samples.maximum;
    // The wrap form when the frame is wider than the value range.
    const double mode = int64_t{frame.width} - 1 > int64_t{maximum} ? 1.0 : 0.0;
    for (uint64_t k = 0; k < count; ++k) {
        // The pattern number and the colour pointer are checked per frame, so a stream without
        // frames returns FGSTATUS_OK whatever was passed.
        if (pattern > kSolidColor) return PatternRefused("FGSTATUS_INVALID_VALUE", FGSTATUS_INVALID_VALUE);
        // Moving patterns spread their offsets over the value range: four frames with a maximum of
        // 255 start at 0, 63, 127 and 191. Otherwise all frames are alike.
        const uint32_t offset = moving != 0 ? static_cast<uint32_t>(k * maximum / count) : 0;
        if (pattern == kSolidColor) {
            if (color == nullptr) return PatternRefused("FGSTATUS_INVALID_VALUE", FGSTATUS_INVALID_VALUE);
            SolidColor(frame, *frames[k], stream.frameSize, color);
        } else {
            DrawPattern(frame, pattern, *frames[k], offset, mode);
        }
    }
    return FGSTATUS_OK;
}

FGSTATUS LoadPatternDataDemo(STREAM_HANDLE handle) {
    ResolvedStream resolved;
    const FGSTATUS check = ResolveStream(handle, true, &resolved);
    if (check != FGSTATUS_OK) return PatternRefused(StreamCheckName(check), check);
    FGSTREAM& stream = *resolved.stream;
    VIDEO_PIXELIF pixelIf;
    static_assert(sizeof pixelIf == sizeof stream.inputPixelIF, "two bytes");
    // Copying the bytes reads the stored number as a pixel format without a pointer cast between
    // unrelated types; the assertion above keeps the two sizes equal.
    std::memcpy(&pixelIf, &stream.inputPixelIF, sizeof pixelIf);
    if (IsYuv(pixelIf.data_type)) {
        VNLOG(Poco::Message::PRIO_ERROR, "Unsupported data type 0x%u", static_cast<unsigned>(pixelIf.data_type));
        return PatternRefused("FGSTATUS_UNSUPPORTED_PARAMETER_TYPE", FGSTATUS_UNSUPPORTED_PARAMETER_TYPE);
    }
    const uint8_t components = DemoComponents(pixelIf.data_type);
    const PatternSamples samples = SamplesOf(pixelIf);
    const uint64_t width = stream.inputColumns / components;
    // A buffer holds several segments one below the other, so its line count is the rows of one
    // segment times their number.
    const uint64_t lines = stream.inputRows * stream.segmentsPerBuffer;
    // Pixels per line (the input columns count bytes of one component), laid
    // one after the other so that lines do not overlap.
    const uint64_t perLine = samples.bytes ? stream.inputColumns : stream.inputColumns / 2;
    VNLOG(Poco::Message::PRIO_INFORMATION, "Buffer parameters: width=%u, height=%u, PixelFormat=%X",
          static_cast<unsigned>(width), static_cast<unsigned>(lines), static_cast<unsigned>(stream.inputPixelIF));
    const std::vector<VNFrameMemoryDescriptor*> frames = Frames(stream);
    const uint64_t count = frames.size();
    const uint64_t sampleBytes = samples.bytes ? 1 : 2;
    // Adding in 64 bits keeps the limit from wrapping to 0, which would make the remainder below a
    // division by zero.
    const uint64_t limit = uint64_t{samples.maximum} + 1;
    for (uint64_t k = 0; k < count; ++k) {
        uint8_t* data = static_cast<uint8_t*>(frames[k]->GetBufferPtr());
        // A skipped buffer still uses up its number, so the others keep their start values.
        if (data == nullptr) continue;
        const uint64_t capacity = frames[k]->GetBufferSize() / sampleBytes;
        // Four buffers start at 0, 64, 128 and 192 when the limit is 256; a smaller limit folds
        // the start back into range.
        const uint32_t start = static_cast<uint32_t>(k * kDemoStarts / count % limit);
        auto put = [&](uint64_t sample, uint32_t value) {
            // The capacity counts samples, not bytes. This check cuts a line that only partly
            // fits, while the loop condition below ends the drawing at the first line that starts
            // beyond the buffer.
            if (sample >= capacity) return;
            if (samples.bytes)
                data[sample] = static_cast<uint8_t>(value);
            else
                reinterpret_cast<uint16_t*>(data)[sample] = static_cast<uint16_t>(value);
        };
        for (uint64_t y = 0; y < lines && (y * perLine) * components < capacity; ++y) {
            uint32_t value = start;
            for (uint64_t p = 0; p < perLine; ++p) {
                const uint64_t first = (y * perLine + p) * components;
                for (uint32_t c = 0; c < components; ++c) put(first + c, c < 3 ? value : samples.fullScale);
                // The value after the maximum is 0, so a line longer than the range repeats the
                // ramp.
                if (++value >= limit) value = 0;
            }
        }
    }
    return FGSTATUS_OK;
}

// Rotates the columns to the right by `shift`, or to the left when it is negative; columns pushed
// out on one side return on the other.
void shiftCol(cv::Mat& destination, const cv::Mat& source, int shift) {
    if (shift == 0) {
        source.copyTo(destination);
        return;
    }
    const int columns = source.cols;
    cv::Mat shifted = cv::Mat::zeros(source.size(), source.type());
    if (columns > 0) {
        // The remainder of a negative number is negative in C++, so the column count is added and
        // the remainder taken again: a shift of -1 over 5 columns gives 4.
        const int n = ((shift % columns) + columns) % columns;
        if (n == 0) {
            source.copyTo(shifted);
        } else {
            // With 5 columns A B C D E and n = 2, A B C move to columns 2 to 4 and D E to columns
            // 0 and 1, giving D E A B C.
            source.colRange(0, columns - n).copyTo(shifted.colRange(n, columns));
            source.colRange(columns - n, columns).copyTo(shifted.colRange(0, n));
        }
    }
    // This makes `destination` refer to the new matrix instead of writing into its old memory, so
    // source and destination may be the same image. Other matrices sharing the old memory do not
    // see the result.
    destination = shifted;
}
