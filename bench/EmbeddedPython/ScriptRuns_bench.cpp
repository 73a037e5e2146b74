// Script runs on the demo grabber, in the order they are registered:
//   - the first run of the process (it starts the interpreter), once;
//   - a trivial script after the first run (target: under 1 ms);
//   - a script calling RegisterRead 10,000 times, beside the same reads
//     called from C++ (the counter "per_read" gives the time per read);
//   - a soak of 2,000 runs (and of 8,000 more) with the open descriptors and
//     the resident memory before and after (target: both flat); every tenth
//     run adds a failing script.
// The scripts are written beside the grabber library, where script steps
// look for them, and removed at the end.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

#include "DemoGrabberBench.h"
#include "VNEmbPyProxy.h"
#include "VNFGLibBoardAccess.h"
#include "sequences/SequenceSteps.h"

namespace {

constexpr int kReads = 10000;
constexpr int kSoakRuns = 2000;
constexpr uint64_t kRegister = 0x200024;

// A script beside the grabber library and the step that runs it.
class BenchScript {
public:
    BenchScript(const std::string& tag, const std::string& text)
        : m_name("embpy_bench_" + std::to_string(getpid()) + "_" + tag + ".py"),
          m_step(SequenceStep::ParameterChange, Json::Value("Bench"), DemoGrabberBench::Grabber()) {
        std::ofstream(Path()) << text;
        m_step.SetScriptName(m_name);
    }
    ~BenchScript() { unlink(Path().c_str()); }
    FGSTATUS Run() const { return EmbPyFactory()->Perform(m_step, Json::Value(1)); }

private:
    std::string Path() const { return GrabberLibraryFolder() + "/" + m_name; }
    std::string m_name;
    SequenceStep_Script m_step;
};

long OpenDescriptors() {
    long count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) ++count;
        closedir(dir);
    }
    return count - 3;  // ".", ".." and the listing's own descriptor
}

long ResidentKiB() {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

void BM_FirstRunStartsTheInterpreter(benchmark::State& state) {
    BenchScript script("first", "x = 1\n");
    for (auto _ : state) {
        if (script.Run() != FGSTATUS_OK) state.SkipWithError("the script failed");
    }
}
BENCHMARK(BM_FirstRunStartsTheInterpreter)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TrivialScript(benchmark::State& state) {
    BenchScript script("trivial", "x = 1\n");
    script.Run();
    for (auto _ : state) {
        if (script.Run() != FGSTATUS_OK) state.SkipWithError("the script failed");
    }
}
BENCHMARK(BM_TrivialScript)->Unit(benchmark::kMicrosecond);

void BM_RegisterReadFromScript(benchmark::State& state) {
    BenchScript script("reads", "read = vndevice.RegisterRead\nfor i in range(" + std::to_string(kReads) +
                                    "):\n    status, value = read(" + std::to_string(kRegister) + ")\n");
    script.Run();
    for (auto _ : state) {
        if (script.Run() != FGSTATUS_OK) state.SkipWithError("the script failed");
    }
    state.counters["per_read"] =
        benchmark::Counter(kReads, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RegisterReadFromScript)->Unit(benchmark::kMillisecond);

void BM_RegisterReadFromCpp(benchmark::State& state) {
    const FGHANDLE grabber = DemoGrabberBench::Grabber();
    for (auto _ : state) {
        for (int i = 0; i < kReads; ++i) {
            uint32_t value = 0;
            VNFG_DeviceDirectHardwareRead(grabber, kRegister, reinterpret_cast<uint8_t*>(&value), 4);
            benchmark::DoNotOptimize(value);
        }
    }
    state.counters["per_read"] =
        benchmark::Counter(kReads, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RegisterReadFromCpp)->Unit(benchmark::kMillisecond);

void BM_SoakOpenDescriptorsAndResidentMemory(benchmark::State& state) {
    BenchScript script("soak", "counter = globals().get('counter', 0) + 1\nprint('run', counter)\n"
                               "status, value = vndevice.RegisterRead(" + std::to_string(kRegister) + ")\n");
    BenchScript failing("soak_failing", "raise ValueError('soak')\n");
    // Warm-up: the first failure imports the traceback module.
    for (int i = 0; i < 50; ++i) {
        script.Run();
        failing.Run();
    }
    const long fdsBefore = OpenDescriptors();
    const long residentBefore = ResidentKiB();
    int failures = 0;
    for (auto _ : state) {
        for (int i = 0; i < state.range(0); ++i) {
            failures += script.Run() != FGSTATUS_OK;
            failures += (i % 10 == 0) && failing.Run() != FGSTATUS_UNKNOWN_ERROR;
        }
    }
    if (failures != 0) state.SkipWithError("a run gave the wrong status");
    state.counters["fds_before"] = static_cast<double>(fdsBefore);
    state.counters["fds_after"] = static_cast<double>(OpenDescriptors());
    state.counters["rss_before_KiB"] = static_cast<double>(residentBefore);
    state.counters["rss_after_KiB"] = static_cast<double>(ResidentKiB());
}
BENCHMARK(BM_SoakOpenDescriptorsAndResidentMemory)->Arg(kSoakRuns)->Arg(4 * kSoakRuns)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
