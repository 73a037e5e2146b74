#pragma once

// Whether a device may run DMA, and the lazy interrupt enable of the DMA
// calls: interrupts of a device whose interrupt-enable laziness leaves
// enabling to the DMA path are enabled by the first call that needs them.

class VNHW_HANDLE_STRUCT;

// Bit "DMA" of the system controller's enabled facilities.
bool VNHW_DmaFacilityEnabled(const VNHW_HANDLE_STRUCT& record);
// Enables the device's interrupts through its global-interrupts controller
// when the driver reports them not enabled yet.
void VNHW_LazyInterruptEnable(VNHW_HANDLE_STRUCT& record);
