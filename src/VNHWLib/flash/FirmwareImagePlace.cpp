/*
 * Works out where an update image goes in the flash and how far it may reach. The checks run in a
 * fixed order: driver access, an image present, a known flash size, then the fit. Each stage fills
 * its fields of `place` before the next one can fail.
 */
#include "FirmwareImagePlace.h"

#include <algorithm>

#include "FirmwareUpdateFile.h"
#include "FlashRecordAddresses.h"
#include "Internal/VNHWHandleCheck.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "VNLogger.h"

VNLOGGER_BIND_FILE();

VNHWSTATUS VNHW_PlaceFirmwareImage(VNHWHANDLE handle, const FirmwareUpdateFile& file, FirmwareImagePlace& place) {
    place = FirmwareImagePlace{};
    VNHW_HANDLE_STRUCT* record = nullptr;
    const VNHWSTATUS access = VNHW_CheckDriverAccess(handle, &record);
    if (access != HW_OK) return access;

    place.length = file.ImageLength();
    if (place.length == 0) {
        VNLOG(Poco::Message::PRIO_ERROR, "firmwareBinaryLength %zu", place.length);
        return HW_FILE_READ_ERROR;
    }
    const int32_t flashSize = record->flash.size_in_bytes;
    if (flashSize <= 0) {
        VNLOG(Poco::Message::PRIO_ERROR, "The board's flash was not identified (its size is %d): nothing is written",
              flashSize);
        return HW_NOT_FOUND;
    }
    place.flashSize = static_cast<uint32_t>(flashSize);
    const bool atZero = (file.flags & FIRMWARE_FLAG_WRITE_AT_ZERO) != 0;
    // With a 0x2000000-byte flash and 0x10000-byte sectors, an image at half size starts at
    // 0x1000000 and its room ends at 0x1FE0000, which leaves 0xFE0000 bytes.
    place.address = atZero ? 0u : place.flashSize / 2;
    // Never past the end of the flash, whatever sector size its identification gave.
    place.end = atZero ? place.flashSize : std::min(SoftwareInformationAddress(record->flash), place.flashSize);
    if (place.length > place.Room()) {
        VNLOG(Poco::Message::PRIO_ERROR,
              "Image of %zu bytes does not fit at 0x%X of a flash of %u bytes (room to 0x%X)", place.length,
              place.address, place.flashSize, place.end);
        return HW_FAILED;
    }
    return HW_OK;
}
