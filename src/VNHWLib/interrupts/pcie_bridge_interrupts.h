// Register operations of the PCIe bridge's interrupt block (BAR 2, offsets
// from the block's base), used by the global interrupt controller.
#pragma once

#include <cstdint>

#include "VNHWStatus.h"
#include "WD_Types.h"

class WD_Library;

constexpr uint32_t PCIE_BRIDGE_IRQ_BAR = 2;
constexpr uint32_t PCIE_BRIDGE_IRQ_STATUS = 0x40;       // write 0 to acknowledge
constexpr uint32_t PCIE_BRIDGE_IRQ_ENABLE = 0x50;       // interrupt-enable mask
constexpr uint32_t PCIE_BRIDGE_IRQ_STATUS_NEW = 0x140;  // status of the newer block layout
constexpr uint32_t PCIE_BRIDGE_IRQ_ALL = 0xFFFF;

VNHWSTATUS enable_cra_all_interrupts(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base);
VNHWSTATUS enable_cra_interrupts_mask(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base, uint32_t mask);
VNHWSTATUS disable_cra_all_interrupts(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base);
uint32_t read_interrupts(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base);
uint32_t read_interrupts_new(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base);
VNHWSTATUS reset_interrupts(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base);
