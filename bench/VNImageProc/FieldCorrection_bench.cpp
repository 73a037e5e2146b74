// Dark- and flat-field correction of a 12-bit 4096 x 3072 frame beside
// OpenCV's subtract and multiply on float fields. Each side allocates its
// outputs once, before its timed loop, and writes them once untimed, so no
// iteration pays the first touch of fresh pages (50 MB an output on the
// OpenCV side); both are timed for at least two seconds.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <vector>

#include "FieldCorrection.h"
#include "ImageProcBench.h"

namespace {

using namespace ImageProcBench;

constexpr double kFieldCorrectionMinSeconds = 2.0;

void BM_FieldCorrection_VN_ApplyFieldCorrection(benchmark::State& state) {
    const cv::Mat& src = Frame12();
    cv::Mat dst(kRows, kCols, CV_16UC1);
    std::vector<double> dark(kSamples, 20.5), flat(kSamples, 4096.0 * 1.25);
    VN_FieldParameters p;
    p.pSrc = src.data;
    p.pDst = dst.data;
    p.pDarkField = dark.data();
    p.pFlatField = flat.data();
    p.nSize = kSamples * 2;
    p.nBits = 12;
    VN_ApplyFieldCorrection(p);  // the output's first touch, untimed
    for (auto _ : state) {
        VN_ApplyFieldCorrection(p);
        benchmark::ClobberMemory();
    }
    CountFrame(state, kSamples * 2);
}
BENCHMARK(BM_FieldCorrection_VN_ApplyFieldCorrection)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(kFieldCorrectionMinSeconds);

void BM_FieldCorrection_OpenCV_subtract_multiply(benchmark::State& state) {
    cv::Mat src;
    Frame12().convertTo(src, CV_32F);
    const cv::Mat dark(kRows, kCols, CV_32F, cv::Scalar(20.5f)), gain(kRows, kCols, CV_32F, cv::Scalar(1.25f));
    cv::Mat difference(kRows, kCols, CV_32F), corrected(kRows, kCols, CV_32F);
    cv::subtract(src, dark, difference);  // the outputs' first touch, untimed
    cv::multiply(difference, gain, corrected);
    for (auto _ : state) {
        cv::subtract(src, dark, difference);
        cv::multiply(difference, gain, corrected);
        benchmark::ClobberMemory();
    }
    CountFrame(state, kSamples * 2);
}
BENCHMARK(BM_FieldCorrection_OpenCV_subtract_multiply)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(kFieldCorrectionMinSeconds);

}  // namespace
