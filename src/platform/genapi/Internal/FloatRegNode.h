/*
 * Declares a float feature stored directly in a device register, reachable both as a number and as
 * raw bytes. The IFloat side encodes and decodes values, while the IRegister side hands buffers to
 * the same RegisterAccess member, which also supplies address, length, access mode and caching
 * mode. There is no target node, so unit and representation come only from this node's own
 * description.
 */
#pragma once
// <FloatReg>: a 4- or 8-byte IEEE float register.

#include "Internal/Node.h"
#include "Internal/RegisterAccess.h"

namespace GenApi {
namespace detail {

class FloatRegNode : public ValueNode<IFloat>, public IRegister {
public:
    FloatRegNode(NodeMapImpl& map, const XmlElement& element, const XmlElement* inherited, std::string name);

    void Parse() override;
    void Resolve() override;
    ECachingMode OwnCachingMode() const override { return m_reg.Caching(); }
    // The pointer refers to a member, so it is valid only as long as this node lives and must not
    // be deleted by the caller.
    const RegisterAccess* RegisterInfo() const override { return &m_reg; }

    bool IsNumeric() const override { return true; }
    bool IsFloatValued() const override { return true; }
    int64_t ReadInt(bool verify, bool ignoreCache) override;
    double ReadFloat(bool verify, bool ignoreCache) override;
    // Goes through double, so integers beyond 2^53 in magnitude may be rounded before they are
    // encoded.
    void WriteInt(int64_t value, bool verify) override { WriteFloat(static_cast<double>(value), verify); }
    void WriteFloat(double value, bool verify) override;

    // IFloat
    void SetValue(double Value, bool Verify = true) override;
    double GetValue(bool Verify = false, bool IgnoreCache = false) override;
    double GetMin() override;
    double GetMax() override;
    bool HasInc() override { return false; }
    EIncMode GetIncMode() override { return noIncrement; }
    double GetInc() override { return 0.0; }
    ERepresentation GetRepresentation() override { return m_representation; }
    gcstring GetUnit() const override { return m_unit; }
    std::string UnitOf() const override { return m_unit; }
    ERepresentation RepresentationOf() const override { return m_representation; }
    EDisplayNotation GetDisplayNotation() const override { return m_notation; }
    int64_t GetDisplayPrecision() const override { return m_precision; }
    gcstring ToString(bool Verify = false, bool IgnoreCache = false) override;
    void FromString(const gcstring& ValueStr, bool Verify = true) override;
    // IRegister
    void Set(const uint8_t* pBuffer, int64_t Length, bool Verify = true) override;
    void Get(uint8_t* pBuffer, int64_t Length, bool Verify = false, bool IgnoreCache = false) override;
    int64_t GetLength() override;
    int64_t GetAddress() override;
    EInterfaceType GetPrincipalInterfaceType() const override { return intfIFloat; }

protected:
    // Access follows the register alone; no other value source takes part.
    EAccessMode BaseAccess() const override { return m_reg.Access(); }

private:
    RegisterAccess m_reg;
    // Starts as PureNumber, not undefined as in FloatNode, because there is no target to fall back
    // on.
    ERepresentation m_representation = PureNumber;
    // Holds the text itself and not a pointer to its XML element; empty when no unit is described.
    std::string m_unit;
    EDisplayNotation m_notation = fnAutomatic;
    int64_t m_precision = 6;
};

}  // namespace detail
}  // namespace GenApi
