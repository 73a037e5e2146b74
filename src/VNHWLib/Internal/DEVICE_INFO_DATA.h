#pragma once

#include <cstdint>
#include <string>

#include "WD_Types.h"

class WD_Library;

// One entry of the board table: a board found by the scan. The entry outlives
// the records that open the board and keeps its driver table from one open to
// the next.
struct DEVICE_INFO_DATA {
    DEVICE_INFO_DATA() = default;
    ~DEVICE_INFO_DATA();

    DEVICE_INFO_DATA(const DEVICE_INFO_DATA&) = delete;
    DEVICE_INFO_DATA& operator=(const DEVICE_INFO_DATA&) = delete;

    // Clears the card info and zeroes both product ids and destroys the driver
    // table. The strings keep their contents.
    void Reset();

    // A card-info record of no board: all zero, with no open descriptor.
    static WD_PCI_CARD_INFO ClosedCardInfo();

    // PCI slot, node index, descriptor and the record that has the board open.
    WD_PCI_CARD_INFO cardInfo = ClosedCardInfo();
    // Internal product id; values from 0xFACE0000 up mark software boards.
    uint32_t DevicePid = 0;
    // Public product id (the PCI device id).
    uint32_t publicDevicePid = 0;
    std::string instancePath;
    // Kernel-driver service of the board.
    std::string driverServiceName;
    // "PCI {Bus:<bus>, Slot:<device>, Function:<function>}".
    std::string pciSlotText;
    // Created by the board's first open; owned.
    WD_Library* driverTable = nullptr;
};
