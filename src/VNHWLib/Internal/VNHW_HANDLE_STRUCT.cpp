/*
 * Manages a device record from blank state through open and close, and routes calls to the
 * callbacks registered on it. The constructor reads the settings and ends with Init, which resets
 * the per-device state. PostDeviceOpen then builds the locks, the shared mappings and the
 * broadcast socket, whose names derive from the record, so the fields that identify the board and
 * ServiceProcess must be set first. Outside the service it also starts a listener thread that uses
 * the socket, and that thread is joined before the socket is replaced or the record destroyed.
 * PostDeviceClose drops just the locks, while ReleaseInterprocessObjects drops the mappings.
 */
#include "VNHW_HANDLE_STRUCT.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>

#include "Internal/VNHWLibLogger.h"
#include "Internal/VNHWServiceBroadcast.h"
#include "VNHWAdcReadoutMemory.h"
#include "VNHWCamerasTable.h"
#include "VNHWMonitorStateMachine_Abstract.h"
#include "VNHWSharedMemory.h"
#include "VNHWSharedObjectNames.h"
#include "VNIPC.h"
#include "VNSettings.h"

VNHWLIB_BIND_UNIT_LOGGER();

namespace {

constexpr const char* kDeviceMutexKindDescription =
    "0 - Dummy, 1 - Fast, 3 - Std, 4 - Spin, 5 - Platform, 6 - BoostNamed, 7 - VNIpc";
// A board shared with the service is guarded by the lock file between
// processes; an unshared board is not guarded.
constexpr uint32_t kSharedDeviceMutexDefault = VN_FlexMutex::VNIpc;
constexpr uint32_t kDeviceMutexDefault = VN_FlexMutex::Dummy;

// Kept as text because GetString takes its default as text, and ReadFactor parses the same string
// again when the stored setting is refused.
constexpr const char* kVoltageFactorDefault = "0.0006103515";
constexpr const char* kCurrentFactorDefault = "0.152";

uint32_t ReadU32(VNSettings::FeatureType type, const char* name, uint32_t defaultValue, const char* description) {
    uint32_t value = defaultValue;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, type, name, value, defaultValue, true, description);
    return value;
}

// A text setting read as a decimal number. Text that is not a number (or is
// out of range) is refused with an error record and the default is used: the
// placeholder record is built while the library loads, so a throw here would
// end every program that carries the hardware layer.
double ReadFactor(const char* name, const char* defaultValue) {
    VORN::kcstring text;
    VNSettings::GetString(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, name, text, defaultValue, true, nullptr);
    try {
        // stod takes the longest leading number, so "0.2 V" gives 0.2. Text without one throws
        // invalid_argument and an excessive value out_of_range, both of which are logic_error.
        return std::stod(text.str());
    } catch (const std::logic_error&) {
        VNLOG(Poco::Message::PRIO_ERROR, "%s: '%s' is not a number, %s is used", name, text.c_str(), defaultValue);
        return std::stod(defaultValue);
    }
}

bool ReadDebugSwitch(const char* name) {
    uint32_t value = 0;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG, name, value, 0, true, nullptr);
    return value != 0;
}

}  // namespace

VNHW_HANDLE_STRUCT::VNHW_HANDLE_STRUCT() {
    ReadDiagnosticsSwitches();
    ReadInterruptSettings();
    ReadPoCXPFactors();
    // Set here and not in Init, so a later Init keeps the current value.
    asyncHandling[0] = true;
    Init();
}

VNHW_HANDLE_STRUCT::~VNHW_HANDLE_STRUCT() {
    // A record destroyed at exit without a close still has its listener.
    StopServiceBroadcastListener();
    // Init does not reset this counter, so the total can span several uses of the record.
    const uint64_t emptyPending = emptyPendingInterrupts.load();
    if (emptyPending != 0)
        VNLOG(Poco::Message::PRIO_ERROR, "Zero Interrupts detected for VNHWHANDLE: 0x%X , (Total): %lu", handle,
              static_cast<unsigned long>(emptyPending));
}

