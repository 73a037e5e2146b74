/*
 * Performs each interrupt operation as a single 32-bit access to BAR 2, at the block's base plus a
 * register offset. Enabling and disabling everything both go through enable_cra_interrupts_mask,
 * with 0xFFFF and 0.
 */
#include "pcie_bridge_interrupts.h"

#include "vnhw_regs.h"

VNHWSTATUS enable_cra_all_interrupts(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base) {
    return enable_cra_interrupts_mask(driver, device, base, PCIE_BRIDGE_IRQ_ALL);
}

VNHWSTATUS enable_cra_interrupts_mask(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base, uint32_t mask) {
    // The mask is written as given, without reading the current one first, so callers pass the
    // complete set they want. Widening base before the addition keeps a high base from wrapping:
    // 0xFFFFFFF0 + 0x50 gives 0x100000040.
    return VNHW_RegisterWrite32(driver, device, PCIE_BRIDGE_IRQ_BAR, uint64_t{base} + PCIE_BRIDGE_IRQ_ENABLE, mask);
}

VNHWSTATUS disable_cra_all_interrupts(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base) {
    return enable_cra_interrupts_mask(driver, device, base, 0);
}

uint32_t read_interrupts(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base) {
    return VNHW_RegisterRead32(driver, device, PCIE_BRIDGE_IRQ_BAR, uint64_t{base} + PCIE_BRIDGE_IRQ_STATUS);
}

uint32_t read_interrupts_new(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base) {
    return VNHW_RegisterRead32(driver, device, PCIE_BRIDGE_IRQ_BAR, uint64_t{base} + PCIE_BRIDGE_IRQ_STATUS_NEW);
}

VNHWSTATUS reset_interrupts(WD_Library& driver, WDC_DEVICE_HANDLE device, uint32_t base) {
    return VNHW_RegisterWrite32(driver, device, PCIE_BRIDGE_IRQ_BAR, uint64_t{base} + PCIE_BRIDGE_IRQ_STATUS, 0);
}
