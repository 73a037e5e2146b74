#include <cinttypes>

#include "CommandLineNumbers.h"
#include "Console.h"
#include "HardwareUpdateOperations.h"
#include "VNHWDeviceInfo.h"

namespace {

// The scan keeps one place of its list back: nine places list eight boards.
constexpr uint64_t kScanPlaces = 9;

// A product id that was asked for and not found is often given without its
// upper half (0x200 for 0xFACE0200): the ids of the boards that are there
// show how one reads.
void PrintProductIdsPresent() {
    uint32_t productIds[kScanPlaces] = {};
    const uint64_t count = VNHW_Scan(productIds, kScanPlaces, nullptr, 0);
    if (count == 0) return;
    ConsolePrint("Product ids of the boards present (a product id is given whole, as these):");
    for (uint64_t i = 0; i < count && i < kScanPlaces; ++i) ConsolePrint(" 0x%08" PRIX32, productIds[i]);
    ConsolePrint("\n");
}

}  // namespace

uint64_t ScanBoards(const uint32_t* productId) {
    uint32_t productIds[kScanPlaces] = {};
    uint32_t filter = productId != nullptr ? *productId : 0;
    return VNHW_Scan(productIds, kScanPlaces, productId != nullptr ? &filter : nullptr, productId != nullptr ? 1 : 0);
}

void ReportNoHardware(const uint32_t* productId) {
    if (productId != nullptr && *productId != 0) PrintProductIdsPresent();
    ConsolePrint("No hardware was found\n\nTo exit press any key");
    ConsoleKeyWait();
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
        ReportNoHardware(&selected.productId);
        return selected;
    }
    ConsolePrint("Found %llu devices: \n", static_cast<unsigned long long>(selected.count));
    ConsolePrint("\nConnecting to devices pid: %u...\n\n", selected.productId);
    return selected;
}

std::optional<SelectedBoards> SelectProductToWrite(const char* text) {
    // What is written goes into the boards of one product only: a product id
    // that is no number does not stand for every board here.
    if (!ParseUnsigned32(text)) {
        ConsolePrint("Entered wrong pid, nothing is written\n");
        ConsolePrint("A product id is a number, decimal or hexadecimal with 0x (as 0xFACE0200); '%s' is none\n",
                     text != nullptr ? text : "");
        return std::nullopt;
    }
    return SelectProduct(text);
}
