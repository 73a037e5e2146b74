#pragma once
// The references between a node map's nodes while the map is built, kept by
// the nodes' positions in the map. The passes after the nodes are made (the
// cycle check, the caching modes, the dependants) walk these compact lists
// instead of the nodes: the nodes of a description of tens of thousands of
// them take more memory than the caches hold, and a pass that followed the
// references through the nodes would fetch each referenced node again.

#include "GCTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace GenApi {
namespace detail {

// A run of positions kept by the graph.
struct PositionRun {
    const uint32_t* first = nullptr;
    const uint32_t* last = nullptr;
    const uint32_t* begin() const { return first; }
    const uint32_t* end() const { return last; }
};

class NodeGraph {
public:
    // Building, in map order: the next node, whether it has a numeric value
    // and how its own value may be cached.
    void AddNode(bool numeric, ECachingMode ownCaching);
    bool Numeric(uint32_t node) const { return m_numeric[node] != 0; }
    ECachingMode OwnCaching(uint32_t node) const { return m_ownCaching[node]; }
    std::size_t Size() const { return m_numeric.size(); }

    // `to` is an input of `from` (a node whose value it reads), or a child
    // of `from` in the structure (a category's feature).
    void AddInput(uint32_t from, uint32_t to) { m_inputEdges.push_back(Edge{from, to}); }
    void AddChild(uint32_t from, uint32_t to) { m_childEdges.push_back(Edge{from, to}); }

    // After the last reference: each node's successors, its inputs in the
    // order they were added, then its children in theirs.
    void Seal();
    PositionRun Inputs(uint32_t node) const;
    PositionRun Successors(uint32_t node) const;
    std::size_t InputCount() const { return m_inputEdges.size(); }

    // The nodes in the order a depth-first walk over the successors finishes
    // them, starting from each node in map order: every node after its
    // successors. A cycle stops the walk: false, with `cycle` holding the
    // path from the node met again to the node that reached it, and that
    // node again at its end.
    bool FinishOrder(std::vector<uint32_t>& order, std::vector<uint32_t>& cycle) const;

private:
    struct Edge {
        uint32_t from;
        uint32_t to;
    };

    std::vector<uint8_t> m_numeric;
    std::vector<ECachingMode> m_ownCaching;
    std::vector<Edge> m_inputEdges, m_childEdges;
    // Node i's successors are m_successors[m_first[i] .. m_first[i + 1]),
    // its inputs the part before m_inputsEnd[i].
    std::vector<uint32_t> m_first, m_inputsEnd, m_successors;
};

}  // namespace detail
}  // namespace GenApi
