#pragma once

// Names under which the processes that have one board open meet: shared-memory
// objects, device and link locks, and the broadcast endpoint. All are built
// from the board's PCI location, so every process derives the same names.

#include <cstddef>
#include <string>

class VNHW_HANDLE_STRUCT;

// Sizes of the per-board shared-memory objects.
constexpr std::size_t VNHW_SHARED_FLASH_DATA_SIZE = 156;
constexpr std::size_t VNHW_SHARED_CAMERAS_TABLE_SIZE = 6624;
constexpr std::size_t VNHW_SHARED_ADC_READOUT_SIZE = 32;

// Suffixes of the per-board objects, appended to ConstructSharedObjectName.
extern const char* const VNHW_SHARED_FLASH_DATA_SUFFIX;     // "_FlashData"
extern const char* const VNHW_SHARED_CAMERAS_TABLE_SUFFIX;  // "_CamerasTable"
extern const char* const VNHW_SHARED_ADC_READOUT_SUFFIX;    // "_AdcReadoutMemory"
extern const char* const VNHW_DEVICE_MUTEX_SUFFIX;          // "_device_mutex"
extern const char* const VNHW_LINK_MUTEX_SUFFIX;            // "_mutex"

// "Bus%d_Slot%d_Func%d".
std::string ConstructUniqueString(int bus, int slot, int function);

// "VORN_HW_<unique string>_Shared" of the record's board.
std::string ConstructSharedObjectName(const VNHW_HANDLE_STRUCT& record);

// "VORN_HW_<unique string>_Link<link>" of the record's board.
std::string ConstructUniqueLinkString(const VNHW_HANDLE_STRUCT& record, int link);

// "VORN_<unique string>_ServiceBBC": the board's broadcast endpoint name.
std::string ConstructServiceBroadcastName(const VNHW_HANDLE_STRUCT& record);

// The unique string of the record's board; Bus0_Slot0_Func0 for a record
// without a board-table entry.
std::string ConstructUniqueString(const VNHW_HANDLE_STRUCT& record);
