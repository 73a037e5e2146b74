#include "ConvertFrame.h"

#include <algorithm>
#include <array>
#include <limits>

#include "Internal/ConvertFrameModes.h"
#include "Internal/ImageProcLogger.h"
#include "Internal/ImageProcSettings.h"

VNIP_BIND_UNIT_LOGGER();

namespace {

// Every value a source sample of type T can hold maps to one display byte.
template <class T>
using DisplayTable = std::array<uint8_t, size_t{std::numeric_limits<T>::max()} + 1>;

// The window conversion of one sample, exactly as the display needs it: the
// table below is filled from it, so table and formula agree to the bit.
inline uint8_t WindowValue(double x, double scale, double offset) {
    const double v = x * scale - offset;
    if (v > 255.0) return 255;
    if (v < 0.0) return 0;
    return static_cast<uint8_t>(v);
}

template <class T>
void FillDisplayTable(DisplayTable<T>& table, int32_t nMin, int32_t nMax) {
    const double range = static_cast<double>(nMax) - static_cast<double>(nMin);
    const double scale = 255.0 / range;
    const double offset = nMin * 255.0 / range;
    for (size_t x = 0; x < table.size(); ++x) table[x] = WindowValue(static_cast<double>(x), scale, offset);
}

void ResetHistograms(std::vector<VN_HistogramData>& histograms) {
    for (auto& h : histograms) {
        std::fill(h.bins.begin(), h.bins.end(), 0.0);
        h.nMinValue = static_cast<int32_t>(h.bins.size());
        h.nMaxValue = -1;
        h.nReset = 0;
        h.dPeak = -1.0;
    }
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
    for (uint64_t i = 0; i < count; ++i) dst[i] = static_cast<uint8_t>(src[i] >> shift);
}

template <class T>
void MapSamples(const T* src, uint8_t* dst, uint64_t count, const DisplayTable<T>& table) {
    for (uint64_t i = 0; i < count; ++i) dst[i] = table[src[i]];
}

// What one histogram record gathers in a pass beside its bins: the largest
// sample that no bin counts.
struct ChannelTally {
    double* bins;
    uint64_t binCount;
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
        if (x < tally.binCount)
            tally.bins[x] += 1.0;
        else
            tally.maxUncounted = std::max<int32_t>(tally.maxUncounted, x);
        dst[i] = table[x];
        if (++h == channels) h = 0;
    }
}

// The peak, minimum and maximum of a record follow from its bins once the
// pass is done: bins only grow from 0, so the largest bin is the running
// peak, and the first and last non-empty bins are the extreme counted
// samples. An uncounted sample lies at or beyond the bin count and so never
// lowers the minimum, which starts at the bin count.
void FinishHistogram(VN_HistogramData& histogram, const ChannelTally& tally) {
    const auto& bins = histogram.bins;
    const auto first = std::find_if(bins.begin(), bins.end(), [](double b) { return b != 0.0; });
    if (first != bins.end()) {
        const auto last = std::find_if(bins.rbegin(), bins.rend(), [](double b) { return b != 0.0; });
        histogram.nMinValue = static_cast<int32_t>(first - bins.begin());
        histogram.nMaxValue = static_cast<int32_t>(bins.rend() - last - 1);
        histogram.dPeak = *std::max_element(first, last.base());
    }
    histogram.nMaxValue = std::max(histogram.nMaxValue, tally.maxUncounted);
}

template <class T>
void ConvertWindow(const T* src, uint8_t* dst, VN_ConvertFrame_Params const& params,
                   std::vector<VN_HistogramData>* histograms) {
    DisplayTable<T> table;
    FillDisplayTable<T>(table, params.nMin, params.nMax);
    if (histograms == nullptr) {
        MapSamples(src, dst, params.nPixels, table);
        return;
    }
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
