#pragma once

// Power over CoaXPress of a grabber's links and the complete board reset.

#include <cstdint>

#include "FGStatus.h"
#include "VNFGLibExport.h"

// Applies the power-over-CoaXPress state (0: power control off); does nothing
// on a device that does not control power. FGSTATUS_OK.
VNFG_API FGSTATUS pocxp_control(uint32_t grabberIndex, uint8_t state);

// Resets the whole board and the device object. FGSTATUS_OK.
VNFG_API FGSTATUS complete_fg_reset(uint32_t grabberIndex);
