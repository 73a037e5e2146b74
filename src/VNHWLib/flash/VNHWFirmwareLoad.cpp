/*
 * Writes a firmware image into a board's flash and compares it afterwards, exports the flash to a
 * file, and answers from a status register which firmware runs. The loading calls differ in where
 * the file comes from and whether it is checked against the board, but all writing goes through
 * VNHW_LoadFirmwareImage, which places, writes and validates. VNHW_ReadCheckedUpdateFile stops
 * after the check and leaves the file with its caller. On the load path the handle is resolved
 * first, and the first failing step decides the status.
 */
#include "VNHWFirmwareLoad.h"

#include <cerrno>
#include <memory>
#include <new>
#include <vector>

#include "FirmwareImagePlace.h"
#include "FirmwareUpdateFile.h"
#include "Internal/VNHWControllerRegs.h"
#include "Internal/VNHWHandleCheck.h"
#include "VNHWFirmwareUpdate.h"
#include "VNHWFlashAccess.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "VNLogger.h"
#include "VNRegularFile.h"

VNLOGGER_BIND_FILE();

namespace {

constexpr uint32_t kFirmwareStatusBar = 2;
constexpr uint32_t kFirmwareStatusReg = 0x5004;
constexpr uint32_t kUserFirmwareBit = 1u << 0;
constexpr uint32_t kUserFirmwareLoadErrorBit = 1u << 1;
constexpr unsigned int kExportSize = 0x4000000;  // 64 MiB from flash address 0

// Keeps the progress callback in the flash record for the life of a load.
class ProgressCallbackScope {
public:
    ProgressCallbackScope(alt_flash_epcs_dev& flash, alt_flash_progress_callback callback, void* context)
        : m_flash(flash) {
        m_flash.progress_callback = callback;
        m_flash.progress_context = context;
    }
    // Runs on every return path of a load, so a later flash access cannot call into a context
    // whose owner is gone. It clears to null and does not restore an earlier callback, so two
    // scopes on one flash record must not nest.
    ~ProgressCallbackScope() {
        m_flash.progress_callback = nullptr;
        m_flash.progress_context = nullptr;
    }
    // A copy's destructor would clear the callback while the original scope is still in use.
    ProgressCallbackScope(const ProgressCallbackScope&) = delete;
    ProgressCallbackScope& operator=(const ProgressCallbackScope&) = delete;

private:
    // Held by reference, so the flash record has to outlive the scope.
    alt_flash_epcs_dev& m_flash;
};

// The firmware status register of an open board; false when it cannot be read.
bool ReadFirmwareStatus(VNHWHANDLE handle, uint32_t& value) {
    VNHW_HANDLE_STRUCT* record = nullptr;
    if (VNHW_CheckDriverAccess(handle, &record) != HW_OK) return false;
    return VNHW_RecordRead32(*record, kFirmwareStatusBar, kFirmwareStatusReg, &value) == HW_OK;
}

}  // namespace

// The handle is checked before the file is read, so a bad handle costs no file access and its
// status wins over a file error.
VNHWSTATUS VNHW_LoadFirmware(VNHWHANDLE handle, const char* path, bool hasHeader, alt_flash_progress_callback callback,
                             void* context) {
    VNHW_HANDLE_STRUCT* record = nullptr;
    const VNHWSTATUS access = VNHW_CheckDriverAccess(handle, &record);
    if (access != HW_OK) return access;

    const FirmwareUpdateFile file(path, hasHeader);
    if (file.status != HW_OK) return file.status;
    return VNHW_LoadFirmwareImage(handle, file, callback, context);
}

VNHWSTATUS VNHW_ReadCheckedUpdateFile(VNHWHANDLE handle, const char* path, std::unique_ptr<FirmwareUpdateFile>& file) {
    // Dropped first, so that every early return below leaves the caller an empty pointer even if
    // it came in holding a file from an earlier call.
    file.reset();
    VNHW_HANDLE_STRUCT* record = nullptr;
    const VNHWSTATUS access = VNHW_CheckDriverAccess(handle, &record);
    if (access != HW_OK) return access;
    if (path == nullptr) return HW_FILE_READ_ERROR;

    // Built in a local pointer and moved out only after the check has passed. The header is
    // required here because the check compares its ids with the board's.
    auto read = std::make_unique<FirmwareUpdateFile>(path, true);
    if (read->status != HW_OK) return read->status;
    const VNHWSTATUS checked = CheckUpdateFileForBoard(*read, record->productId);
    if (checked != HW_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "'%s' does not fit the board (0x%X): nothing is written", path, checked);
        return checked;
    }
    file = std::move(read);
    return HW_OK;
}

VNHWSTATUS VNHW_LoadCheckedFirmwareImage(VNHWHANDLE handle, const FirmwareUpdateFile& file,
                                         alt_flash_progress_callback callback, void* context) {
    VNHW_HANDLE_STRUCT* record = nullptr;
    const VNHWSTATUS access = VNHW_CheckDriverAccess(handle, &record);
    if (access != HW_OK) return access;
    if (file.status != HW_OK) return file.status;
    // Repeated for each handle, because the product id comes from that handle's record: a file
    // that passed for one board can fail for the next.
    const VNHWSTATUS checked = CheckUpdateFileForBoard(file, record->productId);
    if (checked != HW_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "The update file does not fit the board (0x%X): nothing is written", checked);
        return checked;
    }
    return VNHW_LoadFirmwareImage(handle, file, callback, context);
}

