#pragma once
// <Command>: executing writes <CommandValue> (or <pCommandValue>) to the value;
// the command is done once the value read back differs from it.

#include "Internal/Node.h"

namespace GenApi {
namespace detail {

class CommandNode : public ValueNode<ICommand> {
public:
    using ValueNode::ValueNode;

    void Parse() override;
    void Resolve() override;

    // ICommand
    void Execute(bool Verify = true) override;
    bool IsDone(bool Verify = true) override;
    gcstring ToString(bool Verify = false, bool IgnoreCache = false) override;
    void FromString(const gcstring& ValueStr, bool Verify = true) override;
    EInterfaceType GetPrincipalInterfaceType() const override { return intfICommand; }

protected:
    EAccessMode BaseAccess() const override { return m_value.node ? m_value.node->Access() : RW; }

private:
    IntRef m_value;
    IntRef m_commandValue;
};

}  // namespace detail
}  // namespace GenApi
