#pragma once
// The node map's index of node names: one flat table with open addressing.
// A look-up reads one slot (the hash and the name's length are kept beside
// the node) and compares the name only when they match, instead of walking
// a chain of separately allocated entries. The index keeps its own copy of
// the names, one after another, so that the comparison reads memory close
// to the other names instead of a node's; it all goes in a few blocks.

#include "Internal/BlockArena.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace GenApi {
namespace detail {

class Node;

class NameIndex {
public:
    // Room for `count` names without growing.
    void Reserve(std::size_t count);
    // Adds the name; false (and nothing added) when it is there already.
    bool Insert(std::string_view name, Node* node);
    // The node of that name, null when there is none.
    Node* Find(std::string_view name) const;
    std::size_t Size() const { return m_count; }

private:
    struct Slot {
        const char* data = nullptr;
        std::size_t size = 0;
        uint64_t hash = 0;
        Node* node = nullptr;  // null: the slot is free
    };
    static uint64_t Hash(std::string_view name);
    // The slot that holds the name, or the free slot where it belongs.
    std::size_t SlotOf(std::string_view name, uint64_t hash) const;
    void Rebuild(std::size_t slots);

    std::vector<Slot> m_slots;
    BlockArena m_names;
    std::size_t m_count = 0;
};

}  // namespace detail
}  // namespace GenApi
