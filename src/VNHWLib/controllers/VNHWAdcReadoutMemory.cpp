/*
 * Holds a named shared memory block whose name is the record's shared object name plus a suffix.
 */
#include "VNHWAdcReadoutMemory.h"

#include "Internal/VNHWSharedMemoryPimpl_Base.h"
#include "VNHWSharedObjectNames.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "VNLogger.h"

VNLOGGER_BIND_FILE();

VNHWAdcReadoutMemory::VNHWAdcReadoutMemory(VNHW_HANDLE_STRUCT& record)
    : m_pimpl(std::make_unique<VNHWSharedMemoryPimpl_Base>(
          record, ConstructSharedObjectName(record) + VNHW_SHARED_ADC_READOUT_SUFFIX, VNHW_SHARED_ADC_READOUT_SIZE)) {}

// Defined here because unique_ptr needs the complete pimpl type to delete it.
VNHWAdcReadoutMemory::~VNHWAdcReadoutMemory() = default;

void* VNHWAdcReadoutMemory::get() const { return m_pimpl->get(); }
