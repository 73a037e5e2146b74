/*
 * Turns a board's PCI location into the names of its shared objects, with all text going through
 * one bounded formatter. The record-based names embed the Bus/Slot/Func string, so a change to
 * that format changes them all, and processes using different formats would no longer meet.
 */
#include "VNHWSharedObjectNames.h"

#include <cstdarg>
#include <cstdio>

#include "DEVICE_INFO_DATA.h"
#include "VNHW_HANDLE_STRUCT.h"

const char* const VNHW_SHARED_FLASH_DATA_SUFFIX = "_FlashData";
const char* const VNHW_SHARED_CAMERAS_TABLE_SUFFIX = "_CamerasTable";
const char* const VNHW_SHARED_ADC_READOUT_SUFFIX = "_AdcReadoutMemory";
const char* const VNHW_DEVICE_MUTEX_SUFFIX = "_device_mutex";
const char* const VNHW_LINK_MUTEX_SUFFIX = "_mutex";

namespace {

// Every name is formatted into a buffer of this size; a name that does not
// fit, or fails to format, comes out empty.
constexpr std::size_t kNameBufferSize = 255;

__attribute__((format(printf, 1, 2))) std::string FormatName(const char* format, ...) {
    char buffer[kNameBufferSize];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // vsnprintf returns the length the whole text needs without its zero byte, so 255 or more
    // means it was cut and 254 characters is the longest name. Empty is returned because a cut
    // name could equal that of another object.
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof buffer) return std::string();
    return std::string(buffer, static_cast<std::size_t>(length));
}

}  // namespace

std::string ConstructUniqueString(int bus, int slot, int function) {
    return FormatName("Bus%d_Slot%d_Func%d", bus, slot, function);
}

std::string ConstructUniqueString(const VNHW_HANDLE_STRUCT& record) {
    if (record.boardEntry == nullptr) return ConstructUniqueString(0, 0, 0);
    const WD_PCI_SLOT& slot = record.boardEntry->cardInfo.pciSlot;
    return ConstructUniqueString(static_cast<int>(slot.dwBus), static_cast<int>(slot.dwSlot),
                                 static_cast<int>(slot.dwFunction));
}

std::string ConstructSharedObjectName(const VNHW_HANDLE_STRUCT& record) {
    // Bus 3, slot 0, function 0 gives "VORN_HW_Bus3_Slot0_Func0_Shared". The temporary string
    // behind c_str() lives until the full expression ends, so the pointer holds during the call.
    return FormatName("VORN_HW_%s_Shared", ConstructUniqueString(record).c_str());
}

std::string ConstructUniqueLinkString(const VNHW_HANDLE_STRUCT& record, int link) {
    return FormatName("VORN_HW_%s_Link%d", ConstructUniqueString(record).c_str(), link);
}

std::string ConstructServiceBroadcastName(const VNHW_HANDLE_STRUCT& record) {
    return FormatName("VORN_%s_ServiceBBC", ConstructUniqueString(record).c_str());
}
