#pragma once

// An access rule (firewall rule) is consulted before a register access of a
// port and decides whether it goes on, is already answered or is refused.
// Rules are global (consulted on every read) or bound to one address
// (AddressAccessRuleHandler). Held by shared ownership.

#include "VNFGLibExport.h"

// Turns a value on its way to or from a register. No rule of the library
// supplies one: a Convert answer therefore ends in the port's access error.
class ParameterConverter;

class VNFG_API AbstractAddressAccessRule {
public:
    enum Action : int32_t {
        Pass = 0,     // no objection
        Handled = 1,  // the rule completed the access itself; the port does nothing more
        Convert = 2,  // the value must pass through a ParameterConverter
        Error = 3,    // refused; the port raises its access error
    };

    AbstractAddressAccessRule() = default;
    virtual ~AbstractAddressAccessRule() = default;
    AbstractAddressAccessRule(const AbstractAddressAccessRule&) = delete;
    AbstractAddressAccessRule& operator=(const AbstractAddressAccessRule&) = delete;

    // A rule overrides the actions it cares about; the others pass.
    virtual Action ReadAction(void* /*buffer*/, long /*address*/, long /*length*/) { return Pass; }
    virtual Action WriteAction(const void* /*buffer*/, long /*address*/, long /*length*/) { return Pass; }

    // Cleared by a rule when what it guards cannot be resolved.
    bool valid = true;
};

// Handled and Error end the consultation of further rules.
constexpr bool EndsConsultation(AbstractAddressAccessRule::Action action) {
    return (action & ~AbstractAddressAccessRule::Convert) == AbstractAddressAccessRule::Handled;
}
