#include "YUVFrame.h"

#include <immintrin.h>

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <array>
#include <type_traits>

#include "Internal/ImageProcLogger.h"
#include "Internal/VectorLevel.h"
#include "Internal/YUVConfiguration.h"
#include "Internal/YUVFixedPoint.h"

VNIP_BIND_UNIT_LOGGER();

namespace {

// Pixels converted per block: the block's sample and result rows stay in the
// first-level cache.
constexpr int kYUVFrameBlock = 512;

// The frame's colour system at its bitness.
struct YUVFrameSystem {
    VN_YUV_Matrix matrix;
    int offsets[3];
    double maxValue;
    YUVFixedPoint fixed;
};

// One block's offset samples, one row per component, one entry per pixel
// (4:2:2 repeats U and V for both pixels of a pair).
struct YUVFrameRows {
    double y[kYUVFrameBlock];
    double u[kYUVFrameBlock];
    double v[kYUVFrameBlock];
};

// The order 4:2:2 samples come in.
enum class YUVFrameOrder { kYUYV, kUYVY, kYUV444 };

// Splits `pixels` pixels from `src` into rows, offsets added in integers as
// VN_YUV2RGB adds them.
template <YUVFrameOrder order, class Sample>
void SplitYUVSamples(const Sample* src, int pixels, const int* offsets, YUVFrameRows& rows) {
    if constexpr (order == YUVFrameOrder::kYUV444) {
        for (int i = 0; i < pixels; ++i) {
            rows.y[i] = src[3 * i] + offsets[0];
            rows.u[i] = src[3 * i + 1] + offsets[1];
            rows.v[i] = src[3 * i + 2] + offsets[2];
        }
    } else {
        constexpr int y0 = order == YUVFrameOrder::kYUYV ? 0 : 1;
        constexpr int u = order == YUVFrameOrder::kYUYV ? 1 : 0;
        for (int p = 0; p < pixels / 2; ++p) {
            const Sample* s = src + 4 * p;
            rows.y[2 * p] = s[y0] + offsets[0];
            rows.y[2 * p + 1] = s[y0 + 2] + offsets[0];
            rows.u[2 * p] = rows.u[2 * p + 1] = s[u] + offsets[1];
            rows.v[2 * p] = rows.v[2 * p + 1] = s[u + 2] + offsets[2];
        }
    }
}

// One output component of a block: the matrix row times the samples, summed
// in VN_YUV2RGB's order, clamped and truncated. Built for the baseline
// processor, AVX2 and AVX-512, never with fused multiply-add: it would round
// differently from the per-pixel call. The first call picks the build for the
// processor through an ordinary function pointer, not an ifunc: an ifunc
// resolver runs while the library is relocated, before a sanitizer's runtime
// is ready, and an instrumented resolver crashes there.
#define VN_YUV_COMPONENT_BODY                                            \
    const double m0 = m[0], m1 = m[1], m2 = m[2];                        \
    for (int i = 0; i < pixels; ++i) {                                   \
        double value = m0 * rows.y[i] + m1 * rows.u[i] + m2 * rows.v[i]; \
        value = value < 0.0 ? 0.0 : value;                               \
        value = value > maxValue ? maxValue : value;                     \
        out[i] = static_cast<int32_t>(value);                            \
    }

void ConvertYUVComponentBaseline(const YUVFrameRows& rows, int pixels, const double* m, double maxValue, int32_t* out) {
    VN_YUV_COMPONENT_BODY
}
__attribute__((target("avx2"))) void ConvertYUVComponentAvx2(const YUVFrameRows& rows, int pixels, const double* m,
                                                             double maxValue, int32_t* out) {
    VN_YUV_COMPONENT_BODY
}
__attribute__((target("avx512f"))) void ConvertYUVComponentAvx512(const YUVFrameRows& rows, int pixels, const double* m,
                                                                  double maxValue, int32_t* out) {
    VN_YUV_COMPONENT_BODY
}
#undef VN_YUV_COMPONENT_BODY

void ConvertYUVComponent(const YUVFrameRows& rows, int pixels, const double* m, double maxValue, int32_t* out) {
    switch (ActiveVectorLevel()) {
    case VectorLevel::kAvx512: return ConvertYUVComponentAvx512(rows, pixels, m, maxValue, out);
    case VectorLevel::kAvx2: return ConvertYUVComponentAvx2(rows, pixels, m, maxValue, out);
    case VectorLevel::kBaseline: return ConvertYUVComponentBaseline(rows, pixels, m, maxValue, out);
    }
}

template <class Out>
void InterleaveRGB(const int32_t (&rgb)[3][kYUVFrameBlock], int pixels, Out* dst) {
    for (int i = 0; i < pixels; ++i) {
        dst[3 * i] = static_cast<Out>(rgb[0][i]);
        dst[3 * i + 1] = static_cast<Out>(rgb[1][i]);
        dst[3 * i + 2] = static_cast<Out>(rgb[2][i]);
    }
}

// Converts the pixels first .. end (both even) of the frame in double
// precision.
template <YUVFrameOrder order, class Sample>
void ConvertYUVPixelsExactly(const Sample* src, uint64_t first, uint64_t end, const YUVFrameSystem& system,
                             Sample* dst) {
    constexpr int kSamplesPerPair = order == YUVFrameOrder::kYUV444 ? 6 : 4;
    YUVFrameRows rows;
    int32_t rgb[3][kYUVFrameBlock];
    for (uint64_t done = first; done < end; done += kYUVFrameBlock) {
        const int n = static_cast<int>(std::min<uint64_t>(kYUVFrameBlock, end - done));
        SplitYUVSamples<order>(src + done / 2 * kSamplesPerPair, n, system.offsets, rows);
        for (int c = 0; c < 3; ++c) ConvertYUVComponent(rows, n, system.matrix[c], system.maxValue, rgb[c]);
        InterleaveRGB(rgb, n, dst + done * 3);
    }
}

// Byte positions for the 8-bit 4:2:2 loop below: of each 128-bit lane's
// 24 output bytes (8 pixels of R, G, B), those taken from the lane of red
// and green values (R0..R7 G0..G7) and those from the lane of blue values
// (B0..B7); -1 takes nothing. `part` 0 gives output bytes 0..15, part 1
// bytes 16..23.
constexpr std::array<int8_t, 32> YUVByteShuffle(bool blue, int part) {
    std::array<int8_t, 32> shuffle{};
    for (int lane = 0; lane < 2; ++lane)
        for (int i = 0; i < 16; ++i) {
            const int out = 16 * part + i, pixel = out / 3, component = out % 3;
            int8_t from = -1;
            if (out < 24 && blue && component == 2) from = static_cast<int8_t>(pixel);
            if (out < 24 && !blue && component < 2) from = static_cast<int8_t>(8 * component + pixel);
            shuffle[16 * lane + i] = from;
        }
    return shuffle;
}
constexpr std::array<int8_t, 32> kYUVShuffleRedGreenFirst = YUVByteShuffle(false, 0);
constexpr std::array<int8_t, 32> kYUVShuffleBlueFirst = YUVByteShuffle(true, 0);
constexpr std::array<int8_t, 32> kYUVShuffleRedGreenSecond = YUVByteShuffle(false, 1);
constexpr std::array<int8_t, 32> kYUVShuffleBlueSecond = YUVByteShuffle(true, 1);

// A component's integer coefficients in every 32-bit lane, loaded once per
// stripe (the output bytes could alias the form).
struct YUVFixedLanes {
    __m256i luma, blue, red, bias;
};

// One component of 8 pixel pairs in integers (YUVFixedPoint): the floors of
// the 16 pixels' sums saturated to 16 bits, pixels 0..7 in the low lane and
// 8..15 in the high one. A bit at the shift in `ambiguous` marks a component
// the double formula must decide.
__attribute__((target("avx2"))) inline __m256i YUVFixedComponentAvx2(const YUVFixedLanes& k, __m128i shift,
                                                                     __m256i fraction, __m256i window, __m256i y0,
                                                                     __m256i y1, __m256i u, __m256i v,
                                                                     __m256i& ambiguous) {
    const __m256i chroma =
        _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(u, k.blue), _mm256_mullo_epi32(v, k.red)), k.bias);
    const __m256i first = _mm256_add_epi32(_mm256_mullo_epi32(y0, k.luma), chroma);
    const __m256i second = _mm256_add_epi32(_mm256_mullo_epi32(y1, k.luma), chroma);
    ambiguous = _mm256_or_si256(ambiguous, _mm256_add_epi32(_mm256_and_si256(first, fraction), window));
    ambiguous = _mm256_or_si256(ambiguous, _mm256_add_epi32(_mm256_and_si256(second, fraction), window));
    const __m256i floorFirst = _mm256_sra_epi32(first, shift), floorSecond = _mm256_sra_epi32(second, shift);
    return _mm256_packs_epi32(_mm256_unpacklo_epi32(floorFirst, floorSecond),
                              _mm256_unpackhi_epi32(floorFirst, floorSecond));
}

