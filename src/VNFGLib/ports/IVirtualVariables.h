#pragma once

// Named 32-bit variables that the scripted sequence steps of a port create
// and use. A variable created without an initial value holds 0xBAADF00D.

#include <cstdint>
#include <string>

#include "VNFGLibExport.h"

struct VirtualVariable {
    static constexpr uint32_t kUnset = 0xBAADF00D;

    std::string name;
    uint32_t value = kUnset;
};

class VNFG_API IVirtualVariables {
public:
    // The variable `name`, created unset when it does not exist.
    virtual VirtualVariable& operator[](const std::string& name) = 0;
    // The variable `name`. A new variable takes *initialValue when the
    // pointer is not null; an existing one is returned unchanged.
    virtual VirtualVariable& Init(const std::string& name, unsigned int* initialValue) = 0;

protected:
    virtual ~IVirtualVariables() = default;
};
