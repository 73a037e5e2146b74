#pragma once
// <Integer>: an integer feature with a literal or referenced value and range.
// With <pValue> it takes its limits (also from a float target), unit and
// representation from the target unless it names its own. A float target's
// value and limits must lie within the 64-bit range (its open range maps to
// the 64-bit extremes), and its increment is taken in whole steps. A
// <ValidValueSet> restricts verified writes to the values listed; without one
// of its own the integer takes its target's list, within its own limits.

#include "Internal/Node.h"
#include "Internal/ValidValues.h"
#include "Internal/ValueSource.h"

namespace GenApi {
namespace detail {

class IntegerNode : public ValueNode<IInteger> {
public:
    using ValueNode::ValueNode;

    void Parse() override;
    void Resolve() override;

    bool IsNumeric() const override { return true; }
    int64_t ReadInt(bool verify, bool ignoreCache) override;
    void WriteInt(int64_t value, bool verify) override;
    int64_t ReadIntMin() override;
    int64_t ReadIntMax() override;
    int64_t ReadIntInc() override;
    std::string UnitOf() const override;
    ERepresentation RepresentationOf() const override;

    // IInteger
    void SetValue(int64_t Value, bool Verify = true) override;
    int64_t GetValue(bool Verify = false, bool IgnoreCache = false) override;
    int64_t GetMin() override;
    int64_t GetMax() override;
    bool HasValidValueList() override;
    bool ValidValueList(int64_autovector_t& out, bool bounded) override;

    EIncMode GetIncMode() override;
    int64_t GetInc() override;
    int64_autovector_t GetListOfValidValues(bool Bounded = true) override;
    ERepresentation GetRepresentation() override { return RepresentationOf(); }
    gcstring GetUnit() const override { return UnitOf(); }
    gcstring ToString(bool Verify = false, bool IgnoreCache = false) override;
    void FromString(const gcstring& ValueStr, bool Verify = true) override;
    EInterfaceType GetPrincipalInterfaceType() const override { return intfIInteger; }

protected:
    EAccessMode BaseAccess() const override;

private:
    void CheckRange(int64_t value);
    int64_t ReadTarget(Node& target, bool verify, bool ignoreCache);
    Node* Target() const { return m_source.indexName.empty() ? m_source.value.node : nullptr; }

    ValueSource<int64_t> m_source;
    IntRef m_min, m_max, m_inc;
    ValidValues m_validValues;
    ERepresentation m_representation = _UndefinedRepresentation;
    const XmlElement* m_unit = nullptr;
    int64_t m_cache = 0;
};

}  // namespace detail
}  // namespace GenApi
