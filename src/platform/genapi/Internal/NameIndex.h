#pragma once
// The node map's index of node names: one flat table with open addressing
// that maps a name to the node's position in the map. A slot is 16 bytes (a
// part of the name's hash, the position and where the name is kept), so that
// the table of a description of tens of thousands of nodes stays small
// enough for the caches; a look-up compares the name only when the hash part
// matches. The index keeps its own copy of the names, each after its length,
// one after another, so that the comparison reads memory close to the other
// names instead of a node's; it all goes in a few blocks.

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
    std::size_t Size() const { return m_count; }

private:
    struct Slot {
        const char* name = nullptr;  // null: the slot is free; the length is kept before the characters
        uint32_t hash = 0;           // the hash's upper half
        uint32_t position = 0;
    };
    static uint64_t Hash(std::string_view name);
    static bool Holds(const Slot& slot, std::string_view name);
    // The slot that holds the name, or the free slot where it belongs.
    std::size_t SlotOf(std::string_view name, uint64_t hash) const;
    void Rebuild(std::size_t slots);

    std::vector<Slot> m_slots;
    BlockArena m_names;
    std::size_t m_count = 0;
};

}  // namespace detail
}  // namespace GenApi
