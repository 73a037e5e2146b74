/*
 * Presents a numeric target node in other terms: reads pass the target's value through
 * FormulaFrom, and writes pass the new value through FormulaTo and on to the target. Conversion
 * holds the compiled formulas, the slope and the derivation of limits; the floating and the
 * integer converter each own one and add their cache and range checks. Parse must run before
 * Resolve, which links the target that later reads, writes and limits dereference without a null
 * check. SetValue, GetValue, GetMin and GetMax take the node map's lock and call the unlocked Read
 * and Write methods.
 */
#include "Internal/ConverterNode.h"

#include "Internal/NodeMapImpl.h"
#include "Internal/NumberText.h"
#include "Internal/ValueText.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace GenApi {
namespace detail {

namespace {
// The target's kind, not the converter's, decides what the formula is given. An integer stays an
// integer, because a double cannot hold every value beyond 2^53.
FormulaValue TargetValue(Node& target, bool verify, bool ignoreCache) {
    if (target.IsFloatValued()) return FormulaValue::FromFloat(target.ReadFloat(verify, ignoreCache));
    return FormulaValue::FromInt(target.ReadInt(verify, ignoreCache));
}

// The kind of the formula's result, not of the target, picks the call: a floating result reaches
// even an integer target through WriteFloat, which leaves the rounding to that target.
void WriteTarget(Node& target, const FormulaValue& value, bool verify) {
    if (value.isFloat)
        target.WriteFloat(value.f, verify);
    else
        target.WriteInt(value.i, verify);
}

int64_t ClampToInt(double v) {
    if (!(v > -9.2233720368547758e18)) return std::numeric_limits<int64_t>::min();
    if (!(v < 9.2233720368547758e18)) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(std::llround(v));
}

int64_t ClampToInt(const FormulaValue& v) { return v.isFloat ? ClampToInt(v.f) : v.i; }

// Two integers are compared exactly; as doubles, neighbours such as 2^53 and 2^53 + 1 would look
// equal.
bool Less(const FormulaValue& a, const FormulaValue& b) {
    if (!a.isFloat && !b.isFloat) return a.i < b.i;
    return a.AsFloat() < b.AsFloat();
}

std::string UnitOrTargets(const XmlElement* own, const Node& target) {
    return own ? own->TrimmedText() : target.UnitOf();
}

// The converter's own setting wins, then the target's, then PureNumber, so
// _UndefinedRepresentation is never returned.
ERepresentation RepresentationOrTargets(ERepresentation own, const Node& target) {
    if (own != _UndefinedRepresentation) return own;
    const ERepresentation inherited = target.RepresentationOf();
    return inherited == _UndefinedRepresentation ? PureNumber : inherited;
}
}  // namespace

// ------------------------------------------------------------------ conversion

void Conversion::Parse() {
    m_symbols.Parse();
    const XmlElement* from = m_owner.Element().Child("FormulaFrom");
    const XmlElement* to = m_owner.Element().Child("FormulaTo");
    if (!from || !to) m_owner.Fail<GenICam::RuntimeException>("converter needs <FormulaFrom> and <FormulaTo>");
    m_from = m_symbols.Compile(from->TrimmedText(), "FormulaFrom");
    m_to = m_symbols.Compile(to->TrimmedText(), "FormulaTo");
    const XmlElement* target = m_owner.Element().Child("pValue");
    if (!target) m_owner.Fail<GenICam::RuntimeException>("converter has no <pValue>");
    m_targetName = target->TrimmedText();
    // The slope only matters to Range: Increasing and Decreasing fix which target limit becomes
    // the minimum, Automatic compares the converted limits, and Varying gives up on deriving them.
    if (const XmlElement* slope = m_owner.Element().Child("Slope")) {
        const std::string s = slope->TrimmedText();
        if (s == "Increasing")
            m_slope = Increasing;
        else if (s == "Decreasing")
            m_slope = Decreasing;
        else if (s == "Varying")
            m_slope = Varying;
        else if (s == "Automatic")
            m_slope = Automatic;
        else
            m_owner.Fail<GenICam::RuntimeException>("invalid value '" + s + "' of <Slope>");
    }
}

void Conversion::Resolve(Node*) {
    m_symbols.Resolve();
    // The names cross over: FormulaFrom computes from the target's value, called TO, while
    // FormulaTo computes from the value being written, called FROM.
    m_symbols.Check(*m_from, {"TO"});
    m_symbols.Check(*m_to, {"FROM"});
}

// The converted value of a limit of the target. An integer formula that
// wraps around on a limit near the 64-bit extremes gives the saturated value
// instead: the same formula evaluated on floating values shows where the true
// result lies.
FormulaValue Conversion::ConvertedLimit(const FormulaValue& limit) const {
    const FormulaValue exact = From(limit);
    if (exact.isFloat || limit.isFloat) return exact;
    const FormulaValue approximate = From(FormulaValue::FromFloat(static_cast<double>(limit.i)));
    const double a = approximate.AsFloat();
    // A gap of up to 1 plus a billionth of the result is put down to lost fractions and double
    // rounding, and the exact value stands. A larger gap means wrapping: TO * 2 on
    // 9223372036854775807 wraps to -2 while the floating result is about 1.8e19, so the latter is
    // returned and ReadIntMax clamps it to the 64-bit maximum.
    if (!std::isfinite(a) || std::fabs(a - static_cast<double>(exact.i)) <= 1.0 + 1e-9 * std::fabs(a)) return exact;
    return approximate;
}

void Conversion::Range(Node& target, FormulaValue& min, FormulaValue& max) const {
    // A formula that is not monotonic maps the target's limits anywhere: the
    // feature's range stays open and the target checks what is written.
    min = FormulaValue::FromFloat(-DBL_MAX);
    max = FormulaValue::FromFloat(DBL_MAX);
    if (m_slope == Varying) return;
    FormulaValue lo, hi;
    // The target's limits are read outside the try below, so a failure to read them reaches the
    // caller; only a failing conversion leaves the range open.
    if (target.IsFloatValued()) {
        lo = FormulaValue::FromFloat(target.ReadFloatMin());
        hi = FormulaValue::FromFloat(target.ReadFloatMax());
    } else {
        lo = FormulaValue::FromInt(target.ReadIntMin());
        hi = FormulaValue::FromInt(target.ReadIntMax());
    }
    FormulaValue a, b;
    // Both limits go into locals first: if the second conversion raises, min and max are still the
    // open range and not half narrowed.
    try {
        a = ConvertedLimit(lo);
        b = ConvertedLimit(hi);
    } catch (const GenICam::GenericException&) {
        // Formulas that cannot take the extremes leave the range open.
        return;
    }
    // A falling formula swaps the ends: 100 - TO over a target range of 0 to 10 gives a = 100 and
    // b = 90, so the range is 90 to 100. Equal ends count as ascending. Only the two ends are
    // looked at, so a formula that turns between them has to be declared Varying.
    const bool ascending = m_slope == Increasing || (m_slope != Decreasing && !Less(b, a));
    min = ascending ? a : b;
    max = ascending ? b : a;
}

// ------------------------------------------------------------------ float

ConverterNode::ConverterNode(NodeMapImpl& map, const XmlElement& element, const XmlElement* inherited, std::string name)
    : ValueNode(map, element, inherited, std::move(name)), m_conversion(*this, Formula::Mode::Float) {}

void ConverterNode::Parse() {
    Node::Parse();
    m_conversion.Parse();
    ParseRepresentation(*this, m_representation);
    m_unit = Prop("Unit");
    ParseEnumProp<EDisplayNotation>("DisplayNotation", m_notation,
                                    {{"Automatic", fnAutomatic}, {"Fixed", fnFixed}, {"Scientific", fnScientific}});
    m_precision = IntProp("DisplayPrecision", 6);
}

void ConverterNode::Resolve() {
    Node::Resolve();
    m_target = LinkNumeric(m_conversion.TargetName(), "pValue");
    m_conversion.Resolve(m_target);
}

double ConverterNode::ReadFloat(bool verify, bool ignoreCache) {
    CheckReadable();
    // Readability is checked even when the cache answers. With ignoreCache the request goes on to
    // the target as well, and the fresh result still replaces m_cache.
    if (m_valueValid && !ignoreCache) return m_cache;
    const double value = m_conversion.From(TargetValue(*m_target, verify, ignoreCache)).AsFloat();
    if (Cachable()) {
        m_cache = value;
        m_valueValid = true;
    }
    return value;
}

int64_t ConverterNode::ReadInt(bool verify, bool ignoreCache) { return ClampToInt(ReadFloat(verify, ignoreCache)); }

void ConverterNode::WriteFloat(double value, bool verify) {
    // The range test is in the converter's own units, before FormulaTo; the target gets the same
    // verify flag for its own checks on the converted value.
    if (verify) {
        CheckWritable();
        if (value < ReadFloatMin() || value > ReadFloatMax())
            Fail<GenICam::OutOfRangeException>("value " + FormatDouble(value) + " is out of range");
    }
    // The value is not put into m_cache, because the target may hold something slightly different
    // after rounding; it has to come back through FormulaFrom.
    WriteTarget(*m_target, m_conversion.To(FormulaValue::FromFloat(value)), verify);
    Changed();
}

double ConverterNode::ReadFloatMin() {
    // Range yields both limits at once and nothing is kept here, so each call converts the
    // target's limits anew.
    FormulaValue min, max;
    m_conversion.Range(*m_target, min, max);
    return min.AsFloat();
}

double ConverterNode::ReadFloatMax() {
    FormulaValue min, max;
    m_conversion.Range(*m_target, min, max);
    return max.AsFloat();
}

std::string ConverterNode::UnitOf() const { return UnitOrTargets(m_unit, *m_target); }

ERepresentation ConverterNode::RepresentationOf() const { return RepresentationOrTargets(m_representation, *m_target); }

void ConverterNode::SetValue(double Value, bool Verify) {
    // The write and the error check share one lock, so no other thread's locked write can come
    // between them.
    WithLock(m_map, [&] {
        WriteFloat(Value, Verify);
        CheckWriteError(Verify);
    });
}

double ConverterNode::GetValue(bool Verify, bool IgnoreCache) {
    return WithLock(m_map, [&] { return ReadFloat(Verify, IgnoreCache); });
}

double ConverterNode::GetMin() {
    return WithLock(m_map, [&] { return ReadFloatMin(); });
}
double ConverterNode::GetMax() {
    return WithLock(m_map, [&] { return ReadFloatMax(); });
}

gcstring ConverterNode::ToString(bool Verify, bool IgnoreCache) { return FormatDouble(GetValue(Verify, IgnoreCache)); }

void ConverterNode::FromString(const gcstring& ValueStr, bool Verify) {
    SetValue(ParseFloatText(*this, ValueStr), Verify);
}

// ------------------------------------------------------------------ integer

IntConverterNode::IntConverterNode(NodeMapImpl& map, const XmlElement& element, const XmlElement* inherited,
                                   std::string name)
    : ValueNode(map, element, inherited, std::move(name)), m_conversion(*this, Formula::Mode::Integer) {}

void IntConverterNode::Parse() {
    Node::Parse();
    m_conversion.Parse();
    ParseRepresentation(*this, m_representation);
    m_unit = Prop("Unit");
    m_validValues.Parse(*this, Prop("ValidValueSet"));
}

void IntConverterNode::Resolve() {
    Node::Resolve();
    m_target = LinkNumeric(m_conversion.TargetName(), "pValue");
    m_conversion.Resolve(m_target);
}

int64_t IntConverterNode::ReadInt(bool verify, bool ignoreCache) {
    CheckReadable();
    if (m_valueValid && !ignoreCache) return m_cache;
    const int64_t value = m_conversion.From(TargetValue(*m_target, verify, ignoreCache)).i;
    if (Cachable()) {
        m_cache = value;
        m_valueValid = true;
    }
    return value;
}

void IntConverterNode::WriteInt(int64_t value, bool verify) {
    if (verify) {
        CheckWritable();
        int64_autovector_t listed;
        // The list is taken unbounded, so a listed value outside the current limits is left to the
        // range test below.
        if (ValidValueList(listed, false)) ValidValues::Check(*this, listed, value);
        if (value < ReadIntMin() || value > ReadIntMax())
            Fail<GenICam::OutOfRangeException>("value " + std::to_string(value) + " is out of range");
    }
    WriteTarget(*m_target, m_conversion.To(FormulaValue::FromInt(value)), verify);
    Changed();
}

int64_t IntConverterNode::ReadIntMin() {
    FormulaValue min, max;
    m_conversion.Range(*m_target, min, max);
    // Clamping turns an open range of plus or minus DBL_MAX, as a Varying slope gives, into the
    // 64-bit extremes, and does the same for limits that ConvertedLimit returned as floating
    // values.
    return ClampToInt(min);
}

int64_t IntConverterNode::ReadIntMax() {
    FormulaValue min, max;
    m_conversion.Range(*m_target, min, max);
    return ClampToInt(max);
}

std::string IntConverterNode::UnitOf() const { return UnitOrTargets(m_unit, *m_target); }

ERepresentation IntConverterNode::RepresentationOf() const {
    return RepresentationOrTargets(m_representation, *m_target);
}

bool IntConverterNode::HasValidValueList() { return !m_validValues.Empty() || m_target->HasValidValueList(); }

// Fills out and returns true when there is a list; the converter's own <ValidValueSet> hides the
// target's. On false, out is left as it was.
bool IntConverterNode::ValidValueList(int64_autovector_t& out, bool bounded) {
    if (!m_validValues.Empty()) {
        out = bounded ? m_validValues.List(ReadIntMin(), ReadIntMax(), true) : m_validValues.List(0, 0, false);
        return true;
    }
    int64_autovector_t targets;
    if (!m_target->ValidValueList(targets, bounded)) return false;
    // The target's values as this converter shows them, in ascending order.
    out.clear();
    for (int64_t v : targets) out.push_back(ClampToInt(m_conversion.From(FormulaValue::FromInt(v))));
    // A falling formula reverses the order, and several target values can land on one: TO >> 1
    // turns 2, 3, 8 into 1, 1, 4, listed as 1, 4. Sorting must come first, as std::unique drops
    // only neighbouring duplicates.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return true;
}

EIncMode IntConverterNode::GetIncMode() {
    return WithLock(m_map, [&] { return HasValidValueList() ? listIncrement : fixedIncrement; });
}

int64_autovector_t IntConverterNode::GetListOfValidValues(bool Bounded) {
    return WithLock(m_map, [&] {
        int64_autovector_t values;
        // The result is ignored on purpose: without a list, values simply stays empty.
        ValidValueList(values, Bounded);
        return values;
    });
}

void IntConverterNode::SetValue(int64_t Value, bool Verify) {
    WithLock(m_map, [&] {
        WriteInt(Value, Verify);
        CheckWriteError(Verify);
    });
}

int64_t IntConverterNode::GetValue(bool Verify, bool IgnoreCache) {
    return WithLock(m_map, [&] { return ReadInt(Verify, IgnoreCache); });
}

int64_t IntConverterNode::GetMin() {
    return WithLock(m_map, [&] { return ReadIntMin(); });
}
int64_t IntConverterNode::GetMax() {
    return WithLock(m_map, [&] { return ReadIntMax(); });
}

gcstring IntConverterNode::ToString(bool Verify, bool IgnoreCache) {
    // A converter without its own representation prints its value in the target's.
    return FormatInteger(GetValue(Verify, IgnoreCache), RepresentationOf());
}

void IntConverterNode::FromString(const gcstring& ValueStr, bool Verify) {
    SetValue(ParseIntegerText(*this, ValueStr), Verify);
}

}  // namespace detail
}  // namespace GenApi
