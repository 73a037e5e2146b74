// The test-pattern generators of the simulator's synthetic frames.

#include "framesources/PatternGenerators.h"

#include <algorithm>
#include <cstring>

#include "core/FGLibLogger.h"

// Fills a caller's frame buffer with grey or colour ramps. The generators write through a
// SampleWriter, which takes the sample width from SamplesOf and turns pixel numbers into sample
// positions. Horizontal ramps pull their values from a ColumnRamp, restarted for a line and
// stepped per column; diagonal ramps compute them from x + y. The colour forms pick a band by line
// or by diagonal, and BandPixel routes the value to the components. The flag behind ColorsPrinted
// is the state kept between calls.
VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

constexpr uint32_t kValueComponents = 3;  // components 0 to 2 carry the value

// Writes samples of one frame buffer.
class SampleWriter {
public:
    SampleWriter(const VIDEO_PIXELIF& pixelIf, void* buffer, uint8_t components)
        : m_samples(SamplesOf(pixelIf)), m_buffer(static_cast<uint8_t*>(buffer)), m_components(components) {}

    // `sample` counts samples, not bytes. The value is cut to the sample's width, not clamped: 300
    // in a byte sample is stored as 44.
    void Put(uint64_t sample, uint32_t value) const {
        if (m_samples.bytes)
            m_buffer[sample] = static_cast<uint8_t>(value);
        else
            reinterpret_cast<uint16_t*>(m_buffer)[sample] = static_cast<uint16_t>(value);
    }
    // The pixel at `pixel`: components 0 to 2 from `values` (those that
    // `write` marks), the rest at full scale.
    void Pixel(uint64_t pixel, const uint32_t (&values)[kValueComponents],
               const bool (&write)[kValueComponents]) const {
        const uint64_t first = pixel * m_components;
        for (uint32_t c = 0; c < m_components; ++c) {
            if (c >= kValueComponents)
                Put(first + c, m_samples.fullScale);
            else if (write[c])
                Put(first + c, values[c]);
        }
    }
    void Grey(uint64_t pixel, uint32_t value) const {
        static constexpr bool kAll[kValueComponents] = {true, true, true};
        const uint32_t values[kValueComponents] = {value, value, value};
        Pixel(pixel, values, kAll);
    }
    // Copies line 0 into lines 1 .. height - 1.
    void RepeatFirstLine(uint32_t width, uint32_t height) const {
        const uint64_t lineBytes = uint64_t{width} * m_components * (m_samples.bytes ? 1 : 2);
        for (uint32_t y = 1; y < height; ++y) std::memcpy(m_buffer + y * lineBytes, m_buffer, lineBytes);
    }

private:
    PatternSamples m_samples;
    uint8_t* m_buffer;
    uint8_t m_components;
};

// The ramp value of every column of a horizontal ramp.
class ColumnRamp {
public:
    ColumnRamp(uint32_t columns, uint32_t offset, uint32_t maximum, double mode)
        : m_columns(columns), m_maximum(maximum), m_wrap(mode != 0.0), m_offset(offset) {
        // The wrap form steps by at least 1, so the integer value changes from column to column:
        // 255 over 100 columns steps by 2.55, over 1000 columns by 1.
        m_step = std::max(static_cast<double>(maximum) / columns, 1.0);
    }
    // Back to column 0 of a line.
    void Restart() {
        m_column = 0;
        m_value = m_offset;
    }
    double Value() const {
        // The + 1 lets the last column reach the maximum: 4 columns up to 255 give 63.75, 127.5,
        // 191.25 and 255. The offset plays no part in this form.
        return m_wrap ? m_value : static_cast<double>(m_column + 1) * m_maximum / static_cast<double>(m_columns);
    }
    void Next() {
        ++m_column;
        if (!m_wrap) return;
        m_value += m_step;
        // The maximum itself is still shown, and the ramp resumes at 0, not at the offset: offset
        // 250 with step 1 and maximum 255 gives 250 to 255, then 0.
        if (m_value > m_maximum) m_value = 0;
    }

private:
    uint32_t m_columns;
    uint32_t m_maximum;
    bool m_wrap;
    double m_offset;
    double m_step;
    uint32_t m_column = 0;
    double m_value = 0;
};

// Band of line y in the colour patterns: the lines are cut into four bands
// of height / 4 lines (one line each when the frame is lower than 4).
uint32_t LineBand(uint32_t y, uint32_t height) { return y / std::max<uint32_t>(height / 4, 1); }

// Components 0 to 2 of a band: grey, then each component alone; bands past
// the fourth leave them unwritten.
void BandPixel(const SampleWriter& out, uint64_t pixel, uint32_t band, uint32_t value) {
    static constexpr bool kAll[kValueComponents] = {true, true, true};
    static constexpr bool kNone[kValueComponents] = {false, false, false};
    uint32_t values[kValueComponents] = {0, 0, 0};
    if (band == 0)
        values[0] = values[1] = values[2] = value;
    else if (band < 4)
        values[band - 1] = value;
    out.Pixel(pixel, values, band < 4 ? kAll : kNone);
}

