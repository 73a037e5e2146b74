// Register-write filters per BAR: the check that the driver adapter applies
// to every write, and the calls that add, remove and list the ranges.

#include <cstring>
#include <string>

#include "Internal/VNHWHandleCheck.h"
#include "Internal/VNHWLibLogger.h"
#include "VNHWFilteredRange.h"
#include "VNHW_HANDLE_STRUCT.h"

VNHWLIB_BIND_UNIT_LOGGER();

namespace {

// The first 32-bit word of a write; shorter writes are zero-extended.
uint32_t FirstWord(const void* data, uint32_t bytes) {
    // Zeroed first because a short write fills only its own low-address bytes: on a little-endian
    // host the single byte 0xAB compares as 0x000000AB. Null data gives 0, and bytes after the
    // fourth play no part.
    uint32_t word = 0;
    if (data != nullptr) std::memcpy(&word, data, bytes < sizeof word ? bytes : sizeof word);
    return word;
}

// The written bytes as two-digit hexadecimal numbers separated by blanks.
std::string BytesAsHex(const void* data, uint32_t bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    if (data == nullptr) return text;
    const auto* bytePtr = static_cast<const uint8_t*>(data);
    // Two digits and a blank per byte, so the text grows without reallocating.
    text.reserve(bytes * 3);
    for (uint32_t i = 0; i < bytes; ++i) {
        if (i != 0) text += ' ';
        text += digits[bytePtr[i] >> 4];
        text += digits[bytePtr[i] & 0xF];
    }
    return text;
}

// Both ends are inclusive. A range 0x10 to 0x13 meets a write of 0x13 to 0x16, but not one that
// starts at 0x14.
bool Overlaps(const VNHW_FilteredRange& range, uint64_t first, uint64_t last) {
    return range.end >= first && range.start <= last;
}

// A Block or Break range decides the write: true refuses it.
bool Decide(VNHW_FilteredRange& range, uint32_t bar, uint64_t offset, uint32_t bytes, const void* data) {
    // Being listed turns the action round. A Block range with the value 1 listed lets 1 pass and
    // refuses 2; a Break range with the same list refuses 1 and lets 2 pass. With an empty list
    // Block refuses every write it meets and Break none.
    const bool listed = !range.allowedValues.empty() && range.allowedValues.count(FirstWord(data, bytes)) != 0;
    if (listed) return range.action == VNHW_FilteredRange::Break;
    // The countdown limits only the log. Once it reaches zero the range goes on deciding,
    // silently.
    if (range.warns > 0) {
        --range.warns;
        VNLOG(Poco::Message::PRIO_WARNING, "Writing bar %d, offset 0x%X, dwBytes = %d. %d write warns left", bar,
              static_cast<unsigned>(offset), bytes, range.warns);
    }
    return range.action == VNHW_FilteredRange::Block;
}

// Works on the stored range, so the countdown carries over from write to write. It drops before
// the message is built: a range with 2 warns left reports 1, then 0, then nothing.
void Warn(VNHW_FilteredRange& range, uint32_t bar, uint64_t offset, uint32_t bytes, const void* data) {
    if (range.warns == 0) return;
    --range.warns;
    VNLOG(Poco::Message::PRIO_WARNING, "Writing bar %d, offset 0x%X, bytes: %d, data: '%s', '%s', (%d warns left)", bar,
          static_cast<unsigned>(offset), bytes, BytesAsHex(data, bytes).c_str(), range.comment.c_str(), range.warns);
}

}  // namespace

const char* VNHW_FilteredRange_Action_2_String(uint32_t action) {
    switch (action) {
    case VNHW_FilteredRange::Block: return "Block";
    case VNHW_FilteredRange::Warn: return "Warn";
    case VNHW_FilteredRange::Break: return "Break";
    default: return "Invalid";
    }
}

// Goes through the BAR's ranges in the order they were added. Warn ranges log and let the scan go
// on; the first overlapping Block or Break range settles the result.
WD_DeviceOwner::WriteFilterResult VNHW_HANDLE_STRUCT::WD_CheckWriteFilter(uint32_t bar, uint64_t offset, uint32_t bytes,
                                                                          const void* data) {
    WriteFilterResult result;
    // The list reaches only as far as the highest BAR that was given a range. An empty write has
    // no last byte: at offset 0 the subtraction below would wrap round.
    if (bytes == 0 || bar >= barFilters.size()) return result;
    const uint64_t last = offset + bytes - 1;
    for (VNHW_FilteredRange& range : barFilters[bar]) {
        if (!Overlaps(range, offset, last)) continue;
        // Faked content counts only for a write that begins exactly at the range's start, whatever
        // the action. A later match replaces an earlier one. The pointer leads into the stored
        // range, so use it before the list changes.
        if (!range.fakedContent.empty() && range.start == offset) {
            result.fakedContent = range.fakedContent.data();
            result.fakedBytes = range.fakedContent.size();
        }
        if (range.action == VNHW_FilteredRange::Warn) {
            Warn(range, bar, offset, bytes, data);
        } else if (range.action == VNHW_FilteredRange::Block || range.action == VNHW_FilteredRange::Break) {
            result.refused = Decide(range, bar, offset, bytes, data);
            // Leaves the scan, so a range added later cannot overturn this decision or supply
            // faked content.
            break;
        }
    }
    return result;
}

