#pragma once

// The record of one opened board. One record exists per slot of the device
// table while a board is open there, plus one placeholder for the whole
// process. Members are public: the hardware code reads and writes them
// directly.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "CXPConnectionInfo.h"
#include "POCXP_STRUCT.h"
#include "SerialFlash.h"
#include "VNFlexMutex.h"
#include "VNHWFilteredRange.h"
#include "VNHWHandle.h"
#include "VNHWMessages.h"
#include "VNHWMonitorStateMachine_Abstract.h"
#include "VNHWRegisters.h"
#include "VNHW_DMA_STATE.h"
#include "WD_DeviceOwner.h"

struct DEVICE_INFO_DATA;
struct VNHWDMA_STREAM;
class VNHWAdcReadoutMemory;
class VNHWMonitorStateMachine_Abstract;
class VNHWSharedMemory;
namespace Json {
class Value;
}
namespace VNIPC {
class MessageSocket;
}
class SystemController;
class TranscieverReconfigController;
class ArbiterController;
class CommandController;
class DDRController;
class DMAController;
class DecoderController;
class FanController;
class GlobalInterruptsController;
class GrabberCSRController;
class HostIPController;
class I2CController;
class InterruptController;
class PulseMessageController;
class SpeedConfigChannel;
class SpeedConfigController;
class TemperatureController;
class FlashController;

class VNHW_HANDLE_STRUCT : public WD_DeviceOwner {
public:
    VNHW_HANDLE_STRUCT();
    ~VNHW_HANDLE_STRUCT() override;

    VNHW_HANDLE_STRUCT(const VNHW_HANDLE_STRUCT&) = delete;
    VNHW_HANDLE_STRUCT& operator=(const VNHW_HANDLE_STRUCT&) = delete;

    // Brings the record back to its constructed state for reuse: no board,
    // no streams, callbacks or counters, and the DMA, interrupt, flash, CSR
    // and I2C controllers, the DMA channel map, the flash record and the
    // interprocess objects released. The command callbacks, the interrupt
    // map and the other controllers stay as they are.
    void Init();

    // Last step of a successful open: builds the device and link locks, the
    // cameras table, the broadcast socket (and, outside the service, its
    // listener thread) and the ADC readout memory.
    void PostDeviceOpen();
    // Destroys the link locks and the device lock.
    void PostDeviceClose();
    // Ends the broadcast listener: shuts its socket down and joins it.
    // Nothing when no listener runs.
    void StopServiceBroadcastListener();
    // Hardware-message callback registered for every board (context: the
    // record): hands the message to the GenericMsgHandler of the interrupt
    // controller mapped to its interrupt number; 0 when none is mapped.
    static int hwGenericMsgHandler(VNHWMSG_DETAILS* message, void* context);

    // ---- identity and driver ----------------------------------------------

    // Device handle of the driver table (WDC_PciDeviceOpen); null while closed.
    void* driverDevice = nullptr;
    // Board-table entry of the board; its driver table serves every access.
    DEVICE_INFO_DATA* boardEntry = nullptr;
    // The board's VNHWHANDLE value once open.
    uint32_t handle = INVALID_VNHWHANDLE_VALUE;
    // All DMA channels are served by one stream-handler thread.
    bool singleStreamHandler = false;
    // Stream priority the open was asked for; kept only.
    int32_t requestedStreamPriority = 0;

    // ---- diagnostics switches ---------------------------------------------

    bool logDmaStatistics = false;
    bool logDescriptorConstruction = false;
    bool timestampLatestInterrupt = false;
    uint64_t latestInterruptTimestamp = 0;
    bool skipNonDefaultMetaInterrupt = false;

    // ---- board identity ---------------------------------------------------

    // Internal product id of the board, copied from its board-table entry.
    uint32_t productId = 0;
    // The slot, equal to the board-table index.
    uint64_t boardIndex = 0;

    // ---- sharing, copied from the initialisation record at open -----------

    uint8_t NoExclusiveLock = 0;
    uint8_t ServiceProcess = 0;
    uint8_t ServiceLessRun = 0;
    uint8_t InterruptSharing = 0;

    // ---- streams and callbacks ---------------------------------------------

    static constexpr std::size_t kDmaChannels = 16;
    static constexpr std::size_t kInterruptNumbers = 32;
    static constexpr std::size_t kLinks = 8;

    // The started stream of each DMA channel; null when none.
    VNHWDMA_STREAM* dmaStreams[kDmaChannels] = {};
    // Hardware-message callbacks in registration order (VNHW_HWMSGCallbackRegister).
    std::vector<HWCallbackListenner> hwMessageCallbacks;
    // CoaXPress command callbacks (VNHW_HWCxpCmdCallbackRegister): called
    // in registration order for each heartbeat and event a camera sends, on
    // the command controller's receive path. The list is read under a shared
    // lock for the whole of a delivery, so that a removal, which takes the
    // lock exclusively, returns only once no delivery runs the callback.
    struct HWCxpCmdCallbackListenner {
        int (*callback)(unsigned char messageType, void* message, void* context);
        void* context;
    };
    mutable std::shared_mutex hwCxpCmdCallbacksLock;
    std::vector<HWCxpCmdCallbackListenner> hwCxpCmdCallbacks;

