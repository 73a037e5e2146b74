#pragma once

// The grabber features that are not plain registers: a link's speed (the
// board's speed-configuration channel and, on CoaXPress, the link's
// channel-control register), the CoaXPress heartbeat throttling of the
// command controller and the forward-error-correction counters of the
// transceivers. Installed on the grabber's register port at the addresses
// the grabber's node map gives these features. Every reflector answers its
// real status, so that a failed hardware call fails the feature access.

#include <cstdint>
#include <mutex>
#include <set>

#include "FGStatus.h"
#include "TranscieverReconfigController.h"
#include "VNFGLibExport.h"
#include "VNHWHandle.h"
#include "ports/AbstractAddressAccessRule.h"
#include "ports/LogicalAddressAbstractReflector.h"

// The link speed through the board's speed-configuration channel of the link.
class VNFG_API ConnectionSpeedAddressReflector : public LogicalAddressAbstractReflector {
public:
    ConnectionSpeedAddressReflector(unsigned int grabberHandle, VNHWHANDLE board, unsigned long link);
    uint32_t ReflectWrite(const void* buffer, long address, long length) override;
    uint32_t ReflectRead(void* buffer, long address, long length) override;

protected:
    unsigned long m_link;
    VNHWHANDLE m_board;
};

// The CoaXPress link speed: the whole written word goes to the link's
// channel-control register 4 and to the speed-configuration channel; a read
// gives the register's low 16 bits.
class VNFG_API CoaXPressConnectionSpeedAddressReflector : public ConnectionSpeedAddressReflector {
public:
    using ConnectionSpeedAddressReflector::ConnectionSpeedAddressReflector;
    uint32_t ReflectWrite(const void* buffer, long address, long length) override;
    uint32_t ReflectRead(void* buffer, long address, long length) override;

private:
    // FGSTATUS_OK when the grabber is open and its device a CoaXPress one.
    FGSTATUS Check();
};

class VNFG_API CoaXPressHeartbeatsThrottlingAddressReflector : public LogicalAddressAbstractReflector {
public:
    CoaXPressHeartbeatsThrottlingAddressReflector(unsigned int grabberHandle, VNHWHANDLE board);
    uint32_t ReflectWrite(const void* buffer, long address, long length) override;
    uint32_t ReflectRead(void* buffer, long address, long length) override;

private:
    VNHWHANDLE m_board;
};

// A forward-error-correction counter of a link: reads come from the board's
// transceiver controller (refused when it has no counters), writes are
// refused.
class VNFG_API CofFECAddressFirewallRule : public AbstractAddressAccessRule {
public:
    CofFECAddressFirewallRule(VNHWHANDLE board, TranscieverReconfigController::FECCounterType type, unsigned long link);
    Action ReadAction(void* buffer, long address, long length) override;
    Action WriteAction(const void* buffer, long address, long length) override;

private:
    VNHWHANDLE m_board;
    unsigned long m_link;
    TranscieverReconfigController::FECCounterType m_type;
};

// Installs the reflectors and rules of the grabber's links on its register
// port, by the grabber's link type (the CoaXPress link speed only where the
// device is a CoaXPress device, which reaches the links' channel control);
// once per open grabber.
VNFG_API FGSTATUS InstallGrabberLinkReflectors(uint32_t grabberHandle);
