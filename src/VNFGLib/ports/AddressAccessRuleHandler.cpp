/*
 * Stores access rules in two insertion-ordered lists and puts a register access to them one by one
 * until an answer is final. Reads ask the global list before the address-bound one, while writes
 * ask the address-bound list alone. With no matching rule the answer is Pass.
 */
#include "ports/AddressAccessRuleHandler.h"

void AddressAccessRuleHandler::AddRule(std::shared_ptr<AbstractAddressAccessRule> rule) {
    m_globalRules.push_back(std::move(rule));
}

void AddressAccessRuleHandler::AddRule(long address, std::shared_ptr<AbstractAddressAccessRule> rule) {
    m_addressRules.emplace_back(address, std::move(rule));
}

AddressAccessRuleHandler::Action AddressAccessRuleHandler::ReadAction(void* buffer, long address, long length,
                                                                      ParameterConverter** /*converter*/) {
    Action result = AbstractAddressAccessRule::Pass;
    for (const auto& rule : m_globalRules) {
        result = rule->ReadAction(buffer, address, length);
        if (EndsConsultation(result)) return result;
    }
    for (const auto& entry : m_addressRules) {
        // Only the start address is compared: an 8-byte read at 0xC0000FFC does not consult a rule
        // bound to 0xC0001000, although it covers that register.
        if (entry.first != address) continue;
        result = entry.second->ReadAction(buffer, address, length);
        if (EndsConsultation(result)) return result;
    }
    return result;
}

AddressAccessRuleHandler::Action AddressAccessRuleHandler::WriteAction(const void* buffer, long address, long length,
                                                                       ParameterConverter** /*converter*/) {
    Action result = AbstractAddressAccessRule::Pass;
    for (const auto& entry : m_addressRules) {
        if (entry.first != address) continue;
        result = entry.second->WriteAction(buffer, address, length);
        if (EndsConsultation(result)) return result;
    }
    return result;
}
