/*
 * Gives callers access to the controllers of a device through its handle. Most calls follow one
 * path: check the handle, fetch the record, test that the board has the controller, then forward
 * the request and return its status. Simple lookups use a quiet check and answer with a marker
 * value or null instead of a status. The lock calls combine the record's mutexes with the command
 * controller's own link bookkeeping, in opposite orders for locking and unlocking. The speed calls
 * share process-wide flags and sets that keep repeated warnings out of the log.
 */
#include "VNHWControllerAccess.h"

#include <atomic>
#include <mutex>
#include <set>

#include "ArbiterController.h"
#include "CommandController.h"
#include "DDRController.h"
#include "DecoderController.h"
#include "GlobalInterruptsController.h"
#include "GrabberCSRController.h"
#include "Internal/DEVICE_INFO_DATA.h"
#include "Internal/VNHWHandleCheck.h"
#include "Internal/VNHWLibLogger.h"
#include "Internal/VNHW_HANDLE_STRUCT.h"
#include "Internal/vnhw_regs.h"
#include "PulseMessageController.h"
#include "SpeedConfigChannel.h"
#include "SystemController.h"
#include "TemperatureController.h"
#include "TranscieverReconfigController.h"

VNHWLIB_BIND_UNIT_LOGGER();

namespace {

// The answer when there is no address to give; the device generation uses the same marker.
constexpr uint32_t NO_ADDRESS = 0xFFFFFFFF;

// Link reset through the transceiver reconfiguration register of BAR 0.
constexpr uint32_t LINK_RESET_BAR = 0;
constexpr uint64_t LINK_RESET_REGISTER = 0x401010;
constexpr uint32_t LINK_RESET_RELEASE = 0xFFFFFFFF;

// The record of a handle with its driver, or null (with the status in
// *status). A handle outside the table logs the exit record.
#define VNHW_RECORD_OR_RETURN(record, handle)                              \
    VNHW_HANDLE_STRUCT* record = nullptr;                                  \
    do {                                                                   \
        if (!VNHW_IsHandleInRange(handle)) {                               \
            VNHW_LOG_EXIT_ERROR(HW_NOT_FOUND);                             \
            return HW_NOT_FOUND;                                           \
        }                                                                  \
        const VNHWSTATUS check_ = VNHW_CheckDriverAccess(handle, &record); \
        if (check_ != HW_OK) return check_;                                \
    } while (0)

// The record of a handle without logging; null for a bad handle or a slot
// that holds no open device.
VNHW_HANDLE_STRUCT* QuietRecord(VNHWHANDLE handle) {
    VNHW_HANDLE_STRUCT* record = nullptr;
    // The status is dropped here, so callers of the address lookups get the same marker for a bad
    // handle as for a board without the controller.
    if (VNHW_CheckDriverAccess(handle, &record) != HW_OK) return nullptr;
    return record;
}

// Accepts null, so callers can pass the record's pointer without testing it first.
uint32_t AddressOf(const AbstractHWController* controller) {
    return controller != nullptr ? controller->BaseAddress() : NO_ADDRESS;
}

// Returns its argument unchanged, so it can wrap a controller call in a return statement. A
// missing controller is returned before this point and so is not logged by it.
VNHWSTATUS LogFailure(VNHWSTATUS status) {
    if (status != HW_OK) VNHW_LOG_EXIT_ERROR(status);
    return status;
}

// Try-lock of a device or link lock by its kind; kinds that cannot be
// tried count as not taken.
bool TryLock(VN_FlexMutex& mutex) {
    // None of the branches waits for a lock that somebody else holds.
    switch (mutex.kind()) {
    case VN_FlexMutex::Dummy: return true;
    case VN_FlexMutex::Std: return mutex.stdMutex().try_lock();
    // The named mutex reports success as 0, unlike the others, which return true. A named mutex
    // that was not created counts as not taken.
    case VN_FlexMutex::BoostNamed: return mutex.namedMutex() != nullptr && mutex.namedMutex()->try_lock() == 0;
    case VN_FlexMutex::VNIpc: return mutex.ipcMutex().try_lock(mutex.name());
    default: return false;
    }
}

// Process-wide "reported once" bookkeeping of the speed calls.
std::atomic<bool> s_speedWriteWarned{false};
std::atomic<bool> s_speedReadWarned{false};
// Guards both sets below.
std::mutex s_speedReportedMutex;
// Changing and getting the speed have a set each, so a missing channel is reported once for either
// call.
std::set<std::size_t> s_changeSpeedReported;
std::set<std::size_t> s_getSpeedReported;

// True only for the first caller with this channel. Look-up and insertion are one step under the
// lock, so two threads cannot both report it.
bool FirstReport(std::set<std::size_t>& reported, std::size_t channel) {
    std::lock_guard<std::mutex> lock(s_speedReportedMutex);
    return reported.insert(channel).second;
}

}  // namespace

