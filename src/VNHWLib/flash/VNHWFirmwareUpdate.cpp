/*
 * Decides whether an update file belongs on a board, and reports the versions and ids of both. The
 * verdict comes from CheckUpdateFileForBoard, which works on a file already in memory and so
 * serves the path-taking check here as well as the load path. The first failing test ends it, so
 * the CRC is computed only for a file whose ids have passed. The calls that only describe a file
 * need no board handle.
 */
#include "VNHWFirmwareUpdate.h"

#include "CRC32.h"
#include "FirmwareImageSize.h"
#include "FirmwareUpdateFile.h"
#include "Internal/BoardFirmwareVersion.h"
#include "Internal/VNHWHandleCheck.h"
#include "Internal/vorn_lspci.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "VNLogger.h"

VNLOGGER_BIND_FILE();

namespace {

// A null pointer means that the caller does not want the value. The cast narrows silently: 0x12345
// stored into an unsigned short arrives as 0x2345.
template <class T, class V>
void Store(T* out, V value) {
    if (out != nullptr) *out = static_cast<T>(value);
}

// Board-id check: an equal id passes; a differing one passes only through
// the replacement table while enforcement is on.
VNHWSTATUS CheckBoardId(const FirmwareUpdateFile& file, uint32_t boardProductId) {
    if (file.boardId == boardProductId) return HW_OK;
    VNLOG(Poco::Message::PRIO_WARNING, "Board product id 0x%X, file board id 0x%X", boardProductId, file.boardId);
    // With enforcement off, any differing id passes and leaves only the warnings. With it on, the
    // argument order matters: the id of the board comes first, then the id the file would replace
    // it with.
    if (file.enforceBoardIdChanges && !file.IsAcceptedReplacement(boardProductId, file.boardId)) {
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error HW_UPDATE_WRONG_BOARD_ID (0x%X)",
              HW_UPDATE_WRONG_BOARD_ID);
        return HW_UPDATE_WRONG_BOARD_ID;
    }
    VNLOG(Poco::Message::PRIO_WARNING, "Board id 0x%X replaced by 0x%X", boardProductId, file.boardId);
    return HW_OK;
}

// CRC check over the image bytes as stored in the file.
VNHWSTATUS CheckFileCrc(const FirmwareUpdateFile& file) {
    // Prepares the CRC table ahead of the checksum on each call, so callers need no setup of their
    // own.
    F_CRC_InicializaTabla();
    const uint32_t crc = F_CRC_CalculaCheckSum(file.FileImage(), file.ImageLength());
    // The suppress switch overrides only the verdict; the checksum has been computed by then in
    // either case.
    if (FirmwareUpdateSuppressCrcCheck() || crc == file.crc) {
        VNLOG(Poco::Message::PRIO_INFORMATION, "Exit, Returning success result (0x%X)", HW_OK);
        return HW_OK;
    }
    VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error HW_UPDATE_WRONG_CRC (0x%X)", HW_UPDATE_WRONG_CRC);
    return HW_UPDATE_WRONG_CRC;
}

}  // namespace

VNHWSTATUS VNHW_CheckUpdateFile(VNHWHANDLE handle, const char* path, unsigned short* boardMinor,
                                unsigned short* boardMajor, unsigned short* fileMinor, unsigned short* fileMajor,
                                unsigned short* boardVendorId, unsigned short* boardProductId,
                                unsigned short* fileVendorId, unsigned short* fileBoardId, unsigned int* boardThird,
                                unsigned int* boardTimestamp, unsigned int* fileThird, unsigned int* fileTimestamp) {
    VNHW_HANDLE_STRUCT* record = nullptr;
    const VNHWSTATUS access = VNHW_CheckDriverAccess(handle, &record);
    if (access != HW_OK) return access;

    // The board's values are stored before the path is looked at, so the caller has them even when
    // the file turns out to be missing or unreadable.
    const BoardFirmwareVersion board = ReadBoardFirmwareVersion(*record);
    Store(boardMajor, board.major);
    Store(boardMinor, board.minor);
    Store(boardThird, board.third);
    Store(boardTimestamp, board.timestamp);
    Store(boardVendorId, VNHW_PCI_VENDOR_ID);
    Store(boardProductId, record->productId);

    if (path == nullptr) {
        VNLOG(Poco::Message::PRIO_INFORMATION, "Exit, Returning success HW_OK (0x%X)", HW_OK);
        return HW_OK;
    }

    const FirmwareUpdateFile file(path, true);
    if (file.status != HW_OK) return file.status;
    // Stored before the check, so a refused file still reports its version and ids. When reading
    // failed above, these outputs keep whatever the caller had in them.
    Store(fileMinor, file.minorVersion);
    Store(fileMajor, file.majorVersion);
    Store(fileVendorId, file.vendorId);
    Store(fileBoardId, file.boardId);
    Store(fileThird, file.thirdVersion);
    Store(fileTimestamp, file.timestamp);

    return CheckUpdateFileForBoard(file, record->productId);
}

// Expects a file whose status is HW_OK; its callers test that first, because the ids and CRC
// compared here come from the file.
VNHWSTATUS CheckUpdateFileForBoard(const FirmwareUpdateFile& file, uint32_t boardProductId) {
    if (file.vendorId != VNHW_PCI_VENDOR_ID) {
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error HW_UPDATE_WRONG_VID (0x%X)", HW_UPDATE_WRONG_VID);
        return HW_UPDATE_WRONG_VID;
    }
    const VNHWSTATUS boardCheck = CheckBoardId(file, boardProductId);
    if (boardCheck != HW_OK) return boardCheck;
    return CheckFileCrc(file);
}

VNHWSTATUS VNHW_GetUpdateFileInfo(const char* path, unsigned int* vendorId, unsigned int* boardId,
                                  unsigned short* minor, unsigned short* major) {
    // Zeroed first, so a file that cannot be read leaves zeros and not the caller's old values.
    Store(vendorId, 0);
    Store(boardId, 0);
    Store(minor, 0);
    Store(major, 0);
    const FirmwareUpdateFile file(path, true);
    if (file.status != HW_OK) return file.status;
    Store(vendorId, file.vendorId);
    Store(boardId, file.boardId);
    Store(minor, file.minorVersion);
    Store(major, file.majorVersion);
    return HW_OK;
}

VNHWSTATUS VNHW_CalculateFirmwareSizeFromFile(const char* path, unsigned int* size) {
    if (path == nullptr) return HW_FILE_READ_ERROR;
    const FirmwareUpdateFile file(path, true);
    if (file.status != HW_OK) return file.status;
    const std::size_t length = file.ImageLength();
    // The size fields lie at bytes 808 to 1143 of the image; a shorter image
    // cannot be measured.
    if (length < FIRMWARE_SIZE_FIELDS_END) {
        VNLOG(Poco::Message::PRIO_ERROR, "firmwareRawDataLenght %zu", length);
        return HW_FILE_READ_ERROR;
    }
    // Measures the image in its flash form, whereas the CRC check works on the bytes as stored in
    // the file. A null size still gives HW_OK.
    Store(size, calculateFlashSize(file.FlashImage()));
    return HW_OK;
}
