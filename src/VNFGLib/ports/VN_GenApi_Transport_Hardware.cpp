// The hardware space of the grabber port: BAR 0 of the board, with the low
// registers of a demo grabber simulated in the virtual image.

#include <algorithm>
#include <cstring>

#include "VNHWRegisters.h"
#include "ports/TransportErrors.h"
#include "ports/VN_GenApi_Transport.h"
#include "records/FG_HANDLE_INFO.h"

using namespace GrabberLogicalAddress;

namespace {

// Image offset of simulated register 0.
constexpr uint32_t kSimulatedBankOffset = 0x400;
constexpr uint32_t kSimulatedBankFirstWord = kSimulatedBankOffset / 4;
constexpr uint32_t kImageWords = kVirtualImageSize / 4;

// Hardware address ranges whose placement is spread by a simulated register.
struct SpreadRange {
    uint32_t first;
    uint32_t last;
    uint32_t spreadWord;  // image offset of the spreading register
};
constexpr SpreadRange kSpreadRanges[] = {
    {0x18, 0x18, 0x410}, {0x40, 0x58, 0x404}, {0x80, 0x94, 0x400}, {0xC0, 0xDC, 0x408}, {0x100, 0x130, 0x40C},
};

// The demo line-selector list: 8 bytes of 0xFF.
constexpr size_t kLineSelectorListBytes = 8;

}  // namespace

void simulation_io(VN_GenApi_Transport* port, unsigned int address, unsigned int* value, bool write) {
    uint64_t spread = 1;
    for (const SpreadRange& range : kSpreadRanges)
        if (address >= range.first && address <= range.last) spread = 1 + uint64_t{port->ImageWord(range.spreadWord)};
    const uint64_t word = (address / 4) * spread + kSimulatedBankFirstWord;
    if (word >= kImageWords) return;
    if (write)
        port->SetImageWord(static_cast<uint32_t>(word * 4), *value);
    else
        *value = port->ImageWord(static_cast<uint32_t>(word * 4));
}

void VN_GenApi_Transport::GenApi_Transport_Read_HW_FG(void* buffer, uint32_t offset, int64_t length) {
    if (IsDemoBoard()) {
        if (offset < kDemoSimulatedEnd) {
            if (offset == kLineSelectorList) {
                std::memset(buffer, 0xFF, static_cast<size_t>(std::clamp<int64_t>(length, 0, kLineSelectorListBytes)));
                return;
            }
            // One word moves, whatever the length; a shorter buffer gets its
            // share of it.
            const size_t bytes = static_cast<size_t>(std::clamp<int64_t>(length, 0, 4));
            uint32_t value = 0;
            std::memcpy(&value, buffer, bytes);
            simulation_io(this, offset, &value, false);
            std::memcpy(buffer, &value, bytes);
            return;
        }
        if (Fits(offset, length, kDebugSpaceEnd))
            CopyFromImage(buffer, offset, static_cast<size_t>(length));
    }
    if (VNHW_RegisterReadByteEx(m_handleInfo->hwHandle, offset, buffer, length) != HW_OK)
        GenApi_Transport_ErrorMsg(false, offset, TRANSPORT_STATUS_BAD_ADDRESS);
    if (offset == kIOControllerCapabilities && length == 4) {
        uint32_t value;
        std::memcpy(&value, buffer, sizeof(value));
        value |= m_forcedRegisters.IOControllerCapabilities;
        std::memcpy(buffer, &value, sizeof(value));
    }
}

void VN_GenApi_Transport::GenApi_Transport_Write_HW_FG(const void* buffer, uint32_t offset, int64_t length) {
    if (IsDemoBoard()) {
        if (offset < kDemoSimulatedEnd) {
            const size_t bytes = static_cast<size_t>(std::clamp<int64_t>(length, 0, 4));
            uint32_t value = 0;
            std::memcpy(&value, buffer, bytes);
            simulation_io(this, offset, &value, true);
            return;
        }
        if (Fits(offset, length, kDebugSpaceEnd)) {
            CopyToImage(offset, buffer, static_cast<size_t>(length));
            return;
        }
    }
    if (VNHW_RegisterWriteByteEx(m_handleInfo->hwHandle, offset, const_cast<void*>(buffer), length) != HW_OK)
        GenApi_Transport_ErrorMsg(true, offset, TRANSPORT_STATUS_BAD_ADDRESS);
}
