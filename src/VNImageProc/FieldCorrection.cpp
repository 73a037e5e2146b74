#include "FieldCorrection.h"

#include <immintrin.h>

#include <algorithm>
#include <limits>

#include "Internal/ImageProcLogger.h"
#include "Internal/VectorLevel.h"

VNIP_BIND_UNIT_LOGGER();

namespace {

// Samples of 8 or fewer bits are bytes.
bool IsByteSamples(int32_t bits) { return bits < 9; }

// The largest value of a sample of `bits` bits (1 to 16).
double LargestSample(int32_t bits) { return static_cast<double>((1u << bits) - 1u); }

// means[i] = the mean of sample i over the frames. Sums of integer samples
// are exact in double precision, so adding frame by frame gives the same
// means as adding pixel by pixel, with the frames read in memory order.
template <class T>
void PixelMeans(const VN_FieldCalibrationParams& params, double* means) {
    std::fill(means, means + params.nPixels, 0.0);
    for (uint64_t f = 0; f < params.nFrames; ++f) {
        const T* frame = static_cast<const T*>(params.ppFrames[f]);
        for (uint64_t i = 0; i < params.nPixels; ++i) means[i] += frame[i];
    }
    const double frames = static_cast<double>(params.nFrames);
    for (uint64_t i = 0; i < params.nPixels; ++i) means[i] /= frames;
}

template <class T>
void CalibrateDarkFieldImpl(VN_FieldCalibrationParams& params) {
    double* dark = params.pDarkField;
    PixelMeans<T>(params, dark);
    for (uint64_t i = 0; i < params.nPixels; ++i) params.dMinMean = std::min(params.dMinMean, dark[i]);
    for (uint64_t i = 0; i < params.nPixels; ++i) dark[i] -= params.dMinMean;
}

template <class T>
void CalibrateFlatFieldImpl(VN_FieldCalibrationParams& params) {
    double* flat = params.pFlatField;
    const double* dark = params.pDarkField;
    PixelMeans<T>(params, flat);
    double maxMean = 0.0;
    for (uint64_t i = 0; i < params.nPixels; ++i) maxMean = std::max(maxMean, flat[i]);
    const double k = maxMean * 4096.0;
    for (uint64_t i = 0; i < params.nPixels; ++i) {
        const double mean = flat[i];
        flat[i] = dark[i] < mean ? k / (mean - dark[i]) : k;
    }
}

// A value as a sample, without branches so that the loops below vectorise:
// NaN and values not above 0 give 0, values at or above the sample's largest
// value (at most 65535) that value, the rest is truncated toward zero.
inline int32_t ClampedSample(double value, double largest) {
    value = value > 0.0 ? value : 0.0;
    value = value < largest ? value : largest;
    return static_cast<int32_t>(value);
}

// The baseline build: plain loops the compiler vectorises for the baseline
// processor, no fused multiply-add (the product is rounded before it is
// scaled).
template <class T>
void CorrectFieldSamplesBaseline(const T* src, T* dst, const double* dark, const double* flat, uint64_t count,
                                 double largest) {
    constexpr double kGainUnit = 1.0 / 4096.0;
    if (flat == nullptr) {
        for (uint64_t i = 0; i < count; ++i)
            dst[i] = static_cast<T>(ClampedSample(static_cast<double>(src[i]) - dark[i], largest));
    } else {
        // In blocks, each step its own loop: one loop with both clamps does
        // not vectorise.
        constexpr uint64_t kBlock = 1024;
        int32_t d[kBlock];
        for (uint64_t first = 0; first < count; first += kBlock) {
            const uint64_t n = std::min(kBlock, count - first);
            for (uint64_t i = 0; i < n; ++i)
                d[i] = ClampedSample(static_cast<double>(src[first + i]) - dark[first + i], largest);
            for (uint64_t i = 0; i < n; ++i)
                dst[first + i] =
                    static_cast<T>(ClampedSample(static_cast<double>(d[i]) * flat[first + i] * kGainUnit, largest));
        }
    }
}

// GCC's AVX-512 intrinsics start their results from an undefined register,
// which its optimiser reports as maybe uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// The vector builds take 16 samples a step in one pass over the frame and the
// fields, each step the baseline's operations in the same order: MAXPD with
// 0 as its second operand gives 0 for NaN as ClampedSample does, MINPD with
// the largest value likewise, and truncating the clamped difference in
// place equals converting it to an integer and back.
__attribute__((target("avx512f"))) inline __m512d CorrectFieldLanesAvx512(__m512d samples, const double* dark,
                                                                          const double* flat, __m512d largest) {
    const __m512d zero = _mm512_setzero_pd();
    __m512d value = _mm512_min_pd(_mm512_max_pd(_mm512_sub_pd(samples, _mm512_loadu_pd(dark)), zero), largest);
    if (flat == nullptr) return value;
    value = _mm512_roundscale_pd(value, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    value = _mm512_mul_pd(_mm512_mul_pd(value, _mm512_loadu_pd(flat)), _mm512_set1_pd(1.0 / 4096.0));
    return _mm512_min_pd(_mm512_max_pd(value, zero), largest);
}

template <class T>
__attribute__((target("avx512f"))) void CorrectFieldSamplesAvx512(const T* src, T* dst, const double* dark,
                                                                  const double* flat, uint64_t count,
                                                                  double largestValue) {
    const __m512d largest = _mm512_set1_pd(largestValue);
    const uint64_t vectorCount = count / 16 * 16;
    for (uint64_t i = 0; i < vectorCount; i += 16) {
        __m512i samples;
        if constexpr (sizeof(T) == 1)
            samples = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
        else
            samples = _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)));
        const __m512d low = _mm512_cvtepi32_pd(_mm512_castsi512_si256(samples));
        const __m512d high = _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(samples, 1));
        const __m256i lowOut =
            _mm512_cvttpd_epi32(CorrectFieldLanesAvx512(low, dark + i, flat == nullptr ? nullptr : flat + i, largest));
        const __m256i highOut = _mm512_cvttpd_epi32(
            CorrectFieldLanesAvx512(high, dark + i + 8, flat == nullptr ? nullptr : flat + i + 8, largest));
        const __m512i out = _mm512_inserti64x4(_mm512_castsi256_si512(lowOut), highOut, 1);
        if constexpr (sizeof(T) == 1)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm512_cvtepi32_epi8(out));
        else
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm512_cvtepi32_epi16(out));
    }
    CorrectFieldSamplesBaseline(src + vectorCount, dst + vectorCount, dark + vectorCount,
                                flat == nullptr ? nullptr : flat + vectorCount, count - vectorCount, largestValue);
}

