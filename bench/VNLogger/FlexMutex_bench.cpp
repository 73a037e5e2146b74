// Uncontended lock and unlock of every VN_FlexMutex kind beside std::mutex,
// and the fast kind beside std::mutex shared by four threads. Google
// Benchmark runs its uncontended cases on the main thread alone, where the C
// library's mutex skips its bus lock; BM_StdMutexAfterAThread shows the same
// lock once the process has had a second thread.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <mutex>
#include <string>
#include <thread>

#include "VNFlexMutex.h"

namespace {

void BM_StdMutex(benchmark::State& state) {
    std::mutex mutex;
    for (auto _ : state) {
        mutex.lock();
        mutex.unlock();
    }
}
BENCHMARK(BM_StdMutex);

std::string semaphoreName() { return "vnlog_bench_" + std::to_string(::getpid()); }

void BM_FlexMutex(benchmark::State& state) {
    const auto kind = static_cast<VN_FlexMutex::Impl>(state.range(0));
    const std::string name = semaphoreName();
    VN_FlexMutex mutex(kind, name.c_str());
    for (auto _ : state) {
        mutex.lock();
        mutex.unlock();
    }
    if (kind == VN_FlexMutex::BoostNamed) VN_BoostNamedMutex::remove(name.c_str());
}
BENCHMARK(BM_FlexMutex)
    ->ArgName("kind")
    ->Arg(VN_FlexMutex::Dummy)
    ->Arg(VN_FlexMutex::Fast)
    ->Arg(VN_FlexMutex::Std)
    ->Arg(VN_FlexMutex::Spin)
    ->Arg(VN_FlexMutex::Platform)
    ->Arg(VN_FlexMutex::BoostNamed);

// Kind 7 is try-lock only: its cycle is the lock-file try-lock and unlock.
void BM_FlexMutexLockFile(benchmark::State& state) {
    const std::string name = semaphoreName();
    VN_FlexMutex mutex(VN_FlexMutex::VNIpc, name.c_str());
    for (auto _ : state) {
        mutex.ipcMutex().try_lock(mutex.name());
        mutex.unlock();
    }
    ::unlink(VNIpcMutex::LockFilePath(name).c_str());
}
BENCHMARK(BM_FlexMutexLockFile);

void BM_StdMutexAfterAThread(benchmark::State& state) {
    std::thread([] {}).join();
    std::mutex mutex;
    for (auto _ : state) {
        mutex.lock();
        mutex.unlock();
    }
}
BENCHMARK(BM_StdMutexAfterAThread);

// Four threads take one lock in turn, each holding it for a few additions.
template <class Lock>
void Contended(benchmark::State& state, Lock& lock) {
    static uint64_t shared = 0;
    for (auto _ : state) {
        lock.lock();
        for (int i = 0; i < 8; ++i) benchmark::DoNotOptimize(++shared);
        lock.unlock();
    }
}

std::mutex g_contendedStd;
void BM_StdMutexContended(benchmark::State& state) { Contended(state, g_contendedStd); }
BENCHMARK(BM_StdMutexContended)->Threads(4)->UseRealTime();

VN_FlexMutex g_contendedFast(VN_FlexMutex::Fast, nullptr);
void BM_FastMuxContended(benchmark::State& state) { Contended(state, g_contendedFast); }
BENCHMARK(BM_FastMuxContended)->Threads(4)->UseRealTime();

// The fast kind once the process has had a second thread, beside the line
// above.
void BM_FastMuxAfterAThread(benchmark::State& state) {
    std::thread([] {}).join();
    VN_FlexMutex mutex(VN_FlexMutex::Fast, nullptr);
    for (auto _ : state) {
        mutex.lock();
        mutex.unlock();
    }
}
BENCHMARK(BM_FastMuxAfterAThread);

}  // namespace
