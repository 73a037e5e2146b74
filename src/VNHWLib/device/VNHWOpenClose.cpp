/*
 * Opens, closes and resets a board and owns the order in which its controllers are brought up and
 * taken down. An open reserves a slot in VNHW_HANDLE_STRUCT_PTRS, opens the driver node, then
 * builds the flash, system, CSR and interrupt controllers, each step relying on fields of the
 * record that earlier ones filled. OpenGuard undoes a partial open on an early return. Failed
 * opens with an open node and normal closes share StopDeviceActivity and DiscardRecord, so
 * teardown copes with members that were never built. The driver table belongs to the board entry,
 * not the record, and remains for the next open.
 */
#include "VNHWOpenClose.h"

#include <json/json.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "CommandController.h"
#include "DMAController.h"
#include "DeviceDescriptor.h"
#include "FlashController.h"
#include "GlobalInterruptsController.h"
#include "GrabberCSRControllerCLHS.h"
#include "GrabberCSRControllerCXP.h"
#include "GrabberCSRControllerGIGE.h"
#include "GrabberCSRControllerTessaro.h"
#include "HostIPController.h"
#include "I2CController.h"
#include "Internal/DEVICE_INFO_DATA.h"
#include "Internal/VNHWFrame.h"
#include "Internal/VNHWHandleCheck.h"
#include "Internal/VNHWLibLogger.h"
#include "Internal/VNHWServiceRequester.h"
#include "Internal/VNHW_HANDLE_STRUCT.h"
#include "Internal/vnhw_regs.h"
#include "PulseMessageController.h"
#include "SpeedConfigChannel.h"
#include "SpeedConfigController.h"
#include "StreamThreadHandler.h"
#include "SystemController.h"
#include "SystemControllerDVX.h"
#include "SystemControllerQRT.h"
#include "VNHWBoardMonitorCalls.h"
#include "VNHWControllerAccess.h"
#include "VNHWDmaStream.h"
#include "VNHWMonitorCalls_CXPLinks.h"
#include "VNHWMonitorCalls_PoCXP.h"
#include "VNHWSharedMemory.h"
#include "VNHWSharedObjectNames.h"
#include "VNSettings.h"
#include "WD_Library.h"
#include "WD_Status.h"

VNHWLIB_BIND_UNIT_LOGGER();

namespace {

constexpr uint32_t FIRST_SOFTWARE_BOARD_PID = 0xFACE0000;
constexpr uint32_t REFUSED_PRODUCT = 0x240;
constexpr uint32_t DORVEX_PRODUCT = 0x431;
// Lies above FIRST_SOFTWARE_BOARD_PID, so a board with this id also gets the simulator's driver
// table in DriverTableOf.
constexpr uint32_t QRT_PRODUCT = 0xFACE0240;
constexpr const char* KERNEL_DRIVER_SERVICE = "vorndrvr";

// A capability word that the firmware does not implement reads this.
constexpr uint32_t NOT_IMPLEMENTED_MARKER = 0xDEADFACE;
// Image-processing capability bit that asks for the Dorvex system controller.
constexpr uint32_t IMGPROC_DORVEX = 1u << 3;

// DMA capability bits, as the open logs them.
constexpr uint32_t DMA_CAP_META = 1u << 0;
constexpr uint32_t DMA_CAP_FIFO = 1u << 1;
constexpr uint32_t DMA_CAP_FRAMESTART_INTERRUPT = 1u << 2;
constexpr uint32_t DMA_CAP_IMAGE_ID = 1u << 3;

// The channel interrupt-enable register of a DMA controller's block.
constexpr uint32_t DMA_CHANNEL_BAR = 2;
constexpr uint64_t DMA_CHANNEL_INTERRUPT_ENABLE = 0x40;

// IO capability bits and the IO reset pulse register of BAR 0.
constexpr uint32_t IO_CAP_RESET_PULSE = 1u << 0;
constexpr uint32_t IO_CAP_FEATURES = 1u << 1;
constexpr uint32_t IO_RESET_BAR = 0;
constexpr uint64_t IO_RESET_REGISTER = 0x1C0;
constexpr uint32_t IO_RESET_ASSERT = 2;
constexpr uint32_t IO_RESET_RELEASE = 1;

// Decoder reset of a CoaXPress grabber in the service: the link count at the
// grabber CSR block + 12, one decoder window of 4096 bytes per link.
constexpr uint32_t RESET_BAR = 0;
constexpr uint64_t CSR_LINK_COUNT_OFFSET = 12;
constexpr uint64_t DECODER_RESET_OFFSET = 52;
// Link n's reset register is at decoder + 52 + 4096 * n; for link 2 that is decoder + 8244.
constexpr uint64_t DECODER_WINDOW = 4096;
constexpr uint32_t DECODER_RESET_VALUE = 255;
constexpr uint32_t MAX_DECODER_LINKS = 8;
constexpr uint32_t ALL_LINKS = 255;
constexpr uint32_t NO_CONTROLLER_ADDRESS = 0xFFFFFFFF;

const char* CapabilityText(bool value) { return value ? "true" : "false"; }

uint32_t ReadOpenSetting(const char* name, uint32_t defaultValue, const char* description) {
    // Starts at the default, so a lookup that leaves the variable alone still yields a defined
    // value.
    uint32_t value = defaultValue;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, name, value, defaultValue, true,
                              description);
    return value;
}

