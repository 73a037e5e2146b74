/*
 * Implements a floating-point feature whose value comes from a literal, a linked node or a source
 * picked by an index. Parse records literals and link names, and Resolve must follow to turn the
 * names into nodes before a value is used. Reads, writes, access and default limits then go
 * through m_source.Current(), so they follow the selected source. The public value calls run the
 * internal Read and Write methods inside WithLock.
 */
#include "Internal/FloatNode.h"

#include "Internal/NodeMapImpl.h"
#include "Internal/NumberText.h"
#include "Internal/ValueText.h"

#include <cfloat>
#include <cmath>

namespace GenApi {
namespace detail {

void FloatNode::Parse() {
    Node::Parse();
    ParseFloatRef(m_source.value, "Value", "pValue");
    // With an index, each child entry pairs an integer Index attribute with either a literal or a
    // link name. The default reference is parsed only in this case.
    if (const XmlElement* index = Prop("pIndex")) {
        m_source.indexName = index->TrimmedText();
        for (const auto& c : m_element->children) {
            if (c->name != "ValueIndexed" && c->name != "pValueIndexed") continue;
            const std::string_view* idx = c->Attribute("Index");
            int64_t i = 0;
            // A missing attribute and one that is not an integer are treated alike: both abort
            // parsing of the node.
            if (!idx || !ParseInt64Text(std::string(*idx), i))
                Fail<GenICam::RuntimeException>("<" + std::string(c->name) + "> needs an integer Index attribute");
            FloatRef ref;
            ref.present = true;
            if (c->name == "pValueIndexed")
                ref.linkName = c->TrimmedView();
            else
                ReadFloatLiteral(*c, ref.literal);
            m_source.indexed.emplace_back(i, ref);
        }
        ParseFloatRef(m_source.fallback, "ValueDefault", "pValueDefault");
    }
    // An index alone is enough; without one, a direct value or link is required.
    if (!m_source.value.present && m_source.indexName.empty())
        Fail<GenICam::RuntimeException>("float has no <Value>, <pValue> or <pIndex>");
    for (const XmlElement* e : Props("pValueCopy")) m_source.copyNames.push_back(e->TrimmedText());
    ParseFloatRef(m_min, "Min", "pMin");
    ParseFloatRef(m_max, "Max", "pMax");
    ParseFloatRef(m_inc, "Inc", "pInc");
    ParseRepresentation(*this, m_representation);
    m_unit = Prop("Unit");
    ParseEnumProp<EDisplayNotation>("DisplayNotation", m_notation,
                                    {{"Automatic", fnAutomatic}, {"Fixed", fnFixed}, {"Scientific", fnScientific}});
    m_precision = IntProp("DisplayPrecision", 6);
}

void FloatNode::Resolve() {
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

// Access is that of the selected source, so it can change with the index; a literal source gives
// RW. The const_cast lets this const method call Current() on the member. Copy targets are not
// consulted.
EAccessMode FloatNode::BaseAccess() const {
    auto& source = const_cast<ValueSource<double>&>(m_source);
    const FloatRef& current = source.Current();
    return current.node ? current.node->Access() : RW;
}

double FloatNode::ReadFloat(bool verify, bool ignoreCache) {
    CheckReadable();
    if (m_valueValid && !ignoreCache) {
        // A verified read checks the cached value too.
        if (verify) CheckRange(m_cache);
        return m_cache;
    }
    const FloatRef& current = m_source.Current();
    const double value = current.node ? current.node->ReadFloat(verify, ignoreCache) : current.literal;
    // A value out of range throws here, before it can enter the cache.
    if (verify) CheckRange(value);
    if (Cachable()) {
        m_cache = value;
        m_valueValid = true;
    }
    return value;
}

int64_t FloatNode::ReadInt(bool verify, bool ignoreCache) { return WholeValue(ReadFloat(verify, ignoreCache)); }

// Both limits are inclusive: with a range of 0 to 10, 10 passes and 10.5 throws. The increment
// plays no part. The limits are read anew on each call, as they may come from other nodes.
void FloatNode::CheckRange(double value) {
    const double min = ReadFloatMin();
    const double max = ReadFloatMax();
    if (value < min)
        Fail<GenICam::OutOfRangeException>("value " + FormatDouble(value) + " is below the minimum " +
                                           FormatDouble(min));
    if (value > max)
        Fail<GenICam::OutOfRangeException>("value " + FormatDouble(value) + " is above the maximum " +
                                           FormatDouble(max));
}

void FloatNode::WriteFloat(double value, bool verify) {
    if (verify) {
        CheckWritable();
        CheckRange(value);
    }
    // This must be a reference, since a literal source is overwritten in place. With an index,
    // only the selected literal changes and the others keep their values.
    FloatRef& current = m_source.Current();
    if (current.node)
        current.node->WriteFloat(value, verify);
    else
        current.literal = value;
    // Each copy target receives the same value and verify flag, after the main source has been
    // written.
    for (Node* copy : m_source.copies) copy->WriteFloat(value, verify);
    Changed();
    // The written value stays cached as long as the node holding it keeps it.
    if (!current.node) {
        m_cache = value;
        m_valueValid = Cachable();
    } else if (TargetKeepsValue(*current.node)) {
        // Reads back what the holder now has, because it may not keep the double exactly. A 4-byte
        // float register given 0.1 yields about 0.100000001, and that is the value to cache.
        m_cache = current.node->ReadFloat(false, false);
        m_valueValid = true;
    }
}

// The node's own minimum wins, then the limit of the selected source, with an integer source's
// limit converted to double. A literal source without a minimum is bounded only by the double
// type. ReadFloatMax mirrors this.
double FloatNode::ReadFloatMin() {
    if (m_min.present) return RefFloat(m_min);
    const FloatRef& current = m_source.Current();
    if (current.node && current.node->IsFloatValued()) return current.node->ReadFloatMin();
    if (current.node) return static_cast<double>(current.node->ReadIntMin());
    return -DBL_MAX;
}

double FloatNode::ReadFloatMax() {
    if (m_max.present) return RefFloat(m_max);
    const FloatRef& current = m_source.Current();
    if (current.node && current.node->IsFloatValued()) return current.node->ReadFloatMax();
    if (current.node) return static_cast<double>(current.node->ReadIntMax());
    return DBL_MAX;
}

// Zero stands for no increment, matching HasInc() returning false.
double FloatNode::ReadFloatInc() { return m_inc.present ? RefFloat(m_inc) : 0.0; }

// An indexed feature has no Target(), so without a unit of its own it reports an empty string.
std::string FloatNode::UnitOf() const {
    if (m_unit) return m_unit->TrimmedText();
    return Target() ? Target()->UnitOf() : std::string();
}

// Tries the node's own setting, then the target's, and settles on PureNumber when both are
// undefined, so callers never get the undefined value.
ERepresentation FloatNode::RepresentationOf() const {
    if (m_representation != _UndefinedRepresentation) return m_representation;
    const ERepresentation inherited = Target() ? Target()->RepresentationOf() : _UndefinedRepresentation;
    return inherited == _UndefinedRepresentation ? PureNumber : inherited;
}

// CheckWriteError runs in the same WithLock call as the write it follows.
void FloatNode::SetValue(double Value, bool Verify) {
    WithLock(m_map, [&] {
        WriteFloat(Value, Verify);
        CheckWriteError(Verify);
    });
}

double FloatNode::GetValue(bool Verify, bool IgnoreCache) {
    return WithLock(m_map, [&] { return ReadFloat(Verify, IgnoreCache); });
}

double FloatNode::GetMin() {
    return WithLock(m_map, [&] { return ReadFloatMin(); });
}
double FloatNode::GetMax() {
    return WithLock(m_map, [&] { return ReadFloatMax(); });
}
double FloatNode::GetInc() {
    return WithLock(m_map, [&] { return ReadFloatInc(); });
}

gcstring FloatNode::ToString(bool Verify, bool IgnoreCache) { return FormatDouble(GetValue(Verify, IgnoreCache)); }

// The text is parsed first, then takes the same path as a numeric write, including its range check
// when Verify is set.
void FloatNode::FromString(const gcstring& ValueStr, bool Verify) { SetValue(ParseFloatText(*this, ValueStr), Verify); }

}  // namespace detail
}  // namespace GenApi
