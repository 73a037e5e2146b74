// YUV 4:2:2 to RGB: one VN_YUV2RGB call per pixel over a 4096 x 3072 UYVY
// frame, the whole frame through VN_ConvertYUVFrame (8 and 16 bits), beside
// OpenCV's cvtColor of the whole frame; both whole-frame conversions also on
// the calling thread alone (OpenCV's thread count 1), as on a machine that
// gives no worker threads. The counters give the time per pixel.

#include <benchmark/benchmark.h>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <vector>

#include "ImageProcBench.h"
#include "YUV2RGB.h"
#include "YUVFrame.h"

namespace {

using namespace ImageProcBench;

// 4096 x 3072 pixels of U Y V Y: two pixels share U and V.
const cv::Mat& UyvyFrame() {
    static const cv::Mat frame = [] {
        cv::Mat m(kRows, kCols, CV_8UC2);
        cv::RNG rng(29);
        rng.fill(m, cv::RNG::UNIFORM, 16, 240);
        return m;
    }();
    return frame;
}

void BM_YUV2RGB_VN_YUV2RGB(benchmark::State& state) {
    VN_ImageProc_Initialize(nullptr);
    const cv::Mat& uyvy = UyvyFrame();
    std::vector<uint8_t> rgb(static_cast<size_t>(kSamples) * 3);
    for (auto _ : state) {
        const uint8_t* in = uyvy.data;
        uint8_t* out = rgb.data();
        for (int64_t i = 0; i < kSamples; i += 2, in += 4, out += 6) {
            double r, g, b;
            VN_YUV2RGB<VN_YUV_Bitness_8>(in[1], in[0], in[2], r, g, b, DATA_TYPE_YCBCR601);
            out[0] = static_cast<uint8_t>(r), out[1] = static_cast<uint8_t>(g), out[2] = static_cast<uint8_t>(b);
            VN_YUV2RGB<VN_YUV_Bitness_8>(in[3], in[0], in[2], r, g, b, DATA_TYPE_YCBCR601);
            out[3] = static_cast<uint8_t>(r), out[4] = static_cast<uint8_t>(g), out[5] = static_cast<uint8_t>(b);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_YUV2RGB_VN_YUV2RGB)->Unit(benchmark::kMillisecond);

// OpenCV's thread count for one benchmark: state.range(0) threads, 0 for
// OpenCV's own choice.
class YUVBenchThreads {
public:
    explicit YUVBenchThreads(const benchmark::State& state) : m_before(cv::getNumThreads()) {
        if (state.range(0) > 0) cv::setNumThreads(static_cast<int>(state.range(0)));
    }
    ~YUVBenchThreads() { cv::setNumThreads(m_before); }

private:
    int m_before;
};

void BM_YUV2RGB_VN_ConvertYUVFrame(benchmark::State& state) {
    const YUVBenchThreads threads(state);
    VN_ImageProc_Initialize(nullptr);
    const cv::Mat& uyvy = UyvyFrame();
    std::vector<uint8_t> rgb(static_cast<size_t>(kSamples) * 3);
    VN_YUVFrame_Params params;
    params.pSrc = uyvy.data;
    params.nSamples = static_cast<uint64_t>(kSamples) * 2;
    params.nBits = 8;
    params.nLayout = 2;
    params.type = DATA_TYPE_YCBCR601;
    params.pDst = rgb.data();
    for (auto _ : state) {
        VN_ConvertYUVFrame(params);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_YUV2RGB_VN_ConvertYUVFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 10-bit samples in 16-bit values, converted to 16-bit R, G, B.
void BM_YUV2RGB_VN_ConvertYUVFrame16(benchmark::State& state) {
    VN_ImageProc_Initialize(nullptr);
    cv::Mat uyvy(kRows, kCols, CV_16UC2);
    cv::RNG(29).fill(uyvy, cv::RNG::UNIFORM, 64, 960);
    std::vector<uint16_t> rgb(static_cast<size_t>(kSamples) * 3);
    VN_YUVFrame_Params params;
    params.pSrc = uyvy.data;
    params.nSamples = static_cast<uint64_t>(kSamples) * 2;
    params.nBits = 10;
    params.nLayout = 2;
    params.type = DATA_TYPE_YCBCR601;
    params.pDst = rgb.data();
    for (auto _ : state) {
        VN_ConvertYUVFrame(params);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_YUV2RGB_VN_ConvertYUVFrame16)->Unit(benchmark::kMillisecond);

void BM_YUV2RGB_OpenCV_cvtColor(benchmark::State& state) {
    const YUVBenchThreads threads(state);
    const cv::Mat& uyvy = UyvyFrame();
    cv::Mat rgb(kRows, kCols, CV_8UC3);
    for (auto _ : state) {
        cv::cvtColor(uyvy, rgb, cv::COLOR_YUV2RGB_UYVY);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_YUV2RGB_OpenCV_cvtColor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
