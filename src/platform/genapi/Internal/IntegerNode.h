#pragma once
// <Integer>: an integer feature with a literal or referenced value and range.

#include "Internal/Node.h"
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

    // IInteger
    void SetValue(int64_t Value, bool Verify = true) override;
    int64_t GetValue(bool Verify = false, bool IgnoreCache = false) override;
    int64_t GetMin() override;
    int64_t GetMax() override;
    EIncMode GetIncMode() override { return fixedIncrement; }
    int64_t GetInc() override;
    ERepresentation GetRepresentation() override { return m_representation; }
    gcstring GetUnit() const override { return m_unit; }
    gcstring ToString(bool Verify = false, bool IgnoreCache = false) override;
    void FromString(const gcstring& ValueStr, bool Verify = true) override;
    EInterfaceType GetPrincipalInterfaceType() const override { return intfIInteger; }

protected:
    EAccessMode BaseAccess() const override;

private:
    void CheckRange(int64_t value);

    ValueSource<int64_t> m_source;
    IntRef m_min, m_max, m_inc;
    ERepresentation m_representation = PureNumber;
    std::string m_unit;
    int64_t m_cache = 0;
};

}  // namespace detail
}  // namespace GenApi
