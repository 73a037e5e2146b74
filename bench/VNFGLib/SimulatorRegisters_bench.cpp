// A 1 MiB read through the camera-simulator board's software register image (262,144 chunks of
// 4 bytes from a written user area) beside a plain 1 MiB copy, in the same run (target: at least
// 10 MB/s through the register image).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DEVICE_INFO_DATA.h"
#include "SharedBoardTestSupport.h"
#include "VNHWFrame.h"
#include "VNHWOpenClose.h"
#include "VNHWSimulatedBoards.h"
#include "simulator/SoftwareBootstrapRegisters.h"

namespace {

// Both benchmarks move these 1,048,576 bytes per iteration, so their reported bytes per second
// compare directly.
constexpr std::size_t kBytes = 1 << 20;
constexpr unsigned kUserArea = 0x100000;
constexpr unsigned kSlot = 7;

void BM_PlainCopy(benchmark::State& state) {
    std::vector<uint8_t> from(kBytes, 0x5A), to(kBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kBytes);
        // Keeps the compiler from dropping a copy whose result is otherwise unused.
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}
BENCHMARK(BM_PlainCopy);

void BM_SoftwareRegistersRead(benchmark::State& state) {
    // The process id in the name keeps two bench processes running at once from sharing one
    // address; it is set before the board is opened.
    SharedBoardTest::SetText("VNServiceIpcAddress", "VNSimulatorRegistersBench" + std::to_string(getpid()));
    SharedBoardTest::SetU32("VNIPC.Timeouts.Socket_REQ", 100);
    DEVICE_INFO_DATA& entry = VNHW_DEVICES_INFO[kSlot];
    // The table entry is global, so it is cleared before this board's fields are filled in, and
    // again at the end.
    entry.Reset();
    entry.DevicePid = VNHW_SOFTWARE_CAMERA_SIMULATOR_PID;
    entry.cardInfo.pciSlot = WD_PCI_SLOT{SharedBoardTest::UniqueBus(), 0, 0};
    entry.cardInfo.nodeIndex = static_cast<int32_t>(kSlot);
    VNHWHANDLE board{};
    if (VNHW_Open(kSlot, &board, false, 0) != HW_OK) {
        state.SkipWithError("no simulated camera-simulator board");
        return;
    }
    {
        SoftwareBootstrapRegisters registers(board);
        std::vector<uint8_t> buffer(kBytes, 0x5A);
        // Written once, outside the timed loop, so the loop measures only reads, and of an area
        // that already holds data.
        registers.Write(0, kUserArea, buffer.data(), kBytes);
        for (auto _ : state) {
            registers.Read(0, kUserArea, buffer.data(), kBytes);
            benchmark::DoNotOptimize(buffer.data());
        }
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
    }
    VNHW_Close(board);
    entry.Reset();
}
BENCHMARK(BM_SoftwareRegistersRead)->Unit(benchmark::kMillisecond);

}  // namespace
