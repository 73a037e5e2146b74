#pragma once
// <Converter> (float) and <IntConverter> (integer): a value converted to and
// from the value of <pValue>. <FormulaFrom> computes the feature's value from
// TO (the value of pValue); <FormulaTo> computes pValue's value from FROM (the
// value being written). Without a <Unit> or <Representation> of its own a
// converter takes its target's. An <IntConverter> with a <ValidValueSet>
// takes only the values listed; without one it takes its target's list,
// converted.

#include "Formula.h"
#include "Internal/FormulaSymbols.h"
#include "Internal/Node.h"
#include "Internal/ValidValues.h"

#include <memory>

namespace GenApi {
namespace detail {

// The conversion shared by both converter kinds.
class Conversion {
public:
    Conversion(Node& owner, Formula::Mode mode) : m_owner(owner), m_symbols(owner, mode) {}

    void Parse();
    void Resolve(Node* target);
    FormulaValue From(const FormulaValue& to) const { return m_symbols.Evaluate(*m_from, "TO", to); }
    FormulaValue To(const FormulaValue& from) const { return m_symbols.Evaluate(*m_to, "FROM", from); }
    // The feature's range: the target's range converted, ordered by the
    // slope; open for a <Slope> of Varying.
    void Range(Node& target, FormulaValue& min, FormulaValue& max) const;
    const std::string& TargetName() const { return m_targetName; }

private:
    FormulaValue ConvertedLimit(const FormulaValue& limit) const;

    Node& m_owner;
    FormulaSymbols m_symbols;
    std::unique_ptr<Formula> m_from;
    std::unique_ptr<Formula> m_to;
    std::string m_targetName;
    ESlope m_slope = Automatic;
};

class ConverterNode : public ValueNode<IFloat> {
public:
    ConverterNode(NodeMapImpl& map, const XmlElement& element, const XmlElement* inherited, std::string name);

    void Parse() override;
    void Resolve() override;

    bool IsNumeric() const override { return true; }
    bool IsFloatValued() const override { return true; }
    double ReadFloat(bool verify, bool ignoreCache) override;
    int64_t ReadInt(bool verify, bool ignoreCache) override;
    void WriteFloat(double value, bool verify) override;
    void WriteInt(int64_t value, bool verify) override { WriteFloat(static_cast<double>(value), verify); }
    double ReadFloatMin() override;
    double ReadFloatMax() override;

    // IFloat
    void SetValue(double Value, bool Verify = true) override;
    double GetValue(bool Verify = false, bool IgnoreCache = false) override;
    double GetMin() override;
    double GetMax() override;
    bool HasInc() override { return false; }
    EIncMode GetIncMode() override { return noIncrement; }
    double GetInc() override { return 0.0; }
    ERepresentation GetRepresentation() override { return RepresentationOf(); }
    gcstring GetUnit() const override { return UnitOf(); }
    std::string UnitOf() const override;
    ERepresentation RepresentationOf() const override;
    EDisplayNotation GetDisplayNotation() const override { return m_notation; }
    int64_t GetDisplayPrecision() const override { return m_precision; }
    gcstring ToString(bool Verify = false, bool IgnoreCache = false) override;
    void FromString(const gcstring& ValueStr, bool Verify = true) override;
    EInterfaceType GetPrincipalInterfaceType() const override { return intfIFloat; }

protected:
    EAccessMode BaseAccess() const override { return m_target->Access(); }

private:
    Conversion m_conversion;
    Node* m_target = nullptr;
    ERepresentation m_representation = _UndefinedRepresentation;
    const XmlElement* m_unit = nullptr;
    EDisplayNotation m_notation = fnAutomatic;
    int64_t m_precision = 6;
    double m_cache = 0.0;
};

class IntConverterNode : public ValueNode<IInteger> {
public:
    IntConverterNode(NodeMapImpl& map, const XmlElement& element, const XmlElement* inherited, std::string name);

    void Parse() override;
    void Resolve() override;

    bool IsNumeric() const override { return true; }
    int64_t ReadInt(bool verify, bool ignoreCache) override;
    void WriteInt(int64_t value, bool verify) override;
    int64_t ReadIntMin() override;
    int64_t ReadIntMax() override;

    // IInteger
    void SetValue(int64_t Value, bool Verify = true) override;
    int64_t GetValue(bool Verify = false, bool IgnoreCache = false) override;
    int64_t GetMin() override;
    int64_t GetMax() override;
    bool HasValidValueList() override;
    bool ValidValueList(int64_autovector_t& out, bool bounded) override;

    EIncMode GetIncMode() override;
    int64_t GetInc() override { return 1; }
    int64_autovector_t GetListOfValidValues(bool Bounded = true) override;
    ERepresentation GetRepresentation() override { return RepresentationOf(); }
    gcstring GetUnit() const override { return UnitOf(); }
    std::string UnitOf() const override;
    ERepresentation RepresentationOf() const override;
    gcstring ToString(bool Verify = false, bool IgnoreCache = false) override;
    void FromString(const gcstring& ValueStr, bool Verify = true) override;
    EInterfaceType GetPrincipalInterfaceType() const override { return intfIInteger; }

protected:
    EAccessMode BaseAccess() const override { return m_target->Access(); }

private:
    Conversion m_conversion;
    Node* m_target = nullptr;
    ERepresentation m_representation = _UndefinedRepresentation;
    const XmlElement* m_unit = nullptr;
    ValidValues m_validValues;
    int64_t m_cache = 0;
};

}  // namespace detail
}  // namespace GenApi
