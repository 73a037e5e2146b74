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
    std::size_t slots = kMinSlots;
    while (slots < 2 * count) slots *= 2;
    return slots;
}

uint32_t Upper(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }

// The name kept at `name`, after its length.
std::string_view KeptName(const char* name) {
    uint32_t size = 0;
    std::memcpy(&size, name - sizeof size, sizeof size);
    return std::string_view(name, size);
}
}  // namespace

uint64_t NameIndex::Hash(std::string_view name) { return NameHash(name); }

bool NameIndex::Holds(const Slot& slot, std::string_view name) { return KeptName(slot.name) == name; }

std::size_t NameIndex::SlotOf(std::string_view name, uint64_t hash) const {
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = static_cast<std::size_t>(hash) & mask;; i = (i + 1) & mask) {
        const Slot& s = m_slots[i];
        if (!s.name) return i;
        if (s.hash == Upper(hash) && Holds(s, name)) return i;
    }
}

// The slots are chosen by the hash's lower bits, which the slots do not
// keep: each name is hashed again.
void NameIndex::Rebuild(std::size_t slots) {
    std::vector<Slot> old(slots);
    old.swap(m_slots);
    for (const Slot& s : old)
        if (s.name) m_slots[SlotOf(KeptName(s.name), Hash(KeptName(s.name)))] = s;
}

void NameIndex::Reserve(std::size_t count) {
    if (SlotsFor(count) > m_slots.size()) Rebuild(SlotsFor(count));
}

bool NameIndex::Insert(std::string_view name, uint32_t position) {
    if (2 * (m_count + 1) > m_slots.size()) Rebuild(SlotsFor(m_count + 1));
    const uint64_t hash = Hash(name);
    Slot& s = m_slots[SlotOf(name, hash)];
    if (s.name) return false;
    const auto size = static_cast<uint32_t>(name.size());
    char* kept = static_cast<char*>(m_names.Allocate(sizeof size + name.size(), 1)) + sizeof size;
    std::memcpy(kept - sizeof size, &size, sizeof size);
    std::memcpy(kept, name.data(), name.size());
    s = Slot{kept, Upper(hash), position};
    ++m_count;
    return true;
}

uint32_t NameIndex::Find(std::string_view name) const {
    if (m_slots.empty()) return kNotFound;
    const Slot& s = m_slots[SlotOf(name, Hash(name))];
    return s.name ? s.position : kNotFound;
}

}  // namespace detail
}  // namespace GenApi
