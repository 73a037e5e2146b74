#pragma once
// <Boolean>: true when the value equals <OnValue> (default 1), false when it
// equals <OffValue> (default 0); any other value is a logical error. Its text
// is "1" or "0"; FromString also takes "true" and "false". Over a <pValue>
// node it keeps no value of its own and reports that node's cache.

#include "Internal/Node.h"

namespace GenApi {
namespace detail {

class BooleanNode : public ValueNode<IBoolean> {
public:
    using ValueNode::ValueNode;

    void Parse() override;
    void Resolve() override;

    bool IsNumeric() const override { return true; }
    int64_t ReadInt(bool verify, bool ignoreCache) override;
    void WriteInt(int64_t value, bool verify) override;

    // IBoolean
    void SetValue(bool Value, bool Verify = true) override;
    bool GetValue(bool Verify = false, bool IgnoreCache = false) const override;
    gcstring ToString(bool Verify = false, bool IgnoreCache = false) override;
    void FromString(const gcstring& ValueStr, bool Verify = true) override;
    EInterfaceType GetPrincipalInterfaceType() const override { return intfIBoolean; }
    bool ValueCached() const override { return m_value.node ? m_value.node->ValueCached() : m_valueValid; }

protected:
    EAccessMode BaseAccess() const override { return m_value.node ? m_value.node->Access() : RW; }

private:
    bool ReadBool(bool verify, bool ignoreCache);
    void WriteBool(bool value, bool verify);

    IntRef m_value;
    int64_t m_on = 1;
    int64_t m_off = 0;
};

}  // namespace detail
}  // namespace GenApi
