#pragma once

// The window conversion of display values: a sample x of the window
// [nMin, nMax] shows as x * 255 / (nMax - nMin) - nMin * 255 / (nMax - nMin),
// computed in 64-bit integers (each quotient truncated toward zero), then
// clamped to 0..255.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

// The display value of one sample; the definition every faster form must
// match to the bit. `offset` is nMin * 255 / (nMax - nMin), already
// truncated.
inline uint8_t WindowValue(int64_t x, int64_t range, int64_t offset) {
    const int64_t v = x * 255 / range - offset;
    if (v > 255) return 255;
    if (v < 0) return 0;
    return static_cast<uint8_t>(v);
}

// The truncated quotient nMin * 255 / (nMax - nMin) of the window.
inline int64_t WindowOffset(int32_t nMin, int32_t nMax) {
    return int64_t{nMin} * 255 / (int64_t{nMax} - int64_t{nMin});
}

// Every value a source sample of type T can hold maps to one display byte.
template <class T>
using DisplayTable = std::array<uint8_t, std::size_t{std::numeric_limits<T>::max()} + 1>;

template <class T>
void FillDisplayTable(DisplayTable<T>& table, int32_t nMin, int32_t nMax) {
    const int64_t range = int64_t{nMax} - int64_t{nMin};
    const int64_t offset = WindowOffset(nMin, nMax);
    for (std::size_t x = 0; x < table.size(); ++x) table[x] = WindowValue(static_cast<int64_t>(x), range, offset);
}

// The window conversion of 16-bit samples, prepared for one window. Besides
// the table it tries a single-precision form,
//   x * (255 / (nMax - nMin)) + 0.5 / (nMax - nMin) - WindowOffset(nMin, nMax)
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
