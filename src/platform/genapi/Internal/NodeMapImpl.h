#pragma once
// The node map: owns the nodes built from one description, their lock, and
// the propagation of changes to dependent nodes and their callbacks.

#include "INodeMap.h"
#include "Internal/NameIndex.h"
#include "Internal/NodeGraph.h"
#include "Internal/NodeStorage.h"
#include "Internal/XmlDocument.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace GenApi {
namespace detail {

class Node;
class PortNode;

class NodeMapImpl : public INodeMap {
public:
    explicit NodeMapImpl(std::string deviceName);
    ~NodeMapImpl() override;

    // Builds the nodes; raises a GenICam exception naming the faulty node.
    void Load(std::unique_ptr<XmlDocument> document);

    // INodeMap
    void GetNodes(NodeList_t& Nodes) const override;
    INode* GetNode(const gcstring& Name) const override;
    void InvalidateNodes() const override;
    bool Connect(IPort* pPort, const gcstring& PortName) const override;
    bool Connect(IPort* pPort) const override;
    gcstring GetDeviceName() override { return m_deviceName; }
    uint64_t GetNumNodes() const override { return m_nodes.size(); }

    Node* Find(std::string_view name) const;
    // Building: the position of the named node (NameIndex::kNotFound when
    // there is none), the node at a position, and the references between the
    // nodes (kept until the map is built).
    uint32_t PositionOf(std::string_view name) const { return m_byName.Find(name); }
    Node* At(uint32_t position) const { return m_nodes[position].get(); }
    NodeGraph& Graph() { return m_graph; }
    // Where the map's nodes are built.
    NodeStorage& Storage() { return m_storage; }
    const std::string& DeviceName() const { return m_deviceName; }

    // The lock around every node operation. Changes reported while it is held
    // are collected; when the outermost holder leaves, the callbacks of the
    // changed nodes run with cbPostInsideLock, the lock is released, and they
    // run again with cbPostOutsideLock.
    void Enter();
    void Leave(bool mayThrow);
    // Drops the caches of the node and of everything that depends on it and
    // queues their callbacks.
    void NotifyChanged(Node* node);
    // Counts changes of imposed visibility, so that visibilities computed
    // from other nodes' (categories') know when to compute again.
    uint64_t VisibilityStamp() const { return m_visibilityStamp; }
    void VisibilityChanged() { ++m_visibilityStamp; }
    // Whether reads now take nodes that are merely not available (see
    // UnavailableReads).
    bool ReadsUnavailable() const { return m_unavailableReads > 0; }

private:
    static std::size_t CountNodes(const XmlElement& parent);
    void Collect(const XmlElement& parent);
    void CollectEnumeration(const XmlElement& element);
    void AddNode(NodePtr node);
    // The nodes, every one after the nodes it reads or contains.
    std::vector<uint32_t> CheckCycles() const;
    // What linking the dependants needs of the nodes, noted in map order as
    // each node is resolved.
    struct LinkNotes {
        struct Pair {
            uint32_t node;
            uint32_t other;
        };
        // Registers with a fixed address, gathered in one list and then
        // grouped by port and address.
        struct AtAddress {
            PortNode* port;
            int64_t address;
            uint32_t node;
        };
        // (node shown through <pValue>, feature) pairs.
        std::vector<std::pair<Node*, Node*>> shownBy;
        // The nodes with <pInvalidator> or <pSelected>.
        std::vector<uint32_t> named;
        // (enumeration, entry) pairs: entries whose changes concern the enumeration.
        std::vector<Pair> sources;
        std::vector<AtAddress> byAddress;
        // The first register whose address could not be had, and why.
        std::exception_ptr failure;
        uint32_t failed = 0;
        std::vector<Node*> scratch;
    };
    void NoteForLinking(uint32_t position, LinkNotes& notes);
    // Each node's dependants, by position: m_dependants[first[i] .. first[i + 1]).
    std::vector<uint32_t> LinkDependants(LinkNotes& notes);
    // A node's <pInvalidator> and <pSelected> links; the dependant pairs go
    // to addPair(node, dependant).
    template <class AddPair>
    void LinkNamed(uint32_t position, std::vector<Node*>& selectors, AddPair addPair);
    // `shownBy`: (node shown through <pValue>, feature) pairs in map order;
    // `selectors`: the nodes with <pSelected>, in map order.
    void FollowSelectionThroughValues(std::vector<std::pair<Node*, Node*>> shownBy,
                                      const std::vector<Node*>& selectors);
    // The caching mode of each node, by position.
    std::vector<ECachingMode> ComputeCachable(const std::vector<uint32_t>& order) const;
    void MarkFeatures();
    void DropAllCaches() const;

    std::string m_deviceName;
    std::unique_ptr<XmlDocument> m_document;
    // Declared before the nodes, so that it outlives them.
    NodeStorage m_storage;
    std::vector<NodePtr> m_nodes;
    // Keyed by the nodes' own names, which live as long as the nodes.
    NameIndex m_byName;
    NodeGraph m_graph;
    // The dependants of all nodes, one node's after another's.
    std::vector<Node*> m_dependants;

    mutable std::recursive_mutex m_mutex;
    int m_depth = 0;
    uint64_t m_visitStamp = 0;
    uint64_t m_visibilityStamp = 1;
    int m_unavailableReads = 0;
    friend class UnavailableReads;
    std::vector<Node*> m_pending;
    std::vector<Node*> m_queue;
};

// Holds the node map's lock for one node operation. Done() ends the operation
// and runs the queued callbacks, letting their exceptions through; without
// Done() (an exception is leaving the operation) callback exceptions are
// swallowed.
class MapLock {
public:
    explicit MapLock(NodeMapImpl& map) : m_map(map) { m_map.Enter(); }
    ~MapLock() {
        if (!m_done) m_map.Leave(false);
    }
    void Done() {
        m_done = true;
        m_map.Leave(true);
    }
    MapLock(const MapLock&) = delete;
    MapLock& operator=(const MapLock&) = delete;

private:
    NodeMapImpl& m_map;
    bool m_done = false;
};

// While it lives (under the node map's lock), reads take nodes that are
// not available: a value read for what it tells about another node's
// implementation, not for a user.
class UnavailableReads {
public:
    explicit UnavailableReads(NodeMapImpl& map) : m_map(map) { ++m_map.m_unavailableReads; }
    ~UnavailableReads() { --m_map.m_unavailableReads; }
    UnavailableReads(const UnavailableReads&) = delete;
    UnavailableReads& operator=(const UnavailableReads&) = delete;

private:
    NodeMapImpl& m_map;
};

// Runs one node operation under the node map's lock.
template <class F>
auto WithLock(NodeMapImpl& map, F&& f) -> decltype(f()) {
    MapLock lock(map);
    if constexpr (std::is_void_v<decltype(f())>) {
        f();
        lock.Done();
    } else {
        auto result = f();
        lock.Done();
        return result;
    }
}

}  // namespace detail
}  // namespace GenApi
