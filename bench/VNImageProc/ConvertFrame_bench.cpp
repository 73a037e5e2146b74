// Display conversion of a 12-bit frame: shift and window beside OpenCV's
// convertTo, the window with three histograms beside convertTo plus calcHist,
// and the shift beside a memcpy of the source (its floor).

#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include <cstring>
#include <vector>

#include "ConvertFrame.h"
#include "ImageProcBench.h"
#include "Internal/ConvertFrameModes.h"

namespace {

using namespace ImageProcBench;

// Every benchmark works on its own clone of the 12-bit frame and repeats one conversion to 8 bits,
// with the buffers set up outside the timed loop. The library's runs get their arguments from
// Params and name the mode directly, while the OpenCV runs express the same mapping as a scale and
// an offset. The limits below are the window for both. Throughput is counted in source bytes, two
// per sample, so the figures can be compared.
constexpr int kMin = 100;
constexpr int kMax = 3995;

// The result holds raw pointers into both images, which must outlive it and must not be
// reallocated while it is in use.
VN_ConvertFrame_Params Params(cv::Mat& src, cv::Mat& dst) {
    VN_ConvertFrame_Params p;
    p.pSrc = src.data;
    p.pDst = dst.data;
    // Counts samples, not pixels: rows times columns times channels.
    p.nPixels = static_cast<uint64_t>(src.total() * src.channels());
    p.nSrcBits = 12;
    p.nDstBits = 8;
    p.nMin = kMin;
    p.nMax = kMax;
    return p;
}

void BM_Shift_MemcpyOfSource(benchmark::State& state) {
    cv::Mat src = Frame12().clone();
    std::vector<uint8_t> copy(src.total() * 2);
    for (auto _ : state) {
        std::memcpy(copy.data(), src.data, copy.size());
        benchmark::ClobberMemory();
    }
    CountFrame(state, kSamples * 2);
}
BENCHMARK(BM_Shift_MemcpyOfSource)->Unit(benchmark::kMillisecond);

void BM_Shift_VN_ConvertFrame(benchmark::State& state) {
    cv::Mat src = Frame12().clone(), dst(kRows, kCols, CV_8UC1);
    const VN_ConvertFrame_Params p = Params(src, dst);
    for (auto _ : state) {
        ConvertFrameInMode<unsigned short>(p, CONVERT_FRAME_SHIFT);
        benchmark::ClobberMemory();
    }
    CountFrame(state, kSamples * 2);
}
BENCHMARK(BM_Shift_VN_ConvertFrame)->Unit(benchmark::kMillisecond);

void BM_Shift_OpenCV_convertTo(benchmark::State& state) {
    cv::Mat src = Frame12().clone(), dst(kRows, kCols, CV_8UC1);
    for (auto _ : state) {
        // Dividing by 16 matches a shift by four bits, except that OpenCV rounds: 31 becomes 2
        // here, where a shift gives 1.
        src.convertTo(dst, CV_8U, 1.0 / 16);
        benchmark::ClobberMemory();
    }
    CountFrame(state, kSamples * 2);
}
BENCHMARK(BM_Shift_OpenCV_convertTo)->Unit(benchmark::kMillisecond);

void BM_Window_VN_ConvertFrame(benchmark::State& state) {
    cv::Mat src = Frame12().clone(), dst(kRows, kCols, CV_8UC1);
    const VN_ConvertFrame_Params p = Params(src, dst);
    for (auto _ : state) {
        ConvertFrameInMode<unsigned short>(p, CONVERT_FRAME_WINDOW);
        benchmark::ClobberMemory();
    }
    CountFrame(state, kSamples * 2);
}
BENCHMARK(BM_Window_VN_ConvertFrame)->Unit(benchmark::kMillisecond);

void BM_Window_OpenCV_convertTo(benchmark::State& state) {
    cv::Mat src = Frame12().clone(), dst(kRows, kCols, CV_8UC1);
    // Maps kMin to 0 and kMax to 255: the scale is 255 / 3895, about 0.0655, and the offset about
    // -6.55. Values outside the window saturate.
    const double scale = 255.0 / (kMax - kMin);
    for (auto _ : state) {
        src.convertTo(dst, CV_8U, scale, -kMin * scale);
        benchmark::ClobberMemory();
    }
    CountFrame(state, kSamples * 2);
}
BENCHMARK(BM_Window_OpenCV_convertTo)->Unit(benchmark::kMillisecond);

// The same samples as an RGB frame of 4096 x 1024 pixels: one histogram of
// 4096 bins per channel.
void BM_WindowHistograms_VN_ConvertFrame(benchmark::State& state) {
    cv::Mat src = Frame12().clone(), dst(kRows, kCols, CV_8UC1);
    std::vector<VN_HistogramData> histograms(3);
    for (auto& h : histograms) h.bins.assign(4096, 0.0);
    VN_ConvertFrame_Params p = Params(src, dst);
    // Only the address is stored, so the vector must live as long as the parameters are used.
    p.pHistograms = &histograms;
    for (auto _ : state) {
        ConvertFrameInMode<unsigned short>(p, CONVERT_FRAME_WINDOW);
        benchmark::ClobberMemory();
    }
    CountFrame(state, kSamples * 2);
}
BENCHMARK(BM_WindowHistograms_VN_ConvertFrame)->Unit(benchmark::kMillisecond);

void BM_WindowHistograms_OpenCV_convertTo_calcHist(benchmark::State& state) {
    // The reshape copies nothing: 3072 rows of one channel become 1024 rows of three, still 4096
    // columns wide.
    cv::Mat src = Frame12().clone().reshape(3, kRows / 3), dst;
    cv::Mat hist[3];
    const double scale = 255.0 / (kMax - kMin);
    const int bins = 4096;
    // The upper limit is exclusive, so 4096 gives each value from 0 to 4095 its own bin.
    const float range[] = {0.0f, 4096.0f};
    const float* ranges[] = {range};
    for (auto _ : state) {
        src.convertTo(dst, CV_8U, scale, -kMin * scale);
        for (int c = 0; c < 3; ++c) cv::calcHist(&src, 1, &c, cv::Mat(), hist[c], 1, &bins, ranges);
        benchmark::ClobberMemory();
    }
    CountFrame(state, kSamples * 2);
}
BENCHMARK(BM_WindowHistograms_OpenCV_convertTo_calcHist)->Unit(benchmark::kMillisecond);

}  // namespace