// Results end at maximum - 1: with 255, a value of 255 gives 0 and 256 gives 1. A maximum of 0
// must not reach the division.
uint32_t Modulo(uint64_t value, uint32_t maximum) { return maximum == 0 ? 0 : static_cast<uint32_t>(value % maximum); }

}  // namespace

PatternSamples SamplesOf(const VIDEO_PIXELIF& pixelIf) {
    const uint32_t code = pixelIf.data_width;
    PatternSamples samples{code == DATA_WIDTH_8BIT, 0, 0, 0};
    if (code >= DATA_WIDTH_8BIT && code <= DATA_WIDTH_16BIT) {
        // Neighbouring codes lie two bits apart: code 3 gives 12 bits and a maximum of 4095.
        samples.bits = 2 * code + 6;
        samples.maximum = (1u << samples.bits) - 1;
    }
    samples.fullScale = samples.bytes ? 0xFF : 0xFFFF;
    return samples;
}

std::atomic<bool>& ColorsPrinted() {
    static std::atomic<bool> s_printed{false};
    return s_printed;
}

void generate_xramp(VIDEO_PIXELIF pixelIf, void* buffer, uint8_t components, uint32_t width, uint32_t height,
                    uint32_t offset, uint32_t maximum, double mode) {
    // An empty frame leaves here, before width - 1 could wrap in the log and before it uses up the
    // process's one log line.
    if (width == 0 || height == 0) return;
    const SampleWriter out(pixelIf, buffer, components);
    ColumnRamp ramp(width, offset, maximum, mode);
    ramp.Restart();
    const double first = ramp.Value();
    double last = first;
    for (uint32_t x = 0; x < width; ++x, ramp.Next()) {
        last = ramp.Value();
        out.Grey(x, static_cast<uint32_t>(last));
    }
    out.RepeatFirstLine(width, height);
    // The ramp of the process's first frame, in one line.
    if (!ColorsPrinted().exchange(true))
        VNLOG(Poco::Message::PRIO_DEBUG, "Color on columns 0000 to %04d: %f (%d) to %f (%d)", static_cast<int>(width - 1),
              first, static_cast<int>(first), last, static_cast<int>(last));
}

void generate_xramp_color(VIDEO_PIXELIF pixelIf, void* buffer, uint8_t components, uint32_t width, uint32_t height,
                          uint32_t offset, uint32_t maximum, double mode) {
    if (components < 2) {
        generate_xramp(pixelIf, buffer, components, width, height, offset, maximum, mode);
        return;
    }
    const SampleWriter out(pixelIf, buffer, components);
    ColumnRamp ramp(width, offset, maximum, mode);
    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t band = LineBand(y, height);
        // Without this the ramp would run on from the end of the previous line.
        ramp.Restart();
        for (uint32_t x = 0; x < width; ++x, ramp.Next())
            BandPixel(out, uint64_t{y} * width + x, band, static_cast<uint32_t>(ramp.Value()));
    }
}

void generate_xyramp(VIDEO_PIXELIF pixelIf, void* buffer, uint8_t components, uint32_t width, uint32_t height,
                     uint32_t offset, uint32_t maximum, double mode) {
    const SampleWriter out(pixelIf, buffer, components);
    // x + y + 1 reaches at most width + height - 1, so the spread form stays below the maximum: a
    // 4 x 4 frame with 255 runs from 31 to 223.
    const double span = static_cast<double>(width) + height;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t value = mode == 0.0 ? static_cast<uint32_t>((uint64_t{x} + y + 1) * maximum / span)
                                               : Modulo(uint64_t{offset} + y + x, maximum);
            out.Grey(uint64_t{y} * width + x, value);
        }
}

void generate_xyramp_color(VIDEO_PIXELIF pixelIf, void* buffer, uint8_t components, uint32_t width, uint32_t height,
                           uint32_t offset, uint32_t maximum, double mode) {
    if (components < 2) {
        generate_xyramp(pixelIf, buffer, components, width, height, offset, maximum, mode);
        return;
    }
    const SampleWriter out(pixelIf, buffer, components);
    const PatternSamples samples = SamplesOf(pixelIf);
    // Deeper samples climb faster in the spread form: 12 bits shift x + y by 4, so each step adds
    // 16 and, with maximum 4095, the ramp repeats about every 256 steps.
    const uint32_t shift = mode == 0.0 && samples.bits > 8 ? samples.bits - 8 : 0;
    const int64_t span = int64_t{width} + height;
    const int64_t quarter = span / 4, half = span / 2, threeQuarters = 3 * span / 4;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint64_t u = (uint64_t{x} + y) << shift;
            const uint32_t value = Modulo(u + offset, maximum);
            // t is constant along lines of equal x - y, which cross the ramp's direction. It runs
            // from 1 at the top right to width + height - 1 at the bottom left.
            const int64_t t = int64_t{width} + y - x;
            // Band 3 takes what the strict comparisons leave: with a span of 16, t = 2 is band 0,
            // 5 is band 1 and 9 is band 2, while 4, 8 and everything from 12 up are band 3.
            uint32_t band = 3;
            if (t > 0 && t < quarter)
                band = 0;
            else if (t > quarter && t < half)
                band = 1;
            else if (t > half && t < threeQuarters)
                band = 2;
            BandPixel(out, uint64_t{y} * width + x, band, value);
        }
}
