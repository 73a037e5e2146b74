#pragma once
// <String>: a text feature with a literal <Value> or a <pValue> string node.

#include "Internal/Node.h"

namespace GenApi {
namespace detail {

class StringNode : public ValueNode<IString> {
public:
    using ValueNode::ValueNode;

    void Parse() override;
    void Resolve() override;

    // IString
    void SetValue(const gcstring& Value, bool Verify = true) override;
    gcstring GetValue(bool Verify = false, bool IgnoreCache = false) override;
    int64_t GetMaxLength() override;
    gcstring ToString(bool Verify = false, bool IgnoreCache = false) override { return GetValue(Verify, IgnoreCache); }
    void FromString(const gcstring& ValueStr, bool Verify = true) override { SetValue(ValueStr, Verify); }
    EInterfaceType GetPrincipalInterfaceType() const override { return intfIString; }
    // A string over another string node keeps no value of its own: it reports
    // its target's cache.
    bool ValueCached() const override { return m_target ? m_target->ValueCached() : m_valueValid; }

protected:
    EAccessMode BaseAccess() const override { return m_target ? m_target->Access() : RW; }

private:
    std::string m_literal;
    std::string m_targetName;
    Node* m_target = nullptr;
    IString* m_targetString = nullptr;
};

}  // namespace detail
}  // namespace GenApi
