#pragma once
// Per-board driver entry-point table. All hardware access of the layer goes
// through one of these: the kernel-driver table calls the adapter of wdlib.h,
// the simulator table serves software boards with the same calls.

#include "WD_Status.h"
#include "WD_Types.h"

#include <memory>

class VN_FlexMutex;

class alignas(16) WD_Library {
public:
    explicit WD_Library(const char* name = nullptr);
    virtual ~WD_Library();
    WD_Library(const WD_Library&) = delete;
    WD_Library& operator=(const WD_Library&) = delete;

    // Fills the entries; the name is not used. Never fails.
    virtual bool LoadWdLibrary(const char* name);
    virtual bool IsLoaded() const;

    // The seventeen entries, in table order.
    uint32_t (*WDC_DriverOpen)(uint64_t options, const char* name) = nullptr;
    uint32_t (*WDC_DriverClose)() = nullptr;
    uint32_t (*WDC_PciScanDevices)(uint32_t vendorId, uint32_t deviceId, WDC_PCI_SCAN_RESULT* result) = nullptr;
    uint32_t (*WDC_PciGetDeviceInfo)(WD_PCI_CARD_INFO* info) = nullptr;
    uint32_t (*WDC_IntEnable)(WDC_DEVICE_HANDLE device, WD_TRANSFER* transfers, uint32_t count, uint32_t options,
                              INT_HANDLER handler, void* data, int useKernelPlugin) = nullptr;
    uint32_t (*WDC_IntDisable)(WDC_DEVICE_HANDLE device) = nullptr;
    int (*WDC_IntIsEnabled)(WDC_DEVICE_HANDLE device) = nullptr;
    uint32_t (*WDC_DMASGBufLock)(WDC_DEVICE_HANDLE device, void* buffer, uint32_t options, uint32_t bytes,
                                 WD_DMA** dma) = nullptr;
    uint32_t (*WDC_DMABufUnlock)(WD_DMA* dma) = nullptr;
    uint32_t (*WDC_CardCleanupSetup)(WDC_DEVICE_HANDLE device, WD_TRANSFER* transfers, uint32_t count,
                                     int force) = nullptr;
    uint32_t (*WDC_DMASyncCpu)(WD_DMA* dma) = nullptr;
    uint32_t (*WDC_DMASyncIo)(WD_DMA* dma) = nullptr;
    uint32_t (*WD_PciConfigDumpImp)(WDC_DEVICE_HANDLE device, WD_PCI_CONFIG_DUMP* dump) = nullptr;
    uint32_t (*WDC_PciDeviceOpen)(WDC_DEVICE_HANDLE* device, WD_PCI_CARD_INFO* info, WD_DeviceOwner* deviceContext,
                                  void* reserved, const char* kernelPluginName, void* kernelPluginData) = nullptr;
    uint32_t (*WDC_PciDeviceClose)(WDC_DEVICE_HANDLE device) = nullptr;
    uint32_t (*WDC_WriteAddrBlock)(WDC_DEVICE_HANDLE device, uint32_t bar, uint64_t offset, uint32_t bytes,
                                   const void* buffer, WDC_ADDR_MODE mode, WDC_ADDR_RW_OPTIONS options) = nullptr;
    uint32_t (*WDC_ReadAddrBlock)(WDC_DEVICE_HANDLE device, uint32_t bar, uint64_t offset, uint32_t bytes, void* buffer,
                                  WDC_ADDR_MODE mode, WDC_ADDR_RW_OPTIONS options) = nullptr;

    // Clocks `length` zero bytes through the SPI master core whose registers
    // start at `registers` in BAR `bar`, with the slave select left as it is,
    // and stores the answers in `out`: the receive half of an SPI transaction
    // without a register access per byte. False, with nothing clocked, when
    // the table has no such path for that core; a call with `length` 0 only
    // asks. A kernel driver has none (the core moves one byte per access);
    // the simulator moves a flash read in whole pages at memory speed.
    virtual bool SpiReceive(WDC_DEVICE_HANDLE device, uint32_t bar, uint64_t registers, uint32_t length,
                            uint8_t* out);
    // The transmit half: clocks out `length` bytes of `data` and drops the
    // answers (the data of a page program). False, with nothing clocked, when
    // the table has no such path for that core.
    virtual bool SpiTransmit(WDC_DEVICE_HANDLE device, uint32_t bar, uint64_t registers, uint32_t length,
                             const uint8_t* data);

    // When set, the global interrupts controller reads every interrupt-enable
    // mask it writes back and logs a mismatch. Off by default.
    bool verifyInterruptEnable = false;

    // Largest piece of memory that one WDC_DMASGBufLock call pins (512 MiB).
    static constexpr uint64_t kMaxLockSize = 0x20000000;
    uint64_t MaxLockSize() const { return m_maxLockSize; }

protected:
    bool m_loaded = false;

private:
    const uint64_t m_maxLockSize = kMaxLockSize;
    // Enabled by the conf setting "Serialize.WD_ReadWrite"; no entry takes it.
    std::unique_ptr<VN_FlexMutex> m_lock;
};

// The table of software boards: register blocks in memory, DMA channels on
// threads of their own.
class WD_Library_SoftwareSimulator : public WD_Library {
public:
    explicit WD_Library_SoftwareSimulator(const char* name = nullptr);
    bool LoadWdLibrary(const char* name) override;
    bool IsLoaded() const override;
    // Serves the core in front of a simulated board's serial flash.
    bool SpiReceive(WDC_DEVICE_HANDLE device, uint32_t bar, uint64_t registers, uint32_t length,
                    uint8_t* out) override;
    bool SpiTransmit(WDC_DEVICE_HANDLE device, uint32_t bar, uint64_t registers, uint32_t length,
                     const uint8_t* data) override;
};

// Called by the open path for a board opened exclusively. Registers no clean-up
// with the driver; only logs.
void SetupExitCleanup(WD_Library& library, WDC_DEVICE_HANDLE device, WD_DeviceOwner& record);
// The same with a list of cleanup transfers; does nothing.
typedef WD_TRANSFER WD_TRANSFER_VN;
void SetupExitCleanup(WD_Library& library, WDC_DEVICE_HANDLE device, WD_DeviceOwner& record,
                      const WD_TRANSFER_VN* transfers, uint32_t count);
