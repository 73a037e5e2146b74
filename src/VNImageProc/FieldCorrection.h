#pragma once

// Dark-field and flat-field correction of frames. A series of frames gives a
// per-pixel dark field (each pixel's excess over the darkest) and a per-pixel
// gain (the flat field, fixed-point with 12 fractional bits: 4096.0 is a
// factor of 1); every displayed frame is then corrected with both.
//
// Samples of 8 or fewer bits are bytes, wider ones 16-bit unsigned values;
// nBits (1 to 16) is the sample's depth, and a corrected sample never exceeds
// its largest value. Packed samples (several to a group of bytes) are not
// taken: unpack them first.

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
    // PACKED_DATA_MODE of the frames: anything but 0 (unpacked) is refused.
    uint32_t nPackedMode = 0;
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
    // PACKED_DATA_MODE of the frame: anything but 0 (unpacked) is refused.
    uint32_t nPackedMode = 0;
};

// Dark field = per-pixel mean over the frames minus the smallest mean
// (dMinMean). nFrames 0, a null frame list, frame or dark field, or nBits
// outside 1..16 give FGSTATUS_INVALID_VALUE, packed frames
// FGSTATUS_FEATURE_NOT_IMPLEMENTED; both leave the fields untouched. nPixels
// 0 does nothing.
VN_IMAGEPROC_API FGSTATUS VN_CalibrateDarkField(VN_FieldCalibrationParams& params);

// Gain of pixel i = (largest mean x 4096) / (mean_i - dark_i), or the
// numerator itself where dark_i is not below mean_i. Needs the dark field.
// Refuses what the dark calibration refuses, and a null flat field, the
// same way.
VN_IMAGEPROC_API FGSTATUS VN_CalibrateFlatField(VN_FieldCalibrationParams& params);

// dst = (src - dark) x gain / 4096, each step truncated toward zero, below 0
// giving 0 and above the sample's largest value (2^nBits - 1) giving that
// value. With a dark field: a null source or destination, nBits outside
// 1..16, or an odd size of 16-bit samples give FGSTATUS_INVALID_VALUE, a
// packed frame FGSTATUS_FEATURE_NOT_IMPLEMENTED; nothing is written then.
VN_IMAGEPROC_API FGSTATUS VN_ApplyFieldCorrection(VN_FieldParameters const& params);
