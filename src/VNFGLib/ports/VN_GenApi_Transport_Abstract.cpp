/*
 * Supplies the policy and lookup state that concrete register ports share, with no register access
 * of its own. Construction reads the forced capability values and creates the rule handler; the
 * installers then fill that handler and the reflector maps. A derived port that filters its
 * accesses calls the rule helpers first, then the reflector lookups, and routes the access itself.
 * Installers and known-address calls report refusals as status codes, whereas the rule helpers
 * throw.
 */
#include "ports/VN_GenApi_Transport_Abstract.h"

#include "VNSettings.h"
#include "core/FGLibLogger.h"
#include "ports/AddressAccessRuleHandler.h"
#include "ports/TransportErrors.h"

VNFG_BIND_UNIT_LOGGER("GenApi_Transport");

namespace {

FG_Forced_Hardware_Registers ReadForcedRegisters() {
    FG_Forced_Hardware_Registers forced;
    // Read as 32 bits and then assigned, so a forced system value can set nothing above bit 31.
    uint32_t system = 0;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "ForcedSystemControllerCapabilities",
                              system, 0, true, nullptr);
    forced.SystemControllerCapabilities = system;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "ForcedIOControllerCapabilities",
                              forced.IOControllerCapabilities, 0, true, nullptr);
    return forced;
}

}  // namespace

FG_GENIAPI_TRANSPORT_CAPABILITIES::FG_GENIAPI_TRANSPORT_CAPABILITIES(uint64_t swCapabilities, uint64_t dbCapabilities)
    : SW_Capabilities(swCapabilities), DBCapabilities(dbCapabilities) {
    VNLOG(Poco::Message::PRIO_INFORMATION, "SW_Capabilities: 0x%lX, DBCapabilities: 0x%lX", SW_Capabilities,
          DBCapabilities);
}

VN_GenApi_Transport_Abstract::VN_GenApi_Transport_Abstract()
    : m_forcedRegisters(ReadForcedRegisters()), m_ruleHandler(new AddressAccessRuleHandler) {}

// Defined here because the header only forward-declares AddressAccessRuleHandler, and unique_ptr
// needs the complete type to delete it.
VN_GenApi_Transport_Abstract::~VN_GenApi_Transport_Abstract() = default;

// A port that does not override this, such as the I2C one, refuses hardware-layer reads even
// though its own Read works.
uint32_t VN_GenApi_Transport_Abstract::VNHW_Read(void* /*buffer*/, int64_t /*address*/, int64_t /*length*/) {
    return HW_OPERATION_NOTIMPLEMENTED;
}

uint32_t VN_GenApi_Transport_Abstract::VNHW_Write(const void* /*buffer*/, int64_t /*address*/, int64_t /*length*/) {
    return HW_OPERATION_NOTIMPLEMENTED;
}

uint32_t VN_GenApi_Transport_Abstract::VNHW_RegisterKnownAddress(const char* name, int64_t address) {
    m_knownAddresses[name] = address;
    return HW_OK;
}

uint32_t VN_GenApi_Transport_Abstract::VNHW_GetKnownAddress(const char* name, int64_t* address) const {
    const auto found = m_knownAddresses.find(name);
    if (found == m_knownAddresses.end()) return HW_NOT_FOUND;
    *address = found->second;
    return HW_OK;
}

FGSTATUS VN_GenApi_Transport_Abstract::InstallAddressFirewallRule(std::shared_ptr<AbstractAddressAccessRule> rule) {
    m_ruleHandler->AddRule(std::move(rule));
    return FGSTATUS_OK;
}

FGSTATUS VN_GenApi_Transport_Abstract::InstallAddressFirewallRule(long address,
                                                                  std::shared_ptr<AbstractAddressAccessRule> rule) {
    m_ruleHandler->AddRule(address, std::move(rule));
    return FGSTATUS_OK;
}

FGSTATUS VN_GenApi_Transport_Abstract::InstallAddressReflector(long address,
                                                               std::shared_ptr<AbstractAddressReflector> reflector) {
    // emplace leaves an existing entry alone and reports it through second, which is how a
    // duplicate is detected without a separate lookup.
    if (!m_reflectors.emplace(static_cast<uint64_t>(address), std::move(reflector)).second) {
        VNLOG(Poco::Message::PRIO_ERROR, "Cannot install 2-nd reflector for the address 0x%lX", address);
        VNFG_LOG_EXIT_ERROR("FGSTATUS_INVALID_VALUE", FGSTATUS_INVALID_VALUE);
        return FGSTATUS_INVALID_VALUE;
    }
    return FGSTATUS_OK;
}

