#pragma once

// The frame every image-processing benchmark works on: 4096 x 3072 samples,
// filled once with reproducible noise.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <cstdint>

namespace ImageProcBench {

constexpr int kRows = 3072;
constexpr int kCols = 4096;
constexpr int64_t kSamples = int64_t{kRows} * kCols;

// 12-bit samples in 16-bit values.
inline const cv::Mat& Frame12() {
    static const cv::Mat frame = [] {
        cv::Mat m(kRows, kCols, CV_16UC1);
        cv::RNG rng(29);
        rng.fill(m, cv::RNG::UNIFORM, 0, 4096);
        return m;
    }();
    return frame;
}

inline const cv::Mat& Frame8() {
    static const cv::Mat frame = [] {
        cv::Mat m(kRows, kCols, CV_8UC1);
        cv::RNG rng(29);
        rng.fill(m, cv::RNG::UNIFORM, 0, 256);
        return m;
    }();
    return frame;
}

// Bytes and samples processed per iteration, for the counters.
inline void CountFrame(benchmark::State& state, int64_t bytesPerIteration) {
    state.SetBytesProcessed(state.iterations() * bytesPerIteration);
    state.SetItemsProcessed(state.iterations() * kSamples);
}

}  // namespace ImageProcBench
