// What opening the demo board costs a test: VNHW_Open and VNHW_Close of the
// board that the driver's simulator serves, with no service answering (the
// sharing request is refused at once), after the first open of the process
// has written the settings it reads.
#include <benchmark/benchmark.h>

#include "../../tests/VNHWLib/SharedBoardTestSupport.h"
#include "DEVICE_INFO_DATA.h"
#include "VNHWFrame.h"
#include "VNHWOpenClose.h"
#include "VNHW_HANDLE_STRUCT.h"

namespace {

constexpr unsigned kSlot = 0;

void BM_DemoBoardOpenAndClose(benchmark::State& state) {
    DEVICE_INFO_DATA& entry = VNHW_DEVICES_INFO[kSlot];
    entry.Reset();
    entry.DevicePid = 0xFACE0200;
    entry.cardInfo.pciSlot = WD_PCI_SLOT{SharedBoardTest::UniqueBus(), 0, 0};
    entry.cardInfo.nodeIndex = static_cast<int32_t>(kSlot);
    for (auto _ : state) {
        VNHWHANDLE handle{};
        if (VNHW_Open(kSlot, &handle, false, 0) != HW_OK) {
            state.SkipWithError("the demo board did not open");
            break;
        }
        VNHW_Close(handle);
    }
    entry.Reset();
}
BENCHMARK(BM_DemoBoardOpenAndClose)->Unit(benchmark::kMillisecond);

}  // namespace
