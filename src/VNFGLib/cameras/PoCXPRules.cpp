/*
 * Lets register writes on a CoaXPress grabber's port steer the service that handles its link
 * power. InstallPoCXPRules puts one access rule and two reflector objects on the port. A write to
 * a command address is turned into a command number and sent through
 * SendPoCXPCommandAndUpdateStatus for the link the grabber's selector names. A write to the
 * auto-activate address switches the service's monitoring and then rebuilds a cached word, which
 * reads return. The auto-activate reflectors share one named logger, counted under a lock.
 */
#include "cameras/PoCXPRules.h"

#include <cstring>
#include <memory>
#include <mutex>

#include "VNFGLibService.h"
#include "VNSettings.h"
#include "cameras/PowerOverCoaXPress.h"
#include "core/FGLibLogger.h"
#include "parameters/GrabberValues.h"
#include "ports/VN_GenApi_Transport_Abstract.h"
#include "ports/WordAccess.h"

VNFG_BIND_UNIT_LOGGER("cxp_control");

namespace {

constexpr uint32_t kUnexpectedAddress = 0x201E;

// The logger of the monitoring reflector is named after its class. It lives
// while a reflector does: the first reflector makes it (reading its level
// then), the last one removes it. Each reflector also holds a reference of
// its own, so that its pointer stays good whatever the registry does.
constexpr const char* kAutoActivateLogger = "PoCXPAddressReflector_PoCXPAutoActivate";
std::mutex& AutoActivateLoggerLock() {
    static std::mutex* lock = new std::mutex;  // never destroyed: reflectors may outlive static objects
    return *lock;
}
// Guarded by AutoActivateLoggerLock(). A reflector that got no logger is not counted, and its null
// pointer makes DropAutoActivateLogger return before the decrement, so the count stays balanced.
int s_autoActivateLoggerUsers = 0;

VNPocoLogger* TakeAutoActivateLogger() {
    std::lock_guard<std::mutex> guard(AutoActivateLoggerLock());
    VNPocoLogger* logger = InitLogger(nullptr, kAutoActivateLogger, VNLOG_LEVEL_INHERIT);
    if (logger == nullptr) return nullptr;
    logger->duplicate();
    ++s_autoActivateLoggerUsers;
    return logger;
}

void DropAutoActivateLogger(VNPocoLogger* logger) {
    if (logger == nullptr) return;
    {
        std::lock_guard<std::mutex> guard(AutoActivateLoggerLock());
        // With two reflectors the count goes 2, 1, 0, and the name leaves the registry at the
        // second drop. Decrement and destroy share the lock with TakeAutoActivateLogger, so no new
        // reflector can pick up the logger between them.
        if (--s_autoActivateLoggerUsers == 0) Poco::Logger::destroy(kAutoActivateLogger);
    }
    logger->release();
}

// Whether the service monitors PoCXP of the grabber; a failed question
// counts as not monitoring.
bool ServiceMonitors(uint32_t grabberHandle) {
    bool monitored = false;
    return VNFG_ServiceIsPoCXPMonitored(grabberHandle, &monitored) == FGSTATUS_OK && monitored;
}

}  // namespace

AbstractAddressAccessRule::Action PoCXPAccessRule::WriteAction(const void* /*buffer*/, long /*address*/,
                                                               long /*length*/) {
    // The service is asked again on each write, so the answer given to the constructor is replaced
    // as soon as a write arrives.
    m_answer = ServiceMonitors(m_grabberHandle) ? Error : Pass;
    return m_answer;
}

uint32_t PoCXPAddressReflector_CxpPoCxpComamnd::ReflectWrite(const void* /*buffer*/, long address, long length) {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Writing %ld bytes to address 0x%lX", length, address);
    const int64_t selected = GetGrabberValueInt(m_grabberHandle, "CxpPoCxpHostConnectionSelector");
    // INT64_MAX means the selector could not be read; the command then goes out with channel -1,
    // which stands for all links.
    const int channel = selected == INT64_MAX ? -1 : static_cast<int>(selected);
    PocxCommand command;
    switch (address) {
    case kPoCXPAutoCommandAddress: command = static_cast<PocxCommand>(1); break;
    case kPoCXPOffCommandAddress: command = static_cast<PocxCommand>(2); break;
    case kPoCXPResetCommandAddress: command = static_cast<PocxCommand>(3); break;
    default:
        VNLOG(Poco::Message::PRIO_ERROR, "Unexpected logical address %0xlX", static_cast<unsigned>(address));
        return kUnexpectedAddress;
    }
    return SendPoCXPCommandAndUpdateStatus(m_grabberHandle, command, channel);
}

