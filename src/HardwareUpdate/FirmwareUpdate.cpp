// Writing an update file into the flash of every board of a product.

#include <memory>
#include <optional>
#include <string>

#include "Console.h"
#include "FirmwareImagePlace.h"
#include "FirmwareUpdateFile.h"
#include "HardwareUpdateOperations.h"
#include "SerialFlash.h"
#include "UpdateFailureReasons.h"
#include "VNHWDeviceInfo.h"
#include "VNHWFirmwareLoad.h"
#include "VNHWFirmwareUpdate.h"
#include "VNHWOpenClose.h"

namespace {

// The stream-handler value the tool opens boards with.
constexpr int kUpdateStreamHandler = 3;

// Percentages while the flash is written, then while it is validated. A
// total of 0 has no percentage.
unsigned char ShowProgress(const _update_status_hw* status, void*) {
    if (status == nullptr || status->total == 0) return 1;
    const unsigned long percent = static_cast<unsigned long>(status->done * 100 / status->total);
    if (status->programming != 0) {
        ConsolePrint("\b\b\b%2lu%%", percent);
        if (status->done == status->total) ConsolePrint("\nStarting firmware validate... ");
    } else {
        ConsolePrint("\b\b\b\b %2lu%%", percent);
    }
    return 1;
}

// How a file is written: without header; behind a header the user chose to
// disregard (the product id was named instead); or behind a header that must
// match the board (vendor, board id) with a whole image (CRC-32). The file is
// read once, before any board, so that what is written is what was checked.
enum class FileForm { NoHeader, HeaderSkipped, HeaderChecked };

VNHWSTATUS LoadFirmware(VNHWHANDLE handle, const FirmwareUpdateFile& file, FileForm form) {
    if (form != FileForm::HeaderChecked) return VNHW_LoadFirmwareImage(handle, file, &ShowProgress, nullptr);
    return VNHW_LoadCheckedFirmwareImage(handle, file, &ShowProgress, nullptr);
}

// Why the file cannot go into the open board, found before anything is
// written: the file was not read, or its image runs past the end of the
// board's flash or, at half the flash, into its information records. Empty
// when the load may start.
std::string RefusalAtBoard(VNHWHANDLE handle, const FirmwareUpdateFile& file) {
    if (file.status != HW_OK) return ReadFailureReason(file);
    FirmwareImagePlace place;
    if (VNHW_PlaceFirmwareImage(handle, file, place) == HW_FAILED) return MisfitReason(place);
    return {};
}

// Updates board `index`; false when the update failed (a board that does
// not open is reported and skipped).
bool UpdateBoard(uint64_t index, const FirmwareUpdateFile& file, FileForm form) {
    ConsolePrint("Connecting to device %llu...\n", static_cast<unsigned long long>(index));
    VNHWHANDLE handle{};
    if (VNHW_Open(static_cast<unsigned long>(index), &handle, false, kUpdateStreamHandler) != HW_OK) {
        ConsolePrint("Connection failed for %llu device\n\nTo exit press any key", static_cast<unsigned long long>(index));
        return true;
    }
    const std::string refusal = RefusalAtBoard(handle, file);
    if (!refusal.empty()) {
        ConsolePrint("Device %llu firmware update failed\n%s\n", static_cast<unsigned long long>(index),
                     refusal.c_str());
        VNHW_Close(handle);
        return false;
    }
    ConsolePrint("!--PLEASE DON'T SHUT DOWN THE COMPUTER OR DISCONNECT THE DEVICE--!\n");
    ConsolePrint("Starting device %llu update...  0%%", static_cast<unsigned long long>(index));
    const VNHWSTATUS status = LoadFirmware(handle, file, form);
    ConsolePrint("\nDevice %llu", static_cast<unsigned long long>(index));
    if (status == HW_OK) {
        ConsolePrint(" firmware update successful\n\n");
    } else {
        ConsolePrint(" firmware update failed\n");
    }
    VNHW_Close(handle);
    return status == HW_OK;
}

bool UpdateBoards(uint64_t count, const FirmwareUpdateFile& file, FileForm form) {
    bool allUpdated = true;
    for (uint64_t i = 0; i < count; ++i) allUpdated = UpdateBoard(i, file, form) && allUpdated;
    return allUpdated;
}

// A file read whole that holds no image is refused, before any board, with
// the reason; true when it was.
bool RefuseWithoutImage(const FirmwareUpdateFile& file) {
    const std::optional<std::string> missing = MissingImageReason(file);
    if (!missing) return false;
    ConsolePrint("File is not suitable for update: %s\n", missing->c_str());
    return true;
}

}  // namespace

int RunDefaultUpdate(const char* file) {
    ConsolePrint("Analizing file '%s'", file);
    const FirmwareUpdateFile update(file, true);
    if (update.status != HW_OK) {
        ConsolePrint("File is not suitable for update, status %u: %s\n", static_cast<unsigned>(update.status),
                     ReadFailureReason(update).c_str());
        return kExitFailed;
    }
    if (RefuseWithoutImage(update)) return kExitFailed;
    ConsolePrint("File is suitable for updating devices with board ID %u\n", update.boardId);
    const uint32_t productId = update.boardId;
    const uint64_t count = ScanBoards(&productId);
    if (count == 0) {
        ReportNoHardware(&productId);
        return kExitFailed;
    }
    const bool updated = UpdateBoards(count, update, FileForm::HeaderChecked);
    ConsolePrint("\nIN ORDER FOR CHANGES TO TAKE EFFECT A COMPLETE SHUT DOWN IS REQUIRED!\n");
    return updated ? kExitOk : kExitFailed;
}

int RunProductUpdate(int argc, char** argv, bool skipHeader) {
    if (argc < 4) {
        ConsolePrint("No address specified");
        ConsoleKeyWait();
        return kExitFailed;
    }
    // A file with nothing to write is refused before the boards are looked
    // for; one that was not read is reported at each board, as a failed load.
    const FirmwareUpdateFile update(argv[3], skipHeader);
    if (update.status == HW_OK && RefuseWithoutImage(update)) return kExitFailed;
    const std::optional<SelectedBoards> boards = SelectProductToWrite(argv[2]);
    if (!boards) return kExitFailed;
    if (boards->count == 0) return kExitOk;
    const bool updated = UpdateBoards(boards->count, update, skipHeader ? FileForm::HeaderSkipped : FileForm::NoHeader);
    ConsolePrint("\nTo exit press any key");
    ConsoleKeyWait();
    return updated ? kExitOk : kExitFailed;
}