// Runs the full check, so it uses up warnings too. The caller's pointer stays as it was when no
// faked content applies.
bool VNHW_HANDLE_STRUCT::IsBarRangeAccessFiltered(uint32_t bar, uint64_t offset, uint32_t bytes, void** fakedContent,
                                                  const void* data) {
    const WriteFilterResult result = WD_CheckWriteFilter(bar, offset, bytes, data);
    if (fakedContent != nullptr && result.fakedContent != nullptr) *fakedContent = result.fakedContent;
    return result.refused;
}

void VNHW_HANDLE_STRUCT::AddFilteredRange(const VNHW_FilteredRange& range) {
    // Lists for lower BARs come into being empty: a first range on BAR 4 makes five lists. The
    // cast widens the number before one is added.
    if (barFilters.size() <= range.bar) barFilters.resize(static_cast<size_t>(range.bar) + 1);
    barFilters[range.bar].push_back(range);
}

// Removes only the first range with this start, so duplicates take one call each. An unknown BAR
// or start changes nothing.
void VNHW_HANDLE_STRUCT::RemoveFilteredRange(uint64_t bar, int64_t start) {
    if (bar >= barFilters.size()) return;
    std::vector<VNHW_FilteredRange>& list = barFilters[bar];
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->start == static_cast<uint64_t>(start)) {
            list.erase(it);
            // The erase has invalidated the iterator, so the loop must not go on.
            return;
        }
    }
}

void VNHW_HANDLE_STRUCT::ClearFilteredRanges() { barFilters.clear(); }

// Replaces the content of `out` with copies, BAR by BAR and in checking order within each. Their
// warning counts are a snapshot.
void VNHW_HANDLE_STRUCT::GetCurrentFilteredRanges(std::vector<VNHW_FilteredRange>& out) const {
    out.clear();
    for (size_t bar = 0; bar < barFilters.size(); ++bar) {
        for (const VNHW_FilteredRange& range : barFilters[bar]) {
            out.push_back(range);
            out.back().bar = static_cast<uint32_t>(bar);
        }
    }
}

// The calls below need an opened record: a handle out of range or of a free
// slot gives HW_NOT_FOUND and leaves every list alone.
#define VNHW_OPENED_RECORD_OR_RETURN(device, record)                            \
    VNHW_HANDLE_STRUCT* record = nullptr;                                       \
    do {                                                                        \
        const VNHWSTATUS status_ = VNHW_CheckOpenedRecord((device), &(record)); \
        if (status_ != HW_OK) {                                                 \
            VNHW_LOG_EXIT_ERROR(status_);                                       \
            return status_;                                                     \
        }                                                                       \
    } while (0)

// A macro, so that the line and function names are those of the call that uses it.
#define VNHW_DEBUG_SCOPE(var)                                                                     \
    VNLoggerScopeHandler<char> var(VNLOG_FILE_LOGGER, "[" VNLOG_STR_(__LINE__) "]", __FUNCTION__, \
                                   Poco::Message::PRIO_DEBUG, nullptr)

VNHWSTATUS VNHW_AddFilteredRange(VNHWHANDLE device, const VNHW_FilteredRange& range) {
    VNHW_DEBUG_SCOPE(scope);
    VNHW_OPENED_RECORD_OR_RETURN(device, record);
    record->AddFilteredRange(range);
    return HW_OK;
}

// HW_OK says that the handle was good, not that a range was found and removed.
VNHWSTATUS VNHW_RemoveFilteredRange(VNHWHANDLE device, uint64_t bar, int64_t start) {
    VNHW_DEBUG_SCOPE(scope);
    VNHW_OPENED_RECORD_OR_RETURN(device, record);
    record->RemoveFilteredRange(bar, start);
    return HW_OK;
}

VNHWSTATUS VNHW_ClearFilteredRanges(VNHWHANDLE device) {
    VNHW_DEBUG_SCOPE(scope);
    VNHW_OPENED_RECORD_OR_RETURN(device, record);
    record->ClearFilteredRanges();
    return HW_OK;
}

// On a bad handle `out` keeps its old content, since it is cleared only after the check.
VNHWSTATUS VNHW_GetCurrentFilteredRanges(VNHWHANDLE device, std::vector<VNHW_FilteredRange>& out) {
    VNHW_OPENED_RECORD_OR_RETURN(device, record);
    record->GetCurrentFilteredRanges(out);
    return HW_OK;
}

#undef VNHW_OPENED_RECORD_OR_RETURN
#undef VNHW_DEBUG_SCOPE
