#pragma once

// Dark-field and flat-field correction of frames. A series of frames gives a
// per-pixel dark field (each pixel's excess over the darkest) and a per-pixel
// gain (the flat field, fixed-point with 12 fractional bits: 4096.0 is a
// factor of 1); every displayed frame is then corrected with both.
//
// Samples of 8 or fewer bits are bytes, wider ones 16-bit unsigned values.

#include <cstdint>

#include "FGStatus.h"
#include "ImageProcExport.h"

struct VN_FieldCalibrationParams {
    // nFrames frames of nPixels samples each.
    void** ppFrames = nullptr;
    uint64_t nFrames = 0;
    // nPixels values: written by the dark calibration, read by the flat one.
    double* pDarkField = nullptr;
    // nPixels values: written by the flat calibration.
    double* pFlatField = nullptr;
    // Samples per frame, all channels counted.
    uint64_t nPixels = 0;
    int32_t nBits = 8;
    // In: a starting value. Out, after the dark calibration: the smaller of it
    // and the smallest per-pixel mean.
    double dMinMean = 0.0;
};

struct VN_FieldParameters {
    const void* pSrc = nullptr;
    // Per-pixel dark values; null: no correction at all.
    const double* pDarkField = nullptr;
    // Per-pixel gains times 4096; null: dark correction only.
    const double* pFlatField = nullptr;
    // Same sample size as the source.
    void* pDst = nullptr;
    // Bytes of the frame (two per 16-bit sample).
    uint64_t nSize = 0;
    int32_t nBits = 8;
};

// Dark field = per-pixel mean over the frames minus the smallest mean
// (dMinMean). nFrames 0, a null frame list, frame or dark field give
// FGSTATUS_INVALID_VALUE and leave both fields untouched; nPixels 0 does
// nothing.
VN_IMAGEPROC_API FGSTATUS VN_CalibrateDarkField(VN_FieldCalibrationParams& params);

// Gain of pixel i = (largest mean x 4096) / (mean_i - dark_i), or the
// numerator itself where dark_i is not below mean_i. Needs the dark field.
// nFrames 0, a null frame list, frame or field give FGSTATUS_INVALID_VALUE
// and leave both fields untouched.
VN_IMAGEPROC_API FGSTATUS VN_CalibrateFlatField(VN_FieldCalibrationParams& params);

// dst = (src - dark) x gain / 4096, each step truncated toward zero, below 0
// giving 0 and above the sample's maximum giving that maximum. With a dark
// field, a null source or destination gives FGSTATUS_INVALID_VALUE.
VN_IMAGEPROC_API FGSTATUS VN_ApplyFieldCorrection(VN_FieldParameters const& params);
