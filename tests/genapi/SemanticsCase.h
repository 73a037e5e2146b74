#pragma once
// A table case of node-map behaviour: a few node elements, loaded into a node
// map on a memory port, and the checks to run on it.

#include "Description.h"
#include "MemoryPort.h"

#include "GenApi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace vn_test {

// The node map of one case, connected to a memory port.
struct Device {
    MemoryPort port;
    GenApi::CNodeMapRef map{"Device"};

    GenApi::INode* Node(const std::string& name) {
        GenApi::INode* node = map._GetNode(name);
        if (!node) ADD_FAILURE() << "no node " << name;
        return node;
    }
    GenApi::CIntegerPtr Int(const std::string& name) { return Node(name); }
    GenApi::CFloatPtr Float(const std::string& name) { return Node(name); }
    GenApi::CCommandPtr Command(const std::string& name) { return Node(name); }
    GenApi::CEnumerationPtr Enum(const std::string& name) { return Node(name); }
    GenApi::CStringPtr String(const std::string& name) { return Node(name); }
    GenApi::EAccessMode Mode(const std::string& name) { return Node(name)->GetAccessMode(); }
    // Stores a little-endian 32-bit value, as the IntReg helper's registers hold it.
    void Set32(std::size_t address, uint32_t value) {
        for (int k = 0; k < 4; ++k) port.memory[address + k] = static_cast<uint8_t>(value >> (8 * k));
    }
    std::vector<std::string> Names(const GenApi::FeatureList_t& features) {
        std::vector<std::string> names;
        for (GenApi::IValue* v : features) names.push_back(v->GetNode()->GetName());
        std::sort(names.begin(), names.end());
        return names;
    }
};

struct SemanticsCase {
    const char* label;
    std::string nodes;
    std::function<void(Device&)> check;
};

inline void PrintTo(const SemanticsCase& c, std::ostream* os) { *os << c.label; }

// Loads the case's nodes, connects the port as "Device" and runs the checks.
inline void RunCase(const SemanticsCase& c) {
    Device device;
    device.map._LoadXMLFromString(Description(c.nodes));
    ASSERT_TRUE(device.map._Connect(&device.port, "Device"));
    c.check(device);
}

// A swiss knife (IntSwissKnife unless kind says otherwise) over the given
// <pVariable>, <Constant> and <Expression> elements.
inline std::string Knife(const std::string& name, const std::string& variables, const std::string& formula,
                         const char* kind = "IntSwissKnife") {
    return std::string("<") + kind + " Name=\"" + name + "\">" + variables + "<Formula>" + formula + "</Formula></" +
           kind + ">";
}

}  // namespace vn_test
