#pragma once

// The window conversion of display values: a sample x of the window
// [nMin, nMax] shows as x * 255 / (nMax - nMin) - nMin * 255 / (nMax - nMin),
// in double precision, clamped to 0..255 and truncated.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

// The display value of one sample; the definition every faster form must
// match to the bit.
inline uint8_t WindowValue(double x, double scale, double offset) {
    const double v = x * scale - offset;
    if (v > 255.0) return 255;
    if (v < 0.0) return 0;
    return static_cast<uint8_t>(v);
}

// Every value a source sample of type T can hold maps to one display byte.
template <class T>
using DisplayTable = std::array<uint8_t, std::size_t{std::numeric_limits<T>::max()} + 1>;

template <class T>
void FillDisplayTable(DisplayTable<T>& table, int32_t nMin, int32_t nMax) {
    const double range = static_cast<double>(nMax) - static_cast<double>(nMin);
    const double scale = 255.0 / range;
    const double offset = nMin * 255.0 / range;
    for (std::size_t x = 0; x < table.size(); ++x) table[x] = WindowValue(static_cast<double>(x), scale, offset);
}

// The window conversion of 16-bit samples, prepared for one window. Besides
// the table it tries a single-precision form,
//   x * (255 / (nMax - nMin)) + (0.5 - nMin * 255) / (nMax - nMin)
// which converts eight or sixteen samples per instruction; it is used only
// when it gives the table's value for every one of the 65536 samples, which
// the plan checks when it is built. Windows up to about 2^15 values wide
// pass.
class DisplayWindow16 {
public:
    // This thread's plan for the window, rebuilt when the window changes:
    // a display whose window stays put pays for the plan once.
    static const DisplayWindow16& For(int32_t nMin, int32_t nMax);

    const DisplayTable<uint16_t>& Table() const { return m_table; }
    bool UsesSinglePrecision() const { return m_singlePrecision; }
    void Convert(const uint16_t* src, uint8_t* dst, uint64_t count) const;

private:
    void Build(int32_t nMin, int32_t nMax);

    int32_t m_nMin = 0;
    int32_t m_nMax = 0;
    bool m_built = false;
    bool m_singlePrecision = false;
    float m_scale = 0.0f;
    float m_offset = 0.0f;
    DisplayTable<uint16_t> m_table{};
};
