// Firmware of the board behind an open grabber: load, export, size, check
// and the full board reset. The monitor thread is paused around every flash
// operation, with a margin on each side so that a running cycle ends first.

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "VNFGLibBoardAccess.h"
#include "VNHWControllerAccess.h"
#include "cameras/PowerOverCoaXPress.h"
#include "core/FGLibLogger.h"
#include "core/LibraryCall.h"
#include "core/StatusCodes.h"
#include "device/VNFG_Device.h"
#include "FirmwareUpdateFile.h"
#include "VNHWFirmwareLoad.h"
#include "VNHWFirmwareUpdate.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

constexpr uint32_t kFirmwareAllLinks = 0xFF;
constexpr auto kMonitorMargin = std::chrono::milliseconds(1500);

// The links held by the grabber's open cameras.
uint32_t LinksOfOpenCameras(const FG_HANDLE_INFO& record) {
    uint32_t links = 0;
    for (const FG_CAMERA_INTERNAL_INFO& camera : record.cameras)
        if (camera.opened.load()) links |= camera.info.linkMask;
    return links;
}

FG_HANDLE_INFO* FirmwareCheckedGrabber(FGHANDLE handle) {
    FG_HANDLE_INFO* record = DecodeGrabberHandle(handle);
    if (record == nullptr || !record->device) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return nullptr;
    }
    return record;
}

// Counts one flash operation as a reason to pause the monitor for as long as
// it lives: the monitor runs again when the last of several operations at
// once has ended.
class MonitorPauseHold {
public:
    explicit MonitorPauseHold(VNFG_Device& device) : m_pause(device.MonitorPause()) { m_pause.fetch_add(1); }
    ~MonitorPauseHold() { m_pause.fetch_sub(1); }
    MonitorPauseHold(const MonitorPauseHold&) = delete;
    MonitorPauseHold& operator=(const MonitorPauseHold&) = delete;

private:
    std::atomic<uint8_t>& m_pause;
};

// Runs a flash operation with the monitor paused.
template <class Operation>
FGSTATUS WithMonitorPaused(VNFG_Device& device, Operation operation) {
    const MonitorPauseHold hold(device);
    std::this_thread::sleep_for(kMonitorMargin);
    const FGSTATUS status = VNHW2FGStatus(operation());
    std::this_thread::sleep_for(kMonitorMargin);
    return status;
}

}  // namespace

FGSTATUS VNFG_LoadFirmware(FGHANDLE handle, const char* file, VNFG_FirmwareProgressCallback callback, void* context) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    FG_HANDLE_INFO* record = FirmwareCheckedGrabber(handle);
    if (record == nullptr) return FGSTATUS_UNKNOWN_HANDLE;
    VNFG_Device& device = *record->device;
    const bool lockLinks = device.SharedBoard();
    // The links of this process's open cameras are its own already; a link
    // lock is not counted, so taking and giving them back here would let
    // another process take the open cameras' links.
    uint32_t taken = 0;
    if (lockLinks) {
        const uint32_t needed = kFirmwareAllLinks & ~LinksOfOpenCameras(*record);
        taken = needed;
        VNHW_LockLinksToProcess(record->hwHandle, &taken);
        if (taken != needed) {
            VNLOG(Poco::Message::PRIO_ERROR, "couldn't lock all links to the process, requred links: 0x%X",
                  kFirmwareAllLinks);
            VNFG_LOG_EXIT_ERROR("FGSTATUS_FAILED_LOCKING_CAMERA_LINKS", FGSTATUS_FAILED_LOCKING_CAMERA_LINKS);
            if (taken != 0) VNHW_UnlockLinksFromProcess(record->hwHandle, taken);
            return FGSTATUS_FAILED_LOCKING_CAMERA_LINKS;
        }
        VNLOG(Poco::Message::PRIO_INFORMATION, "Successfully locked all requred links: 0x%X", kFirmwareAllLinks);
    }
    // The file is read once and checked against the board; the bytes that
    // passed are the ones written, whatever happens to the file meanwhile.
    std::unique_ptr<FirmwareUpdateFile> image;
    const VNHWSTATUS checked = VNHW_ReadCheckedUpdateFile(record->hwHandle, file, image);
    const FGSTATUS status = checked != HW_OK ? VNHW2FGStatus(checked) : WithMonitorPaused(device, [&] {
        return VNHW_LoadFirmwareImage(record->hwHandle, *image, callback, context);
    });
    if (lockLinks && taken != 0) VNHW_UnlockLinksFromProcess(record->hwHandle, taken);
    return status;
}

FGSTATUS VNFG_ExportFirmware(FGHANDLE handle, const char* file, VNFG_FirmwareProgressCallback callback, void* context) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    FG_HANDLE_INFO* record = FirmwareCheckedGrabber(handle);
    if (record == nullptr) return FGSTATUS_UNKNOWN_HANDLE;
    return WithMonitorPaused(*record->device,
                             [&] { return VNHW_ExportFirmware(record->hwHandle, file, true, callback, context); });
}

FGSTATUS VNFG_CalculateFirmwareSizeFromFile(FGHANDLE handle, const char* file, uint32_t* size) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    FG_HANDLE_INFO* record = FirmwareCheckedGrabber(handle);
    if (record == nullptr) return FGSTATUS_UNKNOWN_HANDLE;
    return WithMonitorPaused(*record->device, [&] { return VNHW_CalculateFirmwareSizeFromFile(file, size); });
}

FGSTATUS VNFG_CheckUpdateFile(FGHANDLE handle, const char* file, uint16_t* boardMinor, uint16_t* boardMajor,
                              uint16_t* fileMinor, uint16_t* fileMajor, uint16_t* boardVendorId,
                              uint16_t* boardProductId, uint16_t* fileVendorId, uint16_t* fileBoardId,
                              uint32_t* boardThird, uint32_t* boardTimestamp, uint32_t* fileThird,
                              uint32_t* fileTimestamp) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    FG_HANDLE_INFO* record = FirmwareCheckedGrabber(handle);
    if (record == nullptr) return FGSTATUS_UNKNOWN_HANDLE;
    const FGSTATUS status = VNHW2FGStatus(VNHW_CheckUpdateFile(
        record->hwHandle, file, boardMinor, boardMajor, fileMinor, fileMajor, boardVendorId, boardProductId,
        fileVendorId, fileBoardId, boardThird, boardTimestamp, fileThird, fileTimestamp));
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit, Returning result _VNHW2FGStatus_ (0x%X)",
          static_cast<unsigned>(status));
    return status;
}

FGSTATUS VNFG_DeviceReset(FGHANDLE handle) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    FG_HANDLE_INFO* record = FirmwareCheckedGrabber(handle);
    if (record == nullptr) return FGSTATUS_UNKNOWN_HANDLE;
    return complete_fg_reset(GrabberIndexOfHandle(handle));
}
