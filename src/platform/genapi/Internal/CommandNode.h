#pragma once
// <Command>: executing writes <CommandValue> (or <pCommandValue>) to the value;
// the command is done once the value read back differs from it; a command
// whose value cannot be read back is done as soon as it is executed. When a
// poll of IsDone finds an executed command done, the command's value and
// every node that depends on it are invalidated, so that features the
// command changed in the device are read again. A command whose
// <pCommandValue> is not implemented is not implemented; one whose command
// value cannot be read is not available.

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
    // "1" while an executed command is not done, "0" otherwise.
    gcstring ToString(bool Verify = false, bool IgnoreCache = false) override;
    // "1" (or "true") executes the command; any other text raises
    // InvalidArgumentException, once the command is found writable.
    void FromString(const gcstring& ValueStr, bool Verify = true) override;
    EInterfaceType GetPrincipalInterfaceType() const override { return intfICommand; }

protected:
    EAccessMode BaseAccess() const override;

private:
    bool Done();

    IntRef m_value;
    IntRef m_commandValue;
    bool m_executing = false;
};

}  // namespace detail
}  // namespace GenApi
