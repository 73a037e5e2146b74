/*
 * Serves an integer whose value is a literal, another node's value or an entry picked by an index
 * node. Parse records literals and names, Resolve turns the names into nodes, and only then can a
 * value be read. Reads and writes go to whatever m_source.Current() gives at that moment, and
 * verified ones pass CheckRange. m_cache holds the last value while m_valueValid is set. The
 * public value calls take the map's lock and use the unlocked Read and Write methods, which nodes
 * also call on each other.
 */
#include "Internal/IntegerNode.h"

#include "Internal/NodeMapImpl.h"
#include "Internal/NumberText.h"
#include "Internal/ValueText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace GenApi {
namespace detail {

void IntegerNode::Parse() {
    Node::Parse();
    ParseIntRef(m_source.value, "Value", "pValue");
    if (const XmlElement* index = Prop("pIndex")) {
        m_source.indexName = index->TrimmedText();
        // Entries come from the element's own children only, unlike the properties found through
        // Prop, which may be inherited.
        for (const auto& c : m_element->children) {
            if (c->name != "ValueIndexed" && c->name != "pValueIndexed") continue;
            const std::string_view* idx = c->Attribute("Index");
            int64_t i = 0;
            // The index is stored beside its value: a ValueIndexed of 7 with Index 2 becomes the
            // pair (2, 7), and a pValueIndexed keeps the node's name until Resolve.
            if (!idx || !ParseInt64Text(std::string(*idx), i))
                Fail<GenICam::RuntimeException>("<" + std::string(c->name) + "> needs an integer Index attribute");
            IntRef ref;
            ref.present = true;
            if (c->name == "pValueIndexed")
                ref.linkName = c->TrimmedView();
            else
                ReadIntLiteral(*c, ref.literal);
            m_source.indexed.emplace_back(i, ref);
        }
        ParseIntRef(m_source.fallback, "ValueDefault", "pValueDefault");
    }
    // An index node alone is enough, since its entries or the default can supply the value.
    if (!m_source.value.present && m_source.indexName.empty())
        Fail<GenICam::RuntimeException>("integer has no <Value>, <pValue> or <pIndex>");
    for (const XmlElement* e : Props("pValueCopy")) m_source.copyNames.push_back(e->TrimmedText());
    ParseIntRef(m_min, "Min", "pMin");
    ParseIntRef(m_max, "Max", "pMax");
    ParseIntRef(m_inc, "Inc", "pInc");
    ParseRepresentation(*this, m_representation);
    m_unit = Prop("Unit");
    m_validValues.Parse(*this, Prop("ValidValueSet"));
}

void IntegerNode::Resolve() {
    Node::Resolve();
    ResolveRef(m_source.value, "pValue");
    if (!m_source.indexName.empty()) {
        // Linking also makes the index node an input of this one, so that picking another entry
        // invalidates what is cached here.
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
    // Current is not called on a const source, hence the cast in this const method.
    auto& source = const_cast<ValueSource<int64_t>&>(m_source);
    const IntRef& current = source.Current();
    // A literal can be both read and written; a linked value is as accessible as the node that
    // holds it now, which may change with the index.
    return current.node ? current.node->Access() : RW;
}

int64_t IntegerNode::ReadInt(bool verify, bool ignoreCache) {
    // Comes before the look at the cache, so that a cached value is not handed out once the node
    // has become unreadable.
    CheckReadable();
    if (m_valueValid && !ignoreCache) {
        // A verified read checks the cached value too.
        if (verify) CheckRange(m_cache);
        return m_cache;
    }
    const IntRef& current = m_source.Current();
    const int64_t value = current.node ? ReadTarget(*current.node, verify, ignoreCache) : current.literal;
    // Checked before it is cached, so that a value that fails is not kept.
    if (verify) CheckRange(value);
    if (Cachable()) {
        m_cache = value;
        m_valueValid = true;
    }
    return value;
}

// A float target is rounded with halves going away from zero: 2.5 reads as 3 and -2.5 as -3. One
// outside the 64-bit range fails in WholeValue.
int64_t IntegerNode::ReadTarget(Node& target, bool verify, bool ignoreCache) {
    // A floating target's value must be a 64-bit integer when rounded.
    if (target.IsFloatValued()) return WholeValue(target.ReadFloat(verify, ignoreCache));
    return target.ReadInt(verify, ignoreCache);
}

void IntegerNode::CheckRange(int64_t value) {
    // The node's own list decides alone; its limits and increment are not consulted here.
    if (!m_validValues.Empty()) {
        m_validValues.Check(*this, value);
        return;
    }
    const int64_t min = ReadIntMin();
    const int64_t max = ReadIntMax();
    int64_autovector_t inherited;
    // Fetched without bounds, because the limits are tested first: a value beyond them is then
    // reported as out of range and not as missing from the list.
    const bool listed = ValidValueList(inherited, false);
    if (value < min)
        Fail<GenICam::OutOfRangeException>("value " + std::to_string(value) + " is below the minimum " +
                                           std::to_string(min));
    if (value > max)
        Fail<GenICam::OutOfRangeException>("value " + std::to_string(value) + " is above the maximum " +
                                           std::to_string(max));
    if (listed) {
        ValidValues::Check(*this, inherited, value);
        return;
    }
    const int64_t inc = ReadIntInc();
    // Keeps the remainder below from dividing by zero, and a negative step from turning into a
    // huge unsigned one.
    if (inc <= 0) Fail<GenICam::LogicalErrorException>("increment " + std::to_string(inc) + " is not positive");
    // The distance is taken unsigned, since value - min can overflow int64_t when min is near the
    // lower extreme; value >= min holds by now. With min 10 and step 4, 18 passes (8 % 4 = 0) and
    // 19 fails (9 % 4 = 1).
    if (inc > 1 && (static_cast<uint64_t>(value) - static_cast<uint64_t>(min)) % static_cast<uint64_t>(inc) != 0)
        Fail<GenICam::OutOfRangeException>("value " + std::to_string(value) + " is not a step of " +
                                           std::to_string(inc) + " from " + std::to_string(min));
}

void IntegerNode::WriteInt(int64_t value, bool verify) {
    if (verify) {
        CheckWritable();
        CheckRange(value);
    }
    // A reference and not a copy: a literal is its own storage, and the write below replaces it.
    IntRef& current = m_source.Current();
    if (current.node)
        current.node->WriteInt(value, verify);
    else
        current.literal = value;
    for (Node* copy : m_source.copies) copy->WriteInt(value, verify);
    // Comes before the cache is filled, so that a drop of caches brought on by the change does not
    // discard the value just written.
    Changed();
    // The written value stays cached as long as the node holding it keeps it.
    if (!current.node) {
        m_cache = value;
        m_valueValid = Cachable();
    } else if (TargetKeepsValue(*current.node)) {
        // Taken from the target, whose cache is valid at this point, and not from the argument: a
        // float target may hold something other than what was asked for.
        m_cache = ReadTarget(*current.node, false, false);
        m_valueValid = true;
    }
}

// The integer limits within a float target's range.
int64_t IntegerNode::ReadIntMin() {
    if (m_min.present) return RefInt(m_min);
    const IntRef& current = m_source.Current();
    if (!current.node) return std::numeric_limits<int64_t>::min();
    // Rounded up, since a minimum of 0.5 admits 1 as the first integer and not 0.
    if (current.node->IsFloatValued()) return WholeLimit(std::ceil(current.node->ReadFloatMin()));
    return current.node->ReadIntMin();
}

int64_t IntegerNode::ReadIntMax() {
    if (m_max.present) return RefInt(m_max);
    const IntRef& current = m_source.Current();
    if (!current.node) return std::numeric_limits<int64_t>::max();
    // Rounded down: a maximum of 9.7 gives 9.
    if (current.node->IsFloatValued()) return WholeLimit(std::floor(current.node->ReadFloatMax()));
    return current.node->ReadIntMax();
}

// With an index node there is no single target, so the unit is then empty unless the integer names
// its own.
std::string IntegerNode::UnitOf() const {
    if (m_unit) return m_unit->TrimmedText();
    return Target() ? Target()->UnitOf() : std::string();
}

ERepresentation IntegerNode::RepresentationOf() const {
    if (m_representation != _UndefinedRepresentation) return m_representation;
    const ERepresentation inherited = Target() ? Target()->RepresentationOf() : _UndefinedRepresentation;
    return inherited == _UndefinedRepresentation ? PureNumber : inherited;
}

int64_t IntegerNode::ReadIntInc() {
    if (m_inc.present) return RefInt(m_inc);
    const IntRef& current = m_source.Current();
    if (!current.node) return 1;
    if (!current.node->IsFloatValued()) return current.node->ReadIntInc();
    // A floating increment in whole steps, at least 1; none gives 1.
    const double inc = current.node->ReadFloatInc();
    // An increment of 0.4 rounds to 0 and is raised to 1, while 2.6 becomes 3. Zero is how a float
    // node says that it has no increment.
    return inc > 0.0 ? std::max<int64_t>(1, WholeValue(inc)) : 1;
}

void IntegerNode::SetValue(int64_t Value, bool Verify) {
    WithLock(m_map, [&] {
        WriteInt(Value, Verify);
        CheckWriteError(Verify);
    });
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

bool IntegerNode::HasValidValueList() {
    if (!m_validValues.Empty()) return true;
    Node* target = m_source.Current().node;
    return target && target->HasValidValueList();
}

bool IntegerNode::ValidValueList(int64_autovector_t& out, bool bounded) {
    if (!m_validValues.Empty()) {
        out = bounded ? m_validValues.List(ReadIntMin(), ReadIntMax(), true) : m_validValues.List(0, 0, false);
        return true;
    }
    Node* target = m_source.Current().node;
    if (!target || !target->ValidValueList(out, bounded)) return false;
    // The target has applied only its own limits, so this node's are applied again: 1, 2, 4, 8
    // under a Max of 4 leaves 1, 2, 4.
    if (bounded) ValidValues::Bound(out, ReadIntMin(), ReadIntMax());
    return true;
}

EIncMode IntegerNode::GetIncMode() {
    return WithLock(m_map, [&] { return HasValidValueList() ? listIncrement : fixedIncrement; });
}

int64_autovector_t IntegerNode::GetListOfValidValues(bool Bounded) {
    return WithLock(m_map, [&] {
        int64_autovector_t values;
        // The result is not needed: without a list the vector stays empty.
        ValidValueList(values, Bounded);
        return values;
    });
}

gcstring IntegerNode::ToString(bool Verify, bool IgnoreCache) {
    return FormatInteger(GetValue(Verify, IgnoreCache), RepresentationOf());
}

void IntegerNode::FromString(const gcstring& ValueStr, bool Verify) {
    SetValue(ParseIntegerText(*this, ValueStr), Verify);
}

}  // namespace detail
}  // namespace GenApi
