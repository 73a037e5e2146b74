/*
 * Maps names to positions by linear probing in a table whose size is a power of two and whose
 * slots point into a list of entries. Insert and Find share SlotOf and so walk the same run of
 * slots, while Insert and Reserve enlarge the table through Rebuild. Names are never removed, so a
 * free slot always ends a search.
 */
#include "Internal/NameIndex.h"

#include "Internal/NameHash.h"

#include <cstring>
#include <utility>

namespace GenApi {
namespace detail {

namespace {
// The table is kept at most half full, so that probe runs stay short.
constexpr std::size_t kMinSlots = 16;
std::size_t SlotsFor(std::size_t count) {
    // Doubling from 16 keeps the size a power of two, which the mask in SlotOf needs: 9 names call
    // for 18 slots and get 32.
    std::size_t slots = kMinSlots;
    while (slots < 2 * count) slots *= 2;
    return slots;
}

uint32_t Upper(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }
}  // namespace

uint64_t NameIndex::Hash(std::string_view name) { return NameHash(name); }

std::size_t NameIndex::SlotOf(std::string_view name, uint64_t hash) const {
    // Needs a table that is not empty, or the mask would wrap around; Find tests for that and
    // Insert grows first. The loop ends because at least half the slots are free.
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = static_cast<std::size_t>(hash) & mask;; i = (i + 1) & mask) {
        const Slot& s = m_slots[i];
        if (s.entry == 0) return i;
        if (s.hash == Upper(hash) && m_entries[s.entry - 1].Name() == name) return i;
    }
}

// The slots are chosen by the hash's lower bits, which the slots do not
// keep: each name is hashed again.
void NameIndex::Rebuild(std::size_t slots) {
    m_slots.assign(slots, Slot{});
    for (std::size_t e = 0; e < m_entries.size(); ++e) {
        const std::string_view name = m_entries[e].Name();
        const uint64_t hash = Hash(name);
        m_slots[SlotOf(name, hash)] = Slot{Upper(hash), static_cast<uint32_t>(e + 1)};
    }
}

void NameIndex::Reserve(std::size_t count) {
    m_entries.reserve(count);
    if (SlotsFor(count) > m_slots.size()) Rebuild(SlotsFor(count));
}

bool NameIndex::Insert(std::string_view name, uint32_t position) {
    // Done before the slot is sought, as Rebuild would leave the reference below dangling. The
    // ninth name in 16 slots (18 > 16) brings 32.
    if (2 * (m_entries.size() + 1) > m_slots.size()) Rebuild(SlotsFor(m_entries.size() + 1));
    const uint64_t hash = Hash(name);
    Slot& s = m_slots[SlotOf(name, hash)];
    if (s.entry != 0) return false;
    char* kept = static_cast<char*>(m_names.Allocate(name.size(), 1));
    if (!name.empty()) std::memcpy(kept, name.data(), name.size());
    m_entries.push_back(Entry{kept, static_cast<uint32_t>(name.size()), position});
    s = Slot{Upper(hash), static_cast<uint32_t>(m_entries.size())};
    return true;
}

uint32_t NameIndex::Find(std::string_view name) const {
    if (m_slots.empty()) return kNotFound;
    const Slot& s = m_slots[SlotOf(name, Hash(name))];
    return s.entry != 0 ? m_entries[s.entry - 1].position : kNotFound;
}

}  // namespace detail
}  // namespace GenApi
