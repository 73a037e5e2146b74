#include "parameters/VN_NODES.h"

#include <cstring>
#include <type_traits>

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

// A value no set of node contexts in the process had before.
uint64_t NewContextsGeneration() {
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// A thread's last context lookups that found a context: a feature read or
// written again and again finds its context without the lock and the hash.
// Plain data with no destructor, since the library's exit handlers look
// features up after the thread's own objects are gone; longer names are not
// kept.
constexpr std::size_t kRecentNodeNameBytes = 64;
struct RecentNodeContext {
    const VN_NODES* nodes;
    uint64_t generation;
    VN_NodeContext* context;
    std::size_t length;
    char name[kRecentNodeNameBytes];

    bool Holds(const VN_NODES* map, uint64_t current, std::string_view wanted) const {
        return nodes == map && generation == current && length == wanted.size() &&
               std::memcmp(name, wanted.data(), length) == 0;
    }
};
constexpr std::size_t kRecentNodeContexts = 4;
struct RecentNodeContexts {
    RecentNodeContext entries[kRecentNodeContexts];
    std::size_t next;
};
static_assert(std::is_trivially_destructible_v<RecentNodeContexts>, "used after the thread's objects are gone");
thread_local RecentNodeContexts t_recentNodeContexts;

}  // namespace

VN_NODES::VN_NODES() : m_contextsGeneration(NewContextsGeneration()) {}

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
    const uint64_t generation = m_contextsGeneration.load(std::memory_order_acquire);
    RecentNodeContexts& recent = t_recentNodeContexts;
    for (const RecentNodeContext& entry : recent.entries)
        if (entry.Holds(this, generation, name)) return entry.context;
    VN_NodeContext* context = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_contextsLock);
        const auto found = m_contexts.find(name);
        if (found == m_contexts.end()) return nullptr;
        context = found->second;
    }
    if (name.size() > kRecentNodeNameBytes) return context;
    RecentNodeContext& entry = recent.entries[recent.next];
    recent.next = (recent.next + 1) % kRecentNodeContexts;
    entry.nodes = this;
    entry.generation = generation;
    entry.context = context;
    entry.length = name.size();
    std::memcpy(entry.name, name.data(), name.size());
    return context;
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
        m_contextsGeneration.store(NewContextsGeneration(), std::memory_order_release);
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