    void AddHwCxpCmdCallback(const HWCxpCmdCallbackListenner& listener);
    // Removes every entry of (callback, context) and waits out a delivery
    // that runs it on another thread; false when none was registered.
    bool RemoveHwCxpCmdCallback(const HWCxpCmdCallbackListenner& listener);
    // Hands `message` to every callback, in registration order.
    void CallHwCxpCmdCallbacks(unsigned char messageType, void* message) const;
    // State of the DMA self-test.
    uint64_t dmaSelfTestState[5] = {};

    // ---- interrupt bookkeeping ----------------------------------------------

    static constexpr std::size_t kInterruptTimeRingSize = 256;
    static constexpr uint32_t kDefaultCounterLogLevel = 7;

    uint64_t interruptCounters[kInterruptNumbers] = {};
    // Milliseconds between interrupt-counter records, and their level.
    uint32_t counterLogPeriodMs = 0;
    uint32_t counterLogLevel = kDefaultCounterLogLevel;
    // "VNHWLib.InterruptEnableLaziness": 0 enables the interrupts at open.
    uint32_t interruptEnableLaziness = 1;
    // The interrupt numbers this process serves.
    uint32_t servedInterruptMask = 0;
    // Per DMA channel, the times (ms) of its last interrupts, kept while
    // DMA-statistics logging is on, and the next position of each ring.
    uint64_t interruptTimeRings[kDmaChannels][kInterruptTimeRingSize] = {};
    uint8_t interruptTimeRingIndexes[kDmaChannels] = {};

    // First-interrupt flags: armed by DMA start, cleared by the first
    // interrupt with a compare-exchange.
    std::atomic<uint64_t> firstInterrupt{0};
    std::atomic<uint64_t> firstInterruptOfNumber[kInterruptNumbers] = {};
    uint32_t firstInterruptLogLevel = 7;
    int32_t metaSequenceErrors = -1;
    // Locks of the DMA channels between the interrupt path and the stream code.
    VN_FlexMutex::FastMux streamLocks[kDmaChannels];
    // Interrupts that arrived with an empty pending word: their level, the
    // period (ms) of their records, their count, and the count at each
    // channel's DMA start.
    uint32_t zeroStatusLogLevel = 8;
    uint32_t zeroStatusPeriodMs = 2000;
    std::atomic<uint64_t> emptyPendingInterrupts{0};
    uint64_t emptyPendingAtDmaStart[kDmaChannels] = {};

    // Asynchronous interrupt handling: the level of the record of each
    // interrupt ("LogLevel.Messages.EachInterrupt"), the pipe to the
    // handler thread (both -1 while there is none), which numbers go to that
    // thread, and the count of failed pipe writes.
    uint32_t eachInterruptLogLevel = 8;
    int32_t asyncPipeRead = -1;
    int32_t asyncPipeWrite = -1;
    bool asyncHandling[kInterruptNumbers] = {};
    std::atomic<uint64_t> failedPipeWrites{0};

    // ---- board capabilities, read at open -------------------------------------

    static constexpr uint32_t kNoCapabilityAddress = 0xFFFFFFFF;
    static constexpr uint32_t kDefaultCapabilityBar = 1;

    // Bit 0 meta, bit 1 FIFO, bit 2 frame-start interrupt, bit 3 image id.
    uint32_t dmaCapabilities = 0;
    uint32_t imgprocCapabilities = 0;
    // Bit 0: pulse register 0x1C0 of BAR 0 at open; bit 1: IO features word.
    uint32_t ioCapabilities = 0;
    uint32_t ioFeatures = 0;
    uint32_t dma_capabilities_bar = kDefaultCapabilityBar;
    uint32_t dma_capabilities_base = kNoCapabilityAddress;
    uint32_t imgproc_capabilities_bar = kDefaultCapabilityBar;
    uint32_t imgproc_capabilities_base = kNoCapabilityAddress;
    uint32_t io_capabilities_bar = kDefaultCapabilityBar;
    uint32_t io_capabilities_base = kNoCapabilityAddress;
    uint32_t io_features_base = kNoCapabilityAddress;

    // The parsed device descriptor.
    std::shared_ptr<Json::Value> descriptor;

    // ---- per-board locks and interprocess objects -----------------------------

    // Locked by callers that tie the board or one link to this process.
    std::unique_ptr<VN_FlexMutex> deviceMutex;
    std::unique_ptr<VN_FlexMutex> linkMutexes[kLinks];

