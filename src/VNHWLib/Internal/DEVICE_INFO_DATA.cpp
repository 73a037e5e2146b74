/*
 * Resets a board entry and frees the driver table it owns.
 */
#include "DEVICE_INFO_DATA.h"

#include "WD_Library.h"

WD_PCI_CARD_INFO DEVICE_INFO_DATA::ClosedCardInfo() {
    WD_PCI_CARD_INFO info{};
    // Descriptor 0 can be a real one, so -1 means none.
    info.fd = -1;
    return info;
}

DEVICE_INFO_DATA::~DEVICE_INFO_DATA() { delete driverTable; }

void DEVICE_INFO_DATA::Reset() {
    cardInfo = ClosedCardInfo();
    DevicePid = 0;
    publicDevicePid = 0;
    delete driverTable;
    driverTable = nullptr;
}
