/*
 * Brings the device up from its capability word: Init reads the word, derives the facilities from
 * it, ORs in forced bits from the settings and then pulses the interrupt enable register. A failed
 * read ends Init at once with the read's status, before the capabilities, facilities or register
 * are touched.
 */
#include "SystemControllerDVX.h"

#include <cerrno>
#include <ctime>

#include "VNLogger.h"
#include "VNSettings.h"

VNLOGGER_BIND_FILE();

namespace {

// Sleeps the whole time even when signals interrupt the sleep.
void SleepFully(long nanoseconds) {
    timespec request{0, nanoseconds};
    // nanosleep stores the unslept time here when a signal interrupts it, so each retry sleeps
    // only the rest.
    timespec remaining{};
    while (nanosleep(&request, &remaining) != 0 && errno == EINTR) request = remaining;
}

constexpr long ONE_MILLISECOND = 1000000;

}  // namespace

VNHWSTATUS SystemControllerDorvex::Init() {
    VNLOG_SCOPE(scope);
    const VNHWSTATUS readStatus = ReadHardwareCapabilities();
    m_status = readStatus;
    if (readStatus != HW_OK) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR, "Returning error systemCapabilitiesReadStatus (0x%X)",
                         static_cast<unsigned>(readStatus));
        return readStatus;
    }
    m_systemCapabilities = m_hardwareCapabilities;
    VNLOG(Poco::Message::PRIO_INFORMATION, "System Capabilities: 0x%lx",
          static_cast<unsigned long>(m_systemCapabilities));

    SetEnabledFacilities();
    uint32_t forced = 0;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF,
                              "VNHWLib.ForcedSystemControllerCapabilities", forced, 0, true, nullptr);
    // The setting is 32 bits wide, so it can force capability bits 0 to 31 only.
    OverrideSytemCapabilities(forced);

    // The reset value must come first and stand for at least 1 ms before the set value follows.
    WriteRegister32(C_INTERRUPT_BAR, C_INTERRUPT_ENABLE_OFFSET, C_INTERRUPT_ENABLE_RESET);
    SleepFully(ONE_MILLISECOND);
    WriteRegister32(C_INTERRUPT_BAR, C_INTERRUPT_ENABLE_OFFSET, C_INTERRUPT_ENABLE_SET);
    VNLOG(Poco::Message::PRIO_DEBUG, "C_Interrupt 10 was enabled");

    VNLOG_SCOPE_EXIT(scope, scope.priority, "Returning success systemCapabilitiesReadStatus (0x%X)",
                     static_cast<unsigned>(HW_OK));
    return HW_OK;
}
