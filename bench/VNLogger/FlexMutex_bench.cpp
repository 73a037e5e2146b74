// Uncontended lock and unlock of every VN_FlexMutex kind beside std::mutex.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <mutex>
#include <string>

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

}  // namespace
