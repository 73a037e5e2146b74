#pragma once

// Conversion of one YUV or YCbCr pixel to RGB. The coefficients of the three
// colour systems (YUV, YCbCr ITU-R BT.601, YCbCr ITU-R BT.709) come from the
// file VN_ImageProc.JSON beside the grabber library, read by
// VN_ImageProc_Initialize; the library itself carries none, so without the
// file every pixel converts to black.

#include <cstdint>

#include "FGStatus.h"
#include "ImageProcExport.h"
#include "ImageProcResults.h"
#include "VideoPixelIF.h"

struct VN_ImageProc_InitParameters {
    uint32_t version = 1;  // must be 1
    // Read the configuration again even when the unit is initialised.
    bool m_bForceInitialize = false;
};

// Reads the configuration once (again with m_bForceInitialize). A missing or
// unreadable file is logged and still leaves the unit initialised; only a
// record whose version is not 1 is refused (VN_RESULT_IMAGEPROC_INVALID_CONFIG).
// `params` may be null.
VN_IMAGEPROC_API unsigned int VN_ImageProc_Initialize(VN_ImageProc_InitParameters* params);

// The bitness of the samples: it selects the offsets of the colour system and
// the largest output value.
struct VN_YUV_Bitness_8 {
    static constexpr int index = 0;
    static constexpr double maxValue = 255.0;
};
struct VN_YUV_Bitness_10 {
    static constexpr int index = 1;
    static constexpr double maxValue = 1023.0;
};
struct VN_YUV_Bitness_12 {
    static constexpr int index = 2;
    static constexpr double maxValue = 4095.0;
};
struct VN_YUV_Bitness_14 {
    static constexpr int index = 3;
    static constexpr double maxValue = 16383.0;
};
struct VN_YUV_Bitness_16 {
    static constexpr int index = 4;
    static constexpr double maxValue = 65535.0;
};

// A colour system's matrix: rows r, g, b; columns Y, U (Cb), V (Cr).
typedef double VN_YUV_Matrix[3][3];

// r, g, b = matrix x (y + offsets[0], u + offsets[1], v + offsets[2]), each
// clamped to 0 .. the bitness's maximum. Initialises the unit lazily when it
// is not (with a warning). Returns VN_RESULT_IMAGEPROC_YUV_CONVERTED;
// FGSTATUS_INVALID_VALUE for a null matrix or offsets, r, g, b left as they
// are.
template <class Bitness>
VN_IMAGEPROC_API unsigned int VN_YUV2RGB(int y, int u, int v, double& r, double& g, double& b,
                                         const VN_YUV_Matrix* matrix, const int* offsets);

// The same with the configured matrix and offsets of a colour system:
// DATA_TYPE_YUV, DATA_TYPE_YCBCR601 or DATA_TYPE_YCBCR709. Any other type
// returns VN_RESULT_IMAGEPROC_UNSUPPORTED_DATA_TYPE and leaves r, g, b as
// they are.
template <class Bitness>
VN_IMAGEPROC_API unsigned int VN_YUV2RGB(int y, int u, int v, double& r, double& g, double& b, _video_data_type type);
