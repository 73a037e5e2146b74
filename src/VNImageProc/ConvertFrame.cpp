#include "ConvertFrame.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "Internal/ConvertFrameModes.h"
#include "Internal/DisplayWindow.h"
#include "Internal/ImageProcLogger.h"
#include "Internal/ImageProcSettings.h"

VNIP_BIND_UNIT_LOGGER();

namespace {

void ResetHistograms(std::vector<VN_HistogramData>& histograms) {
    for (auto& h : histograms) {
        std::fill(h.bins.begin(), h.bins.end(), 0.0);
        h.nMinValue = static_cast<int32_t>(h.bins.size());
        h.nMaxValue = -1;
        h.nReset = 0;
        h.dPeak = -1.0;
    }
}

// The per-sample loops run once per displayed frame over every sample: each
// is built for the baseline processor and for AVX2, and the first call picks
// one for the processor. The choice is an ordinary function pointer, not an
// ifunc: an ifunc resolver runs while the library is being relocated, before
// a sanitizer's runtime is ready, and an instrumented resolver crashes there.
template <class T>
void ShiftLoop(const T* src, uint8_t* dst, uint64_t count, uint32_t shift) {
    for (uint64_t i = 0; i < count; ++i) dst[i] = static_cast<uint8_t>(src[i] >> shift);
}

template <class T>
__attribute__((target("avx2"))) void ShiftLoopAvx2(const T* src, uint8_t* dst, uint64_t count, uint32_t shift) {
    for (uint64_t i = 0; i < count; ++i) dst[i] = static_cast<uint8_t>(src[i] >> shift);
}

template <class T>
void ShiftKernel(const T* src, uint8_t* dst, uint64_t count, uint32_t shift) {
    using Loop = void (*)(const T*, uint8_t*, uint64_t, uint32_t);
    static const Loop loop = __builtin_cpu_supports("avx2") ? ShiftLoopAvx2<T> : ShiftLoop<T>;
    loop(src, dst, count, shift);
}

// Shift mode. The shift is the source's bits beyond the destination's; a
// source no wider than the destination is not shifted, and a shift past the
// sample's width leaves 0.
template <class T>
void ShiftSamples(const T* src, uint8_t* dst, uint64_t count, uint32_t srcBits, uint32_t dstBits) {
    const uint32_t shift = srcBits > dstBits ? srcBits - dstBits : 0;
    if (shift >= 8 * sizeof(T)) {
        std::fill(dst, dst + count, uint8_t{0});
        return;
    }
    ShiftKernel(src, dst, count, shift);
}

template <class T>
void MapSamples(const T* src, uint8_t* dst, uint64_t count, const DisplayTable<T>& table) {
    for (uint64_t i = 0; i < count; ++i) dst[i] = table[src[i]];
}

// What one histogram record gathers in a pass beside its bins: the smallest
// and largest samples that no bin counts (-1 for none).
struct ChannelTally {
    double* bins;
    uint64_t binCount;
    int32_t minUncounted = std::numeric_limits<int32_t>::max();
    int32_t maxUncounted = -1;
};

// Window mode with histograms: channel h of every group of `channels`
// samples goes to tally h.
template <class T>
void MapAndCount(const T* src, uint8_t* dst, uint64_t count, const DisplayTable<T>& table,
                 std::vector<ChannelTally>& tallies) {
    const uint64_t channels = tallies.size();
    uint64_t h = 0;
    for (uint64_t i = 0; i < count; ++i) {
        const T x = src[i];
        ChannelTally& tally = tallies[h];
        if (x < tally.binCount) {
            tally.bins[x] += 1.0;
        } else {
            tally.minUncounted = std::min<int32_t>(tally.minUncounted, x);
            tally.maxUncounted = std::max<int32_t>(tally.maxUncounted, x);
        }
        dst[i] = table[x];
        if (++h == channels) h = 0;
    }
}

// The peak, minimum and maximum of a record follow from its bins once the
// pass is done: bins only grow from 0, so the largest bin is the peak (0
// when no sample was counted), and the first and last non-empty bins are the
// extreme counted samples. An uncounted sample lies at or beyond the bin
// count: it raises the maximum, and it is the minimum when no bin counted
// anything.
void FinishHistogram(VN_HistogramData& histogram, const ChannelTally& tally) {
    const auto& bins = histogram.bins;
    histogram.dPeak = 0.0;
    const auto first = std::find_if(bins.begin(), bins.end(), [](double b) { return b != 0.0; });
    if (first != bins.end()) {
        const auto last = std::find_if(bins.rbegin(), bins.rend(), [](double b) { return b != 0.0; });
        histogram.nMinValue = static_cast<int32_t>(first - bins.begin());
        histogram.nMaxValue = static_cast<int32_t>(bins.rend() - last - 1);
        histogram.dPeak = *std::max_element(first, last.base());
    } else if (tally.maxUncounted >= 0) {
        histogram.nMinValue = tally.minUncounted;
    }
    histogram.nMaxValue = std::max(histogram.nMaxValue, tally.maxUncounted);
}

void WindowWithoutHistograms(const uint16_t* src, uint8_t* dst, VN_ConvertFrame_Params const& params) {
    DisplayWindow16::For(params.nMin, params.nMax).Convert(src, dst, params.nPixels);
}

void WindowWithoutHistograms(const uint8_t* src, uint8_t* dst, VN_ConvertFrame_Params const& params) {
    DisplayTable<uint8_t> table;
    FillDisplayTable<uint8_t>(table, params.nMin, params.nMax);
    // The full window of 8-bit samples maps every value onto itself: a copy
    // (or nothing, in place) instead of a table look-up per sample.
    bool identity = true;
    for (std::size_t v = 0; v < table.size() && identity; ++v) identity = table[v] == v;
    if (identity) {
        if (dst != src) std::memcpy(dst, src, params.nPixels);
        return;
    }
    MapSamples(src, dst, params.nPixels, table);
}

const DisplayTable<uint16_t>& TableOf(const uint16_t*, VN_ConvertFrame_Params const& params, DisplayTable<uint8_t>&) {
    return DisplayWindow16::For(params.nMin, params.nMax).Table();
}

const DisplayTable<uint8_t>& TableOf(const uint8_t*, VN_ConvertFrame_Params const& params,
                                     DisplayTable<uint8_t>& table) {
    FillDisplayTable<uint8_t>(table, params.nMin, params.nMax);
    return table;
}

template <class T>
void ConvertWindow(const T* src, uint8_t* dst, VN_ConvertFrame_Params const& params,
                   std::vector<VN_HistogramData>* histograms) {
    if (histograms == nullptr) {
        WindowWithoutHistograms(src, dst, params);
        return;
    }
    DisplayTable<uint8_t> byteTable;
    const DisplayTable<T>& table = TableOf(src, params, byteTable);
    std::vector<ChannelTally> tallies;
    tallies.reserve(histograms->size());
    for (auto& h : *histograms) tallies.push_back({h.bins.data(), h.bins.size()});
    MapAndCount(src, dst, params.nPixels, table, tallies);
    for (size_t h = 0; h < histograms->size(); ++h) FinishHistogram((*histograms)[h], tallies[h]);
}

}  // namespace

