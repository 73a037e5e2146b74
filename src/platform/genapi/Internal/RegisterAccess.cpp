#include "Internal/RegisterAccess.h"

#include "Internal/NodeMapImpl.h"
#include "Internal/NumberText.h"
#include "Internal/PortNode.h"

#include <algorithm>

namespace GenApi {
namespace detail {

namespace {
constexpr int64_t kMaxRegisterLength = 64 * 1024 * 1024;
}

void RegisterAccess::Parse(int64_t defaultLength, EEndianess defaultEndianess) {
    for (const XmlElement* e : m_owner.Props("Address")) {
        int64_t a = 0;
        m_owner.ReadIntLiteral(*e, a);
        m_addresses.push_back(a);
    }
    for (const XmlElement* e : m_owner.Props("pAddress")) m_addressNames.push_back(e->TrimmedText());
    for (const XmlElement* e : m_owner.Props("pIndex")) {
        Index index;
        index.name = e->TrimmedText();
        index.offset.present = true;
        index.offset.literal = 1;
        if (const std::string* o = e->Attribute("Offset")) {
            if (!ParseInt64Text(*o, index.offset.literal))
                m_owner.Fail<GenICam::RuntimeException>("<pIndex> has a bad Offset '" + *o + "'");
        } else if (const std::string* po = e->Attribute("pOffset")) {
            index.offset.linkName = *po;
        }
        m_indexes.push_back(index);
    }
    if (m_addresses.empty() && m_addressNames.empty() && m_indexes.empty())
        m_owner.Fail<GenICam::RuntimeException>("register has no <Address>, <pAddress> or <pIndex>");
    m_owner.ParseIntRef(m_length, "Length", "pLength");
    if (!m_length.present) {
        if (defaultLength < 0) m_owner.Fail<GenICam::RuntimeException>("register has no <Length>");
        m_length.present = true;
        m_length.literal = defaultLength;
    }
    if (m_length.linkName.empty() && (m_length.literal <= 0 || m_length.literal > kMaxRegisterLength))
        m_owner.Fail<GenICam::RuntimeException>("register length " + std::to_string(m_length.literal) +
                                                " is out of range");
    m_portName = m_owner.PropText("pPort");
    if (m_portName.empty()) m_owner.Fail<GenICam::RuntimeException>("register has no <pPort>");
    m_endianess = defaultEndianess;
    m_owner.ParseEnumProp<EAccessMode>("AccessMode", m_mode, {{"RW", RW}, {"RO", RO}, {"WO", WO}});
    m_owner.ParseEnumProp<ECachingMode>(
        "Cachable", m_caching, {{"NoCache", NoCache}, {"WriteThrough", WriteThrough}, {"WriteAround", WriteAround}});
    m_owner.ParseEnumProp<EEndianess>("Endianess", m_endianess,
                                      {{"BigEndian", BigEndian}, {"LittleEndian", LittleEndian}});
}

void RegisterAccess::Resolve() {
    for (const std::string& name : m_addressNames) m_addressNodes.push_back(m_owner.LinkNumeric(name, "pAddress"));
    for (Index& index : m_indexes) {
        index.node = m_owner.LinkNumeric(index.name, "pIndex");
        m_owner.ResolveRef(index.offset, "pIndex pOffset");
    }
    m_owner.ResolveRef(m_length, "pLength");
    m_port = dynamic_cast<PortNode*>(m_owner.Link(m_portName, "pPort"));
    if (!m_port) m_owner.Fail<GenICam::RuntimeException>("<pPort> names '" + m_portName + "', which is no port");
}

bool RegisterAccess::HasFixedAddress() const { return m_addressNodes.empty() && m_indexes.empty() && !m_length.node; }

int64_t RegisterAccess::Address() const {
    int64_t address = 0;
    for (int64_t a : m_addresses) address += a;
    for (Node* n : m_addressNodes) address += n->ReadInt(false, false);
    for (const Index& index : m_indexes) address += index.node->ReadInt(false, false) * m_owner.RefInt(index.offset);
    return address;
}

int64_t RegisterAccess::Length() const {
    const int64_t length = m_owner.RefInt(m_length);
    if (length <= 0 || length > kMaxRegisterLength)
        m_owner.Fail<GenICam::OutOfRangeException>("register length " + std::to_string(length) + " is out of range");
    return length;
}

EAccessMode RegisterAccess::Access() const { return CombineAccess(m_mode, m_port->Access()); }

const std::vector<uint8_t>& RegisterAccess::Read(bool ignoreCache) {
    if (m_owner.m_valueValid && !ignoreCache) return m_bytes;
    const int64_t length = Length();
    const int64_t address = Address();
    m_bytes.assign(static_cast<std::size_t>(length), 0);
    m_port->Transfer(m_bytes.data(), address, length);
    m_owner.m_valueValid = m_owner.Cachable() && m_caching != NoCache;
    return m_bytes;
}

void RegisterAccess::Write(const uint8_t* data, std::size_t length) {
    m_port->Transfer(data, Address(), static_cast<int64_t>(length));
    m_owner.Changed();
    if (m_caching == WriteThrough && m_owner.Cachable()) {
        m_bytes.assign(data, data + length);
        m_owner.m_valueValid = true;
    }
}

void RegisterAccess::CopyOut(uint8_t* buffer, int64_t length, bool ignoreCache) {
    m_owner.CheckReadable();
    if (!buffer || length != Length())
        m_owner.Fail<GenICam::InvalidArgumentException>("buffer of " + std::to_string(length) +
                                                        " bytes for a register of " + std::to_string(Length()));
    const auto& bytes = Read(ignoreCache);
    std::copy(bytes.begin(), bytes.end(), buffer);
}

void RegisterAccess::CopyIn(const uint8_t* buffer, int64_t length, bool verify) {
    if (verify) m_owner.CheckWritable();
    if (!buffer || length != Length())
        m_owner.Fail<GenICam::InvalidArgumentException>("buffer of " + std::to_string(length) +
                                                        " bytes for a register of " + std::to_string(Length()));
    Write(buffer, static_cast<std::size_t>(length));
}

}  // namespace detail
}  // namespace GenApi