    // "_CamerasTable" and "_FlashData" of the board.
    std::unique_ptr<VNHWSharedMemory> camerasTable;
    std::unique_ptr<VNHWSharedMemory> flashData;
    // Publisher in the service, subscriber elsewhere.
    std::unique_ptr<VNIPC::MessageSocket> broadcastSocket;
    // Runs VNHW_ServiceBroadcastListener outside the service.
    std::thread broadcastListener;
    // Wakes the listener from its wait between failed receives when the
    // listener is stopped.
    std::mutex broadcastStopMutex;
    std::condition_variable broadcastStopChanged;
    bool broadcastStopRequested = false;
    // Receives of the listener that failed in a row (a refused endpoint, a
    // discarded message); the listener waits longer after each.
    std::atomic<uint32_t> broadcastFailures{0};

    // ---- power over CoaXPress --------------------------------------------------

    static constexpr std::size_t kPoCXPReadouts = 16;

    std::unique_ptr<VNHWAdcReadoutMemory> adcReadoutMemory;
    // The mapped ADC readouts (read-only outside the service); null when none.
    void* adcReadout = nullptr;
    std::vector<uint16_t> pocxpU16;
    std::vector<uint32_t> pocxpU32;
    // State words of the power monitor; all ones until it runs.
    std::array<uint32_t, 2> pocxpMonitorState{{0xFFFFFFFFu, 0xFFFFFFFFu}};
    // "VNHWLib.PoCXP.ADCReadout.VoltageFormulaFrom" and "...CurrentFormulaFrom".
    double pocxpVoltageFactor = 0.0;
    double pocxpCurrentFactor = 0.0;

    // ---- controllers built from the device descriptor ------------------------

    // The first controller of every open device; its capability word steers
    // the descriptor load and the other controllers.
    std::shared_ptr<SystemController> systemController;
    // Reconfigurable transceivers; the base controller when the board has none.
    std::shared_ptr<TranscieverReconfigController> transceiverController;
    // Makes the flash usable and reads the data records behind its FPGA image.
    std::shared_ptr<FlashController> flashController;

    // ---- configuration flash ------------------------------------------------

    // Identification and geometry, filled by the flash controller's Init.
    alt_flash_epcs_dev flash;

    // ---- controllers built from the descriptor sections --------------------
    //
    // Each slot is replaced whole when a load builds its controller again;
    // the lists are appended to. The maps are indexed by interrupt number and
    // hold a position in the DMA or interrupt controller list, -1 for none.

    using ChannelIndex = int32_t;

    std::vector<std::shared_ptr<DMAController>> dmaControllers;
    // Every DMA controller, the "Interrupts" controllers and the command
    // controller.
    std::vector<std::shared_ptr<InterruptController>> interruptControllers;
    std::vector<ChannelIndex> dmaChannelMap;
    std::vector<ChannelIndex> interruptMap;
    std::vector<std::shared_ptr<I2CController>> i2cControllers;
    std::shared_ptr<PulseMessageController> pulseMessageController;
    std::vector<std::shared_ptr<SpeedConfigController>> speedConfigControllers;
    std::vector<std::shared_ptr<SpeedConfigChannel>> speedConfigChannels;
    std::shared_ptr<TemperatureController> temperatureController;
    std::shared_ptr<HostIPController> hostIPController;
    std::shared_ptr<CommandController> commandController;
    std::shared_ptr<ArbiterController> arbiterController;
    std::shared_ptr<DecoderController> decoderController;
    std::shared_ptr<FanController> fanController;
    std::shared_ptr<DDRController> ddrController;
    // Built by the open from "CSRController" after the descriptor load.
    std::shared_ptr<GrabberCSRController> csrController;
    // Built by the open; the board's PCIe bridge interrupt block.
    std::shared_ptr<GlobalInterruptsController> globalInterruptsController;
    // The grabber's CSR feature word asked for link resets through the
    // transceiver reconfiguration register.
    bool transceiverReconfiguration = false;

    // Power-monitoring channels of "PoCXP_Monitoring": channel i is I2C slave
    // pocxpChannelSlaves[i] with the ADC registers pocxpChannelRegisters[i].
    static constexpr std::size_t kPoCXPChannels = 8;
    static constexpr uint64_t kNoPoCXPI2CController = ~0ull;
    struct PoCXPChannelRegisters {
        uint8_t volt = 0;
        uint8_t curr = 0;
    };
    std::array<PoCXPChannelRegisters, kPoCXPChannels> pocxpChannelRegisters{};
    std::array<uint8_t, kPoCXPChannels> pocxpChannelSlaves{};
    // Position of the power-monitoring I2C controller in i2cControllers.
    uint64_t pocxpI2CControllerIndex = kNoPoCXPI2CController;
    // "AutoPoCXP_suppressed": camera power is not switched automatically.
    bool autoPoCXPSuppressed = false;

