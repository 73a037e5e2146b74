#include "CommandLineNumbers.h"
#include "Console.h"
#include "HardwareUpdateOperations.h"
#include "VNHWDeviceInfo.h"

namespace {

// The scan keeps one place of its list back: nine places list eight boards.
constexpr uint64_t kScanPlaces = 9;

}  // namespace

uint64_t ScanBoards(const uint32_t* productId) {
    uint32_t productIds[kScanPlaces] = {};
    uint32_t filter = productId != nullptr ? *productId : 0;
    return VNHW_Scan(productIds, kScanPlaces, productId != nullptr ? &filter : nullptr, productId != nullptr ? 1 : 0);
}

SelectedBoards SelectProduct(const char* text) {
    SelectedBoards selected;
    const auto productId = ParseUnsigned32(text);
    if (productId) {
        selected.productId = *productId;
    } else {
        ConsolePrint("Entered wrong pid, Searching for all VORN pids\n");
    }
    // Product id 0 stands for every board of ours, as announced.
    selected.count = ScanBoards(selected.productId != 0 ? &selected.productId : nullptr);
    if (selected.count == 0) {
        ConsolePrint("No hardware was found\n\nTo exit press any key");
        ConsoleKeyWait();
        return selected;
    }
    ConsolePrint("Found %llu devices: \n", static_cast<unsigned long long>(selected.count));
    ConsolePrint("\nConnecting to devices pid: %u...\n\n", selected.productId);
    return selected;
}
