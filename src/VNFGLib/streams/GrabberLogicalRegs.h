#pragma once

// Words of a grabber's logical register spaces (the per-camera virtual
// pages, the hardware space), read and written through the grabber's
// register port: the acquisition's channel state, frame rate and counters.

#include <cstdint>

#include "FGStatus.h"

struct FG_HANDLE_INFO;

// FGSTATUS_HARDWARE_ERROR when the port refuses; FGSTATUS_UNKNOWN_HANDLE
// without a port. An address that is no logical address (0x3001, 0, all
// ones: what the address calculations return for an unknown camera) is not
// accessed and gives FGSTATUS_OUT_OF_RANGE_ADDRESS.
FGSTATUS GrabberLogicalRead(FG_HANDLE_INFO& grabber, uint64_t address, uint32_t* word);
FGSTATUS GrabberLogicalWrite(FG_HANDLE_INFO& grabber, uint64_t address, uint32_t word);