// Answers OK without touching the buffer; these addresses act on writes.
uint32_t PoCXPAddressReflector_CxpPoCxpComamnd::ReflectRead(void* /*buffer*/, long /*address*/, long /*length*/) {
    return FGSTATUS_OK;
}

PoCXPAddressReflector_PoCXPAutoActivate::PoCXPAddressReflector_PoCXPAutoActivate(uint32_t grabberHandle)
    : LogicalAddressAbstractReflector(grabberHandle), m_logger(TakeAutoActivateLogger()) {
    uint32_t updateOnRead = 0;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF,
                              "VNFGLib.LogicalAddressReflectors.PoCXPAuto.UpdateCacheOnRead", updateOnRead, 0, true,
                              nullptr);
    // The setting and the service's ability to monitor are read once per reflector, so a later
    // change reaches reflectors built afterwards. RefreshCache comes last because it uses
    // m_canMonitor.
    m_updateCacheOnRead = updateOnRead != 0;
    bool can = false;
    m_canMonitor = VNFG_ServiceCanMonitorPoCXP(m_grabberHandle, &can) == FGSTATUS_OK && can;
    RefreshCache();
}

PoCXPAddressReflector_PoCXPAutoActivate::~PoCXPAddressReflector_PoCXPAutoActivate() {
    DropAutoActivateLogger(m_logger);
}

void PoCXPAddressReflector_PoCXPAutoActivate::RefreshCache() {
    // A grabber that can be monitored and is being monitored gives 1 | 4 = 5; one that can be but
    // is not gives 1. The first bit keeps its value from construction, the second is asked anew.
    m_cache = (m_canMonitor ? kCanMonitorBit : 0) | (ServiceMonitors(m_grabberHandle) ? kMonitoringBit : 0);
}

uint32_t PoCXPAddressReflector_PoCXPAutoActivate::ReflectWrite(const void* buffer, long address, long length) {
    VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(m_logger, __FUNCTION__, "[%d]: Writing %ld bytes to address 0x%lX",
                                                  __LINE__, length, address);
    const uint32_t value = WordOfAccess(buffer, length);
    // Bit 2 alone decides: writing 4 or 5 starts monitoring, writing 0 or 1 stops it. The call's
    // status is dropped, so the cache must be refreshed after it to show what really holds.
    VNFG_ServiceMonitorPoCXP(m_grabberHandle, (value & kMonitoringBit) != 0);
    RefreshCache();
    return FGSTATUS_OK;
}

uint32_t PoCXPAddressReflector_PoCXPAutoActivate::ReflectRead(void* buffer, long address, long length) {
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(m_logger, __FUNCTION__, "[%d]: Reading %ld bytes from address 0x%lX",
                                            __LINE__, length, address);
    // Without the setting a read returns the state of the last write or of construction, and a
    // change made elsewhere in the service stays unseen.
    if (m_updateCacheOnRead) RefreshCache();
    PutWordOfAccess(buffer, length, m_cache);
    return FGSTATUS_OK;
}

void InstallPoCXPRules(uint32_t grabberHandle, VN_GenApi_Transport_Abstract& port) {
    const auto answer =
        ServiceMonitors(grabberHandle) ? AbstractAddressAccessRule::Error : AbstractAddressAccessRule::Pass;
    port.InstallAddressFirewallRule(kPoCXPPowerMaskLogicalAddress,
                                    std::make_shared<PoCXPAccessRule>(grabberHandle, answer));
    // One object serves the three command addresses; ReflectWrite tells them apart by the address
    // it is passed.
    auto command = std::make_shared<PoCXPAddressReflector_CxpPoCxpComamnd>(grabberHandle);
    for (long address : {kPoCXPAutoCommandAddress, kPoCXPOffCommandAddress, kPoCXPResetCommandAddress})
        port.InstallAddressReflector(address, command);
    port.InstallAddressReflector(kPoCXPAutoActivateAddress,
                                 std::make_shared<PoCXPAddressReflector_PoCXPAutoActivate>(grabberHandle));
}
