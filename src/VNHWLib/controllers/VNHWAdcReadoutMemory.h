#pragma once

// The power-over-CoaXPress ADC readouts of a board: 32 bytes of shared memory
// that the service's power monitor writes and every other process only reads.

#include <cstddef>
#include <memory>

class VNHW_HANDLE_STRUCT;
class VNHWSharedMemoryPimpl_Base;

class VNHWAdcReadoutMemory {
public:
    // Creates (service) or opens read-only the object "<shared name>
    // _AdcReadoutMemory" and stores its address (null when nothing is mapped)
    // in the record's ADC readout pointer. Never throws.
    explicit VNHWAdcReadoutMemory(VNHW_HANDLE_STRUCT& record);
    ~VNHWAdcReadoutMemory();

    VNHWAdcReadoutMemory(const VNHWAdcReadoutMemory&) = delete;
    VNHWAdcReadoutMemory& operator=(const VNHWAdcReadoutMemory&) = delete;

    // The mapped readouts; null when nothing is mapped.
    void* get() const;

private:
    std::unique_ptr<VNHWSharedMemoryPimpl_Base> m_pimpl;
};
