#include "Internal/IntegerNode.h"

#include "Internal/NodeMapImpl.h"
#include "Internal/NumberText.h"
#include "Internal/ValueText.h"

#include <limits>

namespace GenApi {
namespace detail {

void IntegerNode::Parse() {
    Node::Parse();
    ParseIntRef(m_source.value, "Value", "pValue");
    if (const XmlElement* index = Prop("pIndex")) {
        m_source.indexName = index->TrimmedText();
        for (const auto& c : m_element->children) {
            if (c->name != "ValueIndexed" && c->name != "pValueIndexed") continue;
            const std::string* idx = c->Attribute("Index");
            int64_t i = 0;
            if (!idx || !ParseInt64Text(*idx, i))
                Fail<GenICam::RuntimeException>("<" + c->name + "> needs an integer Index attribute");
            IntRef ref;
            ref.present = true;
            if (c->name == "pValueIndexed")
                ref.linkName = c->TrimmedText();
            else
                ReadIntLiteral(*c, ref.literal);
            m_source.indexed.emplace_back(i, ref);
        }
        ParseIntRef(m_source.fallback, "ValueDefault", "pValueDefault");
    }
    if (!m_source.value.present && m_source.indexName.empty())
        Fail<GenICam::RuntimeException>("integer has no <Value>, <pValue> or <pIndex>");
    for (const XmlElement* e : Props("pValueCopy")) m_source.copyNames.push_back(e->TrimmedText());
    ParseIntRef(m_min, "Min", "pMin");
    ParseIntRef(m_max, "Max", "pMax");
    ParseIntRef(m_inc, "Inc", "pInc");
    ParseRepresentation(*this, m_representation);
    m_unit = PropText("Unit");
}

void IntegerNode::Resolve() {
    Node::Resolve();
    ResolveRef(m_source.value, "pValue");
    if (!m_source.indexName.empty()) {
        m_source.index = LinkNumeric(m_source.indexName, "pIndex");
        for (auto& entry : m_source.indexed) ResolveRef(entry.second, "pValueIndexed");
        ResolveRef(m_source.fallback, "pValueDefault");
    }
    for (const std::string& name : m_source.copyNames) m_source.copies.push_back(LinkNumeric(name, "pValueCopy"));
    ResolveRef(m_min, "pMin");
    ResolveRef(m_max, "pMax");
    ResolveRef(m_inc, "pInc");
}

EAccessMode IntegerNode::BaseAccess() const {
    auto& source = const_cast<ValueSource<int64_t>&>(m_source);
    const IntRef& current = source.Current();
    return current.node ? current.node->Access() : RW;
}

int64_t IntegerNode::ReadInt(bool verify, bool ignoreCache) {
    CheckReadable();
    if (m_valueValid && !ignoreCache) return m_cache;
    const IntRef& current = m_source.Current();
    const int64_t value = current.node ? current.node->ReadInt(verify, ignoreCache) : current.literal;
    if (verify) CheckRange(value);
    if (Cachable()) {
        m_cache = value;
        m_valueValid = true;
    }
    return value;
}

void IntegerNode::CheckRange(int64_t value) {
    const int64_t min = ReadIntMin();
    const int64_t max = ReadIntMax();
    if (value < min)
        Fail<GenICam::OutOfRangeException>("value " + std::to_string(value) + " is below the minimum " +
                                           std::to_string(min));
    if (value > max)
        Fail<GenICam::OutOfRangeException>("value " + std::to_string(value) + " is above the maximum " +
                                           std::to_string(max));
    const int64_t inc = ReadIntInc();
    if (inc > 1 && (static_cast<uint64_t>(value) - static_cast<uint64_t>(min)) % static_cast<uint64_t>(inc) != 0)
        Fail<GenICam::OutOfRangeException>("value " + std::to_string(value) + " is not a step of " +
                                           std::to_string(inc) + " from " + std::to_string(min));
}

void IntegerNode::WriteInt(int64_t value, bool verify) {
    if (verify) {
        CheckWritable();
        CheckRange(value);
    }
    IntRef& current = m_source.Current();
    if (current.node)
        current.node->WriteInt(value, verify);
    else
        current.literal = value;
    for (Node* copy : m_source.copies) copy->WriteInt(value, verify);
    Changed();
}

int64_t IntegerNode::ReadIntMin() {
    if (m_min.present) return RefInt(m_min);
    const IntRef& current = m_source.Current();
    return current.node ? current.node->ReadIntMin() : std::numeric_limits<int64_t>::min();
}

int64_t IntegerNode::ReadIntMax() {
    if (m_max.present) return RefInt(m_max);
    const IntRef& current = m_source.Current();
    return current.node ? current.node->ReadIntMax() : std::numeric_limits<int64_t>::max();
}

int64_t IntegerNode::ReadIntInc() {
    if (m_inc.present) return RefInt(m_inc);
    const IntRef& current = m_source.Current();
    return current.node ? current.node->ReadIntInc() : 1;
}

void IntegerNode::SetValue(int64_t Value, bool Verify) {
    WithLock(m_map, [&] { WriteInt(Value, Verify); });
}

int64_t IntegerNode::GetValue(bool Verify, bool IgnoreCache) {
    return WithLock(m_map, [&] { return ReadInt(Verify, IgnoreCache); });
}

int64_t IntegerNode::GetMin() {
    return WithLock(m_map, [&] { return ReadIntMin(); });
}
int64_t IntegerNode::GetMax() {
    return WithLock(m_map, [&] { return ReadIntMax(); });
}
int64_t IntegerNode::GetInc() {
    return WithLock(m_map, [&] { return ReadIntInc(); });
}

gcstring IntegerNode::ToString(bool Verify, bool IgnoreCache) {
    return FormatInteger(GetValue(Verify, IgnoreCache), m_representation);
}

void IntegerNode::FromString(const gcstring& ValueStr, bool Verify) {
    SetValue(ParseIntegerText(*this, ValueStr), Verify);
}

}  // namespace detail
}  // namespace GenApi
