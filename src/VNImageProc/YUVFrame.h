#pragma once

// Conversion of a whole YUV or YCbCr frame to RGB: what the picture window and
// the library's own frame conversions use instead of one VN_YUV2RGB call per
// pixel. Every pixel gets exactly the values VN_YUV2RGB of the frame's bitness
// and data type gives (the same products and sums in the same order, clamped),
// truncated to integers.

#include <cstdint>

#include "FGStatus.h"
#include "ImageProcExport.h"
#include "ImageProcResults.h"
#include "VideoPixelIF.h"

struct VN_YUVFrame_Params {
    // 8-bit samples for 8 bits per sample, 16-bit samples otherwise.
    const void* pSrc = nullptr;
    // Raw samples to convert: 4:2:2 takes four per two pixels, 4:4:4 three
    // per pixel; an incomplete group at the end is left out.
    uint64_t nSamples = 0;
    // Bits per sample: 8, 10, 12, 14 or 16.
    uint32_t nBits = 8;
    // DATA_SUBTYPE_YUV_422 or DATA_SUBTYPE_YUV_444.
    uint32_t nSubtype = DATA_SUBTYPE_YUV_422;
    // 4:2:2 only: 1 for Y0 U Y1 V, 2 for U Y0 V Y1.
    uint32_t nLayout = 1;
    // DATA_TYPE_YUV, DATA_TYPE_YCBCR601 or DATA_TYPE_YCBCR709.
    _video_data_type type = DATA_TYPE_YUV;
    // R, G, B per pixel: one byte each for 8 bits, one 16-bit value otherwise.
    void* pDst = nullptr;
};

// Converts the frame with the configured coefficients of its data type
// (initialising the unit lazily, as VN_YUV2RGB does). FGSTATUS_OK;
// FGSTATUS_MEMORY_ERROR for a null source or destination;
// FGSTATUS_INVALID_VALUE for another bit depth, subtype or layout;
// VN_RESULT_IMAGEPROC_UNSUPPORTED_DATA_TYPE for a data type that is no YUV or
// YCbCr type. Nothing is written on an error.
VN_IMAGEPROC_API uint32_t VN_ConvertYUVFrame(const VN_YUVFrame_Params& params);
