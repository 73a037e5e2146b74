#pragma once
// <IntKey>, <AdvFeatureLock>, <SmartFeature> and <DcamLock>: integer nodes
// that only an IEEE 1394 (IIDC) transport can serve, by configuration-ROM key
// or feature GUID rather than by register address. They load with their
// properties so that descriptions written for both kinds of transport work
// here, and are not implemented on this engine's register ports.

#include "Internal/Node.h"

namespace GenApi {
namespace detail {

class IidcNode : public ValueNode<IInteger> {
public:
    using ValueNode::ValueNode;

    bool IsNumeric() const override { return true; }
    // Never reached past the access check: the node is not implemented.
    int64_t ReadInt(bool, bool) override {
        CheckReadable();
        return 0;
    }
    void WriteInt(int64_t, bool) override { CheckWritable(); }

    // IInteger: every value access fails, as the node is not implemented.
    void SetValue(int64_t Value, bool Verify = true) override;
    int64_t GetValue(bool = false, bool = false) override;
    int64_t GetMin() override { return ReadIntMin(); }
    int64_t GetMax() override { return ReadIntMax(); }
    EIncMode GetIncMode() override { return fixedIncrement; }
    int64_t GetInc() override { return 1; }
    int64_autovector_t GetListOfValidValues(bool = true) override { return int64_autovector_t(); }
    ERepresentation GetRepresentation() override { return PureNumber; }
    gcstring GetUnit() const override { return gcstring(); }
    gcstring ToString(bool Verify = false, bool IgnoreCache = false) override;
    void FromString(const gcstring&, bool Verify = true) override { SetValue(0, Verify); }
    EInterfaceType GetPrincipalInterfaceType() const override { return intfIInteger; }

protected:
    EAccessMode BaseAccess() const override { return NI; }
};

}  // namespace detail
}  // namespace GenApi
