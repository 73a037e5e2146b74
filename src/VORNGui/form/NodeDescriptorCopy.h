#pragma once
// An owned copy of a reported feature descriptor: the texts and value bytes it
// points at are copied with it, so that it outlives the device's report and can
// be handed to another thread. The parent is kept by name only.

#include <cstdint>
#include <string>
#include <vector>

#include "NodeDescriptor.h"

class NodeDescriptorCopy {
public:
    explicit NodeDescriptorCopy(const NodeDescriptor& source);
    NodeDescriptorCopy(const NodeDescriptorCopy&) = delete;
    NodeDescriptorCopy& operator=(const NodeDescriptorCopy&) = delete;

    const NodeDescriptor& descriptor() const { return m_descriptor; }

private:
    NodeDescriptor m_descriptor;
    NodeDescriptor m_parent{};
    std::string m_name, m_displayName, m_toolTip, m_selectorName, m_description, m_parentName;
    std::vector<uint8_t> m_value;
};
