/*
 * Publishes a board's ADC readout mapping in its device record, leaving the choice between
 * creating and opening the object to the base class.
 */
#include "VNHWSharedMemoryPimpl_Base.h"

#include "VNHW_HANDLE_STRUCT.h"
#include "VNLogger.h"

VNLOGGER_BIND_FILE();

VNHWSharedMemoryPimpl_Base::VNHWSharedMemoryPimpl_Base(VNHW_HANDLE_STRUCT& record, const std::string& name,
                                                       std::size_t size)
    : VNHWSharedMemoryPimpl(name, size, record.ServiceProcess != 0, VNHWSharedMemory::ClientAccess::ReadOnly,
                            VNLOG_FILE_LOGGER) {
    // The base constructor logs interprocess errors and leaves the region empty, so a failed
    // mapping stores null.
    record.adcReadout = get();
    if (get() != nullptr)
        VNLOG(Poco::Message::PRIO_INFORMATION, "AdcReadoutMemory mapping result: %p", get());
    else
        VNLOG(Poco::Message::PRIO_WARNING, "AdcReadoutMemory mapping result: %p", get());
}
