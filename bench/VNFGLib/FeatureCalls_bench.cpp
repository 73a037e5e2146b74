// The library's overhead on a grabber feature read: VNFG_GetGrabberValueInt
// of an integer in the virtual register image of the opened demo grabber
// (handle checks, address resolution, node context, selector handling and
// the type check included) beside GenApi's uncached GetValue of the same
// node in the same run; the target is within 2x at the default log level.
// And the time from the grabber's hardware-message handler to an aux-data
// callback, per notification.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "DemoGrabberBench.h"
#include "VNFGLib.h"
#include "grabber/DeviceEvents.h"
#include "records/GrabberTable.h"

namespace {

constexpr const char* kFeature = "CameraDiscoveryLinkMask";

using DemoGrabberBench::Grabber;

void BM_EngineUncachedGetValue(benchmark::State& state) {
    if (Grabber() == INVALID_FGHANDLE) return state.SkipWithError("the demo grabber did not open");
    GenApi::CIntegerPtr feature = FG_HANDLE_PTRS[0]->nodes._GetNode(kFeature);
    for (auto _ : state) benchmark::DoNotOptimize(feature->GetValue(false, true));
}
BENCHMARK(BM_EngineUncachedGetValue);

void BM_GetGrabberValueInt(benchmark::State& state) {
    const FGHANDLE grabber = Grabber();
    if (grabber == INVALID_FGHANDLE) return state.SkipWithError("the demo grabber did not open");
    for (auto _ : state) benchmark::DoNotOptimize(VNFG_GetGrabberValueInt(grabber, kFeature));
}
BENCHMARK(BM_GetGrabberValueInt);

// The same pair for a per-camera grabber feature read on behalf of camera 0:
// the library takes the grabber's selector lock and reads "CameraSelector"
// (already 0, so it is not written) before the feature.
constexpr const char* kPerCameraFeature = "Width";

void BM_EngineUncachedGetValuePerCamera(benchmark::State& state) {
    if (Grabber() == INVALID_FGHANDLE) return state.SkipWithError("the demo grabber did not open");
    VNFG_SetGrabberValueInt(Grabber(), "CameraSelector", 0);
    GenApi::CIntegerPtr feature = FG_HANDLE_PTRS[0]->nodes._GetNode(kPerCameraFeature);
    for (auto _ : state) benchmark::DoNotOptimize(feature->GetValue(false, true));
}
BENCHMARK(BM_EngineUncachedGetValuePerCamera);

void BM_GetGrabberValueIntOnBehalfOfCamera(benchmark::State& state) {
    const FGHANDLE grabber = Grabber();
    if (grabber == INVALID_FGHANDLE) return state.SkipWithError("the demo grabber did not open");
    const FGHANDLE camera0 = grabber | (1u << 8);
    for (auto _ : state) benchmark::DoNotOptimize(VNFG_GetGrabberValueInt(camera0, kPerCameraFeature));
}
BENCHMARK(BM_GetGrabberValueIntOnBehalfOfCamera);

void CountAuxData(VNFG_AUX_DATA* data, void* context) {
    benchmark::DoNotOptimize(data->type);
    ++*static_cast<uint64_t*>(context);
}

// One IO-controller notification (interrupt 11) through the handler to one
// registered aux-data callback.
void BM_AuxDataNotificationToCallback(benchmark::State& state) {
    const FGHANDLE grabber = Grabber();
    if (grabber == INVALID_FGHANDLE) return state.SkipWithError("the demo grabber did not open");
    uint64_t delivered = 0;
    VNFG_AuxDataCallbackRegister(grabber, CountAuxData, &delivered);
    VNHWMSG_DETAILS message;
    std::memset(&message, 0, sizeof message);
    message.interruptNumber = 11;
    message.elementWidth = 16;
    for (auto _ : state) hwGenericMsgHandler(&message, FG_HANDLE_PTRS[0].get());
    VNFG_AuxDataCallbackUnregister(grabber, CountAuxData);
    if (delivered != static_cast<uint64_t>(state.iterations())) state.SkipWithError("a notification was lost");
}
BENCHMARK(BM_AuxDataNotificationToCallback);

}  // namespace
