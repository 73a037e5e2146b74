// Cost of the logging call: below the logger's level (one comparison) and
// for a record that is built and handed to the null channel.
#include <benchmark/benchmark.h>

#include "VNLogger.h"
#include "VNLoggerChannel.h"

namespace {

// Times one formatted logging call in three settings: turned down by the logger's level, turned
// down by a test the caller makes first, and let through with the null channel selected. Each
// benchmark gets a logger under its own file name and sets the level again on what InitLogger
// returns. A null logger is handed back as it is, so the benchmarks test for it and skip with an
// error.
VNPocoLogger* benchLogger(const char* file, int level) {
    VNPocoLogger* logger = InitLogger(nullptr, file, level);
    if (logger != nullptr) logger->setLevel(level);
    return logger;
}

void BM_LogBelowLevel(benchmark::State& state) {
    VNPocoLogger* logger = benchLogger("bench/below_level.cpp", Poco::Message::PRIO_ERROR);
    if (logger == nullptr) {
        state.SkipWithError("no logger");
        return;
    }
    int value = 0;
    for (auto _ : state) {
        // Poco gives severe priorities the lower numbers, so a debug record (7) does not pass a
        // logger set to error (3). The arguments, value++ among them, are still evaluated on each
        // call.
        VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(logger, __FUNCTION__, "[%d]: value %d", __LINE__, value++);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LogBelowLevel);

void BM_LogBelowLevelCheckedAtTheCaller(benchmark::State& state) {
    VNPocoLogger* logger = benchLogger("bench/below_level_checked.cpp", Poco::Message::PRIO_ERROR);
    if (logger == nullptr) {
        state.SkipWithError("no logger");
        return;
    }
    int value = 0;
    for (auto _ : state) {
        // The call's arguments are evaluated only if this test passes, so the counter advances
        // outside the call.
        if (VNLogEnabled(logger, Poco::Message::PRIO_DEBUG))
            VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(logger, __FUNCTION__, "[%d]: value %d", __LINE__, value);
        benchmark::DoNotOptimize(++value);
    }
}
BENCHMARK(BM_LogBelowLevelCheckedAtTheCaller);

void BM_LogToNullChannel(benchmark::State& state) {
    VNSwitchLoggerChannel(VN_LOGGER_CHANNEL_NULL, false);
    VNPocoLogger* logger = benchLogger("bench/null_channel.cpp", Poco::Message::PRIO_TRACE);
    if (logger == nullptr) {
        state.SkipWithError("no logger");
        return;
    }
    int value = 0;
    for (auto _ : state)
        VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(logger, __FUNCTION__, "[%d]: value %d", __LINE__, value++);
}
BENCHMARK(BM_LogToNullChannel);

}  // namespace