void VNHW_HANDLE_STRUCT::ReadInterruptSettings() {
    interruptEnableLaziness = ReadU32(VNSettings::FT_DEBUG, "VNHWLib.InterruptEnableLaziness", 1, nullptr);
    eachInterruptLogLevel = ReadU32(VNSettings::FT_DEBUG, "LogLevel.Messages.EachInterrupt", 8,
                                    "Log level of the record printed for EACH received interrupt");
    VNLOG(Poco::Message::PRIO_INFORMATION, "LogLevel.Messages.EachInterrupt: %d",
          static_cast<int>(eachInterruptLogLevel));
}

void VNHW_HANDLE_STRUCT::ReadPoCXPFactors() {
    pocxpVoltageFactor = ReadFactor("VNHWLib.PoCXP.ADCReadout.VoltageFormulaFrom", kVoltageFactorDefault);
    pocxpCurrentFactor = ReadFactor("VNHWLib.PoCXP.ADCReadout.CurrentFormulaFrom", kCurrentFactorDefault);
}

void VNHW_HANDLE_STRUCT::PostDeviceOpen() {
    BuildDeviceLocks();

    // make_unique builds the new object before the assignment would drop the old one. The reset
    // keeps two objects of one name from overlapping, which matters in the service, where an old
    // object's lock makes a new one refuse the name.
    camerasTable.reset();
    camerasTable = std::make_unique<VNHWSharedMemory>(
        *this, ConstructSharedObjectName(*this) + VNHW_SHARED_CAMERAS_TABLE_SUFFIX, VNHW_SHARED_CAMERAS_TABLE_SIZE);
    auto* table = static_cast<VNHWSharedCamerasTable*>(camerasTable->get());
    // The mapping can have failed, which leaves a null table. Other processes leave the marks to
    // the service.
    if (ServiceProcess != 0 && table != nullptr)
        for (auto& cameraRecord : table->records)
            cameraRecord[VNHW_CAMERAS_TABLE_MARK_OFFSET] = VNHW_CAMERAS_TABLE_MARK;

    BuildBroadcastSocket();
    if (ServiceProcess == 0) {
        VNHW_SubscribeToServiceBroadcast(*broadcastSocket);
        {
            std::lock_guard<std::mutex> guard(broadcastStopMutex);
            // An earlier StopServiceBroadcastListener leaves this flag true, so it must be cleared
            // before the new thread starts.
            broadcastStopRequested = false;
        }
        broadcastFailures = 0;
        // Assigning to a thread that is still joinable would terminate the program;
        // BuildBroadcastSocket has already joined any previous listener.
        broadcastListener = std::thread([this] { VNHW_ServiceBroadcastListener(this); });
    }

    adcReadoutMemory.reset();
    // The old mapping is gone by now, so the pointer into it is cleared before the new object is
    // built.
    adcReadout = nullptr;
    adcReadoutMemory = std::make_unique<VNHWAdcReadoutMemory>(*this);
    pocxpMonitorState[0] = 0;
}

void VNHW_HANDLE_STRUCT::BuildDeviceLocks() {
    // InterruptSharing selects both the setting and its default: without a stored value, a shared
    // board gets kind 7 (VNIpc) and an unshared one kind 0 (Dummy). The same kind then serves the
    // device mutex and the link mutexes.
    const uint32_t kind = InterruptSharing != 0
                              ? ReadU32(VNSettings::FT_CONF, "Serialize.VNHW_HANDLE.DeviceMutexShared",
                                        kSharedDeviceMutexDefault, kDeviceMutexKindDescription)
                              : ReadU32(VNSettings::FT_CONF, "Serialize.VNHW_HANDLE.DeviceMutex", kDeviceMutexDefault,
                                        kDeviceMutexKindDescription);
    const auto impl = static_cast<VN_FlexMutex::Impl>(kind);
    deviceMutex.reset();
    deviceMutex =
        std::make_unique<VN_FlexMutex>(impl, (ConstructSharedObjectName(*this) + VNHW_DEVICE_MUTEX_SUFFIX).c_str());
    for (std::size_t link = 0; link < kLinks; ++link) {
        linkMutexes[link].reset();
        linkMutexes[link] = std::make_unique<VN_FlexMutex>(
            impl, (ConstructUniqueLinkString(*this, static_cast<int>(link)) + VNHW_LINK_MUTEX_SUFFIX).c_str());
    }
}

