/*
 * Collects what a register's XML says about address, length, port and modes, then moves the
 * register's bytes through the port with a cache in between. Parse stores literals and node names,
 * and Resolve turns the names into nodes, so both must run, in that order, before an address is
 * computed or bytes are moved. Read and Write share m_bytes, and the owner's m_valueValid tells
 * whether those bytes may be served again. CopyOut and CopyIn put access, null and length checks
 * in front of them.
 */
#include "Internal/RegisterAccess.h"

#include "Internal/NodeMapImpl.h"
#include "Internal/NumberText.h"
#include "Internal/PortNode.h"

#include <algorithm>

namespace GenApi {
namespace detail {

namespace {
constexpr int64_t kMaxRegisterLength = 64 * 1024 * 1024;

// The register's properties, found in one pass over the node's element and
// one over the inherited element (a look at each child's name instead of a
// search per property). As for any node: a single property is the element's
// first, else the inherited element's; a list is the element's, else the
// inherited element's.
struct RegisterProperties {
    // List enumerators index lists and Single enumerators index single. PropertyOf packs both into
    // one int: 0 to 3 are lists, and from kLists (4) on come the singles, so <pPort> yields 4 + 2
    // = 6.
    enum List { kAddress, kPAddress, kIntSwissKnife, kPIndex, kLists };
    enum Single { kLength, kPLength, kPPort, kAccessMode, kCachable, kEndianess, kSingles, kNone = kSingles };

    std::vector<const XmlElement*> lists[kLists];
    const XmlElement* single[kSingles] = {};

    RegisterProperties(const XmlElement& element, const XmlElement* inherited) {
        Take(element, false);
        if (inherited) Take(*inherited, true);
    }

private:
    // A child's property: a list's index, or kLists + a single's index.
    static int PropertyOf(std::string_view name) {
        // Branching on the name's length leaves at most two comparisons per child. A new property
        // has to go under the case of its exact length, or it is never found.
        switch (name.size()) {
        case 5: return name == "pPort" ? kLists + kPPort : -1;
        case 6: return name == "Length" ? kLists + kLength : name == "pIndex" ? kPIndex : -1;
        case 7: return name == "Address" ? kAddress : name == "pLength" ? kLists + kPLength : -1;
        case 8: return name == "pAddress" ? kPAddress : name == "Cachable" ? kLists + kCachable : -1;
        case 9: return name == "Endianess" ? kLists + kEndianess : -1;
        case 10: return name == "AccessMode" ? kLists + kAccessMode : -1;
        case 13: return name == "IntSwissKnife" ? kIntSwissKnife : -1;
        default: return -1;
        }
    }

