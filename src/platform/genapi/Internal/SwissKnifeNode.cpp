/*
 * Computes read-only values from a formula, once in floating point and once in 64-bit integers.
 * Parse reads the symbols and compiles the formula, Resolve links the symbols and checks the
 * formula against them, and reads then evaluate it or return the cached result. GetValue takes the
 * node map's lock and calls ReadFloat or ReadInt, which take none themselves.
 */
#include "Internal/SwissKnifeNode.h"

#include "Internal/NodeMapImpl.h"
#include "Internal/NumberText.h"
#include "Internal/ValueText.h"

#include <cfloat>
#include <cmath>
#include <limits>

namespace GenApi {
namespace detail {

// ------------------------------------------------------------------ float

SwissKnifeNode::SwissKnifeNode(NodeMapImpl& map, const XmlElement& element, const XmlElement* inherited,
                               std::string name)
    : ValueNode(map, element, inherited, std::move(name)), m_symbols(*this, Formula::Mode::Float) {}

void SwissKnifeNode::Parse() {
    Node::Parse();
    m_symbols.Parse();
    const XmlElement* formula = Prop("Formula");
    if (!formula) Fail<GenICam::RuntimeException>("swiss knife has no <Formula>");
    // Compiled through m_symbols, so the symbols have to be parsed first.
    m_formula = m_symbols.Compile(formula->TrimmedText(), "Formula");
    ParseRepresentation(*this, m_representation);
    m_unit = PropText("Unit");
    ParseEnumProp<EDisplayNotation>("DisplayNotation", m_notation,
                                    {{"Automatic", fnAutomatic}, {"Fixed", fnFixed}, {"Scientific", fnScientific}});
    m_precision = IntProp("DisplayPrecision", 6);
}

void SwissKnifeNode::Resolve() {
    Node::Resolve();
    m_symbols.Resolve();
    m_symbols.Check(*m_formula, {});
}

double SwissKnifeNode::ReadFloat(bool, bool ignoreCache) {
    CheckReadable();
    // A cached result skips evaluation, but not the readability check above it.
    if (m_valueValid && !ignoreCache) return m_cache;
    const double value = m_symbols.Evaluate(*m_formula).AsFloat();
    // A read that ignores the cache still refreshes it here, so later reads see the newer value.
    if (Cachable()) {
        m_cache = value;
        m_valueValid = true;
    }
    return value;
}

int64_t SwissKnifeNode::ReadInt(bool verify, bool ignoreCache) {
    const double v = ReadFloat(verify, ignoreCache);
    // Written as a negated range test so that NaN, which fails every comparison, is refused too.
    // The lower bound is -2^63, which fits an int64_t; the upper is 2^63, which does not, hence
    // the strict comparison.
    if (!(v >= -9.2233720368547758e18 && v < 9.2233720368547758e18))
        Fail<GenICam::OutOfRangeException>("value does not fit a 64-bit integer");
    // Rounds to nearest, with halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    return static_cast<int64_t>(std::llround(v));
}

void SwissKnifeNode::SetValue(double, bool) { Fail<GenICam::AccessException>("a swiss knife is read-only"); }

double SwissKnifeNode::GetValue(bool Verify, bool IgnoreCache) {
    return WithLock(m_map, [&] { return ReadFloat(Verify, IgnoreCache); });
}

// No range is worked out from the formula, so the limits are those of the type.
double SwissKnifeNode::GetMin() { return -DBL_MAX; }
double SwissKnifeNode::GetMax() { return DBL_MAX; }

gcstring SwissKnifeNode::ToString(bool Verify, bool IgnoreCache) { return FormatDouble(GetValue(Verify, IgnoreCache)); }

void SwissKnifeNode::FromString(const gcstring&, bool) { Fail<GenICam::AccessException>("a swiss knife is read-only"); }

// ------------------------------------------------------------------ integer

IntSwissKnifeNode::IntSwissKnifeNode(NodeMapImpl& map, const XmlElement& element, const XmlElement* inherited,
                                     std::string name)
    : ValueNode(map, element, inherited, std::move(name)), m_symbols(*this, Formula::Mode::Integer) {
    // Set in the constructor so that it is in force before Parse compiles any formula.
    m_symbols.RefuseFloatingFunctions();
}

void IntSwissKnifeNode::Parse() {
    Node::Parse();
    m_symbols.Parse();
    const XmlElement* formula = Prop("Formula");
    if (!formula) Fail<GenICam::RuntimeException>("swiss knife has no <Formula>");
    m_formula = m_symbols.Compile(formula->TrimmedText(), "Formula");
    ParseRepresentation(*this, m_representation);
    m_unit = PropText("Unit");
}

void IntSwissKnifeNode::Resolve() {
    Node::Resolve();
    m_symbols.Resolve();
    m_symbols.Check(*m_formula, {});
}

int64_t IntSwissKnifeNode::ReadInt(bool, bool ignoreCache) {
    CheckReadable();
    if (m_valueValid && !ignoreCache) return m_cache;
    // Takes the integer member directly, without conversion, because the symbols were set up in
    // integer mode.
    const int64_t value = m_symbols.Evaluate(*m_formula).i;
    if (Cachable()) {
        m_cache = value;
        m_valueValid = true;
    }
    return value;
}

void IntSwissKnifeNode::SetValue(int64_t, bool) { Fail<GenICam::AccessException>("a swiss knife is read-only"); }

int64_t IntSwissKnifeNode::GetValue(bool Verify, bool IgnoreCache) {
    return WithLock(m_map, [&] { return ReadInt(Verify, IgnoreCache); });
}

int64_t IntSwissKnifeNode::GetMin() { return std::numeric_limits<int64_t>::min(); }
int64_t IntSwissKnifeNode::GetMax() { return std::numeric_limits<int64_t>::max(); }

gcstring IntSwissKnifeNode::ToString(bool Verify, bool IgnoreCache) {
    // The representation shapes the text alone; the value read is the same for each of them.
    return FormatInteger(GetValue(Verify, IgnoreCache), m_representation);
}

void IntSwissKnifeNode::FromString(const gcstring&, bool) {
    Fail<GenICam::AccessException>("a swiss knife is read-only");
}

}  // namespace detail
}  // namespace GenApi
