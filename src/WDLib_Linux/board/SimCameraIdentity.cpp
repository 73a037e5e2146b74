/*
 * Derives camera serial numbers, either by packing PCI location and link into decimal digits or
 * from an atomic counter.
 */
#include "board/SimCameraIdentity.h"

#include <atomic>

#include "WD_Device_Software.h"

uint32_t SimCameraSerialNumber(const WD_Device_Software& board, uint32_t link) {
    const WD_PCI_CARD_INFO* card = board.CardInfo();
    const WD_PCI_SLOT slot = card != nullptr ? card->pciSlot : WD_PCI_SLOT{};
    // Bus 3, device 0, function 0 gives 3000, so link 2 gets 30003.
    const uint32_t location = ((slot.dwBus % 100) * 100 + slot.dwSlot % 100) * 10 + slot.dwFunction % 10;
    return 1 + location * 10 + link % 10;
}

uint32_t SimCameraUniqueSerialNumber() {
    static std::atomic<uint32_t> s_made{0};
    return 10000000u + ++s_made;
}
