// Entries of the simulator's driver table. The driver device handle of a
// simulated board is its WD_Device_Software.

#include "board/SimPinnedMemory.h"
#include "flash/SimSerialFlashModel.h"
#include "WD_Device_Software.h"
#include "WD_Library.h"

#include <cstdlib>
#include <new>

namespace {

WD_Device_Software* Board(WDC_DEVICE_HANDLE device) { return static_cast<WD_Device_Software*>(device); }

uint32_t Nothing(uint64_t, const char*) { return WD_STATUS_SUCCESS; }
uint32_t NothingToClose() { return WD_STATUS_SUCCESS; }
uint32_t NoScan(uint32_t, uint32_t, WDC_PCI_SCAN_RESULT*) { return WD_STATUS_SUCCESS; }
uint32_t NoDeviceInfo(WD_PCI_CARD_INFO*) { return WD_STATUS_SUCCESS; }
uint32_t NoSync(WD_DMA*) { return WD_STATUS_SUCCESS; }

uint32_t SimIntEnable(WDC_DEVICE_HANDLE device, WD_TRANSFER* transfers, uint32_t count, uint32_t options,
                      INT_HANDLER handler, void* data, int useKernelPlugin) {
    if (device == nullptr) return WD_NULL_ARGUMENT;
    return Board(device)->WDC_IntEnable(transfers, count, options, handler, data, useKernelPlugin);
}

// Disabling stops the signalling, not the channels.
uint32_t SimIntDisable(WDC_DEVICE_HANDLE device) {
    if (device != nullptr) Board(device)->WDC_IntDisable();
    return WD_STATUS_SUCCESS;
}

// Reports what the board really does, so that callers which enable interrupts
// only when they are off do not enable them twice.
int SimIntIsEnabled(WDC_DEVICE_HANDLE device) { return device != nullptr && Board(device)->WDC_IntIsEnabled() ? 1 : 0; }

// The simulator's pinning record: the driver's record, followed by the board
// that pinned it, so that the unpin, which names only the record, finds it.
struct SimDmaRecord {
    WD_DMA dma;
    const void* board;
};

uint32_t SimBufLock(WDC_DEVICE_HANDLE device, void* buffer, uint32_t options, uint32_t bytes, WD_DMA** dma) {
    if (dma == nullptr) return WD_NULL_ARGUMENT;
    SimDmaRecord* record = static_cast<SimDmaRecord*>(std::calloc(1, sizeof(SimDmaRecord)));
    WD_DMA_PAGE* page = static_cast<WD_DMA_PAGE*>(std::calloc(1, sizeof(WD_DMA_PAGE)));
    if (record == nullptr || page == nullptr) {
        std::free(record);
        std::free(page);
        return WD_SIM_OUT_OF_MEMORY;
    }
    const uint64_t address = reinterpret_cast<uint64_t>(buffer);
    record->dma.pUserAddr = address;
    record->dma.pKernelAddr = address;
    record->dma.dwBytes = bytes;
    record->dma.dwOptions = options;
    record->dma.dwPages = 1;
    page->pPhysicalAddr = address;
    page->dwBytes = bytes;
    record->dma.Page = page;
    record->board = device;
    SimPinnedMemory::Pin(device, address, bytes);
    if (device != nullptr) Board(device)->SetDma(&record->dma);
    *dma = &record->dma;
    return WD_STATUS_SUCCESS;
}

uint32_t SimBufUnlock(WD_DMA* dma) {
    if (dma == nullptr) return WD_STATUS_SUCCESS;
    SimDmaRecord* record = reinterpret_cast<SimDmaRecord*>(dma);
    SimPinnedMemory::Unpin(record->board, dma->pUserAddr);
    std::free(dma->Page);
    std::free(record);
    return WD_STATUS_SUCCESS;
}

uint32_t SimCardCleanupSetup(WDC_DEVICE_HANDLE device, WD_TRANSFER* transfers, uint32_t count, int force) {
    return device != nullptr ? Board(device)->WDC_CardCleanupSetup(transfers, count, force) : WD_STATUS_SUCCESS;
}

// A simulated board is built for a 4-lane link of the second generation and
// sits in a slot that gives it that link: every configuration word but the
// capabilities pointer reads as this link, so its link capabilities (the link
// it needs for its full bandwidth) and its link status (the link it runs on)
// agree.
constexpr uint16_t kSimLink = (4 << 4) | 2;

uint32_t SimConfigDump(WDC_DEVICE_HANDLE, WD_PCI_CONFIG_DUMP* dump) {
    if (dump == nullptr) return WD_NULL_ARGUMENT;
    const uint16_t value = dump->dwOffset == WD_PCI_CAPABILITIES_POINTER ? WD_PCI_CAPABILITY_OFFSET : kSimLink;
    if (dump->pBuffer != nullptr) *static_cast<uint16_t*>(dump->pBuffer) = value;
    return WD_STATUS_SUCCESS;
}

uint32_t SimDeviceOpen(WDC_DEVICE_HANDLE* device, WD_PCI_CARD_INFO* info, WD_DeviceOwner* owner, void*, const char*,
                       void*) {
    if (device == nullptr) return WD_NULL_ARGUMENT;
    WD_Device_Software* board = new (std::nothrow) WD_Device_Software(info, owner);
    if (board == nullptr) return WD_SIM_OUT_OF_MEMORY;
    *device = board;
    return WD_STATUS_SUCCESS;
}

uint32_t SimDeviceClose(WDC_DEVICE_HANDLE device) {
    delete Board(device);
    return WD_STATUS_SUCCESS;
}

uint32_t SimWrite(WDC_DEVICE_HANDLE device, uint32_t bar, uint64_t offset, uint32_t bytes, const void* buffer,
                  WDC_ADDR_MODE, WDC_ADDR_RW_OPTIONS) {
    if (device == nullptr) return WD_NULL_ARGUMENT;
    return Board(device)->WDC_WriteAddrBlock(bar, offset, bytes, buffer);
}

uint32_t SimRead(WDC_DEVICE_HANDLE device, uint32_t bar, uint64_t offset, uint32_t bytes, void* buffer, WDC_ADDR_MODE,
                 WDC_ADDR_RW_OPTIONS) {
    if (device == nullptr) return WD_NULL_ARGUMENT;
    return Board(device)->WDC_ReadAddrBlock(bar, offset, bytes, buffer);
}

}  // namespace