// Needs boardEntry and its driverTable to be set. VNHW_Open creates the table before the record
// exists and sets boardEntry as soon as it does.
WD_Library& BoardDriver(const VNHW_HANDLE_STRUCT& record) { return *record.boardEntry->driverTable; }

uint32_t ReadBoardWord(const VNHW_HANDLE_STRUCT& record, uint32_t bar, uint64_t offset) {
    return VNHW_RegisterRead32(BoardDriver(record), record.driverDevice, bar, offset);
}

void WriteBoardWord(const VNHW_HANDLE_STRUCT& record, uint32_t bar, uint64_t offset, uint32_t value) {
    VNHW_RegisterWrite32(BoardDriver(record), record.driverDevice, bar, offset, value);
}

// The entry's driver table, created on the board's first open: the
// simulator for software boards and when hardware is simulated.
WD_Library& DriverTableOf(DEVICE_INFO_DATA& entry) {
    // The table is created once per entry and stays there after a close, so the choice between
    // simulator and real driver is made at the first open and is not revisited when
    // simulateHardware changes later.
    if (entry.driverTable == nullptr) {
        if (entry.DevicePid >= FIRST_SOFTWARE_BOARD_PID || g_VNHWSwitches.simulateHardware)
            entry.driverTable = new WD_Library_SoftwareSimulator();
        else
            entry.driverTable = new WD_Library();
    }
    return *entry.driverTable;
}

// Copies the process's sharing switches and, outside the service, asks the
// service whether the board may be shared; a process that runs without the
// service shares the board with nobody and asks nothing.
void ChooseSharing(VNHW_HANDLE_STRUCT& record) {
    // Three cases: the service takes InterruptSharing from its own parameters, a service-less
    // process sets it to 0, and any other process lets the service decide. Needs boardEntry, whose
    // PCI slot names the board in the request.
    const VNHWLib_InitParameters& init = g_VNHWLib_InitParameters;
    record.NoExclusiveLock = init.NoExclusiveLock;
    record.ServiceProcess = init.ServiceProcess;
    record.ServiceLessRun = init.ServiceLessRun;
    if (record.ServiceProcess != 0) {
        record.InterruptSharing = init.InterruptSharing;
    } else if (record.ServiceLessRun != 0) {
        record.InterruptSharing = 0;
    } else {
        const std::string request = VNHWServiceRequests::IsInterprocessSupported(record.boardEntry->cardInfo.pciSlot);
        const std::string reply = VNHW_RequestService(request);
        VNLOG(Poco::Message::PRIO_DEBUG, "'%s' => '%s'", request.c_str(), reply.c_str());
        // Any reply other than the acknowledgement, an error text or no answer included, counts as
        // not shared.
        record.InterruptSharing = reply == VNHW_SERVICE_ACK ? 1 : 0;
    }
    // Sharing rules out exclusive use. VNHW_Open tests NoExclusiveLock later and then neither
    // switches off the DMA channel interrupts, which another process may be using, nor sets up the
    // exit cleanup.
    if (record.InterruptSharing != 0) record.NoExclusiveLock = 1;
}

