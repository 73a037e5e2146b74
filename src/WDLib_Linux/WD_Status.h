#pragma once
// Statuses of the driver adapter and of the board simulator. They stay inside
// the hardware layer: callers of the driver entry-point table map them onto
// their own status values.

#include <cstdint>

enum WD_STATUS : uint32_t {
    WD_STATUS_SUCCESS = 0,
    WD_REQUEST_FAILED = 0x20000000,      // read() or write() of a driver request failed
    WD_UNKNOWN_DMA_BUFFER = 0x20000001,  // the WD_DMA record was not pinned through this adapter
    WD_SIM_OUT_OF_MEMORY = 0x20000007,   // simulator: access beyond a register block, or no memory for a record
    WD_RESOURCE_OVERLAP = 0x2000000E,    // the device node is locked exclusively by another process
    WD_OUT_OF_MEMORY = 0x20000017,       // a WD_DMA record or its page list cannot be allocated
    WD_NULL_ARGUMENT = 0x2000001B,       // a required record pointer is null
    WD_NODE_OPEN_FAILED = 0x20000020,    // the device node cannot be opened
    WD_WRITE_FILTERED = 0x40000002,      // a register write refused by a BAR address filter
};
