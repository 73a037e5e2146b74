// Software demosaicing of a 4096 x 3072 Bayer frame beside OpenCV's cvtColor
// into a preallocated image, and the transposition of the frame beside
// OpenCV's transpose.

#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include "Debayer.h"
#include "FrameTranspose.h"
#include "ImageProcBench.h"

namespace {

using namespace ImageProcBench;

// Each pair of benchmarks runs the library and OpenCV on the same source frame, chosen here by
// depth: CV_8U takes the 8-bit frame, any other depth the 12-bit one. Outputs that the benchmarks
// own are allocated before the timed loop, and the rates count source bytes.
const cv::Mat& BayerFrame(int depth) { return depth == CV_8U ? Frame8() : Frame12(); }

void BM_Debayer_Convert(benchmark::State& state) {
    const int depth = static_cast<int>(state.range(0));
    const cv::Mat& frame = BayerFrame(depth);
    DebayerConversion conversion{cv::COLOR_BayerRG2BGR, kRows, kCols, depth, cv::Mat()};
    for (auto _ : state) benchmark::DoNotOptimize(conversion.Convert(frame.data));
    // The element size is 1 byte for CV_8U and 2 for CV_16U, so the byte count follows the depth.
    CountFrame(state, kSamples * static_cast<int64_t>(frame.elemSize()));
}
BENCHMARK(BM_Debayer_Convert)->Arg(CV_8U)->Arg(CV_16U)->Unit(benchmark::kMillisecond);

void BM_Debayer_OpenCV_cvtColor(benchmark::State& state) {
    const int depth = static_cast<int>(state.range(0));
    const cv::Mat& frame = BayerFrame(depth);
    // Already of the size and type cvtColor needs, so OpenCV keeps this memory instead of
    // allocating in the loop.
    cv::Mat output(kRows, kCols, CV_MAKETYPE(depth, 3));
    for (auto _ : state) {
        cv::cvtColor(frame, output, cv::COLOR_BayerRG2BGR);
        benchmark::ClobberMemory();
    }
    CountFrame(state, kSamples * static_cast<int64_t>(frame.elemSize()));
}
BENCHMARK(BM_Debayer_OpenCV_cvtColor)->Arg(CV_8U)->Arg(CV_16U)->Unit(benchmark::kMillisecond);

void BM_RotateCW90(benchmark::State& state) {
    // The sides are swapped: the output has kCols rows of kRows samples. RotateCW90 gets only raw
    // pointers and cannot resize it.
    cv::Mat src = Frame8().clone(), dst(kCols, kRows, CV_8UC1);
    const _VIDEO_PIXELIF mono8{DATA_WIDTH_8BIT, 0, DATA_TYPE_MONO};
    for (auto _ : state) {
        RotateCW90(mono8, 1, kRows, kCols, src.data, dst.data);
        benchmark::ClobberMemory();
    }
    CountFrame(state, kSamples);
}
BENCHMARK(BM_RotateCW90)->Unit(benchmark::kMillisecond);

void BM_RotateCW90_OpenCV_transpose(benchmark::State& state) {
    cv::Mat src = Frame8().clone(), dst(kCols, kRows, CV_8UC1);
    for (auto _ : state) {
        cv::transpose(src, dst);
        benchmark::ClobberMemory();
    }
    CountFrame(state, kSamples);
}
BENCHMARK(BM_RotateCW90_OpenCV_transpose)->Unit(benchmark::kMillisecond);

}  // namespace