// Builds the system controller the product asks for and initialises it.
VNHWSTATUS BuildSystemController(VNHW_HANDLE_STRUCT& record) {
    // The product id picks the first controller, but a board can also report the DVX capability.
    // That can be asked only after Init, so the choice may be revised below, and the replacement
    // needs an Init of its own.
    if (record.productId == DORVEX_PRODUCT)
        record.systemController = std::make_shared<SystemControllerDorvex>(record);
    else if (record.productId == QRT_PRODUCT)
        record.systemController = std::make_shared<SystemControllerQRT>(record);
    else
        record.systemController = std::make_shared<SystemController>(record);
    VNHWSTATUS _status = record.systemController->Init();
    if (_status != HW_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error _status (0x%X)", static_cast<unsigned>(_status));
        return _status;
    }
    if (record.systemController->HasCapability(SYSTEM_CAPABILITY_DVX)) {
        record.systemController = std::make_shared<SystemControllerDorvex>(record);
        _status = record.systemController->Init();
        if (_status != HW_OK) {
            VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error _status (0x%X)", static_cast<unsigned>(_status));
            return _status;
        }
    }
    return HW_OK;
}

// Picks the CSR controller by classification first and, for a host, by link protocol. Needs an
// initialised system controller, so it runs after BuildSystemController.
void BuildCsrController(VNHW_HANDLE_STRUCT& record) {
    // The const access matters: the non-const operator[] would insert a null "CSRController"
    // member into the descriptor when it is missing. Without the member or the descriptor, the
    // controller gets a null section.
    const Json::Value section =
        record.descriptor ? static_cast<const Json::Value&>(*record.descriptor)["CSRController"] : Json::Value();
    const SystemController& system = *record.systemController;
    const bool configured = system.HasCapability(SYSTEM_CAPABILITY_CsrConfigured);
    // Cleared first, so a classification or protocol not handled below leaves the pointer null.
    // Users have to test it, as VNHW_ResetDevice does.
    record.csrController.reset();
    if (system.Classification() == VORN::Slave) {
        record.csrController = std::make_shared<GrabberCSRControllerTessaro>(record, configured, section);
    } else if (system.Classification() == VORN::Host) {
        switch (system.Protocol()) {
        case VORN::CoaXPress:
            record.csrController = std::make_shared<GrabberCSRControllerCXP>(record, configured, section);
            break;
        case VORN::CLHS:
            record.csrController = std::make_shared<GrabberCSRControllerCLHS>(record, configured, section);
            break;
        case VORN::GigE:
            record.csrController = std::make_shared<GrabberCSRControllerGIGE>(record, configured, section);
            break;
        default: break;
        }
    }
}

// Image-processing capability bit 3 asks for the Dorvex system controller:
// the controllers are built again under it.
VNHWSTATUS SwitchToDorvex(VNHW_HANDLE_STRUCT& record) {
    record.systemController = std::make_shared<SystemControllerDorvex>(record);
    record.systemController->Init();
    // LoadDeviceJSON has already run once in this open. The maps and lists it is about to build
    // again are emptied first, so that entries made under the previous system controller don't
    // remain beside the new ones.
    record.dmaChannelMap.clear();
    record.interruptMap.clear();
    record.interruptControllers.clear();
    record.dmaControllers.clear();
    record.i2cControllers.clear();
    return LoadDeviceJSON(record);
}

// Leaves a word at 0 when the system controller lacks the matching capability, so later bit tests
// simply fail. The return value can be an error only through SwitchToDorvex.
VNHWSTATUS ReadCapabilityWords(VNHW_HANDLE_STRUCT& record) {
    const SystemController& system = *record.systemController;
    record.dmaCapabilities = 0;
    if (system.HasCapability(SYSTEM_CAPABILITY_DMA))
        record.dmaCapabilities = ReadBoardWord(record, record.dma_capabilities_bar, record.dma_capabilities_base);
    record.imgprocCapabilities = 0;
    if (system.HasCapability(SYSTEM_CAPABILITY_ImageProcessing)) {
        record.imgprocCapabilities =
            ReadBoardWord(record, record.imgproc_capabilities_bar, record.imgproc_capabilities_base);
        // Must come before the bit test: 0xDEADFACE ends in 0xE, which has bit 3 set, so an
        // unimplemented word would otherwise pass for a request for the Dorvex controller.
        if (record.imgprocCapabilities == NOT_IMPLEMENTED_MARKER) record.imgprocCapabilities = 0;
        // Keeps a board that already got this controller, by product id or DVX capability, from
        // having its controllers built a second time.
        const bool isDorvex = dynamic_cast<SystemControllerDorvex*>(record.systemController.get()) != nullptr;
        if ((record.imgprocCapabilities & IMGPROC_DORVEX) != 0 && !isDorvex) return SwitchToDorvex(record);
    }
    return HW_OK;
}

