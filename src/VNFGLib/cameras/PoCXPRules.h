#pragma once

// The grabber port's power-over-CoaXPress rule and reflectors, installed by
// the CoaXPress device on its register port: the power register refuses
// writes while the service monitors PoCXP, three virtual addresses send a
// PoCXP command to the service, and one shows and switches the service's
// monitoring. The command reflector answers the command's real status.

#include <cstdint>

#include "FGStatus.h"
#include "VNFGLibExport.h"
#include "ports/AbstractAddressAccessRule.h"
#include "ports/LogicalAddressAbstractReflector.h"

namespace Poco {
class Logger;
}

// Logical addresses of the rule and reflectors.
constexpr long kPoCXPPowerMaskLogicalAddress = 0xA0300000;
constexpr long kPoCXPAutoCommandAddress = 0xC0002010;
constexpr long kPoCXPOffCommandAddress = 0xC0002014;
constexpr long kPoCXPResetCommandAddress = 0xC0002018;
constexpr long kPoCXPAutoActivateAddress = 0xC000202C;

class VNFG_API PoCXPAccessRule : public AbstractAddressAccessRule {
public:
    PoCXPAccessRule(uint32_t grabberHandle, Action answer) : m_grabberHandle(grabberHandle), m_answer(answer) {}
    // Error while the service monitors PoCXP of the grabber, else Pass.
    Action WriteAction(const void* buffer, long address, long length) override;

private:
    uint32_t m_grabberHandle;
    Action m_answer;
};

class VNFG_API PoCXPAddressReflector_CxpPoCxpComamnd : public LogicalAddressAbstractReflector {
public:
    using LogicalAddressAbstractReflector::LogicalAddressAbstractReflector;
    // Any value written sends the address's command for the selected link;
    // the command's status is answered.
    uint32_t ReflectWrite(const void* buffer, long address, long length) override;
    uint32_t ReflectRead(void* buffer, long address, long length) override;
};

class VNFG_API PoCXPAddressReflector_PoCXPAutoActivate : public LogicalAddressAbstractReflector {
public:
    // The register's bits: the service can monitor PoCXP of the grabber, and
    // it monitors it (the description's "PoCXPAutoActiveReg").
    static constexpr uint32_t kCanMonitorBit = 1u << 0;
    static constexpr uint32_t kMonitoringBit = 1u << 2;

    // Asks the service whether it can monitor the grabber (a failed question
    // counts as no) and fills the cache.
    explicit PoCXPAddressReflector_PoCXPAutoActivate(uint32_t grabberHandle);
    // The last reflector of the process removes the class's logger.
    ~PoCXPAddressReflector_PoCXPAutoActivate() override;
    PoCXPAddressReflector_PoCXPAutoActivate(const PoCXPAddressReflector_PoCXPAutoActivate&) = delete;
    PoCXPAddressReflector_PoCXPAutoActivate& operator=(const PoCXPAddressReflector_PoCXPAutoActivate&) = delete;
    // The monitoring bit of the value starts or stops the service's
    // monitoring; the cache then follows the service's answer. Always OK:
    // the register shows whether the service took the request.
    uint32_t ReflectWrite(const void* buffer, long address, long length) override;
    // The cached bits.
    uint32_t ReflectRead(void* buffer, long address, long length) override;

private:
    void RefreshCache();
    // The class's own logger ("LogLevel.PoCXPAddressReflector_PoCXPAutoActivate"),
    // held by every reflector while it lives.
    Poco::Logger* m_logger = nullptr;
    uint32_t m_cache = 0;
    bool m_updateCacheOnRead = false;
    bool m_canMonitor = false;
};

class VN_GenApi_Transport_Abstract;

// Installs the rule and reflectors on a CoaXPress grabber's register port.
VNFG_API void InstallPoCXPRules(uint32_t grabberHandle, VN_GenApi_Transport_Abstract& port);
