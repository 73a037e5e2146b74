// Dark- and flat-field correction of a 12-bit 4096 x 3072 frame beside
// OpenCV's subtract and multiply on float fields.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <vector>

#include "FieldCorrection.h"
#include "ImageProcBench.h"

namespace {

using namespace ImageProcBench;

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
    for (auto _ : state) {
        VN_ApplyFieldCorrection(p);
        benchmark::ClobberMemory();
    }
    CountFrame(state, kSamples * 2);
}
BENCHMARK(BM_FieldCorrection_VN_ApplyFieldCorrection)->Unit(benchmark::kMillisecond);

void BM_FieldCorrection_OpenCV_subtract_multiply(benchmark::State& state) {
    cv::Mat src;
    Frame12().convertTo(src, CV_32F);
    const cv::Mat dark(kRows, kCols, CV_32F, cv::Scalar(20.5f)), gain(kRows, kCols, CV_32F, cv::Scalar(1.25f));
    cv::Mat difference(kRows, kCols, CV_32F), corrected(kRows, kCols, CV_32F);
    for (auto _ : state) {
        cv::subtract(src, dark, difference);
        cv::multiply(difference, gain, corrected);
        benchmark::ClobberMemory();
    }
    CountFrame(state, kSamples * 2);
}
BENCHMARK(BM_FieldCorrection_OpenCV_subtract_multiply)->Unit(benchmark::kMillisecond);

}  // namespace
