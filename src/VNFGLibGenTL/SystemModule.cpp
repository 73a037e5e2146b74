/*
 * Holds the producer's list of grabber interfaces and finds entries by position, address or
 * identifier. The list is only ever built and destroyed whole, so a rebuild ends every
 * InterfaceModule in it, and the raw pointers returned by the lookups are valid only until then.
 * Port reads and the XML location are passed on to the system description.
 */
#include "SystemModule.h"

#include <cstring>

#include "InterfaceModule.h"
#include "ModuleDescriptions.h"
#include "VNLogger.h"

VNLOGGER_BIND_FILE();

SystemModule::SystemModule() = default;

SystemModule::~SystemModule() { delete_grabber_list(); }

InterfaceModule* SystemModule::get_grabber(int index) const {
    if (index < 0 || index >= get_GrabberAmount()) return nullptr;
    return m_interfaces[index].get();
}

// Only compares addresses and never dereferences the handle, so a pointer to something else or to
// a destroyed interface can be asked about; it gives -1 unless an entry now lives at that address.
int SystemModule::get_grabber_index(const void* handle) const {
    if (handle == nullptr) return -1;
    for (size_t i = 0; i < m_interfaces.size(); ++i)
        if (static_cast<const void*>(m_interfaces[i].get()) == handle) return static_cast<int>(i);
    return -1;
}

InterfaceModule* SystemModule::find_grabber(const char* id) const {
    for (const auto& iface : m_interfaces)
        if (iface->GetModuleId() == id) return iface.get();
    return nullptr;
}

void SystemModule::delete_grabber_list() {
    for (auto& iface : m_interfaces) iface.reset();
    m_interfaces.clear();
}

void SystemModule::create_new_grabber_list(int count) {
    delete_grabber_list();
    for (int i = 0; i < count; ++i)
        m_interfaces.push_back(std::make_unique<InterfaceModule>(this, "FG" + std::to_string(i), i));
}

GC_ERROR SystemModule::ReadPort(uint64_t address, void* buffer, size_t* size) const {
    const GC_ERROR result = SystemDescription().ReadPort(address, buffer, size);
    if (result != GC_ERR_SUCCESS) {
        VNLOG(Poco::Message::PRIO_ERROR, "Unsupported port read for address 0x%lx with size %zu",
              static_cast<unsigned long>(address), *size);
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error GC_ERR_INVALID_ADDRESS (0x%X)",
              static_cast<unsigned>(result));
    }
    return result;
}

std::string SystemModule::getXmlUrl() const { return SystemDescription().getXmlUrl(); }