void VNHW_HANDLE_STRUCT::BuildBroadcastSocket() {
    // The listener uses the socket, so it has to be joined before the socket is destroyed.
    StopServiceBroadcastListener();
    broadcastSocket.reset();
    const VNIPC::Protocol protocol = ServiceProcess != 0 ? VNIPC::Protocol::PUB : VNIPC::Protocol::SUB;
    broadcastSocket =
        std::make_unique<VNIPC::MessageSocket>(VNIPC::Engine::NANOMSG, protocol, ConstructServiceBroadcastName(*this));
}

void VNHW_HANDLE_STRUCT::StopServiceBroadcastListener() {
    // Makes the call harmless when no listener was started, as in the service, or when it was
    // already joined. The listener thread must not call this itself, since a thread cannot join
    // itself.
    if (!broadcastListener.joinable()) return;
    {
        // Changing the flag under the mutex keeps a waiter that tests it under the same mutex from
        // missing the notification.
        std::lock_guard<std::mutex> guard(broadcastStopMutex);
        broadcastStopRequested = true;
    }
    broadcastStopChanged.notify_all();
    // Closing the socket makes the blocked receive return.
    broadcastSocket->Shutdown(true);
    broadcastListener.join();
}

// The locks are destroyed here, so no thread may still hold or be waiting for one.
void VNHW_HANDLE_STRUCT::PostDeviceClose() {
    for (auto& linkMutex : linkMutexes) linkMutex.reset();
    deviceMutex.reset();
}

void VNHW_HANDLE_STRUCT::ReleaseInterprocessObjects() {
    camerasTable.reset();
    flashData.reset();
    adcReadoutMemory.reset();
    // This pointer leads into the mapping just released and would otherwise dangle.
    adcReadout = nullptr;
}

void VNHW_HANDLE_STRUCT::ReadDiagnosticsSwitches() {
    logDmaStatistics = ReadDebugSwitch("VNHWLib.LogDmaStatistics");
    logDescriptorConstruction = ReadDebugSwitch("VNHWLib.LogDescriptorConstruction");
    timestampLatestInterrupt = ReadDebugSwitch("VNHWLib.TimestampLatestInterrupt");
    skipNonDefaultMetaInterrupt = ReadDebugSwitch("VNHWLib.SkipNonDefaultMetaInterrupt");
}

// Registered command callbacks, the virtual register interface and the settings read by the
// constructor survive this reset, whereas hwMessageCallbacks is cleared.
void VNHW_HANDLE_STRUCT::Init() {
    driverDevice = nullptr;
    boardEntry = nullptr;
    handle = INVALID_VNHWHANDLE_VALUE;
    flash = alt_flash_epcs_dev{};
    productId = 0;
    boardIndex = 0;
    singleStreamHandler = false;
    requestedStreamPriority = 0;
    dma.Init();
    // Unlike VNHW_DetachStream, this does not wait for slot readers, so the interrupt path must be
    // idle when Init runs.
    std::fill(std::begin(dmaStreams), std::end(dmaStreams), nullptr);
    std::fill(std::begin(interruptCounters), std::end(interruptCounters), 0);
    std::memset(interruptTimeRings, 0, sizeof interruptTimeRings);
    std::fill(std::begin(interruptTimeRingIndexes), std::end(interruptTimeRingIndexes), 0);
    counterLogPeriodMs = 0;
    counterLogLevel = kDefaultCounterLogLevel;
    firstInterrupt.store(0);
    for (auto& flag : firstInterruptOfNumber) flag.store(0);
    hwMessageCallbacks.clear();
    dmaChannelMap.clear();
    descriptor.reset();
    systemController.reset();
    dmaControllers.clear();
    interruptControllers.clear();
    flashController.reset();
    csrController.reset();
    i2cControllers.clear();
    barFilters.clear();
    ReleaseInterprocessObjects();
    // assign sets both size and content, so after Init indexes from 0 to kPoCXPChannels - 1 are
    // valid and hold blank entries.
    pocxpChannels.assign(kPoCXPChannels, POCXP_STRUCT{});
    pocxpU16.assign(kPoCXPReadouts, 0);
    pocxpU32.assign(kPoCXPReadouts, 0);
}

