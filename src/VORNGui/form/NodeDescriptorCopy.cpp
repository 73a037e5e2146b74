#include "NodeDescriptorCopy.h"

#include <cstring>

namespace {

const char* nodeCopyText(const char* source, std::string& store) {
    if (!source) return nullptr;
    store = source;
    return store.c_str();
}

// A register's value is its intMax bytes; any other value is a NUL-terminated text.
size_t nodeCopyValueBytes(const NodeDescriptor& d) {
    constexpr int32_t kRegisterInterface = 7;
    if (d.interfaceType == kRegisterInterface) return d.intMax > 0 ? size_t(d.intMax) : 0;
    return std::strlen(reinterpret_cast<const char*>(d.stringValue)) + 1;
}

}  // namespace

NodeDescriptorCopy::NodeDescriptorCopy(const NodeDescriptor& source) : m_descriptor(source) {
    m_descriptor.name = nodeCopyText(source.name, m_name);
    m_descriptor.displayName = nodeCopyText(source.displayName, m_displayName);
    m_descriptor.toolTip = nodeCopyText(source.toolTip, m_toolTip);
    m_descriptor.selectorName = nodeCopyText(source.selectorName, m_selectorName);
    m_descriptor.description = nodeCopyText(source.description, m_description);
    if (source.stringValue) {
        m_value.assign(source.stringValue, source.stringValue + nodeCopyValueBytes(source));
        m_value.push_back(0);  // an empty register value still has a place to point at
        m_descriptor.stringValue = m_value.data();
    }
    if (source.parent) {
        m_parent.name = nodeCopyText(source.parent->name, m_parentName);
        m_descriptor.parent = &m_parent;
    }
}
