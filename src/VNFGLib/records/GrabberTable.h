#pragma once

// The process-wide table of grabber records behind the handles, and the scan
// table of product ids. Grabber open and close are the only writers; the table
// takes no lock, so open, close and other calls on one grabber must not
// overlap.

#include <cstdint>
#include <memory>

#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"
#include "records/FG_HANDLE_INFO.h"

// The product id of each scanned board index; 0xFFFFFFFF: no board.
constexpr uint32_t INVALID_DEVICE_ID = 0xFFFFFFFF;
VNFG_API extern uint32_t DEVICES_INFO[VN_MAX_GRABBERS];

// The owning pointers of the records, by grabber index (null: no record).
// Destroyed at process exit from index 7 down to 0.
VNFG_API extern std::unique_ptr<FG_HANDLE_INFO> FG_HANDLE_PTRS[VN_MAX_GRABBERS];

// The record of a grabber index: the table's record when the index is at most
// 7 and its slot holds one, else the invalid record, whose hardware handle is
// invalid so that every validity test fails on it. Callers never write the
// invalid record.
class VNFG_API FG_HANDLES_WRAPPER {
public:
    FG_HANDLE_INFO& operator[](unsigned long index) const;
};
VNFG_API extern const FG_HANDLES_WRAPPER FG_HANDLES;

// The stand-in record of every unknown handle.
VNFG_API FG_HANDLE_INFO& InvalidGrabberRecord();
