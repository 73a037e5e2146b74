// CRC-32 throughput beside zlib's, and the cost of reading the configuration
// flash through the SPI core: on a real board every flash byte takes separate
// 32-bit register accesses (status, transmit, status, receive), each crossing
// PCIe; on the simulated board the data of a read comes in whole pages, so
// "accesses/byte" falls with the length. The firmware export (64 MiB of the
// flash, bit-reversed, into a file) runs beside a memcpy of the same size.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../../tests/VNHWLib/SharedBoardTestSupport.h"
#include "CRC32.h"
#include "DEVICE_INFO_DATA.h"
#include "SerialFlash.h"
#include "flash/SimSerialFlashModel.h"
#include "VNHWFirmwareLoad.h"
#include "VNHWFrame.h"
#include "VNHWOpenClose.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "WD_Device_Software.h"
#include "WD_Library.h"

namespace {

std::vector<uint8_t> RandomBytes(size_t length) {
    std::mt19937 random(42);
    std::vector<uint8_t> bytes(length);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    return bytes;
}

void BM_Crc32(benchmark::State& state) {
    const auto data = RandomBytes(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(F_CRC_CalculaCheckSum(data.data(), data.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Crc32)->Arg(64)->Arg(4096)->Arg(1 << 20);

void BM_ZlibCrc32(benchmark::State& state) {
    const auto data = RandomBytes(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(crc32(0L, Z_NULL, 0), data.data(), static_cast<uInt>(data.size())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ZlibCrc32)->Arg(64)->Arg(4096)->Arg(1 << 20);

// A simulated board with its flash, opened through the simulator's table.
class SimulatedFlash {
public:
    SimulatedFlash() {
        m_driver.LoadWdLibrary("");
        m_driver.WDC_PciDeviceOpen(&m_device, &m_cardInfo, nullptr, nullptr, nullptr, nullptr);
        model = SimSerialFlashOf(*static_cast<WD_Device_Software*>(m_device));
        dev.driver_device = m_device;
        alt_epcs_flash_init(m_driver, m_device, dev);
    }
    ~SimulatedFlash() { m_driver.WDC_PciDeviceClose(m_device); }

    int Read(int offset, void* buffer, int length) {
        return alt_epcs_flash_read(m_driver, dev, offset, buffer, length);
    }

    std::shared_ptr<SimSerialFlashModel> model;
    alt_flash_epcs_dev dev;

private:
    WD_Library_SoftwareSimulator m_driver{""};
    WD_PCI_CARD_INFO m_cardInfo{};
    WDC_DEVICE_HANDLE m_device = nullptr;
};

void BM_FlashRead(benchmark::State& state) {
    SimulatedFlash flash;
    const int length = static_cast<int>(state.range(0));
    std::vector<uint8_t> buffer(static_cast<size_t>(length));
    const uint64_t accessesBefore = flash.model->RegisterAccesses();
    for (auto _ : state) benchmark::DoNotOptimize(flash.Read(0x10000, buffer.data(), length));
    const double bytes = static_cast<double>(state.iterations()) * length;
    state.counters["accesses/byte"] = static_cast<double>(flash.model->RegisterAccesses() - accessesBefore) / bytes;
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_FlashRead)->Arg(16)->Arg(4096)->Arg(1 << 20);

constexpr size_t kExportBytes = 0x4000000;  // what an export reads: 64 MiB from address 0

void BM_FirmwareExport(benchmark::State& state) {
    DEVICE_INFO_DATA& entry = VNHW_DEVICES_INFO[0];
    entry.Reset();
    entry.DevicePid = 0xFACE0200;
    entry.cardInfo.pciSlot = WD_PCI_SLOT{SharedBoardTest::UniqueBus(), 0, 0};
    entry.cardInfo.nodeIndex = 0;
    VNHWHANDLE handle{};
    if (VNHW_Open(0, &handle, false, 0) != HW_OK) {
        state.SkipWithError("the demo board did not open");
        entry.Reset();
        return;
    }
    char path[] = "/tmp/vn_export_bench.XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd >= 0) ::close(fd);
    for (auto _ : state)
        if (VNHW_ExportFirmware(handle, path, false, nullptr, nullptr) != HW_OK) {
            state.SkipWithError("the export failed");
            break;
        }
    std::remove(path);
    VNHW_Close(handle);
    entry.Reset();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kExportBytes));
}
BENCHMARK(BM_FirmwareExport)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemcpyOfAnExport(benchmark::State& state) {
    std::vector<uint8_t> from(kExportBytes, 0x5A), to(kExportBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kExportBytes));
}
BENCHMARK(BM_MemcpyOfAnExport)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
