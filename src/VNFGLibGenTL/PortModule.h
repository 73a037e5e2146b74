#pragma once

// The base of every object that a producer handle names. A handle is the
// object's address; it is valid while a search of the object tree finds it.

#include <string>

class PortModule {
public:
    virtual std::string GetModuleId() const = 0;

protected:
    PortModule() = default;
    // Objects are always destroyed through their own class.
    ~PortModule() = default;
};

// The kind of a port handle as check_port_handle_device classifies it.
typedef enum _TL_HANDLE_TYPE {
    TL_HANDLE_INVALID = 0,
    TL_HANDLE_SYSTEM = 1,
    TL_HANDLE_INTERFACE = 2,
    TL_HANDLE_DEVICE = 3,
    TL_HANDLE_DATASTREAM = 4,
    TL_HANDLE_BUFFER = 5,
    TL_HANDLE_REMOTE_DEVICE = 6,
} TL_HANDLE_TYPE;
