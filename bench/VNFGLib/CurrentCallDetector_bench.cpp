// Entering and leaving a guarded call with the concurrent-call detector,
// beside locking and unlocking an uncontended std::mutex in the same run: the
// detector must not be slower. Both are measured in a process with one thread
// (where the C library's mutex and the detector skip their locked
// instructions) and with a second thread alive.

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "locks/CurrentCallDetector.h"

namespace {

// A thread that stays alive while the benchmark runs.
class SecondThread {
public:
    SecondThread()
        : m_thread([this] {
              std::unique_lock<std::mutex> lock(m_mutex);
              m_done.wait(lock, [this] { return m_stop; });
          }) {}
    ~SecondThread() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_done.notify_one();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_stop = false;
    std::thread m_thread;
};

void UncontendedStdMutex(benchmark::State& state) {
    std::mutex mutex;
    for (auto _ : state) {
        std::lock_guard<std::mutex> guard(mutex);
        benchmark::ClobberMemory();
    }
}

void Detector(benchmark::State& state) {
    std::atomic<unsigned long> slot{0};
    std::atomic<const char*> name{nullptr};
    for (auto _ : state) {
        CurrentCallDetector<unsigned long> detector(slot, name, "VNFG_GetGrabberValueInt");
        benchmark::DoNotOptimize(detector.Rejected());
        benchmark::ClobberMemory();
    }
}

void BM_UncontendedStdMutex(benchmark::State& state) { UncontendedStdMutex(state); }
BENCHMARK(BM_UncontendedStdMutex);

void BM_CurrentCallDetector(benchmark::State& state) { Detector(state); }
BENCHMARK(BM_CurrentCallDetector);

void BM_UncontendedStdMutex_Threaded(benchmark::State& state) {
    SecondThread other;
    UncontendedStdMutex(state);
}
BENCHMARK(BM_UncontendedStdMutex_Threaded);

void BM_CurrentCallDetector_Threaded(benchmark::State& state) {
    SecondThread other;
    Detector(state);
}
BENCHMARK(BM_CurrentCallDetector_Threaded);

}  // namespace
