#pragma once

// Power over CoaXPress of a grabber's links: the power mask register (one bit
// per link, 1 = on) and the power-good mask, the PoCXP command to the service
// with its answer mirrored into the grabber's parameters, and the complete
// board reset. The mask functions act on CoaXPress frame grabbers only and
// return FGSTATUS_OK at once for any other device; on a board with at most 4
// links only bits 0 to 3 are used and the other bits of the register are
// kept.

#include <cstdint>

#include "FGStatus.h"
#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"

// BAR 0 registers of the power block.
constexpr uint64_t kPoCXPPowerMaskRegister = 0x300000;
constexpr uint64_t kPoCXPPowerGoodRegister = 0x300004;

// The current power mask and power-good mask; a failed register read is
// returned with the mask unchanged.
VNFG_API FGSTATUS pocxp_read(uint32_t grabberIndex, uint8_t* mask);
VNFG_API FGSTATUS pocxp_good(uint32_t grabberIndex, uint8_t* mask);

// Writes `mask` as the power mask when this process may switch power (else
// nothing, and `mask` becomes 0); on return `mask` holds the bits that
// changed. The read-modify-write is serialised per grabber.
VNFG_API FGSTATUS pocxp_control(uint32_t grabberIndex, uint8_t& mask);

// Switches the links of `mask` on or off; on return `mask` holds the bits
// that changed, whose "PoCXP<n>" parameters are invalidated. A failed
// register access is returned.
VNFG_API FGSTATUS pocxp_change_value(uint32_t grabberIndex, uint8_t& mask, bool on);

// Resets the whole board and the device object. FGSTATUS_OK.
VNFG_API FGSTATUS complete_fg_reset(uint32_t grabberIndex);

// Sends the PoCXP command to the service for `channel` (-1: all links) and
// mirrors the per-link answer ('A' 0, '0' 1, 'T' 2) into
// "CxpPoCxpConfigurationStatus", the overall one under selector -1 (-1 when
// the links differ). The status of the command.
VNFG_API FGSTATUS SendPoCXPCommandAndUpdateStatus(FGHANDLE handle, PocxCommand command, int channel);

// The overall status of an answer text: the status of its first character
// when all characters are equal, else -1.
VNFG_API int PoCXPOverallStatus(const char* text, uint32_t length);
