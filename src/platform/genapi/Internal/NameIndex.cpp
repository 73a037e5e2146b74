#include "Internal/NameIndex.h"

#include <cstring>
#include <functional>
#include <utility>

namespace GenApi {
namespace detail {

namespace {
// The table is kept at most half full, so that probe runs stay short.
constexpr std::size_t kMinSlots = 16;
std::size_t SlotsFor(std::size_t count) {
    std::size_t slots = kMinSlots;
    while (slots < 2 * count) slots *= 2;
    return slots;
}
}  // namespace

uint64_t NameIndex::Hash(std::string_view name) { return std::hash<std::string_view>()(name); }

std::size_t NameIndex::SlotOf(std::string_view name, uint64_t hash) const {
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = static_cast<std::size_t>(hash) & mask;; i = (i + 1) & mask) {
        const Slot& s = m_slots[i];
        if (!s.node) return i;
        if (s.hash == hash && s.size == name.size() && std::memcmp(s.data, name.data(), name.size()) == 0) return i;
    }
}

void NameIndex::Rebuild(std::size_t slots) {
    std::vector<Slot> old(slots);
    old.swap(m_slots);
    for (const Slot& s : old)
        if (s.node) m_slots[SlotOf(std::string_view(s.data, s.size), s.hash)] = s;
}

void NameIndex::Reserve(std::size_t count) {
    if (SlotsFor(count) > m_slots.size()) Rebuild(SlotsFor(count));
}

bool NameIndex::Insert(std::string_view name, Node* node) {
    if (2 * (m_count + 1) > m_slots.size()) Rebuild(SlotsFor(m_count + 1));
    const uint64_t hash = Hash(name);
    Slot& s = m_slots[SlotOf(name, hash)];
    if (s.node) return false;
    char* copy = static_cast<char*>(m_names.Allocate(name.size() + 1, 1));
    std::memcpy(copy, name.data(), name.size());
    s = Slot{copy, name.size(), hash, node};
    ++m_count;
    return true;
}

Node* NameIndex::Find(std::string_view name) const {
    if (m_slots.empty()) return nullptr;
    return m_slots[SlotOf(name, Hash(name))].node;
}

}  // namespace detail
}  // namespace GenApi