// 8-bit 4:2:2 pixel pairs first .. end in integers, 8 pairs a step; a step
// with an ambiguous component is done again in double precision, and so is
// the rest after the last whole step. Saturating to bytes is the clamp to
// 0 .. 255.
template <YUVFrameOrder order>
__attribute__((target("avx2"))) void ConvertYUV422BytesAvx2(const uint8_t* src, uint64_t first, uint64_t end,
                                                            const YUVFrameSystem& system, uint8_t* dst) {
    constexpr int kY0 = order == YUVFrameOrder::kYUYV ? 0 : 8, kU = order == YUVFrameOrder::kYUYV ? 8 : 0;
    const YUVFixedPoint& fixed = system.fixed;
    YUVFixedLanes lanes[3];
    for (int c = 0; c < 3; ++c)
        lanes[c] = {_mm256_set1_epi32(fixed.matrix[c][0]), _mm256_set1_epi32(fixed.matrix[c][1]),
                    _mm256_set1_epi32(fixed.matrix[c][2]), _mm256_set1_epi32(fixed.bias[c])};
    const __m128i shift = _mm_cvtsi32_si128(fixed.shift);
    const __m256i fraction = _mm256_set1_epi32((1 << fixed.shift) - 1);
    const __m256i window = _mm256_set1_epi32(fixed.window);
    const __m256i unit = _mm256_set1_epi32(1 << fixed.shift);
    const __m256i byteMask = _mm256_set1_epi32(0xFF);
    const __m256i redGreenFirst = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kYUVShuffleRedGreenFirst.data()));
    const __m256i blueFirst = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kYUVShuffleBlueFirst.data()));
    const __m256i redGreenSecond =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kYUVShuffleRedGreenSecond.data()));
    const __m256i blueSecond = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kYUVShuffleBlueSecond.data()));
    uint64_t pair = first / 2;
    for (; pair + 8 <= end / 2; pair += 8) {
        const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * pair));
        const __m256i y0 = _mm256_and_si256(_mm256_srli_epi32(words, kY0), byteMask);
        const __m256i u = _mm256_and_si256(_mm256_srli_epi32(words, kU), byteMask);
        const __m256i y1 = _mm256_and_si256(_mm256_srli_epi32(words, kY0 + 16), byteMask);
        const __m256i v = _mm256_and_si256(_mm256_srli_epi32(words, kU + 16), byteMask);
        __m256i ambiguous = _mm256_setzero_si256();
        const __m256i red = YUVFixedComponentAvx2(lanes[0], shift, fraction, window, y0, y1, u, v, ambiguous);
        const __m256i green = YUVFixedComponentAvx2(lanes[1], shift, fraction, window, y0, y1, u, v, ambiguous);
        const __m256i blue = YUVFixedComponentAvx2(lanes[2], shift, fraction, window, y0, y1, u, v, ambiguous);
        const __m256i redGreen = _mm256_packus_epi16(red, green), blues = _mm256_packus_epi16(blue, blue);
        const __m256i low =
            _mm256_or_si256(_mm256_shuffle_epi8(redGreen, redGreenFirst), _mm256_shuffle_epi8(blues, blueFirst));
        const __m256i high =
            _mm256_or_si256(_mm256_shuffle_epi8(redGreen, redGreenSecond), _mm256_shuffle_epi8(blues, blueSecond));
        uint8_t* out = dst + 6 * pair;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(low));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_castsi256_si128(high));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 24), _mm256_extracti128_si256(low, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 40), _mm256_extracti128_si256(high, 1));
        if (!_mm256_testz_si256(ambiguous, unit))
            ConvertYUVPixelsExactly<order>(src, 2 * pair, 2 * pair + 16, system, dst);
    }
    ConvertYUVPixelsExactly<order>(src, 2 * pair, end, system, dst);
}