uint32_t VNHW_DecoderAddress(VNHWHANDLE handle) {
    VNHW_HANDLE_STRUCT* record = QuietRecord(handle);
    return record != nullptr ? AddressOf(record->decoderController.get()) : NO_ADDRESS;
}

uint32_t VNHW_HostIPAddress(VNHWHANDLE handle) {
    VNHW_HANDLE_STRUCT* record = QuietRecord(handle);
    return record != nullptr ? AddressOf(record->hostIPController.get()) : NO_ADDRESS;
}

// The CSR block sits where its controller writes: the descriptor's "base" on a
// board that configures it, 0x401000 otherwise.
uint32_t VNHW_FG_CSR_Address(VNHWHANDLE handle) {
    VNHW_HANDLE_STRUCT* record = QuietRecord(handle);
    return record != nullptr && record->csrController ? record->csrController->CSRAddress() : NO_ADDRESS;
}

// Compare the result with 0xFFFFFFFF before using it: that value means no usable record or no
// system controller.
uint32_t VNHW_GetDeviceGeneration(VNHWHANDLE handle) {
    VNHW_HANDLE_STRUCT* record = QuietRecord(handle);
    if (record == nullptr || !record->systemController) return NO_ADDRESS;
    return record->systemController->Generation();
}

// The record keeps ownership; the caller must not delete the pointer or use it after the record
// has let the controller go.
ArbiterController* VNHW_ArbiterController(VNHWHANDLE handle) {
    VNHW_HANDLE_STRUCT* record = QuietRecord(handle);
    return record != nullptr ? record->arbiterController.get() : nullptr;
}

// Checks only that the handle is in range, not that the driver can be reached. The result is null
// when the slot holds no readout memory.
VNHWAdcReadoutMemory* VNHW_AdcReadoutMemory(VNHWHANDLE handle) {
    if (!VNHW_IsHandleInRange(handle)) {
        VNLOG(Poco::Message::PRIO_ERROR, "Bad VNHWHANDLE 0x%X", handle.value());
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error nullptr (0x%X)", 0u);
        return nullptr;
    }
    return VNHW_RecordOf(handle).adcReadoutMemory.get();
}

VNHWSTATUS VNHW_GetTranscieverReconfigController(VNHWHANDLE handle,
                                                 std::shared_ptr<TranscieverReconfigController>& controller) {
    VNHW_RECORD_OR_RETURN(record, handle);
    if (!record->transceiverController) {
        VNHW_LOG_EXIT_ERROR(HW_NOT_FOUND);
        return HW_NOT_FOUND;
    }
    // The caller becomes a co-owner, so the controller lives on while the caller holds it. On a
    // failure the caller's pointer is left alone.
    controller = record->transceiverController;
    return HW_OK;
}

