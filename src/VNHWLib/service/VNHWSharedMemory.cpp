/*
 * Picks the role, creator or client, from the record's ServiceProcess, leaves the mapping to the
 * pimpl and logs its outcome.
 */
#include "VNHWSharedMemory.h"

#include "Internal/VNHWSharedMemoryPimpl.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "VNLogger.h"

VNLOGGER_BIND_FILE();

VNHWSharedMemory::VNHWSharedMemory(VNHW_HANDLE_STRUCT& record, const std::string& name, unsigned long size,
                                   ClientAccess clientAccess)
    : m_pimpl(std::make_unique<VNHWSharedMemoryPimpl>(name, size, record.ServiceProcess != 0, clientAccess)) {
    if (get() != nullptr)
        VNLOG(Poco::Message::PRIO_DEBUG, "'%s' mapping result: %p", name.c_str(), get());
    else
        VNLOG(Poco::Message::PRIO_WARNING, "'%s' mapping result: %p", name.c_str(), get());
}

// Defined here and not in the header because unique_ptr needs the complete VNHWSharedMemoryPimpl
// to delete it.
VNHWSharedMemory::~VNHWSharedMemory() = default;

void* VNHWSharedMemory::get() const { return m_pimpl->get(); }

std::size_t VNHWSharedMemory::size() const { return m_pimpl->size(); }
