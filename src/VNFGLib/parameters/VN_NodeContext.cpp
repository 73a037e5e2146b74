/*
 * Keeps the cached state of one feature: a descriptor of plain pointers and numbers, backed by
 * strings and bytes that the context owns. The setters copy text or bytes into that storage and
 * then repoint the descriptor, so a pointer read from it earlier may dangle after the next set.
 * Value changes go from the refreshed descriptor to the reflectors, either run at once or
 * collected as matches for the caller to run later.
 */
#include "parameters/VN_NodeContext.h"

#include <cstring>
#include <limits>

#include "core/FGLibLogger.h"
#include "parameters/DeviceXmlParameterReflector.h"

VNFG_BIND_UNIT_LOGGER("XMLParameters");

std::atomic<uint64_t> VN_NodeContext::m_instanceCounter{0};
std::atomic<uint64_t> VN_NodeContext::m_ctorCounter{0};
std::atomic<uint64_t> VN_NodeContext::m_dtorCounter{0};
std::atomic<bool> VN_NodeContext::m_bCtorCounter{true};

bool s_DebugParameterTraceNode = false;
std::vector<VORN::kcstring> s_DebugParameterTraceNodeNames;

NodeDescriptor VN_NodeContext::FreshDescriptor() {
    NodeDescriptor d;
    std::memset(&d, 0, sizeof d);
    d.reason = NodeDescriptorReason_None;
    d.interfaceType = 12;
    d.representation = GenApi::_UndefinedRepresentation;
    d.visibility = NodeVisibility_Undefined;
    d.intMin = std::numeric_limits<int64_t>::min();
    d.intMax = std::numeric_limits<int64_t>::max();
    // Stays in force for an integer without an increment, because the callback's refresh
    // overwrites it only when the node reports one.
    d.intInc = 1;
    d.floatMin = 0.0;
    d.floatMax = std::numeric_limits<double>::infinity();
    d.floatInc = 1.0;
    d.floatPrecision = 2;
    d.selectorValue = -1;
    return d;
}

VN_NodeContext::VN_NodeContext() : descriptor(FreshDescriptor()) {
    ++m_instanceCounter;
    // Only constructions depend on the flag, so with it cleared the destruction count can overtake
    // this one while the live count stays exact.
    if (m_bCtorCounter) ++m_ctorCounter;
}

VN_NodeContext::~VN_NodeContext() {
    --m_instanceCounter;
    ++m_dtorCounter;
}

void VN_NodeContext::AddParameterReflector(DeviceXmlParameterReflector* reflector) {
    // The shared owner deletes the reflector itself when its control block
    // cannot be allocated, and so does the vector's growth failing after it.
    reflectors.emplace_back(std::shared_ptr<DeviceXmlParameterReflector>(reflector));
}

void VN_NodeContext::ReflectValueChange(bool internalChange) const {
    for (const auto& reflector : reflectors) reflector->ReflectValueChange(descriptor, internalChange);
}

// Matches against the descriptor as it is now, so refresh it first. Each match shares ownership of
// its reflector, which keeps it alive until the steps run.
void VN_NodeContext::MatchValueChange(bool internalChange, std::vector<MatchedChange>& matched) const {
    for (const auto& reflector : reflectors) {
        Json::Value value;
        if (reflector->MatchValueChange(descriptor, internalChange, value))
            matched.push_back(MatchedChange{reflector, std::move(value)});
    }
}

void VN_NodeContext::SetName(const std::string& text) {
    m_nameText = text;
    // Taken after the copy, since the assignment may move the text to another buffer.
    descriptor.name = m_nameText.c_str();
}

void VN_NodeContext::SetDisplayName(const std::string& text) {
    m_displayNameText = text;
    descriptor.displayName = m_displayNameText.c_str();
}

void VN_NodeContext::SetToolTip(const std::string& text) {
    m_toolTipText = text;
    descriptor.toolTip = m_toolTipText.c_str();
}

void VN_NodeContext::SetDescription(const std::string& text) {
    m_descriptionText = text;
    descriptor.description = m_descriptionText.c_str();
}

void VN_NodeContext::SetSelectorName(const std::string& text) {
    m_selectorNameText = text;
    descriptor.selectorName = m_selectorNameText.c_str();
}

// The source must not lie inside the current storage, which is overwritten here. Through the
// string overload, "Mono8" stores 6 bytes, terminator included.
void VN_NodeContext::SetStringValue(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    m_stringStorage.assign(bytes, bytes + size);
    descriptor.stringValue = m_stringStorage.data();
}

uint8_t* VN_NodeContext::ResizeStringValue(std::size_t size) {
    // The old bytes are gone before the caller reads the register, so a read that throws leaves
    // zeros behind.
    m_stringStorage.assign(size, 0);
    descriptor.stringValue = m_stringStorage.data();
    return m_stringStorage.data();
}

// Resets every face first, so rebinding to null or to another type leaves no stale pointer. Types
// without a case, such as categories, get only the node and its map.
void NodeFaces::Bind(GenApi::INode* bound) {
    using namespace GenApi;
    *this = NodeFaces();
    node = bound;
    if (bound == nullptr) return;
    map = bound->GetNodeMap();
    switch (bound->GetPrincipalInterfaceType()) {
    case intfIInteger: integer = dynamic_cast<IInteger*>(bound); break;
    case intfIBoolean: boolean = dynamic_cast<IBoolean*>(bound); break;
    case intfICommand: command = dynamic_cast<ICommand*>(bound); break;
    case intfIFloat: number = dynamic_cast<IFloat*>(bound); break;
    case intfIString: string = dynamic_cast<IString*>(bound); break;
    case intfIRegister: reg = dynamic_cast<IRegister*>(bound); break;
    case intfIEnumeration: enumeration = dynamic_cast<IEnumeration*>(bound); break;
    default: break;
    }
}

void ApplyNodeTraceSelection(const std::string& name, VN_NodeContext& context) {
    if (!s_DebugParameterTraceNode) return;
    for (const VORN::kcstring& traced : s_DebugParameterTraceNodeNames) {
        // Compares the whole name, case included. The flag is only ever set here, so a name
        // dropped from the selection stays traced in an existing context.
        if (traced.str() != name) continue;
        context.descriptor.isTraced = true;
        VNLOG(Poco::Message::PRIO_INFORMATION, "NodeDescriptor of '%s' will be traced", name.c_str());
        return;
    }
}
