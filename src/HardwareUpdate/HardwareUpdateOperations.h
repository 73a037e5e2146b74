#pragma once

// The operations of the update tool, one per command-line option, and the
// board selection they share. Each returns the tool's exit code.

#include <cstdint>
#include <optional>

// Boards of one product found by the scan; scan indices 0 to count - 1.
struct SelectedBoards {
    uint32_t productId = 0;
    uint64_t count = 0;
};

// Reads the product id from `text` (0, announced as a search for every
// product, when it is no number), scans with it as filter (0: every board)
// and reports what was found. No board: reports it and waits for a key.
SelectedBoards SelectProduct(const char* text);

// SelectProduct for a command that writes: a product id that is no number is
// refused with the reason, before any scan, and nothing is returned.
std::optional<SelectedBoards> SelectProductToWrite(const char* text);

// Reports that no board was found and waits for a key; after a search for
// one product, the product ids of the boards that are there come first.
void ReportNoHardware(const uint32_t* productId);

// Scans the boards of one product (every board when `productId` is null).
uint64_t ScanBoards(const uint32_t* productId);

int RunDefaultUpdate(const char* file);
int RunProductUpdate(int argc, char** argv, bool skipHeader);
int RunDmaDump(int argc, char** argv);
int RunWriteInformation(int argc, char** argv);
int RunReadInformation(int argc, char** argv);
int RunTemperatureTest(int argc, char** argv);

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