    void Take(const XmlElement& element, bool inherited) {
        bool hadList[kLists];
        // Noted before the loop, because the lists grow during it: testing them live would let the
        // first inherited <Address> shut out the second. With the snapshot, an element without
        // <Address> inherits both, and one with its own inherits neither.
        for (int l = 0; l < kLists; ++l) hadList[l] = !lists[l].empty();
        for (const XmlElement* c : element.children) {
            const int p = PropertyOf(c->name);
            if (p < 0) continue;
            if (p < kLists) {
                if (!(inherited && hadList[p])) lists[p].push_back(c);
            } else if (!single[p - kLists]) {
                // The first one found stays. As the node's own element is taken before the
                // inherited one, its value wins.
                single[p - kLists] = c;
            }
        }
    }
};
}  // namespace

// Fills the members from the XML without following links; names are only stored for Resolve. Each
// missing or malformed part that is tested here raises RuntimeException.
void RegisterAccess::Parse(int64_t defaultLength, EEndianess defaultEndianess) {
    using P = RegisterProperties;
    const P props(m_owner.Element(), m_owner.m_inherited);
    for (const XmlElement* e : props.lists[P::kAddress]) {
        int64_t a = 0;
        m_owner.ReadIntLiteral(*e, a);
        m_addresses.push_back(a);
    }
    for (const XmlElement* e : props.lists[P::kPAddress]) m_addressNames.push_back(e->TrimmedText());
    for (const XmlElement* e : props.lists[P::kIntSwissKnife]) {
        auto f = std::make_unique<AddressFormula>(m_owner);
        f->symbols.RefuseFloatingFunctions();  // an <IntSwissKnife> like any other
        f->symbols.Parse(e);
        const XmlElement* text = e->Child("Formula");
        if (!text) m_owner.Fail<GenICam::RuntimeException>("<IntSwissKnife> of the address has no <Formula>");
        f->formula = f->symbols.Compile(text->TrimmedText(), "Formula");
        m_formulas.push_back(std::move(f));
    }
    for (const XmlElement* e : props.lists[P::kPIndex]) {
        Index index;
        index.name = e->TrimmedText();
        // Offset wins over pOffset when both are given. With neither, offset.present stays false
        // and Address steps by the register's length.
        if (const std::string_view* o = e->Attribute("Offset")) {
            index.offset.present = true;
            if (!ParseInt64Text(std::string(*o), index.offset.literal))
                m_owner.Fail<GenICam::RuntimeException>("<pIndex> has a bad Offset '" + std::string(*o) + "'");
        } else if (const std::string_view* po = e->Attribute("pOffset")) {
            index.offset.present = true;
            index.offset.linkName = *po;
        }
        m_indexes.push_back(index);
    }
    if (m_addresses.empty() && m_addressNames.empty() && m_indexes.empty() && m_formulas.empty())
        m_owner.Fail<GenICam::RuntimeException>("register has no <Address>, <pAddress>, <IntSwissKnife> or <pIndex>");
    // <pLength> is preferred; <Length> is looked at only without it, and the caller's default only
    // without both.
    if (const XmlElement* p = props.single[P::kPLength]) {
        m_length.present = true;
        m_length.linkName = p->TrimmedView();
    } else if (const XmlElement* l = props.single[P::kLength]) {
        m_length.present = true;
        m_owner.ReadIntLiteral(*l, m_length.literal);
    }
    if (!m_length.present) {
        if (defaultLength < 0) m_owner.Fail<GenICam::RuntimeException>("register has no <Length>");
        m_length.present = true;
        m_length.literal = defaultLength;
    }
    // Only a literal length can be judged now. A linked one is known at run time, so Length checks
    // the range again on each call.
    if (m_length.linkName.empty() && (m_length.literal <= 0 || m_length.literal > kMaxRegisterLength))
        m_owner.Fail<GenICam::RuntimeException>("register length " + std::to_string(m_length.literal) +
                                                " is out of range");
    if (const XmlElement* port = props.single[P::kPPort]) m_portName = port->TrimmedText();
    if (m_portName.empty()) m_owner.Fail<GenICam::RuntimeException>("register has no <pPort>");
    // The caller's byte order goes in first, and the <Endianess> text is parsed over it.
    m_endianess = defaultEndianess;
    m_owner.ParseEnumText<EAccessMode>(props.single[P::kAccessMode], "AccessMode", m_mode,
                                       {{"RW", RW}, {"RO", RO}, {"WO", WO}});
    m_owner.ParseEnumText<ECachingMode>(
        props.single[P::kCachable], "Cachable", m_caching,
        {{"NoCache", NoCache}, {"WriteThrough", WriteThrough}, {"WriteAround", WriteAround}});
    m_owner.ParseEnumText<EEndianess>(props.single[P::kEndianess], "Endianess", m_endianess,
                                      {{"BigEndian", BigEndian}, {"LittleEndian", LittleEndian}});
}

// Meant to run once: a second call would append the <pAddress> nodes again, and Address would add
// them twice.
void RegisterAccess::Resolve() {
    for (const std::string& name : m_addressNames) m_addressNodes.push_back(m_owner.LinkNumeric(name, "pAddress"));
    for (Index& index : m_indexes) {
        index.node = m_owner.LinkNumeric(index.name, "pIndex");
        m_owner.ResolveRef(index.offset, "pIndex pOffset");
    }
    for (auto& f : m_formulas) {
        f->symbols.Resolve();
        f->symbols.Check(*f->formula, {});
    }
    m_owner.ResolveRef(m_length, "pLength");
    // The name may lead to a node of another kind, for which the cast gives null. Access, Read and
    // Write use m_port without testing it and rely on this check.
    m_port = dynamic_cast<PortNode*>(m_owner.Link(m_portName, "pPort"));
    if (!m_port) m_owner.Fail<GenICam::RuntimeException>("<pPort> names '" + m_portName + "', which is no port");
}

// Looks at node pointers that Resolve fills in; asked earlier, it would take a register with a
// <pAddress> for fixed.
bool RegisterAccess::HasFixedAddress() const {
    return m_addressNodes.empty() && m_indexes.empty() && m_formulas.empty() && !m_length.node;
}

// Computed anew on each call, since linked nodes and formulas can change value. With <Address>
// 0x1000, an index node reading 3 and no offset, a 4-byte register lies at 0x1000 + 3 * 4 =
// 0x100C; with Offset 16 it lies at 0x1030.
int64_t RegisterAccess::Address() const {
    int64_t address = 0;
    auto add = [&](int64_t term) {
        // The builtin reports overflow instead of running into undefined signed arithmetic, so a
        // wrapped address never reaches the port.
        if (__builtin_add_overflow(address, term, &address))
            m_owner.Fail<GenICam::OutOfRangeException>("register address overflows the 64-bit range");
    };
    for (int64_t a : m_addresses) add(a);
    for (Node* n : m_addressNodes) add(n->ReadInt(false, false));
    for (const auto& f : m_formulas) add(f->symbols.Evaluate(*f->formula).i);
    for (const Index& index : m_indexes) {
        const int64_t step = index.offset.present ? m_owner.RefInt(index.offset) : Length();
        int64_t offset = 0;
        // The product needs its own check: it could wrap to a small offset that add would accept.
        if (__builtin_mul_overflow(index.node->ReadInt(false, false), step, &offset))
            m_owner.Fail<GenICam::OutOfRangeException>("register address overflows the 64-bit range");
        add(offset);
    }
    return address;
}

int64_t RegisterAccess::Length() const {
    const int64_t length = m_owner.RefInt(m_length);
    if (length <= 0 || length > kMaxRegisterLength)
        m_owner.Fail<GenICam::OutOfRangeException>("register length " + std::to_string(length) + " is out of range");
    return length;
}

// The length has to match exactly. For a 4-byte register, 5 bytes fail the first test and 3 the
// second, which sees only shorter lengths because the first one raises.
void RegisterAccess::CheckLength(int64_t length, const char* what) const {
    const int64_t registerLength = Length();
    if (length > registerLength)
        m_owner.Fail<GenICam::OutOfRangeException>(std::string(what) + " of " + std::to_string(length) +
                                                   " bytes is longer than the register of " +
                                                   std::to_string(registerLength));
    if (length != registerLength)
        m_owner.Fail<GenICam::InvalidArgumentException>(std::string(what) + " of " + std::to_string(length) +
                                                        " bytes for a register of " + std::to_string(registerLength));
}

EAccessMode RegisterAccess::Access() const { return CombineAccess(m_mode, m_port->Access()); }

// The result refers to m_bytes itself, which a later Read or Write may replace, so a caller must
// copy what it wants to keep, as CopyOut does.
const std::vector<uint8_t>& RegisterAccess::Read(bool ignoreCache) {
    if (m_owner.m_valueValid && !ignoreCache) return m_bytes;
    const int64_t length = Length();
    const int64_t address = Address();
    m_bytes.assign(static_cast<std::size_t>(length), 0);
    // m_bytes.data() is a mutable pointer, which selects the reading Transfer; the const data in
    // Write selects the writing one.
    m_port->Transfer(m_bytes.data(), address, length);
    // For a node that is not cachable the flag becomes false, and the next Read goes to the port
    // again.
    m_owner.m_valueValid = m_owner.Cachable();
    return m_bytes;
}

// Does not compare length with the register's; CopyIn does that beforehand, and other callers must
// pass a matching length.
void RegisterAccess::Write(const uint8_t* data, std::size_t length) {
    m_port->Transfer(data, Address(), static_cast<int64_t>(length));
    m_owner.Changed();
    // Only WriteThrough takes the written bytes as the register's content. This follows Changed()
    // so that the valid flag set here is the last word on the cache.
    if (m_owner.CachingMode() == WriteThrough) {
        m_bytes.assign(data, data + length);
        m_owner.m_valueValid = true;
    }
}

void RegisterAccess::CopyOut(uint8_t* buffer, int64_t length, bool ignoreCache) {
    m_owner.CheckReadable();
    if (!buffer) m_owner.Fail<GenICam::InvalidArgumentException>("null buffer");
    CheckLength(length, "buffer");
    const auto& bytes = Read(ignoreCache);
    std::copy(bytes.begin(), bytes.end(), buffer);
}

// Without verify the writability check is skipped, but the null and length checks still apply.
void RegisterAccess::CopyIn(const uint8_t* buffer, int64_t length, bool verify) {
    if (verify) m_owner.CheckWritable();
    if (!buffer) m_owner.Fail<GenICam::InvalidArgumentException>("null buffer");
    CheckLength(length, "buffer");
    Write(buffer, static_cast<std::size_t>(length));
    m_owner.CheckWriteError(verify);
}

}  // namespace detail
}  // namespace GenApi