void LogCapabilities(const VNHW_HANDLE_STRUCT& record) {
    VNLOG(Poco::Message::PRIO_INFORMATION, "System Capabilities: %lx, ImageProcessing Capabilities: %x",
          static_cast<unsigned long>(record.systemController->SystemCapabilities()), record.imgprocCapabilities);
    // Each masked value is converted to bool, so any non-zero result prints as true: a word of 0x5
    // shows Meta and Framestart interrupt as true, FIFO and ImageID as false.
    const uint32_t dma = record.dmaCapabilities;
    VNLOG(Poco::Message::PRIO_INFORMATION,
          "DMA Capabilities: 0x%x, Meta - %s, FIFO - %s, Framestart interrupt - %s, ImageID - %s", dma,
          CapabilityText(dma & DMA_CAP_META), CapabilityText(dma & DMA_CAP_FIFO),
          CapabilityText(dma & DMA_CAP_FRAMESTART_INTERRUPT), CapabilityText(dma & DMA_CAP_IMAGE_ID));
}

// An exclusively opened board starts with every DMA channel's interrupt off.
void DisableDmaChannelInterrupts(const VNHW_HANDLE_STRUCT& record) {
    // The list may hold empty entries, which are skipped. A controller at base 0x1000 has its
    // enable register cleared at 0x1040 of BAR 2.
    for (const auto& dma : record.dmaControllers)
        if (dma) WriteBoardWord(record, DMA_CHANNEL_BAR, dma->BaseAddress() + DMA_CHANNEL_INTERRUPT_ENABLE, 0);
}

void InitLinkControllers(VNHW_HANDLE_STRUCT& record) {
    for (const auto& channel : record.speedConfigChannels)
        if (channel) channel->Init();
    if (record.pulseMessageController) record.pulseMessageController->Init();
}

// Delivery is connected here only when the DMA facility is enabled and interruptEnableLaziness is
// 0; otherwise it is left for later. The reset precedes the enable, so that the sources are
// switched on from a reset state.
void StartGlobalInterrupts(VNHW_HANDLE_STRUCT& record) {
    const bool newLayout = record.systemController->HasCapability(SYSTEM_CAPABILITY_GlobalInterrupsConfigured);
    record.globalInterruptsController = std::make_shared<GlobalInterruptsController>(record, newLayout, Json::Value());
    GlobalInterruptsController& interrupts = *record.globalInterruptsController;
    interrupts.Init();
    if ((record.systemController->EnabledFacilities() & SYSTEM_FACILITY_DMA) != 0 &&
        record.interruptEnableLaziness == 0)
        interrupts.DeviceEnable();
    interrupts.ResetAllInterrupts();
    interrupts.EnableAllInterrupts();
}

void ReadInterruptCounterSettings(VNHW_HANDLE_STRUCT& record) {
    record.counterLogPeriodMs = ReadOpenSetting(
        "logInterruptCount_Period", 0,
        "If not 0 interrupt counters will be logged every given ms period while interrupts are generated");
    record.counterLogLevel = ReadOpenSetting("LogLevel.Messages.InterruptCounters", 7, nullptr);
    VNLOG(Poco::Message::PRIO_INFORMATION, "logInterruptCount_Period = %u, LogLevel.InterruptCounters = %u",
          record.counterLogPeriodMs, record.counterLogLevel);
}

// The two bits are independent: a word of 1 gives the reset pulse only, 2 reads the features only,
// 3 does both. ioFeatures is not written when its bit is clear.
void ReadIoCapabilities(VNHW_HANDLE_STRUCT& record) {
    record.ioCapabilities = 0;
    if (!record.systemController->HasCapability(SYSTEM_CAPABILITY_IO)) return;
    record.ioCapabilities = ReadBoardWord(record, record.io_capabilities_bar, record.io_capabilities_base);
    if ((record.ioCapabilities & IO_CAP_RESET_PULSE) != 0) {
        // The pulse is a write of 2, a pause of at least one millisecond and a write of 1. Leaving
        // out the last write would keep the reset asserted.
        WriteBoardWord(record, IO_RESET_BAR, IO_RESET_REGISTER, IO_RESET_ASSERT);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // resumed after a signal
        WriteBoardWord(record, IO_RESET_BAR, IO_RESET_REGISTER, IO_RESET_RELEASE);
    }
    if ((record.ioCapabilities & IO_CAP_FEATURES) != 0)
        record.ioFeatures = ReadBoardWord(record, record.io_capabilities_bar, record.io_features_base);
}

