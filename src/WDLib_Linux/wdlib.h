#pragma once
// Kernel-driver adapter: the only code that talks to the board's kernel driver.
// The rest of the hardware layer reaches these entries through a WD_Library
// table, never directly. All entries return a WD_STATUS unless said otherwise.

#include "WD_Status.h"
#include "WD_Types.h"

uint32_t WDC_DriverOpen(uint64_t options, const char* name);
uint32_t WDC_DriverClose();
uint32_t WDC_PciScanDevices(uint32_t vendorId, uint32_t deviceId, WDC_PCI_SCAN_RESULT* result);
uint32_t WDC_PciGetDeviceInfo(WD_PCI_CARD_INFO* info);
uint32_t WDC_IntEnable(WDC_DEVICE_HANDLE device, WD_TRANSFER* transfers, uint32_t count, uint32_t options,
                       INT_HANDLER handler, void* data, int useKernelPlugin);
uint32_t WDC_IntDisable(WDC_DEVICE_HANDLE device);
// 1 when the device (any device, for a null handle) is registered for interrupts.
int WDC_IntIsEnabled(WDC_DEVICE_HANDLE device);
uint32_t WDC_DMASGBufLock(WDC_DEVICE_HANDLE device, void* buffer, uint32_t options, uint32_t bytes, WD_DMA** dma);
uint32_t WDC_DMABufUnlock(WD_DMA* dma);
uint32_t WDC_CardCleanupSetup(WDC_DEVICE_HANDLE device, WD_TRANSFER* transfers, uint32_t count, int force);
// After the CPU has written the buffer, before the board uses it.
uint32_t WDC_DMASyncCpu(WD_DMA* dma);
// After the board has written the buffer, before the CPU reads it.
uint32_t WDC_DMASyncIo(WD_DMA* dma);
uint32_t WD_PciConfigDumpImp(WDC_DEVICE_HANDLE device, WD_PCI_CONFIG_DUMP* dump);
uint32_t WDC_PciDeviceOpen(WDC_DEVICE_HANDLE* device, WD_PCI_CARD_INFO* info, WD_DeviceOwner* deviceContext,
                           void* reserved, const char* kernelPluginName, void* kernelPluginData);
uint32_t WDC_PciDeviceClose(WDC_DEVICE_HANDLE device);
uint32_t WDC_WriteAddrBlock(WDC_DEVICE_HANDLE device, uint32_t bar, uint64_t offset, uint32_t bytes, const void* buffer,
                            WDC_ADDR_MODE mode, WDC_ADDR_RW_OPTIONS options);
uint32_t WDC_ReadAddrBlock(WDC_DEVICE_HANDLE device, uint32_t bar, uint64_t offset, uint32_t bytes, void* buffer,
                           WDC_ADDR_MODE mode, WDC_ADDR_RW_OPTIONS options);
uint32_t WDC_VornDebug(WDC_DEVICE_HANDLE device, WD_DEBUG_INFO* info);

// Toolkit-compatible leftovers.
struct WDLib {
    uint32_t count;
    int32_t slots[WD_MAX_NODES];
};
const char* WD_DriverName(const char* name);
WDLib* WD_Open();
void WD_Close(WDLib* handle);
