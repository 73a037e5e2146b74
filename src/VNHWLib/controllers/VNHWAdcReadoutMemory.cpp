#include "VNHWAdcReadoutMemory.h"

#include "Internal/VNHWSharedMemoryPimpl.h"
#include "VNHWSharedObjectNames.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "VNLogger.h"

VNLOGGER_BIND_FILE();

VNHWAdcReadoutMemory::VNHWAdcReadoutMemory(VNHW_HANDLE_STRUCT& record)
    : m_pimpl(std::make_unique<VNHWSharedMemoryPimpl>(
          ConstructSharedObjectName(record) + VNHW_SHARED_ADC_READOUT_SUFFIX, VNHW_SHARED_ADC_READOUT_SIZE,
          record.ServiceProcess != 0, VNHWSharedMemory::ClientAccess::ReadOnly)) {
    record.adcReadout = get();
    if (get() != nullptr)
        VNLOG(Poco::Message::PRIO_INFORMATION, "AdcReadoutMemory mapping result: %p", get());
    else
        VNLOG(Poco::Message::PRIO_WARNING, "AdcReadoutMemory mapping result: %p", get());
}

VNHWAdcReadoutMemory::~VNHWAdcReadoutMemory() = default;

void* VNHWAdcReadoutMemory::get() const { return m_pimpl->get(); }
