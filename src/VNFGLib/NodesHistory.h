#pragma once

// The ordered list of parameters that a configuration load applied to a node
// map, with a constant iterator for the GUI program. Each node collection of
// the library owns one.
//
//     for (auto it = history.begin(); it != history.end(); ++it)
//         printf("%s\n", it->name.c_str());

#include <cstdint>
#include <memory>

#include "VNFGLibExport.h"
#include "kcstring.h"

namespace VORN {

struct NodeHistoryElement {
    kcstring name;
    // Empty when the value was applied without a selector.
    kcstring selectorName;
    int64_t selectorValue = 0;
};

class VNFG_API NodesHistory {
public:
    class VNFG_API const_iterator {
    public:
        explicit const_iterator(const NodeHistoryElement* element = nullptr) : m_element(element) {}
        const NodeHistoryElement* operator->() const { return m_element; }
        const NodeHistoryElement& operator*() const { return *m_element; }
        const_iterator& operator++() {
            ++m_element;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++m_element;
            return before;
        }
        const_iterator& operator+=(std::ptrdiff_t n) {
            m_element += n;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return m_element == other.m_element; }
        bool operator!=(const const_iterator& other) const { return m_element != other.m_element; }

    private:
        const NodeHistoryElement* m_element;
    };

    NodesHistory();
    virtual ~NodesHistory();
    NodesHistory(const NodesHistory& other);
    NodesHistory& operator=(const NodesHistory& other);

    virtual void push_back(const NodeHistoryElement& element);
    // Destroys the elements and keeps the storage.
    virtual void clear();
    virtual bool empty() const;
    // The null iterator when the history is empty.
    virtual const_iterator begin() const;
    virtual const_iterator end() const;

private:
    struct Pimpl;
    std::unique_ptr<Pimpl> m_pimpl;
};

}  // namespace VORN
