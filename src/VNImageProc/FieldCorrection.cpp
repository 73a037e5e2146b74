#include "FieldCorrection.h"

#include <algorithm>
#include <limits>

#include "Internal/ImageProcLogger.h"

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

// Built for the baseline processor, AVX2 and AVX-512 (no fused
// multiply-add: the product is rounded before it is scaled); the first call
// picks the build for the processor through an ordinary function pointer, not
// an ifunc, whose resolver would run before a sanitizer's runtime is ready.
template <class T>
inline __attribute__((always_inline)) void CorrectFieldSamplesBody(const T* src, T* dst, const double* dark,
                                                                   const double* flat, uint64_t count,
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

template <class T>
void CorrectFieldSamplesBaseline(const T* src, T* dst, const double* dark, const double* flat, uint64_t count,
                                 double largest) {
    CorrectFieldSamplesBody(src, dst, dark, flat, count, largest);
}
template <class T>
__attribute__((target("avx2"))) void CorrectFieldSamplesAvx2(const T* src, T* dst, const double* dark,
                                                              const double* flat, uint64_t count, double largest) {
    CorrectFieldSamplesBody(src, dst, dark, flat, count, largest);
}
template <class T>
__attribute__((target("avx512f"))) void CorrectFieldSamplesAvx512(const T* src, T* dst, const double* dark,
                                                                   const double* flat, uint64_t count,
                                                                   double largest) {
    CorrectFieldSamplesBody(src, dst, dark, flat, count, largest);
}

template <class T>
void CorrectFieldSamples(const T* src, T* dst, const double* dark, const double* flat, uint64_t count,
                         double largest) {
    using Samples = void (*)(const T*, T*, const double*, const double*, uint64_t, double);
    static const Samples samples = __builtin_cpu_supports("avx512f") ? CorrectFieldSamplesAvx512<T>
                                   : __builtin_cpu_supports("avx2")  ? CorrectFieldSamplesAvx2<T>
                                                                     : CorrectFieldSamplesBaseline<T>;
    samples(src, dst, dark, flat, count, largest);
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
