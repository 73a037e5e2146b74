/*
 * Declares a float feature that either holds its own value or stands in front of other nodes. The
 * Read and Write overrides serve other nodes and do the work, while the IFloat methods are the
 * outer interface built on them. Properties missing here are looked up in the target, which exists
 * only when no index is used.
 */
#pragma once
// <Float>: a floating-point feature with a literal or referenced value and range.
// With <pValue> it takes its limits (also from an integer target), unit and
// representation from the target unless it names its own.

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
    // Integers are widened to double, which is exact up to 2^53 in magnitude; 9007199254740993
    // arrives as 9007199254740992.
    void WriteInt(int64_t value, bool verify) override { WriteFloat(static_cast<double>(value), verify); }
    void WriteFloat(double value, bool verify) override;
    double ReadFloatMin() override;
    double ReadFloatMax() override;
    double ReadFloatInc() override;
    std::string UnitOf() const override;
    ERepresentation RepresentationOf() const override;

    // IFloat
    void SetValue(double Value, bool Verify = true) override;
    double GetValue(bool Verify = false, bool IgnoreCache = false) override;
    double GetMin() override;
    double GetMax() override;
    bool HasInc() override { return m_inc.present; }
    // Depends only on whether an increment was described, so no other node is read; HasInc uses
    // the same test and the two agree.
    EIncMode GetIncMode() override { return m_inc.present ? fixedIncrement : noIncrement; }
    double GetInc() override;
    ERepresentation GetRepresentation() override { return RepresentationOf(); }
    gcstring GetUnit() const override { return UnitOf(); }
    EDisplayNotation GetDisplayNotation() const override { return m_notation; }
    int64_t GetDisplayPrecision() const override { return m_precision; }
    gcstring ToString(bool Verify = false, bool IgnoreCache = false) override;
    void FromString(const gcstring& ValueStr, bool Verify = true) override;
    EInterfaceType GetPrincipalInterfaceType() const override { return intfIFloat; }

protected:
    EAccessMode BaseAccess() const override;

private:
    void CheckRange(double value);
    // Null for a literal value and for an indexed one. Unit and representation use this, while the
    // limits follow the currently selected source instead.
    Node* Target() const { return m_source.indexName.empty() ? m_source.value.node : nullptr; }

    ValueSource<double> m_source;
    FloatRef m_min, m_max, m_inc;
    ERepresentation m_representation = _UndefinedRepresentation;
    // Points into the XML description without owning it, so the element must outlive this node.
    // Null means the unit comes from the target.
    const XmlElement* m_unit = nullptr;
    EDisplayNotation m_notation = fnAutomatic;
    int64_t m_precision = 6;
    // Meaningful only while m_valueValid is set.
    double m_cache = 0.0;
};

}  // namespace detail
}  // namespace GenApi