FGSTATUS VN_GenApi_Transport_Abstract::InstallAddressReflector(long address, AbstractAddressReflector* reflector) {
    // Indexing creates an empty slot for a new address. If a null reflector is installed, the slot
    // stays empty and WriteReflectorAt returns null, as if nothing were there.
    std::unique_ptr<AbstractAddressReflector>& slot = m_ownedReflectors[static_cast<uint64_t>(address)];
    // Installing the same pointer again must be a no-op: reset would delete the object and leave
    // the slot pointing at freed memory.
    if (slot.get() != reflector) slot.reset(reflector);
    return FGSTATUS_OK;
}

VirtualVariable& VN_GenApi_Transport_Abstract::operator[](const std::string& name) { return Init(name, nullptr); }

VirtualVariable& VN_GenApi_Transport_Abstract::Init(const std::string& name, unsigned int* initialValue) {
    // Only the call that creates the variable applies the initial value. Init("a") with 5 and
    // later with 9 returns the same variable, still holding 5 unless it was changed meanwhile. Map
    // references stay valid as further variables are added.
    const auto inserted = m_virtualVariables.try_emplace(name);
    VirtualVariable& variable = inserted.first->second;
    if (inserted.second) {
        variable.name = name;
        if (initialValue != nullptr) variable.value = *initialValue;
    }
    return variable;
}

AbstractAddressReflector* VN_GenApi_Transport_Abstract::ReflectorAt(int64_t address) const {
    if (m_reflectors.empty()) return nullptr;
    // The match is on the start address alone: an 8-byte access at 0x1000 does not find a
    // reflector installed at 0x1004.
    const auto found = m_reflectors.find(static_cast<uint64_t>(address));
    return found != m_reflectors.end() ? found->second.get() : nullptr;
}

AbstractAddressReflector* VN_GenApi_Transport_Abstract::WriteReflectorAt(int64_t address) const {
    // A shared reflector hides an owned one at the same address, so the owned one is never
    // returned while both are installed.
    if (AbstractAddressReflector* shared = ReflectorAt(address)) return shared;
    if (m_ownedReflectors.empty()) return nullptr;
    const auto found = m_ownedReflectors.find(static_cast<uint64_t>(address));
    return found != m_ownedReflectors.end() ? found->second.get() : nullptr;
}

bool VN_GenApi_Transport_Abstract::RuleHandlesRead(void* buffer, int64_t address, int64_t length) {
    if (m_ruleHandler->Empty()) return false;
    ParameterConverter* converter = nullptr;
    switch (m_ruleHandler->ReadAction(buffer, address, length, &converter)) {
    // GenApi_Transport_ErrorMsg throws, so control does not fall into the next case; if it
    // returned, a refused read would be reported as handled.
    case AbstractAddressAccessRule::Error: GenApi_Transport_ErrorMsg(false, address, TRANSPORT_STATUS_RULE_REFUSED);
    case AbstractAddressAccessRule::Handled: return true;
    case AbstractAddressAccessRule::Convert: GenApi_Transport_ErrorMsg(false, address, TRANSPORT_STATUS_NO_CONVERTER);
    // Any other action means no rule took the access, and the caller carries on with it.
    default: return false;
    }
}

bool VN_GenApi_Transport_Abstract::RuleHandlesWrite(const void* buffer, int64_t address, int64_t length) {
    if (m_ruleHandler->Empty()) return false;
    // Filled in only to satisfy the call; a Convert result ends in an exception, so the pointer is
    // never used.
    ParameterConverter* converter = nullptr;
    switch (m_ruleHandler->WriteAction(buffer, address, length, &converter)) {
    case AbstractAddressAccessRule::Error: GenApi_Transport_ErrorMsg(true, address, TRANSPORT_STATUS_RULE_REFUSED);
    case AbstractAddressAccessRule::Handled: return true;
    case AbstractAddressAccessRule::Convert: GenApi_Transport_ErrorMsg(true, address, TRANSPORT_STATUS_NO_CONVERTER);
    default: return false;
    }
}
