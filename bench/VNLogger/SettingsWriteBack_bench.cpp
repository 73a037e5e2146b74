// Writing back the defaults that a program's start-up reads: `keys` reads of
// settings that the file does not hold yet, each written back by its own
// locked read-merge-write of the file (a read outside a batch), beside the
// same reads inside one batch (one write for them all). The keys are removed
// again between iterations, so every iteration finds the same file; they
// never stay in the settings file (run it through tests/isolate.sh to keep
// the user's settings folder out of it altogether).
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "Internal/VNSettingsStore.h"
#include "VNSettings.h"

namespace {

void WriteBack(benchmark::State& state, bool batched) {
    // Whatever the libraries read while loading is in the file before the
    // first iteration.
    VNSettings::EndStartupBatch();
    Poco::Util::AbstractConfiguration* config = GetPocoAbstractConfiguration(VNSettings::FT_CONF);
    std::vector<std::string> names;
    for (int64_t i = 0; i < state.range(0); ++i) names.push_back("Bench.WriteBack." + std::to_string(i));
    for (auto _ : state) {
        {
            std::optional<VNSettings::WriteBackBatch> batch;
            if (batched) batch.emplace();
            for (const std::string& name : names) {
                uint32_t value = 0;
                VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, name.c_str(), value, 1, true,
                                          nullptr);
            }
        }
        state.PauseTiming();
        for (const std::string& name : names)
            config->remove(FeatureType2ValueNamePrefix(VNSettings::FT_CONF).str() + name);
        SavePocoConfiguration(config);
        state.ResumeTiming();
    }
    state.counters["keys"] = static_cast<double>(names.size());
}

void BM_SettingsWriteBackKeyByKey(benchmark::State& state) { WriteBack(state, false); }
BENCHMARK(BM_SettingsWriteBackKeyByKey)->Arg(105)->Unit(benchmark::kMillisecond);

void BM_SettingsWriteBackBatched(benchmark::State& state) { WriteBack(state, true); }
BENCHMARK(BM_SettingsWriteBackBatched)->Arg(105)->Unit(benchmark::kMillisecond);

}  // namespace
