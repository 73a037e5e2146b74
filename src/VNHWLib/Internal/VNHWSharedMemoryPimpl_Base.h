#pragma once

// The shared memory of a board's power-over-CoaXPress ADC readouts: created
// by the service like every per-board object, but opened and mapped
// read-only by the other processes (only the service's power monitor writes
// the readouts), and its mapping becomes the device record's ADC readout
// pointer. Its records go through its own logger.

#include <cstddef>
#include <string>

#include "VNHWSharedMemoryPimpl.h"

class VNHW_HANDLE_STRUCT;

class VNHWSharedMemoryPimpl_Base : public VNHWSharedMemoryPimpl {
public:
    // Creates (the record's process is the service) or opens read-only and
    // maps the object `name`, then stores the mapped address (null when
    // nothing is mapped) in the record's ADC readout pointer. Never throws.
    VNHWSharedMemoryPimpl_Base(VNHW_HANDLE_STRUCT& record, const std::string& name, std::size_t size);
};
