#pragma once
// <Enumeration>: an integer value restricted to the values of its entries
// (a value without an entry is an invalid argument, verified or not). It is
// not available while none of its entries is, and not implemented when none
// of its entries is. The value of a self-clearing entry is not kept after it
// is written: the device resets it by itself.

#include "Internal/Node.h"

#include <vector>

namespace GenApi {
namespace detail {

class EnumEntryNode;

class EnumerationNode : public ValueNode<IEnumeration> {
public:
    using ValueNode::ValueNode;

    void AddEntry(EnumEntryNode* entry) { m_entries.push_back(entry); }
    void Parse() override;
    void Resolve() override;
    void NotifySources(std::vector<Node*>& out) const override;

    bool IsNumeric() const override { return true; }
    int64_t ReadInt(bool verify, bool ignoreCache) override;
    void WriteInt(int64_t value, bool verify) override;

    // IEnumeration
    void GetSymbolics(StringList_t& Symbolics) override;
    void GetEntries(NodeList_t& Entries) override;
    void SetIntValue(int64_t Value, bool Verify = true) override;
    int64_t GetIntValue(bool Verify = false, bool IgnoreCache = false) override;
    IEnumEntry* GetEntryByName(const gcstring& Symbolic) override;
    IEnumEntry* GetEntry(int64_t IntValue) override;
    IEnumEntry* GetCurrentEntry(bool Verify = false, bool IgnoreCache = false) override;
    gcstring ToString(bool Verify = false, bool IgnoreCache = false) override;
    void FromString(const gcstring& ValueStr, bool Verify = true) override;
    EInterfaceType GetPrincipalInterfaceType() const override { return intfIEnumeration; }

protected:
    EAccessMode BaseAccess() const override;
    bool AccessCachable() const override;

private:
    EnumEntryNode* FindEntry(int64_t value) const;
    // A verified value has an entry, and that entry is available.
    void CheckEntry(int64_t value) const;

    IntRef m_value;
    std::vector<EnumEntryNode*> m_entries;
    int64_t m_cache = 0;
};

}  // namespace detail
}  // namespace GenApi