// Disconnects the board's interrupt delivery when it is connected.
void DisconnectInterruptDelivery(VNHW_HANDLE_STRUCT& record) noexcept {
    // Can be called repeatedly and on a partly opened record: it acts only with a device, a loaded
    // WDC_IntIsEnabled, delivery reported as enabled and an interrupt controller to disable it
    // through.
    WD_Library& driver = BoardDriver(record);
    if (record.driverDevice != nullptr && driver.WDC_IntIsEnabled != nullptr &&
        driver.WDC_IntIsEnabled(record.driverDevice) != 0 && record.globalInterruptsController)
        record.globalInterruptsController->DeviceDisable();
}

// Stops what this process runs on the board: interrupt registration,
// listener, monitor, command channel, interrupt threads, DMA channels and
// the single stream handler. Never throws.
void StopDeviceActivity(VNHW_HANDLE_STRUCT& record, VNHWHANDLE handle) noexcept {
    // Everything below still needs the open node and the occupied slot, so this runs before
    // DiscardRecord. Delivery is cut first, then the listener, the monitors and the threads end.
    // Pointers are tested because a failed open can arrive here before its controllers were built.
    DisconnectInterruptDelivery(record);
    record.StopServiceBroadcastListener();
    StopMonitor(handle);
    // The power monitor's thread still switches the channels off through
    // the open board.
    VNHW_ReleasePoCXPMonitor(record);
    // The link discovery reaches the cameras through the open board too.
    VNHW_ReleaseCXPConnectionsMonitor(record);
    if (record.commandController) record.commandController->Uninit();
    if (record.globalInterruptsController) record.globalInterruptsController->Uninit();
    record.StopInterruptAsyncHandler();
    // Bounded by both the controller list and the fixed stream array, since the same index is used
    // on dmaStreams. Channels without a stream are skipped.
    for (std::size_t channel = 0; channel < record.dmaControllers.size() && channel < VNHW_DMA_STATE::kChannels;
         ++channel)
        if (record.dmaStreams[channel] != nullptr) VNHW_DMAStop(handle, static_cast<uint32_t>(channel));
    if (record.singleStreamHandler) VNHW_StopSingleStreamHandler(record);
    // A thread that ran until now (a monitor's camera command, a stream) may
    // have connected the delivery again where interrupts are enabled lazily;
    // the board must not leave it connected, and counted for the
    // asynchronous logger, once it is closed.
    DisconnectInterruptDelivery(record);
}

// Frees the slot of a failed or closed open: the node is closed when it was
// opened, the board entry forgets the record.
VNHWSTATUS DiscardRecord(unsigned long index, bool nodeOpen) noexcept {
    // The slot must be occupied and boardEntry set, as both are dereferenced unchecked.
    VNHW_HANDLE_STRUCT& record = *VNHW_HANDLE_STRUCT_PTRS[index];
    DEVICE_INFO_DATA& entry = *record.boardEntry;
    VNHWSTATUS status = HW_OK;
    if (nodeOpen && record.driverDevice != nullptr && entry.driverTable->WDC_PciDeviceClose(record.driverDevice) != 0) {
        VNLOG(Poco::Message::PRIO_ERROR, "Failed to close hw device driver connection for device=%u", record.handle);
        // A failed node close is reported but doesn't stop the cleanup: the slot is freed all the
        // same, and the caller can't retry the close with this handle.
        status = HW_FAILED;
    }
    record.driverDevice = nullptr;
    // The owner is cleared only if it is this record. An open that failed before it took ownership
    // leaves the field alone.
    if (entry.cardInfo.owner == &record) entry.cardInfo.owner = nullptr;
    // Destroys the record, so the reference above is dangling from here on. The status was kept in
    // a local for that reason.
    VNHW_HANDLE_STRUCT_PTRS[index].reset();
    return status;
}

