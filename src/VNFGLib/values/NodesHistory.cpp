/*
 * Keeps a growing list of node history elements behind a private struct, with the vector held by
 * that struct alone. Copying and assigning duplicate the elements, so two histories do not share
 * storage. Iterators point straight into the vector's memory: a push_back that reallocates, a
 * clear or an assignment leaves earlier ones dangling.
 */
#include "NodesHistory.h"

#include <vector>

namespace VORN {

struct NodesHistory::Pimpl {
    std::vector<NodeHistoryElement> elements;
};

NodesHistory::NodesHistory() : m_pimpl(new Pimpl) {}
// Defaulted here and not in the header, because Pimpl is a complete type from this point on.
NodesHistory::~NodesHistory() = default;
NodesHistory::NodesHistory(const NodesHistory& other) : m_pimpl(new Pimpl(*other.m_pimpl)) {}

NodesHistory& NodesHistory::operator=(const NodesHistory& other) {
    if (this != &other) m_pimpl->elements = other.m_pimpl->elements;
    return *this;
}

void NodesHistory::push_back(const NodeHistoryElement& element) { m_pimpl->elements.push_back(element); }
void NodesHistory::clear() { m_pimpl->elements.clear(); }
bool NodesHistory::empty() const { return m_pimpl->elements.empty(); }

// An empty history gives a default iterator instead of relying on data(); end() then advances that
// same value by 0.
NodesHistory::const_iterator NodesHistory::begin() const {
    return m_pimpl->elements.empty() ? const_iterator() : const_iterator(m_pimpl->elements.data());
}

NodesHistory::const_iterator NodesHistory::end() const {
    const_iterator it = begin();
    it += static_cast<std::ptrdiff_t>(m_pimpl->elements.size());
    return it;
}

}  // namespace VORN