template <class T>
FGSTATUS ConvertFrameInMode(VN_ConvertFrame_Params const& params, uint32_t mode) {
    if (params.pSrc == nullptr) {
        VNLOG(Poco::Message::PRIO_DEBUG, "Source frame memory is nullptr");
        return FGSTATUS_MEMORY_ERROR;
    }
    // An equal minimum and maximum leave the window without width.
    if (mode == CONVERT_FRAME_WINDOW && params.nMax == params.nMin) {
        VNLOG(Poco::Message::PRIO_ERROR, "Window [%d, %d] has no width", params.nMin, params.nMax);
        return FGSTATUS_INVALID_VALUE;
    }
    const T* src = static_cast<const T*>(params.pSrc);
    uint8_t* dst = params.pDst != nullptr ? params.pDst : static_cast<uint8_t*>(params.pSrc);
    std::vector<VN_HistogramData>* histograms = params.pHistograms;
    if (histograms != nullptr && histograms->empty()) histograms = nullptr;
    if (histograms != nullptr) ResetHistograms(*histograms);

    switch (mode) {
    case CONVERT_FRAME_SHIFT: ShiftSamples(src, dst, params.nPixels, params.nSrcBits, params.nDstBits); break;
    case CONVERT_FRAME_WINDOW: ConvertWindow(src, dst, params, histograms); break;
    default: break;
    }
    return FGSTATUS_OK;
}

template FGSTATUS ConvertFrameInMode<unsigned short>(VN_ConvertFrame_Params const&, uint32_t);
template FGSTATUS ConvertFrameInMode<unsigned char>(VN_ConvertFrame_Params const&, uint32_t);

template <class T>
FGSTATUS VN_ConvertFrame(VN_ConvertFrame_Params const& params) {
    return ConvertFrameInMode<T>(params, ConvertFrameModeSetting());
}

template VN_IMAGEPROC_API FGSTATUS VN_ConvertFrame<unsigned short>(VN_ConvertFrame_Params const&);
template VN_IMAGEPROC_API FGSTATUS VN_ConvertFrame<unsigned char>(VN_ConvertFrame_Params const&);