VNHWSTATUS VNHW_LoadFirmwareImage(VNHWHANDLE handle, const FirmwareUpdateFile& file,
                                  alt_flash_progress_callback callback, void* context) {
    VNHW_HANDLE_STRUCT* record = nullptr;
    const VNHWSTATUS access = VNHW_CheckDriverAccess(handle, &record);
    if (access != HW_OK) return access;
    if (file.status != HW_OK) return file.status;

    // Stays in force until the function returns, so the write and the compare both find the
    // callback in the flash record.
    const ProgressCallbackScope progress(record->flash, callback, context);
    // An image that runs past the end of the flash, or at half the flash into
    // the information records, is refused here, before anything is erased.
    FirmwareImagePlace place;
    const VNHWSTATUS placed = VNHW_PlaceFirmwareImage(handle, file, place);
    if (placed != HW_OK) return placed;
    // The cast loses nothing after a successful placement, since the image then ends within the
    // flash, whose size fits an unsigned int.
    const unsigned int size = static_cast<unsigned int>(place.length);

    VNLOG(Poco::Message::PRIO_INFORMATION, "Writing flash to address 0x%X, size %zu (flash size from info %u) ...",
          place.address, place.length, place.flashSize);
    // The final `true` keeps the write in this process even on a shared board. The progress
    // callback sits in this process's flash record, where a write done by the service would not
    // find it.
    const VNHWSTATUS written = VNHW_WriteFlash(handle, place.address, file.FlashImage(), size, true);
    if (written != HW_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "Writing flash failed 0x%X", written);
        return written;
    }
    VNLOG(Poco::Message::PRIO_INFORMATION, "Validating flash at address 0x%X, size %zu (flash size from info %u) ...",
          place.address, place.length, place.flashSize);
    // The compare decides the result of the whole load. A failure here means that the flash has
    // already been changed, unlike a refusal by the placement above.
    const VNHWSTATUS validated = VNHW_ValidateFlash(handle, place.address, file.FlashImage(), size);
    VNLOG(Poco::Message::PRIO_INFORMATION, "Validating flash result 0x%X", validated);
    return validated;
}

VNHWSTATUS VNHW_ExportFirmware(VNHWHANDLE handle, const char* path, bool, alt_flash_progress_callback, void*) {
    if (path == nullptr) return HW_FILE_READ_ERROR;
    // The path is the caller's: a FIFO, folder or link put there is refused
    // before the flash is read, and an existing file is replaced as a whole.
    if (!VORN::RegularFileReplaceable(path)) {
        VNLOG(Poco::Message::PRIO_ERROR, "Cannot write '%s': %s", path, VORN::RegularFileErrorText(errno));
        return HW_FILE_READ_ERROR;
    }
    std::vector<unsigned char> buffer;
    try {
        // Holds all 64 MiB (0x4000000 = 67108864 bytes) in memory, so the target file is not
        // touched until the complete read has succeeded.
        buffer.resize(kExportSize);
    } catch (const std::bad_alloc&) {
        return HW_ALLOCATION_FAILED;
    }
    // Not forced local, so on a shared board the read may go through the service.
    const VNHWSTATUS read = VNHW_ReadFlash(handle, 0, buffer.data(), kExportSize, false);
    if (read != HW_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "Reading flash failed 0x%X, nothing exported", read);
        return read;
    }
    // Source and destination are the same buffer, which spares a second 64 MiB.
    BitReverse(buffer.data(), buffer.data(), buffer.size());

    if (!VORN::ReplaceRegularFile(path, buffer.data(), buffer.size())) {
        VNLOG(Poco::Message::PRIO_ERROR, "Cannot write '%s': %s", path, VORN::RegularFileErrorText(errno));
        return HW_FILE_READ_ERROR;
    }
    return HW_OK;
}

// The failure status shares the return type with the answers 0 and 1, so a caller has to compare
// with HW_NOT_FOUND before using the value as a flag. A failed register read gives the same status
// as a bad handle.
unsigned int VNHW_FirmwareType(VNHWHANDLE handle) {
    uint32_t value = 0;
    if (!ReadFirmwareStatus(handle, value)) return HW_NOT_FOUND;
    return (value & kUserFirmwareBit) ? 1u : 0u;
}

unsigned int VNHW_FirmwareUpdateError(VNHWHANDLE handle) {
    uint32_t value = 0;
    // An unreadable register counts as a load error, so the caller cannot tell the two apart. When
    // it is readable, a value of 3 has bit 1 set and gives 1, while a value of 1 gives 0.
    if (!ReadFirmwareStatus(handle, value)) return 1;
    return (value & kUserFirmwareLoadErrorBit) ? 1u : 0u;
}

// Answers from the record alone, without a register access. A slot that is not open gives the same
// HW_NOT_FOUND as a handle out of range. With a null pid the call only tells whether the handle is
// open.
VNHWSTATUS VNHW_GetUpdatedDevicePid(VNHWHANDLE handle, unsigned int* pid) {
    if (!VNHW_IsHandleInRange(handle)) {
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error HW_NOT_FOUND (0x%X)", HW_NOT_FOUND);
        return HW_NOT_FOUND;
    }
    VNHW_HANDLE_STRUCT* record = nullptr;
    if (VNHW_CheckOpenedRecord(handle, &record) != HW_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error HW_NOT_FOUND (0x%X)", HW_NOT_FOUND);
        return HW_NOT_FOUND;
    }
    if (pid != nullptr) *pid = record->productId;
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit, Returning success HW_OK (0x%X)", HW_OK);
    return HW_OK;
}
