#pragma once

// A board opened in a slot of the device table, the way the open path leaves
// it: board-table entry with its driver table (the software simulator, or the
// real adapter over the fake driver), record in the slot, driver device open.
// The one place where tests build that state by hand.

#include <memory>

#include "DEVICE_INFO_DATA.h"
#include "VNHWFrame.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "WD_Library.h"

class VNHWTestBoard {
public:
    static constexpr uint32_t kDemoPid = 0xFACE0200;

    // The board behind the driver's software simulator.
    explicit VNHWTestBoard(unsigned int slot = 0) : VNHWTestBoard(new WD_Library_SoftwareSimulator(""), slot) {}

    // The board behind `driver` (the board-table entry owns it), which must
    // open the entry's node.
    VNHWTestBoard(WD_Library* driver, unsigned int slot) : m_slot(slot) {
        DEVICE_INFO_DATA& entry = VNHW_DEVICES_INFO[slot];
        entry.Reset();
        entry.DevicePid = kDemoPid;
        entry.cardInfo.nodeIndex = static_cast<int32_t>(slot);
        entry.driverTable = driver;
        entry.driverTable->LoadWdLibrary("");

        auto record = std::make_unique<VNHW_HANDLE_STRUCT>();
        record->boardEntry = &entry;
        record->boardIndex = slot;
        record->productId = entry.DevicePid;
        record->handle = VNHW_HandleOfSlot(slot).value();
        m_openStatus = entry.driverTable->WDC_PciDeviceOpen(&record->driverDevice, &entry.cardInfo, record.get(),
                                                            nullptr, nullptr, nullptr);
        entry.cardInfo.owner = record.get();
        VNHW_HANDLE_STRUCT_PTRS[slot] = std::move(record);
    }

    ~VNHWTestBoard() {
        DEVICE_INFO_DATA& entry = VNHW_DEVICES_INFO[m_slot];
        entry.driverTable->WDC_PciDeviceClose(Record().driverDevice);
        VNHW_HANDLE_STRUCT_PTRS[m_slot].reset();
        entry.Reset();
    }

    VNHWTestBoard(const VNHWTestBoard&) = delete;
    VNHWTestBoard& operator=(const VNHWTestBoard&) = delete;

    VNHWHANDLE Handle() const { return VNHW_HandleOfSlot(m_slot); }
    VNHW_HANDLE_STRUCT& Record() const { return *VNHW_HANDLE_STRUCT_PTRS[m_slot]; }
    WD_Library& Driver() const { return *VNHW_DEVICES_INFO[m_slot].driverTable; }
    // What the driver table's open of the node returned (0 when it opened).
    uint32_t OpenStatus() const { return m_openStatus; }

private:
    unsigned int m_slot;
    uint32_t m_openStatus = 0;
};
