#pragma once
// The node map's index of node names: a flat table with open addressing
// that maps a name to the node's position in the map. A slot is 8 bytes (a
// part of the name's hash and the entry of the name), so that the table of a
// description of tens of thousands of nodes stays within the processor's
// second-level cache while the nodes stream past; the entries (where the
// name is kept, and the position) and the names lie in the order they were
// added, so that the look-ups of neighbouring nodes, which mostly name
// nodes near them, read memory close together. A look-up compares the name
// only when the hash part matches. The index keeps its own copy of the
// names, one after another in a few blocks.

#include "Internal/BlockArena.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace GenApi {
namespace detail {

class NameIndex {
public:
    // What Find gives for a name the index does not hold.
    static constexpr uint32_t kNotFound = UINT32_MAX;

    // Room for `count` names without growing.
    void Reserve(std::size_t count);
    // Adds the name at that position (below kNotFound); false (and nothing
    // added) when it is there already.
    bool Insert(std::string_view name, uint32_t position);
    // The position of the name, kNotFound when there is none.
    uint32_t Find(std::string_view name) const;
    std::size_t Size() const { return m_entries.size(); }

private:
    struct Slot {
        uint32_t hash = 0;   // the hash's upper half
        uint32_t entry = 0;  // the entry's index + 1; 0: the slot is free
    };
    struct Entry {
        const char* name;
        uint32_t size;
        uint32_t position;
        std::string_view Name() const { return std::string_view(name, size); }
    };
    static uint64_t Hash(std::string_view name);
    // The slot that holds the name, or the free slot where it belongs.
    std::size_t SlotOf(std::string_view name, uint64_t hash) const;
    void Rebuild(std::size_t slots);

    std::vector<Slot> m_slots;
    std::vector<Entry> m_entries;
    BlockArena m_names;
};

}  // namespace detail
}  // namespace GenApi
