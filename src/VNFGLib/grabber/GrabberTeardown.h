#pragma once

// Undoing a grabber's open: close runs it on an open grabber, and a failed
// open on whatever it had built.

#include <cstdint>

#include "VNHWHandle.h"

// In this order: callbacks unregistered, every camera closed and its record
// reset, power over CoaXPress off, the monitor thread ended, the node-map
// ready flag cleared, node maps and ports released, the device's register
// port released, the serial-port service off, the device closed, the board
// `board` closed (INVALID_VNHWHANDLE: none), the record taken out of its slot
// and destroyed. Steps whose object does not exist are skipped.
void TearDownGrabber(uint32_t grabberIndex, VNHWHANDLE board);
