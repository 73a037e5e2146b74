/*
 * A register node that answers for its caching mode and base access by asking one RegisterAccess
 * member. RegisterInfo lends the same member out, so a caller that holds a plain node can still
 * inspect the register.
 */
#pragma once
// <Register>: a block of raw bytes.

#include "Internal/Node.h"
#include "Internal/RegisterAccess.h"

namespace GenApi {
namespace detail {

class RegisterNode : public ValueNode<IRegister> {
public:
    RegisterNode(NodeMapImpl& map, const XmlElement& element, const XmlElement* inherited, std::string name);

    void Parse() override;
    void Resolve() override;
    ECachingMode OwnCachingMode() const override { return m_reg.Caching(); }
    // Points into this node: the caller must not delete it or keep it longer than the node lives.
    const RegisterAccess* RegisterInfo() const override { return &m_reg; }

    // IRegister
    void Set(const uint8_t* pBuffer, int64_t Length, bool Verify = true) override;
    void Get(uint8_t* pBuffer, int64_t Length, bool Verify = false, bool IgnoreCache = false) override;
    int64_t GetLength() override;
    int64_t GetAddress() override;
    gcstring ToString(bool Verify = false, bool IgnoreCache = false) override;
    void FromString(const gcstring& ValueStr, bool Verify = true) override;
    EInterfaceType GetPrincipalInterfaceType() const override { return intfIRegister; }

protected:
    EAccessMode BaseAccess() const override { return m_reg.Access(); }

private:
    // Held by value, so it shares the node's lifetime.
    RegisterAccess m_reg;
};

}  // namespace detail
}  // namespace GenApi
