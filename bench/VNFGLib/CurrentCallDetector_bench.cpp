// Entering and leaving a guarded call with the concurrent-call detector,
// beside locking and unlocking an uncontended std::mutex in the same run: the
// detector must not be slower.

#include <benchmark/benchmark.h>

#include <atomic>
#include <mutex>

#include "locks/CurrentCallDetector.h"

namespace {

void BM_UncontendedStdMutex(benchmark::State& state) {
    std::mutex mutex;
    for (auto _ : state) {
        std::lock_guard<std::mutex> guard(mutex);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_UncontendedStdMutex);

void BM_CurrentCallDetector(benchmark::State& state) {
    std::atomic<unsigned long> slot{0};
    std::atomic<const char*> name{nullptr};
    for (auto _ : state) {
        CurrentCallDetector<unsigned long> detector(slot, name, "VNFG_GetGrabberValueInt");
        benchmark::DoNotOptimize(detector.Rejected());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CurrentCallDetector);

}  // namespace