VNHWSTATUS VNHW_RemotePortTransfer(VNHWHANDLE handle, uint32_t channel, uint64_t address, void* buffer, uint64_t size,
                                   uint64_t burstCount, uint32_t timeout8ns, HostTransferDirection direction,
                                   bool checkStatus, void* debugValue) {
    VNHW_HANDLE_STRUCT* record = nullptr;
    const VNHWSTATUS check = VNHW_CheckDriverAccess(handle, &record);
    if (check != HW_OK) return check;
    // The command controller takes precedence where a board has both. The host IP controller is
    // the fallback and has no parameter for `debugValue`, which it therefore leaves untouched.
    if (record->commandController)
        return record->commandController->RemotePortTransfer(channel, address, buffer, size, burstCount, timeout8ns,
                                                             direction, checkStatus, debugValue);
    if (record->hostIPController)
        return record->hostIPController->RemotePortTransfer(channel, address, buffer, size, burstCount, timeout8ns,
                                                            direction, checkStatus);
    return HW_NOT_FOUND;
}

// Only the range of the handle is checked, so registering does not require an accessible driver.
VNHWSTATUS VNHW_HWCxpCmdCallbackRegister(VNHWHANDLE handle, VNHW_HWCXPCMD_CALLBACK callback, void* context) {
    if (!VNHW_IsHandleInRange(handle)) return HW_NOT_FOUND;
    VNHW_RecordOf(handle).AddHwCxpCmdCallback({callback, context});
    return HW_OK;
}

// Pass the same callback and context as at registration. HW_NOT_FOUND stands both for a handle out
// of range and for a pair that could not be removed.
VNHWSTATUS VNHW_HWCxpCmdCallbackUnregister(VNHWHANDLE handle, VNHW_HWCXPCMD_CALLBACK callback, void* context) {
    if (!VNHW_IsHandleInRange(handle)) return HW_NOT_FOUND;
    return VNHW_RecordOf(handle).RemoveHwCxpCmdCallback({callback, context}) ? HW_OK : HW_NOT_FOUND;
}

VNHWSTATUS VNHW_InfoTemperature(VNHWHANDLE handle, uint32_t& temperature) {
    VNHW_HANDLE_STRUCT* record = nullptr;
    // Each failure of the check comes back as HW_NOT_FOUND, whatever its own status was. It is
    // logged here only for a handle within the table. `temperature` is written on success alone.
    if (VNHW_CheckOpenedRecord(handle, &record) != HW_OK) {
        if (VNHW_IsHandleInRange(handle)) VNHW_LOG_EXIT_ERROR(HW_NOT_FOUND);
        return HW_NOT_FOUND;
    }
    if (!record->temperatureController) return HW_NOT_FOUND;
    temperature = record->temperatureController->GetTemperature();
    return HW_OK;
}

VNHWSTATUS VNHW_PulseMessageControllerReset(VNHWHANDLE handle) {
    VNHW_RECORD_OR_RETURN(record, handle);
    if (!record->pulseMessageController) return HW_NOT_FOUND;
    record->pulseMessageController->resetConfig();
    return HW_OK;
}

// The shared body of the enable and disable calls. A failed record check is logged and becomes
// HW_NOT_FOUND; a board without a CSR controller gives the same status without a log entry.
static VNHWSTATUS CSRControllerSwitch(VNHWHANDLE handle, bool enable) {
    VNHW_HANDLE_STRUCT* record = nullptr;
    if (VNHW_CheckOpenedRecord(handle, &record) != HW_OK) {
        VNHW_LOG_EXIT_ERROR(HW_NOT_FOUND);
        return HW_NOT_FOUND;
    }
    if (!record->csrController) return HW_NOT_FOUND;
    if (enable)
        record->csrController->DeviceEnable();
    else
        record->csrController->DeviceDisable();
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit, Returning success HW_OK (0x%X)", static_cast<unsigned>(HW_OK));
    return HW_OK;
}

VNHWSTATUS VNHW_CSRControllerDeviceEnable(VNHWHANDLE handle) { return CSRControllerSwitch(handle, true); }
VNHWSTATUS VNHW_CSRControllerDeviceDisable(VNHWHANDLE handle) { return CSRControllerSwitch(handle, false); }

// False covers a bad handle and a missing host IP controller as well as a speed that is not
// supported. Only a handle out of range is logged.
bool VNHW_HostIPIsSpeedSupported(VNHWHANDLE handle, uint32_t speed) {
    if (!VNHW_IsHandleInRange(handle)) {
        VNLOG(Poco::Message::PRIO_ERROR, "Wrong VNHWHANDLE %X, returniing false", handle.value());
        return false;
    }
    VNHW_HANDLE_STRUCT* record = QuietRecord(handle);
    return record != nullptr && record->hostIPController && record->hostIPController->IsSpeedSupported(speed);
}