// Duplicates are kept: a listener added twice is called twice per message.
void VNHW_HANDLE_STRUCT::AddHwCxpCmdCallback(const HWCxpCmdCallbackListenner& listener) {
    std::unique_lock<std::shared_mutex> lock(hwCxpCmdCallbacksLock);
    hwCxpCmdCallbacks.push_back(listener);
}

bool VNHW_HANDLE_STRUCT::RemoveHwCxpCmdCallback(const HWCxpCmdCallbackListenner& listener) {
    std::unique_lock<std::shared_mutex> lock(hwCxpCmdCallbacksLock);
    const auto same = [&listener](const HWCxpCmdCallbackListenner& entry) {
        return entry.callback == listener.callback && entry.context == listener.context;
    };
    // Callback and context must both match. Every match goes, so one removal undoes two identical
    // additions; with no match the list is unchanged and the result is false.
    const auto end = std::remove_if(hwCxpCmdCallbacks.begin(), hwCxpCmdCallbacks.end(), same);
    const bool found = end != hwCxpCmdCallbacks.end();
    hwCxpCmdCallbacks.erase(end, hwCxpCmdCallbacks.end());
    return found;
}

void VNHW_HANDLE_STRUCT::CallHwCxpCmdCallbacks(unsigned char messageType, void* message) const {
    // The shared lock is held while the listeners run, so a removal returns only after running
    // calls have finished. A listener must therefore not add or remove callbacks on this record,
    // as that would wait for its own lock.
    std::shared_lock<std::shared_mutex> lock(hwCxpCmdCallbacksLock);
    for (const HWCxpCmdCallbackListenner& listener : hwCxpCmdCallbacks)
        if (listener.callback != nullptr) listener.callback(messageType, message, listener.context);
}

void VNHW_HANDLE_STRUCT::SetSoftwareVirtualRegsInterfaces(VNHW_SoftwareVirtualRegsRead read,
                                                          VNHW_SoftwareVirtualRegsWrite write, void* context) {
    // The three values change together, so a reader cannot pair a new function with an old
    // context.
    std::lock_guard<std::mutex> lock(virtualRegsMutex);
    virtualRegsRead = read;
    virtualRegsWrite = write;
    virtualRegsContext = context;
}

uint32_t VNHW_HANDLE_STRUCT::ReadSoftwareVirtualRegs(int link, uint64_t address, void* buffer, uint32_t* size) {
    VNHW_SoftwareVirtualRegsRead read = nullptr;
    void* context = nullptr;
    {
        // Only the copy is made under the mutex, so the callback may itself replace the
        // interfaces. A call already started can still use the old context after a replacement, so
        // that context must outlive it.
        std::lock_guard<std::mutex> lock(virtualRegsMutex);
        read = virtualRegsRead;
        context = virtualRegsContext;
    }
    // Without a read function, buffer and size stay untouched.
    if (read == nullptr) return VNHW_NO_VIRTUAL_REGS;
    return read(VNHWHANDLE(handle), link, address, buffer, size, context);
}

uint32_t VNHW_HANDLE_STRUCT::WriteSoftwareVirtualRegs(int link, uint64_t address, const void* buffer, uint32_t* size) {
    VNHW_SoftwareVirtualRegsWrite write = nullptr;
    void* context = nullptr;
    {
        std::lock_guard<std::mutex> lock(virtualRegsMutex);
        write = virtualRegsWrite;
        context = virtualRegsContext;
    }
    // Tested separately from the read function, so an interface may support just one direction.
    if (write == nullptr) return VNHW_NO_VIRTUAL_REGS;
    return write(VNHWHANDLE(handle), link, address, buffer, size, context);
}