// Takes a new record out of its slot again unless the open completed:
// stops what the open had started and closes the node.
class OpenGuard {
public:
    explicit OpenGuard(unsigned long index) : m_index(index) {}
    ~OpenGuard() {
        // An empty slot is tolerated, which is why the guard stores the index and not a reference
        // to the record.
        if (m_done || !VNHW_HANDLE_STRUCT_PTRS[m_index]) return;
        VNHW_HANDLE_STRUCT& record = *VNHW_HANDLE_STRUCT_PTRS[m_index];
        // Skipped when the node never opened: no controller or thread exists yet at that point, so
        // freeing the slot is enough.
        if (m_nodeOpen) StopDeviceActivity(record, VNHW_HandleOfSlot(static_cast<unsigned>(m_index)));
        DiscardRecord(m_index, m_nodeOpen);
    }
    OpenGuard(const OpenGuard&) = delete;
    OpenGuard& operator=(const OpenGuard&) = delete;

    void NodeOpened() { m_nodeOpen = true; }
    void Done() { m_done = true; }

private:
    unsigned long m_index;
    bool m_nodeOpen = false;
    bool m_done = false;
};

#define VNHW_OPEN_FAIL(scope, fmt, ...) VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR, fmt, ##__VA_ARGS__)

}  // namespace