WD_Library_SoftwareSimulator::WD_Library_SoftwareSimulator(const char* name) : WD_Library(name) {}

bool WD_Library_SoftwareSimulator::LoadWdLibrary(const char*) {
    if (m_loaded) return true;
    WDC_DriverOpen = Nothing;
    WDC_DriverClose = NothingToClose;
    WDC_PciScanDevices = NoScan;
    WDC_PciGetDeviceInfo = NoDeviceInfo;
    WDC_IntEnable = SimIntEnable;
    WDC_IntDisable = SimIntDisable;
    WDC_IntIsEnabled = SimIntIsEnabled;
    WDC_DMASGBufLock = SimBufLock;
    WDC_DMABufUnlock = SimBufUnlock;
    WDC_CardCleanupSetup = SimCardCleanupSetup;
    WDC_DMASyncCpu = NoSync;
    WDC_DMASyncIo = NoSync;
    WD_PciConfigDumpImp = SimConfigDump;
    WDC_PciDeviceOpen = SimDeviceOpen;
    WDC_PciDeviceClose = SimDeviceClose;
    WDC_WriteAddrBlock = SimWrite;
    WDC_ReadAddrBlock = SimRead;
    m_loaded = true;
    return true;
}

bool WD_Library_SoftwareSimulator::IsLoaded() const { return m_loaded; }

namespace {

// The flash behind the SPI core at `registers` of `bar`; null when there is none.
std::shared_ptr<SimSerialFlashModel> FlashBehind(WDC_DEVICE_HANDLE device, uint32_t bar, uint64_t registers) {
    if (device == nullptr || bar != SimSerialFlashModel::kBar || registers != SimSerialFlashModel::kOffset)
        return nullptr;
    return SimSerialFlashOf(*Board(device));
}

}  // namespace

bool WD_Library_SoftwareSimulator::SpiReceive(WDC_DEVICE_HANDLE device, uint32_t bar, uint64_t registers,
                                              uint32_t length, uint8_t* out) {
    const std::shared_ptr<SimSerialFlashModel> flash = FlashBehind(device, bar, registers);
    return flash != nullptr && flash->Receive(out, length);
}

bool WD_Library_SoftwareSimulator::SpiTransmit(WDC_DEVICE_HANDLE device, uint32_t bar, uint64_t registers,
                                               uint32_t length, const uint8_t* data) {
    const std::shared_ptr<SimSerialFlashModel> flash = FlashBehind(device, bar, registers);
    return flash != nullptr && flash->Transmit(data, length);
}