VNHWSTATUS VNHW_ChannelControlWrite(VNHWHANDLE handle, uint32_t channel, uint32_t reg, uint32_t value) {
    VNHW_RECORD_OR_RETURN(record, handle);
    // Channel registers are reached through the host IP controller only; a command controller is
    // no substitute here.
    if (!record->hostIPController) return HW_NOT_FOUND;
    return record->hostIPController->ChannelControlWrite(channel, reg, value);
}

VNHWSTATUS VNHW_ChannelControlRead(VNHWHANDLE handle, uint32_t channel, uint32_t reg, uint32_t* value) {
    VNHW_RECORD_OR_RETURN(record, handle);
    if (!record->hostIPController) return HW_NOT_FOUND;
    return record->hostIPController->ChannelControlRead(channel, reg, value);
}

VNHWSTATUS VNHW_GetDDRPartNumber(VNHWHANDLE handle, std::string& partNumber) {
    VNHW_RECORD_OR_RETURN(record, handle);
    // `partNumber` keeps its old content when the board has no DDR controller.
    if (!record->ddrController) return HW_NOT_FOUND;
    record->ddrController->GetPartNumber(partNumber);
    return HW_OK;
}

// ---- command controller -------------------------------------------------

VNHWSTATUS VNHW_SetHeartbeatPeriod(VNHWHANDLE handle, double periodUs) {
    VNHW_RECORD_OR_RETURN(record, handle);
    // The pattern of all command controller calls below: a board without one gives HW_NOT_FOUND
    // unlogged, while a failure of the controller itself is logged.
    if (!record->commandController) return HW_NOT_FOUND;
    return LogFailure(record->commandController->SetHeartbeatPeriod(periodUs));
}

VNHWSTATUS VNHW_SetHeartbeatPaused(VNHWHANDLE handle, bool paused) {
    VNHW_RECORD_OR_RETURN(record, handle);
    if (!record->commandController) return HW_NOT_FOUND;
    return LogFailure(record->commandController->SetHeartbeatPaused(paused));
}

VNHWSTATUS VNHW_GetHeartbeatsThrottling(VNHWHANDLE handle, uint32_t* value) {
    VNHW_RECORD_OR_RETURN(record, handle);
    if (!record->commandController) return HW_NOT_FOUND;
    return LogFailure(record->commandController->GetHeartbeatsThrottling(value));
}

VNHWSTATUS VNHW_SetHeartbeatsThrottling(VNHWHANDLE handle, uint32_t value) {
    VNHW_RECORD_OR_RETURN(record, handle);
    if (!record->commandController) return HW_NOT_FOUND;
    return LogFailure(record->commandController->SetHeartbeatsThrottling(value));
}

VNHWSTATUS VNHW_GenerateCxpEvent(VNHWHANDLE handle, _VN_CXPEVENT_PACK* event) {
    VNHW_RECORD_OR_RETURN(record, handle);
    if (!record->commandController) return HW_NOT_FOUND;
    return LogFailure(record->commandController->GenerateCxpEvent(event));
}

VNHWSTATUS VNHW_INT3ServiceActivate(VNHWHANDLE handle) {
    VNHW_RECORD_OR_RETURN(record, handle);
    // Interrupts are enabled before the service starts. This step is optional and comes ahead of
    // the command controller test, so it takes effect even when the call then returns
    // HW_NOT_FOUND.
    if (record->globalInterruptsController) record->globalInterruptsController->DeviceEnable();
    if (!record->commandController) return HW_NOT_FOUND;
    return LogFailure(record->commandController->INT3ServiceActivate());
}

