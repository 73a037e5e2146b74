#pragma once

// A simulated board opened in a slot of the device table, the way the open
// path leaves it: board-table entry with its simulator driver table, record
// in the slot, driver device open.

#include <memory>

#include "DEVICE_INFO_DATA.h"
#include "VNHWFrame.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "WD_Library.h"

class VNHWTestBoard {
public:
    static constexpr uint32_t kDemoPid = 0xFACE0200;

    explicit VNHWTestBoard(unsigned int slot = 0) : m_slot(slot) {
        DEVICE_INFO_DATA& entry = VNHW_DEVICES_INFO[slot];
        entry.Reset();
        entry.DevicePid = kDemoPid;
        entry.cardInfo.nodeIndex = static_cast<int32_t>(slot);
        entry.driverTable = new WD_Library_SoftwareSimulator("");
        entry.driverTable->LoadWdLibrary("");

        auto record = std::make_unique<VNHW_HANDLE_STRUCT>();
        record->boardEntry = &entry;
        record->boardIndex = slot;
        record->productId = entry.DevicePid;
        record->handle = VNHW_HandleOfSlot(slot).value();
        entry.driverTable->WDC_PciDeviceOpen(&record->driverDevice, &entry.cardInfo, record.get(), nullptr, nullptr,
                                             nullptr);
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

private:
    unsigned int m_slot;
};
