/*
 * Declares a node that shows one register both as an integer and as raw bytes. The kind, fixed at
 * construction, decides whether the integer is the whole register or a bit field in it. Both views
 * go through the one register accessor, which also supplies the access and caching modes, while
 * sign, unit and representation shape only the integer view.
 */
#pragma once
// Integer register nodes: <IntReg>, <MaskedIntReg> (LSB/MSB or Bit), the
// entries of a <StructReg> and <ConfRom>.

#include "Internal/Node.h"
#include "Internal/RegisterAccess.h"
#include "Internal/RegisterCodec.h"

namespace GenApi {
namespace detail {

class IntRegNode : public ValueNode<IInteger>, public IRegister {
public:
    enum class Kind { Plain, Masked, ConfRom };
    IntRegNode(NodeMapImpl& map, const XmlElement& element, const XmlElement* inherited, std::string name, Kind kind);

    void Parse() override;
    void Resolve() override;
    ECachingMode OwnCachingMode() const override { return m_reg.Caching(); }
    const RegisterAccess* RegisterInfo() const override { return &m_reg; }

    bool IsNumeric() const override { return true; }
    int64_t ReadInt(bool verify, bool ignoreCache) override;
    void WriteInt(int64_t value, bool verify) override;
    int64_t ReadIntMin() override;
    int64_t ReadIntMax() override;

    // IInteger
    void SetValue(int64_t Value, bool Verify = true) override;
    int64_t GetValue(bool Verify = false, bool IgnoreCache = false) override;
    int64_t GetMin() override;
    int64_t GetMax() override;
    EIncMode GetIncMode() override { return fixedIncrement; }
    // Steps of one and an empty list of valid values: only the field's width and sign limit what
    // may be written.
    int64_t GetInc() override { return 1; }
    int64_autovector_t GetListOfValidValues(bool Bounded = true) override;
    ERepresentation GetRepresentation() override { return m_representation; }
    gcstring GetUnit() const override { return m_unit; }
    std::string UnitOf() const override { return m_unit; }
    ERepresentation RepresentationOf() const override { return m_representation; }
    gcstring ToString(bool Verify = false, bool IgnoreCache = false) override;
    void FromString(const gcstring& ValueStr, bool Verify = true) override;
    // IRegister
    void Set(const uint8_t* pBuffer, int64_t Length, bool Verify = true) override;
    void Get(uint8_t* pBuffer, int64_t Length, bool Verify = false, bool IgnoreCache = false) override;
    int64_t GetLength() override;
    int64_t GetAddress() override;
    EInterfaceType GetPrincipalInterfaceType() const override { return intfIInteger; }

protected:
    // Only the starting point: ComputeAccess narrows it by the implementation and availability
    // flags, the lock and the imposed mode.
    EAccessMode BaseAccess() const override { return m_reg.Access(); }

private:
    // Throws OutOfRangeException for a register longer than 8 bytes and for bits that do not make
    // a field of it.
    BitField Field() const;

    Kind m_kind;
    RegisterAccess m_reg;
    ESign m_sign = Unsigned;
    // Bit bounds of a Masked node, where -1 means not given; the other kinds use the whole
    // register and ignore both.
    int64_t m_lsb = -1;
    int64_t m_msb = -1;
    ERepresentation m_representation = PureNumber;
    std::string m_unit;
};

}  // namespace detail
}  // namespace GenApi