// Brings a board up in a fixed order: driver library, record, node, flash, system controller,
// descriptor, CSR controller, capabilities, interrupts, streams. A null handle pointer is
// accepted, and callers then get just the status. Once the guard exists, a plain return is enough
// to undo what was done.
VNHWSTATUS VNHW_Open(unsigned long index, VNHWHANDLE* handle, bool singleStreamHandler, int streamPriority) {
    // The open reads dozens of settings; the defaults among them that are
    // not in the settings files yet reach them together when it ends.
    VNSettings::WriteBackBatch settingsBatch;
    VNLOG_SCOPE(scope);
    scope.priority = Poco::Message::PRIO_TRACE;
    // Checked before the index touches either table. VNHW_MAX_DEVICES itself is already out of
    // range, the last valid index being one less.
    if (index >= VNHW_MAX_DEVICES) {
        if (handle != nullptr) *handle = INVALID_VNHWHANDLE;
        VNHW_OPEN_FAIL(scope, "Returning error HW_INVALID_VALUE (0x%X)", static_cast<unsigned>(HW_INVALID_VALUE));
        return HW_INVALID_VALUE;
    }
    // An index this process has open keeps its record, threads and
    // interrupt registration.
    if (VNHW_HANDLE_STRUCT_PTRS[index]) {
        // The caller's handle variable is left as it was here, unlike the two failures that set it
        // to INVALID_VNHWHANDLE.
        VNHW_OPEN_FAIL(scope, "Returning HW_ALREADY_OPEN, Hardware device already open with handle: 0x%X",
                       VNHW_HANDLE_STRUCT_PTRS[index]->handle);
        return HW_ALREADY_OPEN;
    }

    DEVICE_INFO_DATA& entry = VNHW_DEVICES_INFO[index];
    WD_Library& driver = DriverTableOf(entry);
    const std::string libraryName =
        entry.driverServiceName == KERNEL_DRIVER_SERVICE ? WdLibraryNameForPublicDeviceID() : std::string();
    if (!driver.LoadWdLibrary(libraryName.c_str())) {
        if (handle != nullptr) *handle = INVALID_VNHWHANDLE;
        VNHW_OPEN_FAIL(scope, "Returning error HW_CANNOT_LOAD_LIBRARY (0x%X)",
                       static_cast<unsigned>(HW_CANNOT_LOAD_LIBRARY));
        return HW_CANNOT_LOAD_LIBRARY;
    }
    // Comes before ChooseSharing and the node open because both work from cardInfo. The entry
    // point is tested since the loaded library may not provide it.
    if (driver.WDC_PciGetDeviceInfo != nullptr) driver.WDC_PciGetDeviceInfo(&entry.cardInfo);

    VNHW_HANDLE_STRUCT_PTRS[index] = std::make_unique<VNHW_HANDLE_STRUCT>();
    // Declared right after the slot is filled, so there is no return in between that could leave a
    // half-built record behind and make the next open answer HW_ALREADY_OPEN.
    OpenGuard guard(index);
    VNHW_HANDLE_STRUCT& record = *VNHW_HANDLE_STRUCT_PTRS[index];
    // Has to be set before anything can return: the guard's DiscardRecord dereferences it, and
    // ChooseSharing reads the PCI slot through it.
    record.boardEntry = &entry;
    ChooseSharing(record);
    record.productId = entry.DevicePid;

    void* device = nullptr;
    const uint32_t openResult = driver.WDC_PciDeviceOpen(&device, &entry.cardInfo, &record, nullptr, nullptr, nullptr);
    // Kept apart from other failures because it means the board's resources are held already. This
    // process had no record for the index, so the holder isn't an open tracked in this table.
    if (openResult == WD_RESOURCE_OVERLAP) {
        VNLOG(Poco::Message::PRIO_WARNING, "WDC_PciDeviceOpen() WD_RESOURCE_OVERLAP %zu", static_cast<size_t>(index));
        const unsigned shown = handle != nullptr ? handle->value() : INVALID_VNHWHANDLE_VALUE;
        VNHW_OPEN_FAIL(scope, "Returning HW_ALREADY_OPEN, Hardware device already open with handle: 0x%X", shown);
        return HW_ALREADY_OPEN;
    }
    if (openResult != 0) {
        VNHW_OPEN_FAIL(scope, "Returning HW_NOT_FOUND, WDC_PciDeviceOpen() exit with error code 0x%X", openResult);
        return HW_NOT_FOUND;
    }
    // From here an early return also stops device activity and closes the node. driverDevice is
    // assigned just below with no return in between, so the guard finds it set.
    guard.NodeOpened();
    entry.cardInfo.owner = &record;
    record.driverDevice = device;
    record.boardIndex = index;
    // The refusal comes after the node was opened, so this return relies on the guard to close it
    // again.
    if (record.productId == REFUSED_PRODUCT) {
        VNHW_OPEN_FAIL(scope, "Returning error HW_FACILITY_DISABLED (0x%X)",
                       static_cast<unsigned>(HW_FACILITY_DISABLED));
        return HW_FACILITY_DISABLED;
    }

    record.flashController = std::make_shared<FlashController>(record, Json::Value());
    const VNHWHANDLE opened = VNHW_HandleOfSlot(static_cast<unsigned>(index));
    // Filled in before the remaining steps, several of which can still fail, so the returned
    // status and not the handle tells whether the board is open.
    if (handle != nullptr) *handle = opened;
    record.handle = opened.value();
    record.flashData = std::make_unique<VNHWSharedMemory>(
        record, ConstructSharedObjectName(record) + VNHW_SHARED_FLASH_DATA_SUFFIX, VNHW_SHARED_FLASH_DATA_SIZE);
    // Runs after flashData and the record's handle are in place, although the controller object
    // was created earlier.
    record.flashController->Init();

    // No exit message is logged here on failure, as BuildSystemController has already logged the
    // status.
    VNHWSTATUS result = BuildSystemController(record);
    if (result != HW_OK) return result;
    result = LoadDeviceJSON(record);
    if (result != HW_OK) {
        VNHW_OPEN_FAIL(scope, "Returning error result (0x%X)", static_cast<unsigned>(result));
        return result;
    }
    BuildCsrController(record);
    result = ReadCapabilityWords(record);
    if (result != HW_OK) {
        VNHW_OPEN_FAIL(scope, "Returning error result (0x%X)", static_cast<unsigned>(result));
        return result;
    }
    LogCapabilities(record);
    if (record.NoExclusiveLock == 0) DisableDmaChannelInterrupts(record);
    InitLinkControllers(record);

    // Started ahead of the interrupts, so the handler is there when StartGlobalInterrupts connects
    // the delivery.
    record.StartInterruptAsyncHandler();
    StartGlobalInterrupts(record);
    ReadInterruptCounterSettings(record);
    ReadIoCapabilities(record);

    // Both values are stored before the handler starts, because VNHW_StartSingleStreamHandler
    // receives nothing but the record. Without the DMA facility the flag is kept but no thread is
    // created.
    record.singleStreamHandler = singleStreamHandler;
    record.requestedStreamPriority = streamPriority;
    if ((record.systemController->EnabledFacilities() & SYSTEM_FACILITY_DMA) != 0 && singleStreamHandler) {
        VNLOG(Poco::Message::PRIO_INFORMATION, "Creating single stream handler thread");
        VNHW_StartSingleStreamHandler(record);
    }
    // Reserved for exclusive opens; a shared board may still be in use by other processes when
    // this one exits.
    if (record.NoExclusiveLock == 0) SetupExitCleanup(driver, record.driverDevice, record);
    record.systemController->PostDeviceOpen();
    record.PostDeviceOpen();

    // Must stay behind the last step that can fail. After it the record lives until VNHW_Close.
    guard.Done();
    VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_TRACE, "Returning success HW_OK (0x%X)", static_cast<unsigned>(HW_OK));
    return HW_OK;
}

