// One cycle of a grabber's monitor at the default settings, on the opened
// demo grabber: the temperature and CRC reads, the fan-out of
// "PolledParametersInvalidator" over the grabber description, with a
// grabber parameter callback in place since a definitions walk (so the
// invalidated features reach it), and the link and LED step. The target is
// under 1 % of the monitor's 500 ms period; the counter "period_percent"
// reports it beside the time per cycle.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>

#include "VNFGLib.h"
#include "VNSettings.h"
#include "device/VNFG_Device.h"
#include "grabber/MonitorThread.h"
#include "records/GrabberTable.h"

namespace {

constexpr double kPeriodSeconds = 0.5;

std::atomic<long> s_callbacks{0};

void CountCallback(void*, const NodeDescriptor*, int) { s_callbacks.fetch_add(1, std::memory_order_relaxed); }

// The demo board opened once as grabber 0, its own monitor thread off so
// that the cycles below are the only ones; closed when the run ends.
class MonitoredGrabber {
public:
    MonitoredGrabber() {
        VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "MonitorSystemState.(Default)", 0,
                                  nullptr);
        VNFGLib_InitInternalParameters internal{};
        internal.runWithoutService = 1;
        VNFGLib_InitializeInternal(nullptr, &internal);
        if (VNFG_Scan(nullptr, 0) < 1) return;
        handle = VNFG_OpenEx(0, nullptr);
        if (handle == INVALID_FGHANDLE) return;
        // The walk needs the callback; after it the callback also hears
        // every value change.
        VNFG_SetGrabberConfigurationParameterCallback(handle, &CountCallback, nullptr);
        VNFG_GetGrabberConfigurationParameterDefinitions(handle);
    }
    ~MonitoredGrabber() {
        if (handle != INVALID_FGHANDLE) VNFG_Close(handle);
    }
    FGHANDLE handle = INVALID_FGHANDLE;
};

void BM_MonitorCycle(benchmark::State& state) {
    static MonitoredGrabber s_grabber;
    if (s_grabber.handle == INVALID_FGHANDLE) return state.SkipWithError("the demo grabber did not open");
    FG_HANDLE_INFO& record = *FG_HANDLE_PTRS[0];
    MonitorSystemStateRoutineContext context(s_grabber.handle, record.maxAvailableLinks);
    // The defaults of a process served by the hardware service (this one
    // runs without it, which would switch these steps off).
    context.invalidateParameters = context.crcErrorCounter = context.checkCameraConnectivity = 1;
    context.linkStateAndLedUpdate = context.bigStep = 1;
    const long before = s_callbacks.load();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) record.device->MonitoringStep(context);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const double cycles = static_cast<double>(state.iterations());
    state.counters["callbacks_per_cycle"] = static_cast<double>(s_callbacks.load() - before) / cycles;
    state.counters["period_percent"] = 100.0 * elapsed.count() / cycles / kPeriodSeconds;
}
BENCHMARK(BM_MonitorCycle)->Unit(benchmark::kMicrosecond);

}  // namespace
