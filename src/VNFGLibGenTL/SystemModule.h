#pragma once

// The root of the producer's object tree: one interface per exposed grabber.

#include <memory>
#include <string>
#include <vector>

#include "GenTL.h"
#include "PortModule.h"

class InterfaceModule;

class SystemModule final : public PortModule {
public:
    SystemModule();
    ~SystemModule();

    std::string GetModuleId() const override { return "System0"; }

    int get_GrabberAmount() const { return static_cast<int>(m_interfaces.size()); }
    InterfaceModule* get_grabber(int index) const;
    bool check_valid_grabber(const void* handle) const { return get_grabber_index(handle) >= 0; }
    int get_grabber_index(const void* handle) const;
    // The interface whose identifier is `id`, or null.
    InterfaceModule* find_grabber(const char* id) const;

    // Destroys the list (closing open grabbers) and builds `count` closed
    // interfaces FG0 to FG<count-1>.
    void create_new_grabber_list(int count);
    void delete_grabber_list();

    GC_ERROR ReadPort(uint64_t address, void* buffer, size_t* size) const;
    GC_ERROR WritePort(uint64_t, const void*, size_t*) const { return GC_ERR_INVALID_ADDRESS; }
    std::string getXmlUrl() const;

private:
    std::vector<std::unique_ptr<InterfaceModule>> m_interfaces;
};