// Stops activity, runs the record's close hook, then frees the slot, in that order because the
// first two still use the record. A handle out of range gives HW_NOT_FOUND, a free slot
// HW_DEVICE_NOT_OPEN.
VNHWSTATUS VNHW_Close(VNHWHANDLE handle) {
    if (!VNHW_IsHandleInRange(handle)) {
        VNHW_LOG_EXIT_ERROR(HW_NOT_FOUND);
        return HW_NOT_FOUND;
    }
    const unsigned long index = VNHW_SlotOfHandle(handle);
    if (!VNHW_HANDLE_STRUCT_PTRS[index]) return HW_DEVICE_NOT_OPEN;
    VNHW_HANDLE_STRUCT& record = *VNHW_HANDLE_STRUCT_PTRS[index];
    if (record.boardEntry == nullptr) return HW_DEVICE_NOT_OPEN;
    if (record.boardEntry->driverTable == nullptr) return HW_CANNOT_LOAD_LIBRARY;

    StopDeviceActivity(record, handle);
    record.PostDeviceClose();
    // The node counts as open because a slot stays filled only after a completed open. HW_FAILED
    // here still means that the slot is free.
    return DiscardRecord(index, true);
}

// Resets the controllers that exist and gives up this process's link and device locks; the board
// stays open and its record stays in place. Absent controllers are skipped.
VNHWSTATUS VNHW_ResetDevice(VNHWHANDLE handle) {
    if (!VNHW_IsHandleInRange(handle)) {
        VNHW_LOG_EXIT_ERROR(HW_NOT_FOUND);
        return HW_NOT_FOUND;
    }
    VNHW_HANDLE_STRUCT& record = HW_HANDLE_ARRAY[VNHW_SlotOfHandle(handle)];
    if (record.handle == INVALID_VNHWHANDLE_VALUE || record.boardEntry == nullptr ||
        record.boardEntry->driverTable == nullptr) {
        VNHW_LOG_EXIT_ERROR(HW_NOT_FOUND);
        return HW_NOT_FOUND;
    }
    if (record.csrController) record.csrController->Reset();
    if (record.hostIPController) record.hostIPController->Reset();
    const SystemController* system = record.systemController.get();
    // Only the service process writes the decoder resets, and only for a CoaXPress host, where the
    // link count and decoder windows apply.
    if (record.ServiceProcess != 0 && system != nullptr && system->Classification() == VORN::Host &&
        system->Protocol() == VORN::CoaXPress) {
        // The count comes from a register, so the loop also caps it at MAX_DECODER_LINKS: a
        // reading of 12 resets 8 windows, a reading of 0 none.
        const uint32_t links =
            ReadBoardWord(record, RESET_BAR, uint64_t{VNHW_FG_CSR_Address(handle)} + CSR_LINK_COUNT_OFFSET);
        const uint32_t decoder = VNHW_DecoderAddress(handle);
        // A board without decoder has no decoder window to reset.
        for (uint32_t n = 0; decoder != NO_CONTROLLER_ADDRESS && n < links && n < MAX_DECODER_LINKS; ++n)
            WriteBoardWord(record, RESET_BAR, uint64_t{decoder} + DECODER_RESET_OFFSET + DECODER_WINDOW * n,
                           DECODER_RESET_VALUE);
    }
    for (const auto& speed : record.speedConfigControllers)
        if (speed) speed->Reset();
    // Has to precede the LockLinksToProcess call below; in the opposite order the links just
    // locked would be released again.
    VNHW_UnlockLinksFromProcess(handle, ALL_LINKS);
    // A command block that no other process can share belongs to this
    // process whole: its receive channels stay served after the reset, or
    // no camera would be answered any more.
    if (record.commandController && !record.commandController->SupportsInterProcessGrabberSharing())
        record.commandController->LockLinksToProcess(ALL_LINKS);
    VNHW_UnlockDeviceFromProcess(handle);
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit, Returning success HW_OK (0x%X)", static_cast<unsigned>(HW_OK));
    return HW_OK;
}

#undef VNHW_OPEN_FAIL
