// Announcing a frame buffer: pinning it and building its descriptor chain,
// for 64 MiB, 256 MiB and 1 GiB buffers; "per_page" (seconds per 4 KiB page)
// must stay flat as the buffer grows.
//
// A 64 MiB buffer cut into 4096-byte chunks needs 16,384 descriptors (1 MiB of
// descriptor memory). The floor is writing that descriptor memory once.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "DMALayouts.h"
#include "VNFrameMemoryDescriptor.h"
#include "WD_DeviceOwner.h"
#include "WD_Library.h"
#include "sgdma_descriptor.h"

namespace {

constexpr uint64_t kPage = 4096;
constexpr uint64_t kFloorBytes = 64ull << 20;
constexpr uint64_t kDescriptors = kFloorBytes / kPage;

struct Buffer {
    explicit Buffer(uint64_t bytes) : data(std::aligned_alloc(kPage, bytes)) { std::memset(data, 0, bytes); }
    ~Buffer() { std::free(data); }
    void* data;
};

// A driver that pins like the kernel driver: one page-list entry per page
// touched, physically contiguous here. No system call is made.
uint32_t PageListLock(WDC_DEVICE_HANDLE, void* buffer, uint32_t options, uint32_t bytes, WD_DMA** out) {
    const uint64_t address = reinterpret_cast<uint64_t>(buffer);
    auto* dma = static_cast<WD_DMA*>(std::calloc(1, sizeof(WD_DMA)));
    dma->pUserAddr = address;
    dma->dwBytes = bytes;
    dma->dwOptions = options;
    dma->dwPages = WD_PageCount(address, bytes);
    dma->Page = static_cast<WD_DMA_PAGE*>(std::calloc(dma->dwPages, sizeof(WD_DMA_PAGE)));
    uint64_t done = 0;
    for (uint32_t p = 0; p < dma->dwPages; ++p) {
        const uint64_t inPage = (address + done) % kPage;
        const uint64_t bytesInPage = std::min<uint64_t>(kPage - inPage, bytes - done);
        dma->Page[p] = {address + done, static_cast<uint32_t>(bytesInPage), 0};
        done += bytesInPage;
    }
    *out = dma;
    return 0;
}
uint32_t PageListUnlock(WD_DMA* dma) {
    std::free(dma->Page);
    std::free(dma);
    return 0;
}
uint32_t NoSync(WD_DMA*) { return 0; }

void Announce(benchmark::State& state, WD_Library& driver, WDC_DEVICE_HANDLE device) {
    const uint64_t bytes = static_cast<uint64_t>(state.range(0)) << 20;
    Buffer buffer(bytes);
    const _BUFFER_DATA_CHUNK chunk{buffer.data, bytes};
    auto layout = std::make_shared<DMALayout_Normal>(kPage, 1, 1, DMALayout_Abstract::LAYOUT_BOARD_WRITES_HOST);
    VNFrameMemoryDescriptor frame(driver, device);
    for (auto _ : state) {
        const VN_RESULT result = frame.Init(1, VNFrameMemoryDescriptor::DIRECTION_BOARD_WRITES_BUFFER, &chunk, 1, 0,
                                            nullptr, 0x1000, 0, layout);
        if (result != 0) state.SkipWithError("Init failed");
        state.PauseTiming();
        frame.Uninit();
        state.ResumeTiming();
    }
    const double pages = static_cast<double>(bytes / kPage);
    state.counters["descriptors"] = pages;
    state.counters["per_page"] =
        benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Announce_SimulatedBoard(benchmark::State& state) {
    WD_Library_SoftwareSimulator driver;
    driver.LoadWdLibrary("");
    WD_PCI_CARD_INFO cardInfo{};
    WD_DeviceOwner owner;
    WDC_DEVICE_HANDLE device = nullptr;
    driver.WDC_PciDeviceOpen(&device, &cardInfo, &owner, nullptr, nullptr, nullptr);
    Announce(state, driver, device);
    driver.WDC_PciDeviceClose(device);
}
BENCHMARK(BM_Announce_SimulatedBoard)->ArgName("MiB")->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_Announce_PageListDriver(benchmark::State& state) {
    WD_Library driver;
    driver.WDC_DMASGBufLock = PageListLock;
    driver.WDC_DMABufUnlock = PageListUnlock;
    driver.WDC_DMASyncCpu = NoSync;
    driver.WDC_DMASyncIo = NoSync;
    Announce(state, driver, nullptr);
}
BENCHMARK(BM_Announce_PageListDriver)->ArgName("MiB")->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

// The floor: writing the descriptor memory of a 64 MiB buffer once.
void BM_Floor_MemsetDescriptorMemory(benchmark::State& state) {
    const size_t bytes = kDescriptors * sizeof(sgdma_extended_descriptor_t);
    void* block = std::aligned_alloc(kPage, bytes);
    for (auto _ : state) {
        std::memset(block, 0, bytes);
        benchmark::DoNotOptimize(block);
        benchmark::ClobberMemory();
    }
    std::free(block);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_Floor_MemsetDescriptorMemory)->Unit(benchmark::kMillisecond);

}  // namespace
