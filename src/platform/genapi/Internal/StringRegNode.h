/*
 * One node with two faces over a single RegisterAccess: a string for text users and a register for
 * byte users. Caching mode and base access come from that member, so both faces share them.
 */
#pragma once
// <StringReg> (and <TextDesc>): a text stored in a register, zero-padded.

#include "Internal/Node.h"
#include "Internal/RegisterAccess.h"

namespace GenApi {
namespace detail {

class StringRegNode : public ValueNode<IString>, public IRegister {
public:
    StringRegNode(NodeMapImpl& map, const XmlElement& element, const XmlElement* inherited, std::string name,
                  int64_t defaultLength);

    void Parse() override;
    void Resolve() override;
    ECachingMode OwnCachingMode() const override { return m_reg.Caching(); }
    const RegisterAccess* RegisterInfo() const override { return &m_reg; }

    // Stops at the first zero byte. Takes no lock itself, so the caller should hold the node map's
    // lock, as GetValue does.
    std::string ReadText(bool ignoreCache);
    // Pads with zeros to the register's length and raises OutOfRangeException for a longer text,
    // before anything is written. Locking is as for ReadText.
    void WriteText(const std::string& text, bool verify);

    // IString
    void SetValue(const gcstring& Value, bool Verify = true) override;
    gcstring GetValue(bool Verify = false, bool IgnoreCache = false) override;
    int64_t GetMaxLength() override;
    gcstring ToString(bool Verify = false, bool IgnoreCache = false) override { return GetValue(Verify, IgnoreCache); }
    void FromString(const gcstring& ValueStr, bool Verify = true) override { SetValue(ValueStr, Verify); }
    // IRegister
    void Set(const uint8_t* pBuffer, int64_t Length, bool Verify = true) override;
    void Get(uint8_t* pBuffer, int64_t Length, bool Verify = false, bool IgnoreCache = false) override;
    int64_t GetLength() override;
    int64_t GetAddress() override;
    EInterfaceType GetPrincipalInterfaceType() const override { return intfIString; }

protected:
    EAccessMode BaseAccess() const override { return m_reg.Access(); }

private:
    RegisterAccess m_reg;
    // Handed to m_reg when the node is parsed.
    int64_t m_defaultLength;
};

}  // namespace detail
}  // namespace GenApi