// Converts the pixels first .. end (both even) of the frame: 8-bit 4:2:2
// frames in integers where the processor and the coefficients allow.
template <YUVFrameOrder order, class Sample>
void ConvertYUVPixels(const Sample* src, uint64_t first, uint64_t end, const YUVFrameSystem& system, Sample* dst) {
    if constexpr (std::is_same_v<Sample, uint8_t> && order != YUVFrameOrder::kYUV444) {
        if (system.fixed.usable && ActiveVectorLevel() >= VectorLevel::kAvx2)
            return ConvertYUV422BytesAvx2<order>(src, first, end, system, dst);
    }
    ConvertYUVPixelsExactly<order>(src, first, end, system, dst);
}

// Converts the frame in stripes of whole blocks on OpenCV's worker threads
// (those cv::cvtColor runs on); a small frame stays on the calling thread.
template <YUVFrameOrder order, class Sample>
void ConvertYUVFrameAs(const Sample* src, uint64_t pixels, const YUVFrameSystem& system, Sample* dst) {
    constexpr uint64_t kStripe = 64 * kYUVFrameBlock;
    const uint64_t stripes = (pixels + kStripe - 1) / kStripe;
    if (stripes <= 1) {
        ConvertYUVPixels<order>(src, 0, pixels, system, dst);
        return;
    }
    cv::parallel_for_(cv::Range(0, static_cast<int>(stripes)), [&](const cv::Range& range) {
        ConvertYUVPixels<order>(src, range.start * kStripe, std::min(pixels, range.end * kStripe), system, dst);
    });
}

