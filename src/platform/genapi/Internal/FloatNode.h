#pragma once
// <Float>: a floating-point feature with a literal or referenced value and range.

#include "Internal/Node.h"
#include "Internal/ValueSource.h"

namespace GenApi {
namespace detail {

class FloatNode : public ValueNode<IFloat> {
public:
    using ValueNode::ValueNode;

    void Parse() override;
    void Resolve() override;

    bool IsNumeric() const override { return true; }
    bool IsFloatValued() const override { return true; }
    int64_t ReadInt(bool verify, bool ignoreCache) override;
    double ReadFloat(bool verify, bool ignoreCache) override;
    void WriteInt(int64_t value, bool verify) override { WriteFloat(static_cast<double>(value), verify); }
    void WriteFloat(double value, bool verify) override;
    double ReadFloatMin() override;
    double ReadFloatMax() override;

    // IFloat
    void SetValue(double Value, bool Verify = true) override;
    double GetValue(bool Verify = false, bool IgnoreCache = false) override;
    double GetMin() override;
    double GetMax() override;
    bool HasInc() override { return m_inc.present; }
    EIncMode GetIncMode() override { return m_inc.present ? fixedIncrement : noIncrement; }
    double GetInc() override;
    ERepresentation GetRepresentation() override { return m_representation; }
    gcstring GetUnit() const override { return m_unit; }
    EDisplayNotation GetDisplayNotation() const override { return m_notation; }
    int64_t GetDisplayPrecision() const override { return m_precision; }
    gcstring ToString(bool Verify = false, bool IgnoreCache = false) override;
    void FromString(const gcstring& ValueStr, bool Verify = true) override;
    EInterfaceType GetPrincipalInterfaceType() const override { return intfIFloat; }

protected:
    EAccessMode BaseAccess() const override;

private:
    void CheckRange(double value);

    ValueSource<double> m_source;
    FloatRef m_min, m_max, m_inc;
    ERepresentation m_representation = PureNumber;
    std::string m_unit;
    EDisplayNotation m_notation = fnAutomatic;
    int64_t m_precision = 6;
    double m_cache = 0.0;
};

}  // namespace detail
}  // namespace GenApi