VNHWSTATUS VNHW_INT3ServiceDeactivate(VNHWHANDLE handle) {
    VNHW_RECORD_OR_RETURN(record, handle);
    // Interrupts go off first, before the service is stopped. As in the activation, a board
    // without this controller simply skips the step.
    if (record->globalInterruptsController) record->globalInterruptsController->DeviceDisable();
    if (!record->commandController) return HW_NOT_FOUND;
    return LogFailure(record->commandController->INT3ServiceDectivate());
}

// ---- device and link locks -----------------------------------------------

VNHWSTATUS VNHW_LockDeviceToProcess(VNHWHANDLE handle) {
    VNHW_RECORD_OR_RETURN(record, handle);
    // Without a mutex exclusive use cannot be granted, so the answer is the same as for a device
    // held elsewhere.
    if (!record->deviceMutex) return HW_OPERATION_BLOCKED;
    return TryLock(*record->deviceMutex) ? HW_OK : HW_OPERATION_BLOCKED;
}

VNHWSTATUS VNHW_UnlockDeviceFromProcess(VNHWHANDLE handle) {
    VNHW_RECORD_OR_RETURN(record, handle);
    // Nothing here checks who holds the mutex: call this only after VNHW_LockDeviceToProcess has
    // returned HW_OK.
    if (record->deviceMutex) record->deviceMutex->unlock();
    return HW_OK;
}

// The mask goes in as the links wanted and comes out as the links obtained. Asking for 0x5 while
// link 2 is held elsewhere leaves 0x1. The status is HW_OK even if no link was locked, so the
// caller must read the mask.
VNHWSTATUS VNHW_LockLinksToProcess(VNHWHANDLE handle, uint32_t* linkMask) {
    VNHW_RECORD_OR_RETURN(record, handle);
    if (linkMask == nullptr) return HW_INVALID_VALUE;
    for (std::size_t link = 0; link < VNHW_HANDLE_STRUCT::kLinks; ++link) {
        const uint32_t bit = 1u << link;
        if ((*linkMask & bit) == 0) continue;
        VN_FlexMutex* mutex = record->linkMutexes[link].get();
        // A link without a mutex counts as not obtained and loses its bit, like one that is
        // already taken.
        if (mutex != nullptr && TryLock(*mutex)) continue;
        VNLOG(Poco::Message::PRIO_WARNING, "Couldn't lock link '%s'", mutex != nullptr ? mutex->name().c_str() : "");
        *linkMask &= ~bit;
    }
    // Comes after the loop so that the controller is told the reduced mask, without the links that
    // could not be locked.
    if (record->commandController) record->commandController->LockLinksToProcess(*linkMask);
    return HW_OK;
}

// Pass the mask that the lock call left behind, not the one first asked for: each link named here
// is unlocked without a test of who holds it.
VNHWSTATUS VNHW_UnlockLinksFromProcess(VNHWHANDLE handle, uint32_t linkMask) {
    VNHW_RECORD_OR_RETURN(record, handle);
    // The reverse of the locking order: the controller gives the links up while their mutexes are
    // still held, so no other process can take a link too early.
    if (record->commandController) record->commandController->UnlockLinksFromProcess(linkMask);
    for (std::size_t link = 0; link < VNHW_HANDLE_STRUCT::kLinks; ++link)
        if ((linkMask & (1u << link)) != 0 && record->linkMutexes[link]) record->linkMutexes[link]->unlock();
    return HW_OK;
}

VNHWSTATUS VNHW_ResetLink(VNHWHANDLE handle, uint32_t link) {
    // Logged before the handle is checked, so requests with a bad handle appear as well.
    VNLOG(Poco::Message::PRIO_INFORMATION, "Link %d", static_cast<int>(link));
    VNHW_RECORD_OR_RETURN(record, handle);
    // A board without this facility has nothing to reset, which counts as success.
    if (!record->transceiverReconfiguration) return HW_OK;
    // Bit n low holds link n in reset: only the link asked for is reset, so
    // the other cameras' links keep their synchronisation.
    WD_Library& driver = *record->boardEntry->driverTable;
    // Link 2 gives 0xFFFFFFFB, with bit 2 alone low. From 32 on the shift would be undefined, so
    // the release value is used and no link is reset.
    const uint32_t held = link < 32 ? ~(1u << link) : LINK_RESET_RELEASE;
    VNHW_RegisterWrite32(driver, record->driverDevice, LINK_RESET_BAR, LINK_RESET_REGISTER, held);
    // Ends the reset that the write above began. Without it the link would stay held.
    VNHW_RegisterWrite32(driver, record->driverDevice, LINK_RESET_BAR, LINK_RESET_REGISTER, LINK_RESET_RELEASE);
    return HW_OK;
}

