// A 4-byte camera register read over the Camera Link HS device's GenCP
// channel against the simulated board's camera, beside one round trip of the
// completion signal that wakes the waiting transfer, in the same run (target:
// under 50 us per transfer on top of the simulated board's own delivery).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "DEVICE_INFO_DATA.h"
#include "SharedBoardTestSupport.h"
#include "VNHWDmaStream.h"
#include "VNHWFrame.h"
#include "VNHWOpenClose.h"
#include "device/CLHS_Device.h"
#include "locks/VNEventMsg.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/GrabberTable.h"

namespace {

void BM_CompletionSignalRoundTrip(benchmark::State& state) {
    VNEventMsg signal;
    if (signal.Init("benchCompletionSignal") != 0) {
        state.SkipWithError("no completion signal");
        return;
    }
    uint32_t value = 0;
    for (auto _ : state) {
        signal.Send(1);
        benchmark::DoNotOptimize(signal.Read(value, 1000));
    }
}
BENCHMARK(BM_CompletionSignalRoundTrip);

// The simulated Camera Link HS board in slot 0 with the device on grabber record 0.
class ClhsSetup {
public:
    ClhsSetup() {
        SharedBoardTest::SetText("VNServiceIpcAddress", "VNLinkChannelsBench" + std::to_string(getpid()));
        SharedBoardTest::SetU32("VNIPC.Timeouts.Socket_REQ", 100);
        DEVICE_INFO_DATA& entry = VNHW_DEVICES_INFO[0];
        entry.Reset();
        entry.DevicePid = 0xFACE0221;
        entry.cardInfo.pciSlot = WD_PCI_SLOT{SharedBoardTest::UniqueBus(), 0, 0};
        entry.cardInfo.nodeIndex = 0;
        ready = VNHW_Open(0, &handle, false, 0) == HW_OK &&
                VNHW_DMACallbackRegister(handle, nullptr, nullptr, nullptr) == HW_OK;
        FG_HANDLE_PTRS[0].reset(new FG_HANDLE_INFO);
        ready = ready && device.Init(0, handle, 0) == 0;
    }
    ~ClhsSetup() {
        device.Close();
        VNHW_Close(handle);
        VNHW_DEVICES_INFO[0].Reset();
        FG_HANDLE_PTRS[0].reset();
    }

    VNHWHANDLE handle{0};
    CLHS_Device device;
    bool ready = false;
};

void BM_GenCPRead4Bytes(benchmark::State& state) {
    ClhsSetup setup;
    if (!setup.ready) {
        state.SkipWithError("the simulated board did not open");
        return;
    }
    uint32_t value = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(setup.device.RemotePortRead(0, 0, &value, 4, true, 0xFFFFFFFF, 0xFFFFFFFF));
}
BENCHMARK(BM_GenCPRead4Bytes)->Unit(benchmark::kMicrosecond);

}  // namespace