    // ---- power-over-CoaXPress monitoring place --------------------------------

    // Channels of the power-monitoring table ("PoCXP_Monitoring"."Channels").
    uint64_t pocxpChannelCount = 0;
    // The power monitor's channel records (always kPoCXPChannels), the next
    // ADC channel it reads, and its timing and thresholds. Written only by
    // the monitor thread while a power monitor runs.
    std::vector<POCXP_STRUCT> pocxpChannels = std::vector<POCXP_STRUCT>(kPoCXPChannels);
    uint32_t pocxpAdcIndex = 0;
    VNHW_POCXP_PARAMETERS pocxpParameters;

    // ---- cleanup list of the descriptor ("CleanupSequence") -------------------

    // One register write of the cleanup list.
    struct WD_TRANSFER_VN {
        uint64_t address = 0;
        uint32_t cmdTrans = 0;  // not set by the descriptor loader
        uint32_t bytes = 0;     // not set by the descriptor loader
        uint64_t value = 0;
        uint32_t bar = 0;
    };
    std::vector<WD_TRANSFER_VN> cleanupSequence;

    // ---- register-write filters, one list per BAR ---------------------------

    std::vector<std::vector<VNHW_FilteredRange>> barFilters;

    void AddFilteredRange(const VNHW_FilteredRange& range);
    void RemoveFilteredRange(uint64_t bar, int64_t start);
    void ClearFilteredRanges();
    void GetCurrentFilteredRanges(std::vector<VNHW_FilteredRange>& out) const;

    // ---- software-defined registers ---------------------------------------

    IHardwareLogicalRegs* logicalRegs = nullptr;
    // The virtual-register functions and their context are installed while
    // the remote grabber's commands may already arrive on the interrupt
    // thread, so the three change and are taken together under one lock.
    std::mutex virtualRegsMutex;
    VNHW_SoftwareVirtualRegsRead virtualRegsRead = nullptr;
    VNHW_SoftwareVirtualRegsWrite virtualRegsWrite = nullptr;
    void* virtualRegsContext = nullptr;

    void SetSoftwareVirtualRegsInterfaces(VNHW_SoftwareVirtualRegsRead read, VNHW_SoftwareVirtualRegsWrite write,
                                          void* context);
    // VNHW_NO_VIRTUAL_REGS while no function is installed; else the
    // function's result.
    uint32_t ReadSoftwareVirtualRegs(int link, uint64_t address, void* buffer, uint32_t* size);
    uint32_t WriteSoftwareVirtualRegs(int link, uint64_t address, const void* buffer, uint32_t* size);

    // ---- what the driver entry points ask of the record -------------------

    bool WD_NoExclusiveLock() const override { return NoExclusiveLock != 0; }
    uint32_t WD_ProductId() const override { return productId; }

    // Register-write check against the filters of the BAR; true refuses the
    // write. When it returns false with *fakedContent set, the caller copies
    // the write there instead of sending it to the board, at most as many
    // bytes as the range's faked content holds.
    bool IsBarRangeAccessFiltered(uint32_t bar, uint64_t offset, uint32_t bytes, void** fakedContent, const void* data);
    // The same check with the size of the faked content, for the driver
    // adapter.
    WriteFilterResult WD_CheckWriteFilter(uint32_t bar, uint64_t offset, uint32_t bytes, const void* data) override;

    // ---- stream-handler threads, frame callback, asynchronous interrupts ----

    // The open starts the asynchronous interrupt thread after the controllers
    // are built; the close stops it after interrupts are disabled.
    void StartInterruptAsyncHandler();
    void StopInterruptAsyncHandler();

    // The power-over-CoaXPress monitor (a VNHWMonitorStateMachine_PoCXP);
    // null when none runs. Declared late so that its thread ends before the
    // members it uses go.
    std::unique_ptr<VNHWMonitorStateMachine_Abstract> pocxpMonitor;

    // What the last CoaXPress connection discovery found, one record per
    // host link in use; kept after the discovery machine is gone.
    std::vector<CXP_CONNECTION_INFO> cxpConnections;
    // The running CoaXPress connection discovery (a
    // VNHWMonitorStateMachine_CXPLinks); null when none. Declared after the
    // controllers it uses, so that it is unregistered from the monitor
    // thread before they go.
    std::unique_ptr<VNHWMonitorStateMachine_Abstract> cxpConnectionsMonitor;

    // Declared last so that it is destroyed first: its threads use the
    // members above.
    VNHW_DMA_STATE dma{*this};

private:
    void ReadDiagnosticsSwitches();
    void ReadInterruptSettings();
    void ReadPoCXPFactors();
    void BuildDeviceLocks();
    void BuildBroadcastSocket();
    void ReleaseInterprocessObjects();
};