// ---- speed-configuration channels ------------------------------------------

VNHWSTATUS VNHW_SpeedControlWriteReg(VNHWHANDLE handle, std::size_t channel, uint32_t reg, uint32_t value) {
    VNHW_RECORD_OR_RETURN(record, handle);
    const auto& channels = record->speedConfigChannels;
    if (channels.empty()) {
        // The exchange returns the previous value, so just one thread gets to log, and only once
        // per process.
        if (!s_speedWriteWarned.exchange(true)) VNLOG(Poco::Message::PRIO_WARNING, "Speed controller doesn't exist");
        // A board with no speed channels at all accepts the write and ignores it. A wrong channel
        // on a board that has some is an error, handled below.
        return HW_OK;
    }
    if (channel >= channels.size() || !channels[channel]) {
        VNLOG(Poco::Message::PRIO_ERROR, "Speed control channel %zu doesn't exist", channel);
        VNHW_LOG_EXIT_ERROR(HW_WRONG_CHANNEL);
        return HW_WRONG_CHANNEL;
    }
    channels[channel]->SetValue(reg, value);
    return HW_OK;
}

VNHWSTATUS VNHW_SpeedControlReadReg(VNHWHANDLE handle, std::size_t channel, uint32_t reg, uint32_t* value) {
    VNHW_RECORD_OR_RETURN(record, handle);
    const auto& channels = record->speedConfigChannels;
    if (channels.empty()) {
        if (!s_speedReadWarned.exchange(true)) VNLOG(Poco::Message::PRIO_WARNING, "Speed controller doesn't exist");
        // HW_OK without touching `*value`: a caller that needs a defined result must set it
        // beforehand.
        return HW_OK;
    }
    if (channel >= channels.size() || !channels[channel]) {
        VNLOG(Poco::Message::PRIO_ERROR, "Speed control channel %zu doesn't exist", channel);
        VNHW_LOG_EXIT_ERROR(HW_WRONG_CHANNEL);
        return HW_WRONG_CHANNEL;
    }
    channels[channel]->GetValue(reg, value);
    return HW_OK;
}

VNHWSTATUS VNHW_SpeedControlChangeSpeed(VNHWHANDLE handle, std::size_t channel, uint32_t speed) {
    VNHW_RECORD_OR_RETURN(record, handle);
    const auto& channels = record->speedConfigChannels;
    // Milder than the register calls: a missing channel is no error here, even on a board that has
    // others. With two channels, a request for channel 5 warns the first time, stays silent later
    // and returns HW_OK each time.
    if (channel >= channels.size() || !channels[channel]) {
        if (FirstReport(s_changeSpeedReported, channel))
            VNLOG(Poco::Message::PRIO_WARNING, "Speed control channel %zu doesn't exist", channel);
        return HW_OK;
    }
    channels[channel]->SetSpeed(speed);
    return HW_OK;
}

VNHWSTATUS VNHW_SpeedControlGetSpeed(VNHWHANDLE handle, std::size_t channel, uint32_t* speed) {
    VNHW_RECORD_OR_RETURN(record, handle);
    const auto& channels = record->speedConfigChannels;
    if (channel >= channels.size() || !channels[channel]) {
        if (FirstReport(s_getSpeedReported, channel))
            VNLOG(Poco::Message::PRIO_WARNING, "Speed control channel %zu doesn't exist", channel);
        // `*speed` has not been written at this point although the status is HW_OK, so callers
        // should initialise it.
        return HW_OK;
    }
    channels[channel]->GetSpeed(speed);
    return HW_OK;
}

#undef VNHW_RECORD_OR_RETURN
