#include "parameters/VN_NODES.h"

#include "parameters/NodeInvalidation.h"
#include "parameters/VN_NodeContext.h"
#include "ports/VN_GenApi_Transport_Abstract.h"

namespace {

// Connects the port to one node map reference; false for a missing reference
// or a map without that port. `accepted` tells whether the map now holds the
// port, `threw` whether it refused with an exception.
bool ConnectTo(const GenApi::CNodeMapRef* map, GenApi::IPort* port, const GenICam::gcstring& portName, bool& threw) {
    if (map == nullptr) return false;
    try {
        return map->_Connect(port, portName);
    } catch (const GenICam::GenericException&) {
        threw = true;
        return false;
    }
}

}  // namespace

VN_NODES::VN_NODES() = default;

VN_NODES::~VN_NODES() { ReleaseAll(); }

void VN_NODES::ReleaseAll() {
    Release(secondary);
    secondaryHistory.reset();
    Release(primary);
    primaryHistory.reset();
    ClearNodeContexts();
    ports.clear();
}

VN_NodeContext& VN_NODES::InitNodeContext(const std::string& name, GenApi::INode* node) {
    VN_NodeContext* context = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_contextsLock);
        const auto found = m_contexts.find(name);
        if (found != m_contexts.end()) {
            context = found->second;
        } else {
            std::unique_ptr<VN_NodeContext> created(new VN_NodeContext);
            created->owner = this;
            created->faces.Bind(node);
            context = created.get();
            m_contextSlots.push_back(ContextSlot{name, std::move(created)});
            try {
                m_contexts.emplace(m_contextSlots.back().name, context);
            } catch (...) {
                m_contextSlots.pop_back();
                throw;
            }
        }
    }
    ApplyNodeTraceSelection(name, *context);
    return *context;
}

VN_NodeContext* VN_NODES::FindNodeContext(std::string_view name) const {
    std::lock_guard<std::mutex> guard(m_contextsLock);
    const auto found = m_contexts.find(name);
    return found == m_contexts.end() ? nullptr : found->second;
}

GenApi::INode* VN_NODES::BoundNode(const VN_NodeContext& context) const {
    const NodeFaces& faces = context.faces;
    if (faces.node == nullptr || !primary || primary->_Ptr == nullptr || faces.map != primary->_Ptr) return nullptr;
    if (secondary && secondary->_Ptr != nullptr) return nullptr;
    return faces.node;
}

std::size_t VN_NODES::NodeContextCount() const {
    std::lock_guard<std::mutex> guard(m_contextsLock);
    return m_contexts.size();
}

void VN_NODES::ClearNodeContexts() {
    // Destroyed outside the lock: a context's destruction may run code that
    // looks contexts up.
    std::deque<ContextSlot> slots;
    {
        std::lock_guard<std::mutex> guard(m_contextsLock);
        m_contexts.clear();
        slots.swap(m_contextSlots);
    }
}

void VN_NODES::_Invalidate() const { InvalidateAllNodes(primary.get()); }

void VN_NODES::Release(std::unique_ptr<GenApi::CNodeMapRef>& map) {
    if (map) map->_Release();
    map.reset();
}

bool VN_NODES::_Connect(std::shared_ptr<VN_GenApi_Transport_Abstract>& port, const GenICam::gcstring& portName) {
    bool threw = false;
    const bool primaryAccepted = ConnectTo(primary.get(), port.get(), portName, threw);
    const bool secondaryHasMap = secondary && secondary->_Ptr != nullptr;
    const bool secondaryAccepted = secondaryHasMap && ConnectTo(secondary.get(), port.get(), portName, threw);
    if (!threw || primaryAccepted || secondaryAccepted) {
        try {
            ports.insert(port);
        } catch (const std::exception&) {
            return false;
        }
    }
    return !threw && primaryAccepted && (!secondaryHasMap || secondaryAccepted);
}

GenApi::INode* VN_NODES::_GetNode(const char* name) const { return _GetNode(GenICam::gcstring(name)); }

GenApi::INode* VN_NODES::_GetNode(const GenICam::gcstring& name) const {
    if (!primary) return nullptr;
    if (secondary && secondary->_Ptr != nullptr) {
        try {
            if (GenApi::INode* node = secondary->_GetNode(name)) return node;
        } catch (const GenICam::GenericException&) {
        }
    }
    return primary->_GetNode(name);
}
