#pragma once

// The record of one opened board. One record exists per slot of the device
// table while a board is open there, plus one placeholder for the whole
// process. Members are public: the hardware code reads and writes them
// directly.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "VNHWFilteredRange.h"
#include "VNHWHandle.h"
#include "VNHWRegisters.h"
#include "WD_DeviceOwner.h"

struct DEVICE_INFO_DATA;
class SystemController;
class TranscieverReconfigController;

class VNHW_HANDLE_STRUCT : public WD_DeviceOwner {
public:
    VNHW_HANDLE_STRUCT();
    ~VNHW_HANDLE_STRUCT() override;

    VNHW_HANDLE_STRUCT(const VNHW_HANDLE_STRUCT&) = delete;
    VNHW_HANDLE_STRUCT& operator=(const VNHW_HANDLE_STRUCT&) = delete;

    // Brings the record back to its constructed state for reuse.
    void Init();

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

    // ---- controllers built from the device descriptor ------------------------

    // The first controller of every open device; its capability word steers
    // the descriptor load and the other controllers.
    std::shared_ptr<SystemController> systemController;
    // Reconfigurable transceivers; the base controller when the board has none.
    std::shared_ptr<TranscieverReconfigController> transceiverController;

    // ---- power-over-CoaXPress monitoring place --------------------------------

    // Channels of the power-monitoring table ("PoCXP_Monitoring"."Channels").
    uint64_t pocxpChannelCount = 0;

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

    // Register-write check against the filters of the BAR; true refuses the
    // write. When it returns false with *fakedContent set, the caller copies
    // the write there instead of sending it to the board, at most as many
    // bytes as the range's faked content holds.
    bool IsBarRangeAccessFiltered(uint32_t bar, uint64_t offset, uint32_t bytes, void** fakedContent,
                                  const void* data);
    // The same check with the size of the faked content, for the driver
    // adapter.
    WriteFilterResult WD_CheckWriteFilter(uint32_t bar, uint64_t offset, uint32_t bytes, const void* data) override;

private:
    void ReadDiagnosticsSwitches();
};
