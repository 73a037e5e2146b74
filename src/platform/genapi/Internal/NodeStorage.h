#pragma once
// The memory of a node map's nodes: nodes are built one after another in
// large blocks that the map releases together, instead of one heap
// allocation per node (a node is about a kilobyte, which the heap serves
// slowly once tens of thousands of them were made and freed).

#include "Internal/BlockArena.h"

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace GenApi {
namespace detail {

class Node;

// Ends a node built in a NodeStorage; its memory goes with the storage.
struct NodeDestroyer {
    void operator()(Node* node) const;
};
using NodePtr = std::unique_ptr<Node, NodeDestroyer>;

class NodeStorage {
public:
    NodeStorage() = default;
    NodeStorage(const NodeStorage&) = delete;
    NodeStorage& operator=(const NodeStorage&) = delete;

    // A node of type T built in the storage. A constructor that throws leaves
    // its room unused until the storage goes.
    template <class T, class... Args>
    NodePtr Make(Args&&... args) {
        void* room = m_arena.Allocate(sizeof(T), alignof(T));
        return NodePtr(new (room) T(std::forward<Args>(args)...));
    }

private:
    BlockArena m_arena;
};

}  // namespace detail
}  // namespace GenApi