#pragma GCC diagnostic pop

__attribute__((target("avx2"))) inline __m128i CorrectFieldLanesAvx2(__m128i samples, const double* dark,
                                                                     const double* flat, __m256d largest) {
    const __m256d zero = _mm256_setzero_pd();
    __m256d value = _mm256_sub_pd(_mm256_cvtepi32_pd(samples), _mm256_loadu_pd(dark));
    value = _mm256_min_pd(_mm256_max_pd(value, zero), largest);
    if (flat != nullptr) {
        value = _mm256_round_pd(value, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        value = _mm256_mul_pd(_mm256_mul_pd(value, _mm256_loadu_pd(flat)), _mm256_set1_pd(1.0 / 4096.0));
        value = _mm256_min_pd(_mm256_max_pd(value, zero), largest);
    }
    return _mm256_cvttpd_epi32(value);
}

template <class T>
__attribute__((target("avx2"))) void CorrectFieldSamplesAvx2(const T* src, T* dst, const double* dark,
                                                             const double* flat, uint64_t count, double largestValue) {
    const __m256d largest = _mm256_set1_pd(largestValue);
    const uint64_t vectorCount = count / 16 * 16;
    for (uint64_t i = 0; i < vectorCount; i += 16) {
        __m256i samples[2];
        if constexpr (sizeof(T) == 1) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            samples[0] = _mm256_cvtepu8_epi32(bytes);
            samples[1] = _mm256_cvtepu8_epi32(_mm_srli_si128(bytes, 8));
        } else {
            samples[0] = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
            samples[1] = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 8)));
        }
        __m128i out[4];
        for (int q = 0; q < 4; ++q) {
            const __m256i half = samples[q / 2];
            const __m128i lanes = q % 2 == 0 ? _mm256_castsi256_si128(half) : _mm256_extracti128_si256(half, 1);
            out[q] =
                CorrectFieldLanesAvx2(lanes, dark + i + 4 * q, flat == nullptr ? nullptr : flat + i + 4 * q, largest);
        }
        // Every value lies in 0 .. 65535: the saturating packs keep it.
        const __m128i low = _mm_packus_epi32(out[0], out[1]);
        const __m128i high = _mm_packus_epi32(out[2], out[3]);
        if constexpr (sizeof(T) == 1) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(low, high));
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), low);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 8), high);
        }
    }
    CorrectFieldSamplesBaseline(src + vectorCount, dst + vectorCount, dark + vectorCount,
                                flat == nullptr ? nullptr : flat + vectorCount, count - vectorCount, largestValue);
}

// The build for the processor (through a switch, not an ifunc, whose
// resolver would run before a sanitizer's runtime is ready).
template <class T>
void CorrectFieldSamples(const T* src, T* dst, const double* dark, const double* flat, uint64_t count, double largest) {
    switch (ActiveVectorLevel()) {
    case VectorLevel::kAvx512: return CorrectFieldSamplesAvx512(src, dst, dark, flat, count, largest);
    case VectorLevel::kAvx2: return CorrectFieldSamplesAvx2(src, dst, dark, flat, count, largest);
    case VectorLevel::kBaseline: return CorrectFieldSamplesBaseline(src, dst, dark, flat, count, largest);
    }
}

