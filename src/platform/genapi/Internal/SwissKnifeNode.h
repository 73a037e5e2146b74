/*
 * Two node types that share one design: a FormulaSymbols member supplies the variables, a compiled
 * formula gives the value, and a cache member keeps the last result. Access follows the variables,
 * while writes through SetValue or FromString raise AccessException. Parse and Resolve must both
 * have run before a value is read.
 */
#pragma once
// <SwissKnife> (float) and <IntSwissKnife> (64-bit integer): read-only values
// computed by a <Formula> over variables, constants and expressions. An
// IntSwissKnife's formulas may not call floating-point functions (SIN, SQRT,
// ...): such a description does not load.

#include "Formula.h"
#include "Internal/FormulaSymbols.h"
#include "Internal/Node.h"

#include <memory>

namespace GenApi {
namespace detail {

// The floating-point variant. It can also be read as an integer, by rounding.
class SwissKnifeNode : public ValueNode<IFloat> {
public:
    SwissKnifeNode(NodeMapImpl& map, const XmlElement& element, const XmlElement* inherited, std::string name);

    void Parse() override;
    void Resolve() override;

    bool IsNumeric() const override { return true; }
    bool IsFloatValued() const override { return true; }
    double ReadFloat(bool verify, bool ignoreCache) override;
    // Rounds the float result and raises OutOfRangeException for NaN or a value outside the
    // int64_t range.
    int64_t ReadInt(bool verify, bool ignoreCache) override;

    // IFloat
    void SetValue(double Value, bool Verify = true) override;
    double GetValue(bool Verify = false, bool IgnoreCache = false) override;
    double GetMin() override;
    double GetMax() override;
    bool HasInc() override { return false; }
    EIncMode GetIncMode() override { return noIncrement; }
    // Goes with HasInc and GetIncMode, which report that there is no increment.
    double GetInc() override { return 0.0; }
    ERepresentation GetRepresentation() override { return m_representation; }
    gcstring GetUnit() const override { return m_unit; }
    std::string UnitOf() const override { return m_unit; }
    ERepresentation RepresentationOf() const override { return m_representation; }
    EDisplayNotation GetDisplayNotation() const override { return m_notation; }
    int64_t GetDisplayPrecision() const override { return m_precision; }
    gcstring ToString(bool Verify = false, bool IgnoreCache = false) override;
    void FromString(const gcstring& ValueStr, bool Verify = true) override;
    EInterfaceType GetPrincipalInterfaceType() const override { return intfIFloat; }

protected:
    // Readable while every variable is; not implemented when one is not.
    EAccessMode BaseAccess() const override { return m_symbols.VariablesAccess(); }

private:
    FormulaSymbols m_symbols;
    // Null until Parse has compiled it; Resolve and the reads dereference it without a test.
    std::unique_ptr<Formula> m_formula;
    // Stays PureNumber when the description has no <Representation>.
    ERepresentation m_representation = PureNumber;
    std::string m_unit;
    EDisplayNotation m_notation = fnAutomatic;
    // The same default that Parse uses when <DisplayPrecision> is absent.
    int64_t m_precision = 6;
    // Meaningful only while m_valueValid is set, so test that flag before using it.
    double m_cache = 0.0;
};

// The integer variant. Its result never passes through a double, so values above 2^53 keep all
// their digits.
class IntSwissKnifeNode : public ValueNode<IInteger> {
public:
    IntSwissKnifeNode(NodeMapImpl& map, const XmlElement& element, const XmlElement* inherited, std::string name);

    void Parse() override;
    void Resolve() override;

    bool IsNumeric() const override { return true; }
    int64_t ReadInt(bool verify, bool ignoreCache) override;

    // IInteger
    void SetValue(int64_t Value, bool Verify = true) override;
    int64_t GetValue(bool Verify = false, bool IgnoreCache = false) override;
    int64_t GetMin() override;
    int64_t GetMax() override;
    // A fixed step of 1, so the increment rules out no integer.
    EIncMode GetIncMode() override { return fixedIncrement; }
    int64_t GetInc() override { return 1; }
    // Empty because a formula has no list of permitted results.
    int64_autovector_t GetListOfValidValues(bool = true) override { return int64_autovector_t(); }
    ERepresentation GetRepresentation() override { return m_representation; }
    gcstring GetUnit() const override { return m_unit; }
    std::string UnitOf() const override { return m_unit; }
    ERepresentation RepresentationOf() const override { return m_representation; }
    gcstring ToString(bool Verify = false, bool IgnoreCache = false) override;
    void FromString(const gcstring& ValueStr, bool Verify = true) override;
    EInterfaceType GetPrincipalInterfaceType() const override { return intfIInteger; }

protected:
    // The node itself adds no access limit of its own here.
    EAccessMode BaseAccess() const override { return m_symbols.VariablesAccess(); }

private:
    FormulaSymbols m_symbols;
    std::unique_ptr<Formula> m_formula;
    ERepresentation m_representation = PureNumber;
    std::string m_unit;
    // As in the float variant, valid only together with m_valueValid.
    int64_t m_cache = 0;
};

}  // namespace detail
}  // namespace GenApi
