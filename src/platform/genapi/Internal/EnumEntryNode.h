#pragma once
// <EnumEntry>: one entry of an enumeration, named
// "EnumEntry_<enumeration>_<entry>" in the node map. Without <DisplayName> it
// is shown by the name its description gives it ("Mono8"), not by that node
// map name.

#include "Internal/Node.h"

namespace GenApi {
namespace detail {

class EnumEntryNode : public ValueNode<IEnumEntry> {
public:
    EnumEntryNode(NodeMapImpl& map, const XmlElement& element, std::string name, std::string symbolic);

    void Parse() override;

    bool IsNumeric() const override { return true; }
    int64_t ReadInt(bool, bool) override { return m_value; }
    int64_t Value() const { return m_value; }
    const std::string& Symbolic() const { return m_symbolic; }
    bool SelfClearing() const { return m_selfClearing; }

    // IEnumEntry
    int64_t GetValue() override { return m_value; }
    gcstring GetSymbolic() const override { return m_symbolic; }
    double GetNumericValue() override { return m_numeric; }
    bool IsSelfClearing() override { return m_selfClearing; }
    // The entry's integer value.
    gcstring ToString(bool = false, bool = false) override { return std::to_string(m_value); }
    void FromString(const gcstring& ValueStr, bool Verify = true) override;
    EInterfaceType GetPrincipalInterfaceType() const override { return intfIEnumEntry; }

protected:
    std::string DefaultDisplayName() const override { return m_entryName; }

private:
    // The entry's name in its description.
    std::string m_entryName;
    std::string m_symbolic;
    int64_t m_value = 0;
    double m_numeric = 0.0;
    bool m_selfClearing = false;
};

}  // namespace detail
}  // namespace GenApi