template <class T>
void ApplyFieldCorrectionImpl(const VN_FieldParameters& params) {
    CorrectFieldSamples<T>(static_cast<const T*>(params.pSrc), static_cast<T*>(params.pDst), params.pDarkField,
                           params.pFlatField, params.nSize / sizeof(T), LargestSample(params.nBits));
    VNLOG(Poco::Message::PRIO_DEBUG, "Finished VN_ApplyFieldCorrection");
}

// A calibration over no frames has no means.
bool RefuseWithoutFrames(const VN_FieldCalibrationParams& params) {
    if (params.nFrames != 0) return false;
    VNLOG(Poco::Message::PRIO_ERROR, "No frames to calibrate with");
    return true;
}

// Samples have 1 to 16 bits, one to a byte or to two bytes: a packed frame
// would be read as other samples than it holds (and, for a calibration,
// beyond its end).
bool RefuseSampleLayout(int32_t bits, uint32_t packedMode, FGSTATUS& status) {
    if (bits < 1 || bits > 16) {
        VNLOG(Poco::Message::PRIO_ERROR, "Samples of %d bits cannot be field-corrected", static_cast<int>(bits));
        status = FGSTATUS_INVALID_VALUE;
        return true;
    }
    if (packedMode != 0) {
        VNLOG(Poco::Message::PRIO_ERROR, "Packed samples (packed mode %u) are not field-corrected: unpack them first",
              static_cast<unsigned>(packedMode));
        status = FGSTATUS_FEATURE_NOT_IMPLEMENTED;
        return true;
    }
    return false;
}

// A calibration needs every frame and the fields it reads and writes.
bool RefuseMissingMemory(const VN_FieldCalibrationParams& params, bool flat) {
    bool missing = params.ppFrames == nullptr || params.pDarkField == nullptr || (flat && params.pFlatField == nullptr);
    for (uint64_t f = 0; !missing && f < params.nFrames; ++f) missing = params.ppFrames[f] == nullptr;
    if (missing) VNLOG(Poco::Message::PRIO_ERROR, "A frame or a field of the calibration is missing");
    return missing;
}

}  // namespace

FGSTATUS VN_CalibrateDarkField(VN_FieldCalibrationParams& params) {
    if (params.nPixels == 0) return FGSTATUS_OK;
    FGSTATUS status = FGSTATUS_INVALID_VALUE;
    if (RefuseWithoutFrames(params) || RefuseMissingMemory(params, false) ||
        RefuseSampleLayout(params.nBits, params.nPackedMode, status))
        return status;
    if (IsByteSamples(params.nBits))
        CalibrateDarkFieldImpl<unsigned char>(params);
    else
        CalibrateDarkFieldImpl<unsigned short>(params);
    return FGSTATUS_OK;
}

FGSTATUS VN_CalibrateFlatField(VN_FieldCalibrationParams& params) {
    if (params.nPixels == 0) return FGSTATUS_OK;
    FGSTATUS status = FGSTATUS_INVALID_VALUE;
    if (RefuseWithoutFrames(params) || RefuseMissingMemory(params, true) ||
        RefuseSampleLayout(params.nBits, params.nPackedMode, status))
        return status;
    if (IsByteSamples(params.nBits))
        CalibrateFlatFieldImpl<unsigned char>(params);
    else
        CalibrateFlatFieldImpl<unsigned short>(params);
    return FGSTATUS_OK;
}

FGSTATUS VN_ApplyFieldCorrection(VN_FieldParameters const& params) {
    if (params.pDarkField == nullptr) return FGSTATUS_OK;
    if (params.nSize != 0 && (params.pSrc == nullptr || params.pDst == nullptr)) {
        VNLOG(Poco::Message::PRIO_ERROR, "No source or no destination frame to correct");
        return FGSTATUS_INVALID_VALUE;
    }
    FGSTATUS status = FGSTATUS_INVALID_VALUE;
    if (RefuseSampleLayout(params.nBits, params.nPackedMode, status)) return status;
    if (!IsByteSamples(params.nBits) && params.nSize % 2 != 0) {
        VNLOG(Poco::Message::PRIO_ERROR, "A frame of 16-bit samples cannot have %llu bytes",
              static_cast<unsigned long long>(params.nSize));
        return FGSTATUS_INVALID_VALUE;
    }
    if (IsByteSamples(params.nBits))
        ApplyFieldCorrectionImpl<unsigned char>(params);
    else
        ApplyFieldCorrectionImpl<unsigned short>(params);
    return FGSTATUS_OK;
}
