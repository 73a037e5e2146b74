/*
 * Collects references between nodes as flat edge lists and regroups them into one array of
 * successors. Adding a node or an edge only appends; Seal then sorts the edges by source node, and
 * the run accessors and FinishOrder read its result, so they need Seal first. An edge added later
 * stays unseen until Seal runs again.
 */
#include "Internal/NodeGraph.h"

#include <algorithm>

namespace GenApi {
namespace detail {

void NodeGraph::AddNode(bool numeric, ECachingMode ownCaching) {
    m_numeric.push_back(numeric ? 1 : 0);
    m_ownCaching.push_back(ownCaching);
}

void NodeGraph::Seal() {
    const std::size_t count = Size();
    // Counts sit one slot to the right, so the running sum turns them into starts. Two edges from
    // node 0, none from 1 and one from 2 give {0, 2, 0, 1}, then {0, 2, 2, 3}.
    m_first.assign(count + 1, 0);
    for (const Edge& e : m_inputEdges) ++m_first[e.from + 1];
    for (const Edge& e : m_childEdges) ++m_first[e.from + 1];
    for (std::size_t i = 0; i < count; ++i) m_first[i + 1] += m_first[i];
    // Placed in the order added, the inputs first: a stable sort by node.
    m_inputsEnd.assign(m_first.begin(), m_first.end() - 1);
    m_successors.resize(m_inputEdges.size() + m_childEdges.size());
    for (const Edge& e : m_inputEdges) m_successors[m_inputsEnd[e.from]++] = e.to;
    // By now m_inputsEnd has advanced past each node's inputs; a copy moves on over the children
    // so that this border stays.
    std::vector<uint32_t> next(m_inputsEnd);
    for (const Edge& e : m_childEdges) m_successors[next[e.from]++] = e.to;
}

PositionRun NodeGraph::Inputs(uint32_t node) const {
    return PositionRun{m_successors.data() + m_first[node], m_successors.data() + m_inputsEnd[node]};
}

PositionRun NodeGraph::Successors(uint32_t node) const {
    return PositionRun{m_successors.data() + m_first[node], m_successors.data() + m_first[node + 1]};
}

bool NodeGraph::FinishOrder(std::vector<uint32_t>& order, std::vector<uint32_t>& cycle) const {
    enum : uint8_t { kNew, kOnPath, kDone };
    const std::size_t count = Size();
    std::vector<uint8_t> state(count, kNew);
    order.clear();
    order.reserve(count);
    struct Frame {
        uint32_t node;
        uint32_t next;  // the position in m_successors of the next successor to visit
    };
    // An explicit stack, because chain length is limited only later, in ComputeCachable.
    std::vector<Frame> stack;
    for (uint32_t start = 0; start < count; ++start) {
        if (state[start] != kNew) continue;
        state[start] = kOnPath;
        stack.push_back(Frame{start, m_first[start]});
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next == m_first[top.node + 1]) {
                state[top.node] = kDone;
                order.push_back(top.node);
                stack.pop_back();
                continue;
            }
            // Read before the push below, which may reallocate the stack and leave `top` dangling.
            const uint32_t next = m_successors[top.next++];
            if (state[next] == kOnPath) {
                cycle.clear();
                // With 0, 3, 5 on the stack and 5 referring to 3, `cycle` becomes {3, 5, 3}.
                auto it = std::find_if(stack.begin(), stack.end(), [&](const Frame& f) { return f.node == next; });
                for (; it != stack.end(); ++it) cycle.push_back(it->node);
                cycle.push_back(next);
                return false;
            }
            if (state[next] == kNew) {
                state[next] = kOnPath;
                stack.push_back(Frame{next, m_first[next]});
            }
        }
    }
    return true;
}

}  // namespace detail
}  // namespace GenApi
