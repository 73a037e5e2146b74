#pragma once

// The access rules of one register port: global rules, consulted on every
// read, and rules bound to one address, consulted on reads and writes of that
// address. Every port owns one.
//
//     handler.AddRule(0xC0001000, std::make_shared<ReadOnlyRule>());
//     if (handler.WriteAction(data, 0xC0001000, 4, &converter) == AbstractAddressAccessRule::Error) ...
//
// Consultation runs the global rules (reads only), then the address rules of
// the address, in the order they were added. Handled or Error ends it at
// once; otherwise the answer of the last rule consulted stands, so a later
// Pass hides an earlier Convert.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "VNFGLibExport.h"
#include "ports/AbstractAddressAccessRule.h"

class VNFG_API AddressAccessRuleHandler {
public:
    typedef AbstractAddressAccessRule::Action Action;

    AddressAccessRuleHandler() = default;
    virtual ~AddressAccessRuleHandler() = default;
    AddressAccessRuleHandler(const AddressAccessRuleHandler&) = delete;
    AddressAccessRuleHandler& operator=(const AddressAccessRuleHandler&) = delete;

    // Appends a global rule.
    void AddRule(std::shared_ptr<AbstractAddressAccessRule> rule);
    // Appends a rule for one address; the same address may carry several.
    void AddRule(long address, std::shared_ptr<AbstractAddressAccessRule> rule);

    // `converter` is never written: no rule hands one out.
    virtual Action ReadAction(void* buffer, long address, long length, ParameterConverter** converter);
    virtual Action WriteAction(const void* buffer, long address, long length, ParameterConverter** converter);

    bool Empty() const { return m_globalRules.empty() && m_addressRules.empty(); }

private:
    std::vector<std::shared_ptr<AbstractAddressAccessRule>> m_globalRules;
    std::vector<std::pair<long, std::shared_ptr<AbstractAddressAccessRule>>> m_addressRules;
};
