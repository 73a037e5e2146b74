#pragma once

// The base of every register port of the library: the object through which a
// GenICam node map reads and writes registers. Besides the GenApi port face
// it offers
//   - IHardwareLogicalRegs: the face through which the hardware layer reaches
//     the grabber's own port (grabber open hands it to
//     VNHW_SetIHardwareLogicalRegs) and keeps its registry of named register
//     addresses ("known addresses");
//   - IVirtualVariables: the named variables of scripted sequence steps.
// It holds what every port shares: the access rules and address reflectors
// in front of the registers, the known addresses, the virtual variables, the
// one-shot address echo and the forced capability values.
//
// Ports are held by shared ownership (node-map wrappers, grabber and camera
// records). Rules, reflectors, known addresses and variables are installed
// while a node map is built and only read afterwards; the port takes no lock.
//
//     auto port = std::make_shared<VN_GenApi_Transport>(grabberHandle, &capabilities);
//     port->InstallAddressFirewallRule(0xA0300000, std::make_shared<PowerRule>());
//     port->InstallAddressReflector(0xC0001000, std::make_shared<SpeedReflector>());
//     nodes._Connect(port, "Device");

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "FGStatus.h"
#include "IPort.h"
#include "VNFGLibExport.h"
#include "VNHWRegisters.h"
#include "ports/AbstractAddressAccessRule.h"
#include "ports/AbstractAddressReflector.h"
#include "ports/IVirtualVariables.h"
#include "ports/TransportCapabilities.h"

class AddressAccessRuleHandler;

class VNFG_API VN_GenApi_Transport_Abstract : public GenApi::IPort,
                                              public IHardwareLogicalRegs,
                                              public IVirtualVariables {
public:
    typedef ::FG_GENIAPI_TRANSPORT_CAPABILITIES FG_GENIAPI_TRANSPORT_CAPABILITIES;

    // Reads the two forced-capability settings; no rules, reflectors, known
    // addresses or variables, echo off.
    VN_GenApi_Transport_Abstract();
    ~VN_GenApi_Transport_Abstract() override;
    VN_GenApi_Transport_Abstract(const VN_GenApi_Transport_Abstract&) = delete;
    VN_GenApi_Transport_Abstract& operator=(const VN_GenApi_Transport_Abstract&) = delete;

    // GenApi::IPort: GetAccessMode, Read and Write stay with the port kinds;
    // failures throw (TransportErrors.h).

    // IHardwareLogicalRegs. The base refuses reads and writes with
    // HW_OPERATION_NOTIMPLEMENTED and touches nothing.
    uint32_t VNHW_Read(void* buffer, int64_t address, int64_t length) override;
    uint32_t VNHW_Write(const void* buffer, int64_t address, int64_t length) override;
    // Stores (or overwrites) the name's address; HW_OK.
    uint32_t VNHW_RegisterKnownAddress(const char* name, int64_t address) override;
    // HW_OK with the address, or HW_NOT_FOUND with the output untouched.
    uint32_t VNHW_GetKnownAddress(const char* name, int64_t* address) const override;

    virtual void SyncHardwareAndLogicalAddresses() = 0;

    // Appends a global rule (consulted on every read); FGSTATUS_OK.
    virtual FGSTATUS InstallAddressFirewallRule(std::shared_ptr<AbstractAddressAccessRule> rule);
    // Appends a rule of one address; FGSTATUS_OK.
    virtual FGSTATUS InstallAddressFirewallRule(long address, std::shared_ptr<AbstractAddressAccessRule> rule);
    // At most one shared reflector per address: a second one is refused with
    // FGSTATUS_INVALID_VALUE (logged) and the first stays.
    virtual FGSTATUS InstallAddressReflector(long address, std::shared_ptr<AbstractAddressReflector> reflector);
    // Takes ownership of a reflector consulted on writes only; a later one at
    // the same address replaces (and destroys) the earlier. FGSTATUS_OK.
    FGSTATUS InstallAddressReflector(long address, AbstractAddressReflector* reflector);

    // IVirtualVariables.
    VirtualVariable& operator[](const std::string& name) override;
    VirtualVariable& Init(const std::string& name, unsigned int* initialValue) override;

    // Makes the next Read of the grabber and camera port return the requested
    // address (8 bytes) instead of register contents.
    void SetAddressEcho(bool echo = true) { m_addressEcho = echo; }
    bool AddressEcho() const { return m_addressEcho; }

    const FG_Forced_Hardware_Registers& ForcedRegisters() const { return m_forcedRegisters; }

protected:
    // The shared reflector at exactly `address`, or null.
    AbstractAddressReflector* ReflectorAt(int64_t address) const;
    // The shared reflector at `address`, else the owned one, or null.
    AbstractAddressReflector* WriteReflectorAt(int64_t address) const;
    // Consults the rules; throws the access error for Error (0x1400) and
    // Convert (0x1401, no converter exists). True when a rule handled the
    // access.
    bool RuleHandlesRead(void* buffer, int64_t address, int64_t length);
    bool RuleHandlesWrite(const void* buffer, int64_t address, int64_t length);

    FG_Forced_Hardware_Registers m_forcedRegisters;
    std::map<uint64_t, std::shared_ptr<AbstractAddressReflector>> m_reflectors;
    std::map<uint64_t, std::unique_ptr<AbstractAddressReflector>> m_ownedReflectors;
    std::unique_ptr<AddressAccessRuleHandler> m_ruleHandler;
    std::map<std::string, int64_t> m_knownAddresses;
    bool m_addressEcho = false;
    std::map<std::string, VirtualVariable> m_virtualVariables;
};
