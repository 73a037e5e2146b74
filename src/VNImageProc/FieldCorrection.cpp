#include "FieldCorrection.h"

#include <algorithm>
#include <limits>

#include "Internal/ImageProcLogger.h"

VNIP_BIND_UNIT_LOGGER();

namespace {

// Samples of 8 or fewer bits are bytes.
bool IsByteSamples(int32_t bits) { return bits < 9; }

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

// A value as a sample: truncated toward zero, within 0 and the sample's
// maximum.
template <class T>
inline T SaturatedSample(double value) {
    constexpr double kMax = std::numeric_limits<T>::max();
    if (value >= kMax) return std::numeric_limits<T>::max();
    return value > 0.0 ? static_cast<T>(value) : T{0};
}

template <class T>
void ApplyFieldCorrectionImpl(const VN_FieldParameters& params) {
    constexpr double kGainUnit = 1.0 / 4096.0;
    const T* src = static_cast<const T*>(params.pSrc);
    T* dst = static_cast<T*>(params.pDst);
    const double* dark = params.pDarkField;
    const double* flat = params.pFlatField;
    const uint64_t count = params.nSize / sizeof(T);
    if (flat == nullptr) {
        for (uint64_t i = 0; i < count; ++i) {
            const double x = src[i];
            dst[i] = dark[i] >= x ? T{0} : SaturatedSample<T>(x - dark[i]);
        }
    } else {
        for (uint64_t i = 0; i < count; ++i) {
            const double x = src[i];
            const T d = dark[i] >= x ? T{0} : SaturatedSample<T>(x - dark[i]);
            dst[i] = SaturatedSample<T>(static_cast<double>(d) * flat[i] * kGainUnit);
        }
    }
    VNLOG(Poco::Message::PRIO_DEBUG, "Finished VN_ApplyFieldCorrection");
}

// A calibration over no frames has no means.
bool RefuseWithoutFrames(const VN_FieldCalibrationParams& params) {
    if (params.nFrames != 0) return false;
    VNLOG(Poco::Message::PRIO_ERROR, "No frames to calibrate with");
    return true;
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
    if (RefuseWithoutFrames(params) || RefuseMissingMemory(params, false)) return FGSTATUS_INVALID_VALUE;
    if (IsByteSamples(params.nBits))
        CalibrateDarkFieldImpl<unsigned char>(params);
    else
        CalibrateDarkFieldImpl<unsigned short>(params);
    return FGSTATUS_OK;
}

FGSTATUS VN_CalibrateFlatField(VN_FieldCalibrationParams& params) {
    if (params.nPixels == 0) return FGSTATUS_OK;
    if (RefuseWithoutFrames(params) || RefuseMissingMemory(params, true)) return FGSTATUS_INVALID_VALUE;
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
    if (IsByteSamples(params.nBits))
        ApplyFieldCorrectionImpl<unsigned char>(params);
    else
        ApplyFieldCorrectionImpl<unsigned short>(params);
    return FGSTATUS_OK;
}
