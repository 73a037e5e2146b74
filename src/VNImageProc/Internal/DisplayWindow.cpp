#include "DisplayWindow.h"

#include <immintrin.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The single-precision form: v = x * a + b, truncated toward zero and
// saturated to 0..255. The vector forms saturate while packing; the scalar
// one (for the last samples) does the same in integers.
inline uint8_t SinglePrecisionValue(uint16_t x, float a, float b) {
    const int32_t v = static_cast<int32_t>(static_cast<float>(x) * a + b);
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

__attribute__((target("avx2"))) void SinglePrecisionWindowAvx2(const uint16_t* src, uint8_t* dst, uint64_t count,
                                                               float a, float b) {
    const __m256 va = _mm256_set1_ps(a);
    const __m256 vb = _mm256_set1_ps(b);
    uint64_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i lo = _mm256_cvtepu16_epi32(_mm256_castsi256_si128(x));
        const __m256i hi = _mm256_cvtepu16_epi32(_mm256_extracti128_si256(x, 1));
        const __m256i vlo = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(lo), va), vb));
        const __m256i vhi = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(hi), va), vb));
        // Packing works per 128-bit lane: put the eight 16-bit values of
        // each half back in order before the last pack.
        const __m256i words = _mm256_permute4x64_epi64(_mm256_packs_epi32(vlo, vhi), 0xD8);
        const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), bytes);
    }
    for (; i < count; ++i) dst[i] = SinglePrecisionValue(src[i], a, b);
}

void SinglePrecisionWindowSse2(const uint16_t* src, uint8_t* dst, uint64_t count, float a, float b) {
    const __m128 va = _mm_set1_ps(a);
    const __m128 vb = _mm_set1_ps(b);
    const __m128i zero = _mm_setzero_si128();
    uint64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i lo = _mm_unpacklo_epi16(x, zero);
        const __m128i hi = _mm_unpackhi_epi16(x, zero);
        const __m128i vlo = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(lo), va), vb));
        const __m128i vhi = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(hi), va), vb));
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(vlo, vhi), zero);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), bytes);
    }
    for (; i < count; ++i) dst[i] = SinglePrecisionValue(src[i], a, b);
}

using WindowKernel = void (*)(const uint16_t*, uint8_t*, uint64_t, float, float);

const WindowKernel singlePrecisionWindow =
    __builtin_cpu_supports("avx2") ? SinglePrecisionWindowAvx2 : SinglePrecisionWindowSse2;

void TableWindow(const uint16_t* src, uint8_t* dst, uint64_t count, const uint8_t* table) {
    for (uint64_t i = 0; i < count; ++i) dst[i] = table[src[i]];
}

// Single precision holds the form's values only for windows of moderate
// width; wider ones and far-off windows go to the table at once.
bool SuitsSinglePrecision(int32_t nMin, int32_t nMax) {
    const double range = static_cast<double>(nMax) - static_cast<double>(nMin);
    return range > 0.0 && range <= 65536.0 && nMin > -(1 << 20) && nMin < (1 << 20);
}

}  // namespace

const DisplayWindow16& DisplayWindow16::For(int32_t nMin, int32_t nMax) {
    thread_local std::unique_ptr<DisplayWindow16> plan;
    if (!plan) plan = std::make_unique<DisplayWindow16>();
    if (!plan->m_built || plan->m_nMin != nMin || plan->m_nMax != nMax) plan->Build(nMin, nMax);
    return *plan;
}

void DisplayWindow16::Build(int32_t nMin, int32_t nMax) {
    m_nMin = nMin;
    m_nMax = nMax;
    m_built = true;
    FillDisplayTable<uint16_t>(m_table, nMin, nMax);
    m_singlePrecision = false;
    if (!SuitsSinglePrecision(nMin, nMax)) return;
    // Half a sample step up: x * 255 / range lies a whole multiple of
    // 1 / range from every integer, so a quotient that is exactly an integer
    // keeps clear of rounding and one between integers stays between them.
    // The window's own offset is an integer and is subtracted whole.
    const double range = static_cast<double>(nMax) - static_cast<double>(nMin);
    m_scale = static_cast<float>(255.0 / range);
    m_offset = static_cast<float>(0.5 / range - static_cast<double>(WindowOffset(nMin, nMax)));
    std::vector<uint16_t> every(m_table.size());
    for (size_t x = 0; x < every.size(); ++x) every[x] = static_cast<uint16_t>(x);
    std::vector<uint8_t> shown(m_table.size());
    singlePrecisionWindow(every.data(), shown.data(), every.size(), m_scale, m_offset);
    m_singlePrecision = std::equal(shown.begin(), shown.end(), m_table.begin());
}

void DisplayWindow16::Convert(const uint16_t* src, uint8_t* dst, uint64_t count) const {
    if (m_singlePrecision)
        singlePrecisionWindow(src, dst, count, m_scale, m_offset);
    else
        TableWindow(src, dst, count, m_table.data());
}