template <class Sample>
void ConvertYUVFrameIn(const VN_YUVFrame_Params& params, const YUVFrameSystem& system) {
    const auto* src = static_cast<const Sample*>(params.pSrc);
    auto* dst = static_cast<Sample*>(params.pDst);
    if (params.nSubtype == DATA_SUBTYPE_YUV_444) {
        ConvertYUVFrameAs<YUVFrameOrder::kYUV444>(src, params.nSamples / 3, system, dst);
    } else if (params.nLayout == 1) {
        ConvertYUVFrameAs<YUVFrameOrder::kYUYV>(src, params.nSamples / 4 * 2, system, dst);
    } else {
        ConvertYUVFrameAs<YUVFrameOrder::kUYVY>(src, params.nSamples / 4 * 2, system, dst);
    }
}

// The bitness's index into the offset table and its largest value; -1 for a
// depth VN_YUV2RGB has no form for.
int YUVFrameBitnessIndex(uint32_t bits) {
    switch (bits) {
    case 8: return VN_YUV_Bitness_8::index;
    case 10: return VN_YUV_Bitness_10::index;
    case 12: return VN_YUV_Bitness_12::index;
    case 14: return VN_YUV_Bitness_14::index;
    case 16: return VN_YUV_Bitness_16::index;
    default: return -1;
    }
}

const YUVColorSystem* YUVFrameColorSystem(_video_data_type type) {
    const YUVConfiguration& config = ActiveYUVConfiguration();
    switch (type) {
    case DATA_TYPE_YUV: return &config.yuv;
    case DATA_TYPE_YCBCR601: return &config.ycbcr601;
    case DATA_TYPE_YCBCR709: return &config.ycbcr709;
    default: return nullptr;
    }
}

}  // namespace

uint32_t VN_ConvertYUVFrame(const VN_YUVFrame_Params& params) {
    if (params.pSrc == nullptr || params.pDst == nullptr) {
        VNLOG(Poco::Message::PRIO_ERROR, "No source or no destination for the YUV frame");
        return FGSTATUS_MEMORY_ERROR;
    }
    const int index = YUVFrameBitnessIndex(params.nBits);
    const bool layoutKnown = params.nSubtype == DATA_SUBTYPE_YUV_444 ||
                             (params.nSubtype == DATA_SUBTYPE_YUV_422 && (params.nLayout == 1 || params.nLayout == 2));
    if (index < 0 || !layoutKnown) {
        VNLOG(Poco::Message::PRIO_ERROR, "Unsupported YUV frame: %u bits, subtype %u, layout %u", params.nBits,
              params.nSubtype, params.nLayout);
        return FGSTATUS_INVALID_VALUE;
    }
    if (YUVFrameColorSystem(params.type) == nullptr) return VN_RESULT_IMAGEPROC_UNSUPPORTED_DATA_TYPE;
    if (!ImageProcInitialized()) {
        VNLOG(Poco::Message::PRIO_WARNING,
              "Performing lazy initialization. Call VN_ImageProc_Initialize() to avoid this");
        VN_ImageProc_Initialize(nullptr);
    }
    const YUVColorSystem& configured = *YUVFrameColorSystem(params.type);
    YUVFrameSystem system{};
    std::copy(&configured.matrix[0][0], &configured.matrix[0][0] + 9, &system.matrix[0][0]);
    std::copy(configured.offsets[index], configured.offsets[index] + 3, system.offsets);
    system.maxValue = static_cast<double>((1u << params.nBits) - 1);
    system.fixed = MakeYUVFixedPoint(system.matrix, system.offsets, params.nBits);
    if (params.nBits == 8) {
        ConvertYUVFrameIn<uint8_t>(params, system);
    } else {
        ConvertYUVFrameIn<uint16_t>(params, system);
    }
    return FGSTATUS_OK;
}
