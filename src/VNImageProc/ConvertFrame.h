#pragma once

// Reduction of 8- to 16-bit samples to 8-bit display values, with optional
// per-channel histograms: what the picture window runs on every displayed
// frame.

#include <cstdint>
#include <vector>

#include "FGStatus.h"
#include "ImageProcExport.h"

// The histogram of one interleaved channel. `bins` has one entry per source
// value the caller wants counted, indexed by the sample value.
struct VN_HistogramData {
    std::vector<double> bins;
    int32_t nMinValue = 0;  // smallest sample seen
    int32_t nMaxValue = 0;  // largest sample seen
    uint64_t nReset = 0;    // set to 0 by every conversion
    double dPeak = 0.0;     // largest bin count (-1 after a reset)
};

struct VN_ConvertFrame_Params {
    // Samples of the source type of the call (16-bit or 8-bit).
    void* pSrc = nullptr;
    // Not read by the conversion; callers pass -1.
    int64_t nReserved = -1;
    // Significant bits of a source sample.
    uint32_t nSrcBits = 0;
    // Window of source values spread over 0 to 255.
    int32_t nMin = 0;
    int32_t nMax = 0;
    // One byte per sample; null writes the result over the start of the source.
    uint8_t* pDst = nullptr;
    // Samples to convert, all channels counted.
    uint64_t nPixels = 0;
    // Bits of a destination sample; callers pass 8.
    uint32_t nDstBits = 8;
    // One record per interleaved channel: sample i goes to record i modulo the
    // number of records. Null or empty: no histograms.
    std::vector<VN_HistogramData>* pHistograms = nullptr;
};

// Converts pSrc (samples of type T: unsigned short or unsigned char) into
// display bytes in the mode that the debug setting "VN_ConvertFrame" selects
// when the library loads (0 shift, 1 window; default 1):
//  - shift: dst = low 8 bits of (src >> (nSrcBits - nDstBits)); no histograms;
//  - window: dst = src * 255 / (nMax - nMin) - nMin * 255 / (nMax - nMin),
//    in integers (each quotient truncated toward zero), clamped to 0..255;
//    histograms filled. nMax equal to nMin is refused with
//    FGSTATUS_INVALID_VALUE before anything is written.
// A sample at or beyond a histogram's bin count is counted in no bin; the
// record's minimum and maximum still follow it. The peak is 0 when no sample
// was counted; a conversion of no samples leaves the minimum at the bin count
// and the maximum at -1. A null source gives FGSTATUS_MEMORY_ERROR.
template <class T>
VN_IMAGEPROC_API FGSTATUS VN_ConvertFrame(VN_ConvertFrame_Params const& params);
