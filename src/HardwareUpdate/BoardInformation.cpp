// Reading and writing the information record of every board of a product.

#include <optional>

#include "CommandLineNumbers.h"
#include "Console.h"
#include "HardwareUpdateOperations.h"
#include "VNHWBoardInfo.h"
#include "VNHWFirmwareLoad.h"
#include "VNHWOpenClose.h"

namespace {

constexpr int kInformationStreamHandler = 3;
// The first new-style version number of a board that has none.
constexpr int32_t kNoNewFirmwareVersion = -1;

// The record fields of the write option, in command-line order, with the
// message each prints when it is no number.
struct InformationField {
    // A pointer to member lets one loop parse every value and store it in its own field.
    uint32_t VNHW_BOARD_INFO::*field;
    const char* wrongValue;
};
// The order is the argument order. An added entry also needs a higher argc limit in
// RunWriteInformation; otherwise a missing last argument is reported as a wrong value, not as
// missing.
constexpr InformationField kInformationFields[] = {
    {&VNHW_BOARD_INFO::serialNumber, "Entered wrong serial value\n"},
    {&VNHW_BOARD_INFO::revision, "Entered wrong revision value\n"},
    {&VNHW_BOARD_INFO::memorySize, "Entered wrong memory size value\n"},
    {&VNHW_BOARD_INFO::maxPhysicalLinks, "Entered wrong physical link count\n"},
};
// argv[0] is the program, argv[1] the option and argv[2] the product id, so the four values are
// argv[3] to argv[6].
constexpr int kFirstInformationArgument = 3;

// On success the caller owns the handle and must pass it to VNHW_Close. On failure the message
// already ends with the key prompt, so callers must not print that prompt again.
std::optional<VNHWHANDLE> OpenBoard(uint64_t index) {
    VNHWHANDLE handle{};
    if (VNHW_Open(static_cast<unsigned long>(index), &handle, false, kInformationStreamHandler) == HW_OK) return handle;
    ConsolePrint("Connection failed for %llu device\n\nTo exit press any key", static_cast<unsigned long long>(index));
    return std::nullopt;
}

// The record the write option stores, or nothing when a value is no number.
std::optional<VNHW_BOARD_INFO> InformationFromArguments(char** argv) {
    VNHW_BOARD_INFO record;
    int argument = kFirstInformationArgument;
    for (const InformationField& field : kInformationFields) {
        // A missing argument, a sign, trailing letters or a number above 32 bits all yield nothing
        // here. Parsing stops at the first such value, so only one message is printed.
        const auto value = ParseUnsigned32(argv[argument++]);
        if (!value) {
            ConsolePrint("%s", field.wrongValue);
            return std::nullopt;
        }
        record.*field.field = *value;
    }
    return record;
}

// Needs the board still open: the firmware type and the load error are asked through the handle,
// not taken from info.
void PrintInformation(VNHWHANDLE handle, const VNHWINFO& info) {
    ConsolePrint("Product ID: %u\n", info.productId);
    ConsolePrint("Device serial number: %#010x\n", info.boardInfo.serialNumber);
    ConsolePrint("Device revision: %u\n", info.boardInfo.revision);
    // The major number is in the upper 16 bits and the minor in the lower: 0x00020005 prints as
    // 2.5.
    ConsolePrint("Device firmware version: %u.%u\n", info.firmwareVersion >> 16, info.firmwareVersion & 0xFFFF);
    // The cast turns 0xFFFFFFFF into -1, the mark of a board without a new-style version.
    if (static_cast<int32_t>(info.newVersionMajor) == kNoNewFirmwareVersion) {
        ConsolePrint("Device firmware version (new) - not provided by device \n");
    } else {
        ConsolePrint("Device firmware version (new): %d.%d.%d.%d\n", static_cast<int32_t>(info.newVersionMajor),
                     static_cast<int32_t>(info.newVersionMinor), static_cast<int32_t>(info.newVersionThird),
                     static_cast<int32_t>(info.newVersionFourth));
        ConsolePrint("Device firmware timestamp (new): %d\n", static_cast<int32_t>(info.newVersionTimestamp));
    }
    ConsolePrint("Device memory size: %u\n", info.boardInfo.memorySize);
    ConsolePrint("Device max physical links: %u\n", info.boardInfo.maxPhysicalLinks);
    ConsolePrint("Device firmware type: %s\n",
                 VNHW_FirmwareType(handle) == 1 ? "User Firmware" : "Factory Firmware");
    ConsolePrint("%s\n\n", VNHW_FirmwareUpdateError(handle) != 0 ? "Error loading user firmware" : "");
}

// Writes the record into every board; false when a board did not open.
// *allWritten tells whether every board took the record.
bool WriteBoards(uint64_t count, char** argv, bool* allWritten) {
    *allWritten = false;
    bool everyBoard = true;
    for (uint64_t i = 0; i < count; ++i) {
        ConsolePrint("Connecting to device %llu...\n", static_cast<unsigned long long>(i));
        // Parsed before the board is opened, so a wrong value ends the run at the first board with
        // nothing written and no handle to close. The arguments do not change, so later boards get
        // the same values.
        const auto record = InformationFromArguments(argv);
        // True because no board failed to open: the caller still has to print the key prompt.
        // *allWritten is still false, so the run ends as failed.
        if (!record) return true;
        const auto handle = OpenBoard(i);
        // Ends the run; boards handled earlier keep the record they took.
        if (!handle) return false;
        const bool written = VNHW_ParametersUpdate(*handle, *record) == HW_OK;
        ConsolePrint("Device %llu info update %s", static_cast<unsigned long long>(i),
                     written ? "was successful" : "failed");
        // A failed write does not stop the loop. One failure keeps the result false even when
        // later boards succeed.
        everyBoard = everyBoard && written;
        VNHW_Close(*handle);
    }
    *allWritten = everyBoard;
    return true;
}

// Prints the record of every board; false when a board did not open.
bool ReadBoards(uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) {
        ConsolePrint("Connecting to device %llu...\n", static_cast<unsigned long long>(i));
        const auto handle = OpenBoard(i);
        if (!handle) return false;
        VNHWINFO info;
        info.newVersionMajor = 0;
        if (VNHW_GetInfo(*handle, &info) != HW_OK) {
            ConsolePrint("Failed retrieving hardware info for %llu device\n", static_cast<unsigned long long>(i));
            VNHW_Close(*handle);
            // Stops at this board, but returns true since OpenBoard printed no key prompt and the
            // caller must do so.
            return true;
        }
        PrintInformation(*handle, info);
        VNHW_Close(*handle);
    }
    return true;
}

}  // namespace

int RunWriteInformation(int argc, char** argv) {
    const std::optional<SelectedBoards> boards = SelectProductToWrite(argc > 2 ? argv[2] : nullptr);
    // Either case has already been reported during the selection, so nothing more is printed.
    if (!boards || boards->count == 0) return kExitFailed;
    // Program, option, product id and four values make seven. InformationFromArguments indexes
    // argv without checking argc and relies on this test.
    if (argc < 7) {
        ConsolePrint("Not enough parameters\n\nTo exit press any key");
        ConsoleKeyWait();
        return kExitFailed;
    }
    bool allWritten = false;
    // False means OpenBoard has already printed the prompt.
    if (WriteBoards(boards->count, argv, &allWritten)) ConsolePrint("\nTo exit press any key");
    ConsoleKeyWait();
    return allWritten ? kExitOk : kExitFailed;
}

int RunReadInformation(int argc, char** argv) {
    // Goes on with a missing or malformed product id, where the write option stops.
    const SelectedBoards boards = SelectProduct(argc > 2 ? argv[2] : nullptr);
    if (boards.count == 0) return kExitFailed;
    if (ReadBoards(boards.count)) ConsolePrint("\nTo exit press any key");
    ConsoleKeyWait();
    return kExitOk;
}
