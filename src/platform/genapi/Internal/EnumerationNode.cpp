/*
 * Presents an integer, kept as a literal or in another node, as a choice among entries. Numbers
 * and text both end up in ReadInt and WriteInt, which check them against the entry list through
 * FindEntry. The public value calls wrap these two in WithLock, while the internal ones do not.
 * m_cache counts only while m_valueValid is set.
 */
#include "Internal/EnumerationNode.h"

#include "Internal/EnumEntryNode.h"
#include "Internal/NodeMapImpl.h"

namespace GenApi {
namespace detail {

namespace {
// Bounds the walk down the nodes that hold an enumeration's value.
constexpr std::size_t kMaxHolders = 512;
}  // namespace

void EnumerationNode::Parse() {
    Node::Parse();
    ParseIntRef(m_value, "Value", "pValue");
    if (!m_value.present) Fail<GenICam::RuntimeException>("enumeration has no <Value> or <pValue>");
}

void EnumerationNode::Resolve() {
    Node::Resolve();
    ResolveRef(m_value, "pValue");
}

// The holder's mode stands as soon as one entry is available. Otherwise the entries decide: with a
// holder at RW, entries of NA and NI give NA, and entries that are all NI give NI. An empty list
// starts as implemented and therefore gives NA.
EAccessMode EnumerationNode::BaseAccess() const {
    const EAccessMode mode = m_value.node ? m_value.node->Access() : RW;
    if (!IsAvailable(mode)) return mode;
    bool implemented = m_entries.empty();
    for (EnumEntryNode* e : m_entries) {
        try {
            const EAccessMode entry = e->Access();
            if (IsAvailable(entry)) return mode;
            implemented = implemented || entry != NI;
        } catch (const GenICam::GenericException&) {
            // An entry whose availability cannot be told (it depends on this
            // enumeration's own access) counts as available.
            return mode;
        }
    }
    return implemented ? NA : NI;
}

// BaseAccess depends on the entries' access too, so one entry that cannot be cached makes this
// node's access uncachable.
bool EnumerationNode::AccessCachable() const {
    if (!Cachable()) return false;
    for (EnumEntryNode* e : m_entries)
        if (!e->Cachable()) return false;
    return true;
}

void EnumerationNode::NotifySources(std::vector<Node*>& out) const {
    out.insert(out.end(), m_entries.begin(), m_entries.end());
}

// A linear search in the order of AddEntry: of two entries sharing a value, the first added is
// found. Returns null when nothing matches.
EnumEntryNode* EnumerationNode::FindEntry(int64_t value) const {
    for (EnumEntryNode* e : m_entries)
        if (e->Value() == value) return e;
    return nullptr;
}

void EnumerationNode::CheckEntry(int64_t value) const {
    EnumEntryNode* entry = FindEntry(value);
    if (!entry) Fail<GenICam::OutOfRangeException>("value " + std::to_string(value) + " matches no entry");
    if (!IsAvailable(entry->Access()))
        Fail<GenICam::AccessException>("current entry '" + entry->Symbolic() + "' is not available");
}

int64_t EnumerationNode::ReadInt(bool verify, bool ignoreCache) {
    CheckReadable();
    if (m_valueValid && !ignoreCache) {
        // A verified read checks the cached value too.
        if (verify) CheckEntry(m_cache);
        return m_cache;
    }
    const int64_t value = m_value.node ? m_value.node->ReadInt(verify, ignoreCache) : m_value.literal;
    // The check comes before the value is cached, so a value that fails it throws and leaves the
    // cache as it was.
    if (verify) CheckEntry(value);
    if (Cachable()) {
        m_cache = value;
        m_valueValid = true;
    }
    return value;
}

void EnumerationNode::WriteInt(int64_t value, bool verify) {
    if (verify) CheckWritable();
    // Never a value without an entry, whatever the verify flag says.
    EnumEntryNode* entry = FindEntry(value);
    // Unlike CheckEntry, which reports an unmatched value as out of range, a write reports it as
    // an invalid argument. This happens before anything is stored.
    if (!entry) Fail<GenICam::InvalidArgumentException>("value " + std::to_string(value) + " matches no entry");
    if (verify && !IsAvailable(entry->Access()))
        Fail<GenICam::AccessException>("entry '" + entry->Symbolic() + "' is not available");
    if (m_value.node)
        m_value.node->WriteInt(value, verify);
    else
        m_value.literal = value;
    Changed();
    if (entry->SelfClearing() && m_value.node) {
        // Neither this node nor those holding its value keep what the device
        // is about to reset.
        std::size_t steps = 0;
        // Drops the cache of each node along the PValueNode chain. The walk ends at a null link or
        // after kMaxHolders nodes, so it finishes even if the links form a loop.
        for (Node* n = m_value.node; n && steps++ < kMaxHolders; n = n->PValueNode()) n->DropCache();
        return;
    }
    // The written value stays cached as long as the node holding it keeps it.
    if (!m_value.node) {
        m_cache = value;
        m_valueValid = Cachable();
    } else if (TargetKeepsValue(*m_value.node)) {
        // Takes the value back from the holder instead of copying the argument, so the cache
        // matches what the holder reports after the write.
        m_cache = m_value.node->ReadInt(false, false);
        m_valueValid = true;
    }
}

void EnumerationNode::GetSymbolics(StringList_t& Symbolics) {
    WithLock(m_map, [&] {
        Symbolics.clear();
        for (EnumEntryNode* e : m_entries)
            if (IsAvailable(e->Access())) Symbolics.push_back(e->Symbolic());
    });
}

// Lists unavailable entries as well, whereas GetSymbolics leaves them out.
void EnumerationNode::GetEntries(NodeList_t& Entries) { Entries.assign(m_entries.begin(), m_entries.end()); }

void EnumerationNode::SetIntValue(int64_t Value, bool Verify) {
    WithLock(m_map, [&] {
        WriteInt(Value, Verify);
        CheckWriteError(Verify);
    });
}

int64_t EnumerationNode::GetIntValue(bool Verify, bool IgnoreCache) {
    return WithLock(m_map, [&] { return ReadInt(Verify, IgnoreCache); });
}

IEnumEntry* EnumerationNode::GetEntryByName(const gcstring& Symbolic) {
    for (EnumEntryNode* e : m_entries)
        if (e->Symbolic() == Symbolic) return e;
    return nullptr;
}

IEnumEntry* EnumerationNode::GetEntry(int64_t IntValue) { return FindEntry(IntValue); }

// Returns null if the current value has no entry; ToString throws in that case.
IEnumEntry* EnumerationNode::GetCurrentEntry(bool Verify, bool IgnoreCache) {
    return FindEntry(GetIntValue(Verify, IgnoreCache));
}

gcstring EnumerationNode::ToString(bool Verify, bool IgnoreCache) {
    const int64_t value = GetIntValue(Verify, IgnoreCache);
    EnumEntryNode* entry = FindEntry(value);
    if (!entry) Fail<GenICam::InvalidArgumentException>("value " + std::to_string(value) + " matches no entry");
    return entry->Symbolic();
}

// The name is turned into its number before writing, so the name itself is not kept. With entries
// A and B both at 1, writing "B" stores 1 and ToString then gives "A".
void EnumerationNode::FromString(const gcstring& ValueStr, bool Verify) {
    IEnumEntry* entry = GetEntryByName(ValueStr);
    if (!entry) Fail<GenICam::InvalidArgumentException>("no entry '" + ValueStr + "'");
    SetIntValue(entry->GetValue(), Verify);
}

}  // namespace detail
}  // namespace GenApi
