#pragma once
// Records exchanged between the hardware layer and its driver entry points
// (the kernel-driver adapter and the board simulator).

#include <cstdint>

class WD_DeviceOwner;

// Opaque device handle handed out by WDC_PciDeviceOpen: the address of the
// board's WD_PCI_CARD_INFO for the kernel driver, the simulated device object
// for the simulator.
typedef void* WDC_DEVICE_HANDLE;

// Interrupt callback; receives the data pointer given to WDC_IntEnable.
typedef void (*INT_HANDLER)(void* data);

// Number of device nodes the adapter probes and of interrupt registrations.
constexpr int WD_MAX_NODES = 16;

// Option bit of WDC_IntEnable: restart system calls interrupted by the signal.
constexpr uint32_t WD_INTERRUPT_OPTION_RESTART = 0x100;

struct WD_PCI_SLOT {
    uint32_t dwBus;
    uint32_t dwSlot;  // PCI device number
    uint32_t dwFunction;
};
static_assert(sizeof(WD_PCI_SLOT) == 12, "WD_PCI_SLOT is compared as 12 bytes");

// Card resources; this system leaves the area zero.
struct WD_CARD_RESOURCES {
    uint32_t dwItems;
    uint32_t reserved[15];
};

// The per-board driver record: the leading part of a board-table entry. Its
// address is the device handle of the kernel-driver adapter.
struct WD_PCI_CARD_INFO {
    WD_PCI_SLOT pciSlot;
    WD_CARD_RESOURCES Card;
    int32_t nodeIndex;      // index N of the device node (0 to 15)
    int32_t fd;             // descriptor of the open node; negative when not open
    WD_DeviceOwner* owner;  // device record that has the board open, null otherwise
};

constexpr int WD_PCI_SCAN_MAX = 100;

struct WDC_PCI_ID {
    uint32_t dwVendorId;
    uint32_t dwDeviceId;
};

struct WDC_PCI_SCAN_RESULT {
    uint32_t dwNumDevices;
    WDC_PCI_ID deviceId[WD_PCI_SCAN_MAX];
    WD_PCI_SLOT deviceSlot[WD_PCI_SCAN_MAX];
    uint32_t nodeIndex[WD_PCI_SCAN_MAX];
};

// One entry of a pinned buffer's page list.
struct WD_DMA_PAGE {
    uint64_t pPhysicalAddr;
    uint32_t dwBytes;
    uint32_t padding;
};
static_assert(sizeof(WD_DMA_PAGE) == 16, "page entries are 16 bytes");

// Record of a pinned buffer. Its address travels to the driver, which reads
// and fills it in place; the layout is fixed.
struct WD_DMA {
    uint32_t hDma;  // 0
    uint32_t padding0;
    uint64_t pUserAddr;
    uint64_t pKernelAddr;  // 0 (the simulator stores the user address)
    uint32_t dwBytes;
    uint32_t dwOptions;
    uint32_t dwPages;
    uint32_t hCard;     // 0
    WD_DMA_PAGE* Page;  // page list, dwPages entries
    uint8_t reserved[24];
};
static_assert(sizeof(WD_DMA) == 72, "WD_DMA is 72 bytes");

constexpr uint32_t WD_PAGE_SIZE = 4096;

// Number of 4096-byte pages touched by [address, address + bytes).
constexpr uint32_t WD_PageCount(uint64_t address, uint64_t bytes) {
    return bytes == 0 ? 0 : static_cast<uint32_t>(((address + bytes - 1) >> 12) - (address >> 12) + 1);
}

// A cleanup transfer; accepted and ignored.
struct WD_TRANSFER {
    uint64_t pPort;
    uint32_t cmdTrans;
    uint32_t dwBytes;
    uint64_t data;
};

// Request for one 16-bit value of PCI configuration space.
struct WD_PCI_CONFIG_DUMP {
    WD_PCI_SLOT pciSlot;
    void* pBuffer;      // receives the 16-bit value
    uint32_t dwOffset;  // byte offset in configuration space
    uint32_t dwBytes;   // 2
    uint32_t fIsRead;
    uint32_t dwResult;
};

// Offset of the capabilities pointer in PCI configuration space and what the
// adapter answers for it: the PCIe capability lies at 0x10.
constexpr uint32_t WD_PCI_CAPABILITIES_POINTER = 0x34;
constexpr uint16_t WD_PCI_CAPABILITY_OFFSET = 0x10;

// Diagnostics record filled by the driver.
struct WD_DEBUG_INFO {
    uint32_t version;
    uint32_t openCount;
    uint32_t interruptCount;
    uint32_t lockedBuffers;
    uint32_t reserved[12];
};

enum WDC_ADDR_MODE : uint32_t {
    WDC_MODE_8 = 1,
    WDC_MODE_16 = 2,
    WDC_MODE_32 = 4,
    WDC_MODE_64 = 8,
};

enum WDC_ADDR_RW_OPTIONS : uint32_t {
    WDC_ADDR_RW_DEFAULT = 0,
    WDC_ADDR_RW_NO_AUTOINC = 4,
};
