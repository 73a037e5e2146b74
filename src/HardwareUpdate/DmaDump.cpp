// The state of a board's DMA channels, read from their dispatcher registers.

#include <algorithm>
#include <optional>

#include "CommandLineNumbers.h"
#include "Console.h"
#include "HardwareUpdateOperations.h"
#include "VNHWBoardInfo.h"
#include "VNHWOpenClose.h"
#include "VNHWRegisters.h"

namespace {

constexpr int kDumpStreamHandler = 3;
constexpr std::size_t kDefaultChannelCount = 4;
// A board has at most this many DMA channels (the hardware layer's limit).
constexpr std::size_t kMaxChannelCount = 16;

// Each channel's registers, in BAR 2 from 0x8000 on, 0x100 bytes a channel.
constexpr uint32_t kDmaBar = 2;
constexpr uint64_t kDmaBase = 0x8000;
constexpr uint64_t kDmaChannelStride = 0x100;
constexpr uint64_t kDmaStatus = 0x0;
constexpr uint64_t kDmaControl = 0x4;
constexpr uint64_t kDmaDescriptorFill = 0x8;
constexpr uint64_t kDmaQueueFill = 0xC;
constexpr uint64_t kDmaSequence = 0x10;

uint32_t ReadDmaWord(VNHWHANDLE handle, uint64_t address) {
    uint32_t value = 0;
    VNHW_RegisterRead_block(handle, kDmaBar, address, &value, sizeof value);
    return value;
}

// The DMA channels of an open board, from its description.
std::size_t BoardChannels(VNHWHANDLE handle) {
    VNHWINFO info;
    return VNHW_GetInfo(handle, &info) == HW_OK ? info.dmaChannels.size() : 0;
}

void DumpChannels(VNHWHANDLE handle, std::size_t channels) {
    for (std::size_t k = 0; k < channels; ++k) {
        const uint64_t base = kDmaBase + kDmaChannelStride * k;
        const uint32_t status = ReadDmaWord(handle, base + kDmaStatus);
        const uint32_t control = ReadDmaWord(handle, base + kDmaControl);
        const uint32_t sequence = ReadDmaWord(handle, base + kDmaSequence);
        ConsolePrint("DMA#%zu\n", k);
        ConsolePrint("Status register: 0x%x, Control: 0x%x, Sequance: 0x%x\n", status, control, sequence);
        const uint32_t descriptors = ReadDmaWord(handle, base + kDmaDescriptorFill);
        const uint32_t queue = ReadDmaWord(handle, base + kDmaQueueFill);
        ConsolePrint("Descriptor fill level: 0x%x, Queue fill level: 0x%x\n", descriptors, queue);
    }
}

// Dumps `channels` channels of board `index`, at most as many as it has: an
// explicit count (`asked`) beyond them is refused, the default one shortened.
// False when the count was refused (a board that does not open is skipped).
bool DumpBoard(uint64_t index, std::size_t channels, bool asked) {
    VNHWHANDLE handle{};
    if (VNHW_Open(static_cast<unsigned long>(index), &handle, false, kDumpStreamHandler) != HW_OK) return true;
    const std::size_t own = BoardChannels(handle);
    const bool refused = asked && channels > own;
    if (refused)
        ConsolePrint("Invalid DMA channel count, board %llu has %zu DMA channels\n",
                     static_cast<unsigned long long>(index), own);
    else
        DumpChannels(handle, std::min(channels, own));
    VNHW_Close(handle);
    return !refused;
}

}  // namespace

int RunDmaDump(int argc, char** argv) {
    const uint64_t count = ScanBoards(nullptr);
    if (count == 0) {
        ConsolePrint("No hardware was found\n\nTo exit press any key");
        ConsoleKeyWait();
        return kExitFailed;
    }
    ConsolePrint("Found %llu devices: \n", static_cast<unsigned long long>(count));
    if (argc <= 3) {
        for (uint64_t i = 0; i < count; ++i) DumpBoard(i, kDefaultChannelCount, false);
    } else {
        const std::optional<std::size_t> index = ParseSize(argv[2]);
        const std::optional<std::size_t> channels = ParseSize(argv[3]);
        if (!channels || *channels == 0 || *channels > kMaxChannelCount) {
            ConsolePrint("Invalid DMA channel count, a board has 1 to %zu\n", kMaxChannelCount);
            return kExitFailed;
        }
        if (!index || *index >= count) {
            ConsolePrint("Invalide Frame Grabber index\n\nTo exit press any key");
            ConsoleKeyWait();
            return kExitFailed;
        }
        if (!DumpBoard(*index, *channels, true)) return kExitFailed;
    }
    ConsolePrint("\nTo exit press any key");
    ConsoleKeyWait();
    return kExitOk;
}
