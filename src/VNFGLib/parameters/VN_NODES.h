#pragma once

// What the library keeps for one GenICam device description: the primary
// node map built from the XML, a secondary node map whose features take
// precedence over the primary's, a parameter history for each, and the ports
// connected to the node maps, and the library's node context of each feature
// by name. Every grabber record holds one for the grabber's features, every
// camera record one for the camera's.
//
// Node maps keep plain pointers to their ports; the port set keeps each
// connected port alive as long as the node maps exist. Destruction releases
// the secondary map and its history, then the primary map and its history,
// and lets go of the ports last.
//
//     VN_NODES nodes;
//     nodes.primary.reset(new GenApi::CNodeMapRef("Device"));
//     nodes.primary->_LoadXMLFromString(xml);
//     nodes.secondary.reset(new GenApi::CNodeMapRef("Device"));
//     nodes._Connect(port, "Device");
//     GenApi::CIntegerPtr width = nodes._GetNode("Width");
//
// The context table has a lock of its own, since readers of different
// cameras' per-camera features create contexts concurrently; contexts are
// never removed while the node maps live, so a context found stays valid
// until ClearNodeContexts. Contexts remember the node they were created for:
// release or reload a node map only together with ClearNodeContexts. The
// node maps themselves are serialised by their callers.

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "GenApi.h"
#include "NodesHistory.h"
#include "VNFGLibExport.h"

class VN_GenApi_Transport_Abstract;
class VN_NodeContext;

class VNFG_API VN_NODES {
public:
    VN_NODES();
    ~VN_NODES();
    VN_NODES(const VN_NODES&) = delete;
    VN_NODES& operator=(const VN_NODES&) = delete;

    // Connects the port to both node maps under `portName` and keeps it in
    // the port set. True when both maps accepted it (a secondary reference
    // without a node map accepts everything). A port that either map
    // accepted, or that no map refused with an exception, stays in the set.
    // Never throws: a GenICam exception makes the result false.
    bool _Connect(std::shared_ptr<VN_GenApi_Transport_Abstract>& port, const GenICam::gcstring& portName);

    // The node of that name, looked up in the secondary map first (its
    // exceptions are swallowed), then in the primary map; null when absent or
    // when there is no primary reference. A primary reference without a node
    // map raises the AccessException "Feature not present (reference not
    // valid)". Lookups go through the map reference's own (virtual) lookup.
    GenApi::INode* _GetNode(const char* name) const;
    GenApi::INode* _GetNode(const GenICam::gcstring& name) const;

    // The context of the feature `name`, created when absent (bound to
    // `node` when one is given); the trace selection of the library
    // initialisation is applied each time.
    VN_NodeContext& InitNodeContext(const std::string& name, GenApi::INode* node = nullptr);
    // The context of `name`, or null when none was created.
    VN_NodeContext* FindNodeContext(std::string_view name) const;
    // The node a context was bound to, when a lookup of its name would
    // find that node again: the context is bound to a node of the primary
    // map as it is now and no secondary map is loaded. Null otherwise (look
    // the name up).
    GenApi::INode* BoundNode(const VN_NodeContext& context) const;
    std::size_t NodeContextCount() const;
    // Destroys every context (the descriptors handed out become invalid).
    void ClearNodeContexts();
    // Releases the secondary map and its history, then the primary ones,
    // then the node contexts and the ports, as destruction does.
    void ReleaseAll();
    // Invalidates the cached value of every node of the primary map.
    void _Invalidate() const;

    std::unique_ptr<GenApi::CNodeMapRef> primary;
    std::unique_ptr<VORN::NodesHistory> primaryHistory;
    std::unique_ptr<GenApi::CNodeMapRef> secondary;
    std::unique_ptr<VORN::NodesHistory> secondaryHistory;
    std::set<std::shared_ptr<VN_GenApi_Transport_Abstract>> ports;

private:
    // A context with the name it is kept under. Slots only grow (a deque
    // keeps its elements in place), so an index key viewing a slot's name
    // stays valid until the contexts are cleared.
    struct ContextSlot {
        std::string name;
        std::unique_ptr<VN_NodeContext> context;
    };
    mutable std::mutex m_contextsLock;
    // Names the contexts as they are now: changed whenever they are cleared,
    // and unique in the process, so that a thread's recent lookups (kept by
    // FindNodeContext) never answer for cleared contexts or for another map
    // at the same address.
    std::atomic<uint64_t> m_contextsGeneration;
    std::deque<ContextSlot> m_contextSlots;
    // Hashed by name, so that names are looked up without building a string.
    std::unordered_map<std::string_view, VN_NodeContext*> m_contexts;

    static void Release(std::unique_ptr<GenApi::CNodeMapRef>& map);
};
