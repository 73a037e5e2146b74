/*
 * Reads and switches the power of a grabber's links and passes power commands on to the service.
 * pocxp_change_value works out the new mask from pocxp_read, hands it to pocxp_control for the
 * locked register update, and invalidates the parameters of the links that changed.
 * SendPoCXPCommandAndUpdateStatus takes the other path: it sends a command and walks the grabber's
 * link selector to store each link's answer. The functions taking a grabber index use it on
 * FG_HANDLES directly, so it must be a valid table index.
 */
#include "cameras/PowerOverCoaXPress.h"

#include <mutex>
#include <set>
#include <string>

#include "VNFGLibService.h"
#include "VNHWOpenClose.h"
#include "VNHWRegisters.h"
#include "core/FGLibLogger.h"
#include "core/StatusCodes.h"
#include "device/DemoGrabberProduct.h"
#include "device/VNFG_Device.h"
#include "parameters/GrabberValues.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/GrabberTable.h"
#include "records/Handles.h"

VNFG_BIND_UNIT_LOGGER("cxp_control");

namespace {

constexpr uint32_t kSmallBoardLinks = 4;

// Serialises the read-modify-write of each grabber's power register.
std::mutex s_powerLocks[VN_MAX_GRABBERS];

// Grabber indexes whose control decision was logged, per decision.
std::mutex s_loggedLock;
// Both sets are guarded by s_loggedLock and are not emptied here, so each decision is logged once
// per grabber for the life of the process.
std::set<uint32_t> s_loggedSuppressed;
std::set<uint32_t> s_loggedAllowed;

bool FirstTime(std::set<uint32_t>& logged, uint32_t grabberIndex) {
    std::lock_guard<std::mutex> guard(s_loggedLock);
    return logged.insert(grabberIndex).second;
}

// A record without a device object counts as no CoaXPress grabber, which lets the mask functions
// return before they touch its hardware handle.
bool IsCoaXPressGrabber(const FG_HANDLE_INFO& record) {
    return record.device && record.device->BoardClass() == 0 && record.device->LinkType() == 0;
}

bool SmallBoard(const FG_HANDLE_INFO& record) { return record.maxAvailableLinks <= kSmallBoardLinks; }

FGSTATUS ReadRegister(const FG_HANDLE_INFO& record, uint64_t address, uint32_t* value) {
    return VNHW2FGStatus(VNHW_RegisterRead(record.hwHandle, address, value, 1));
}

// Any other character gives -1, including the '-' that SendPoCXPCommandAndUpdateStatus uses as
// filler.
int StatusOfCharacter(char c) {
    switch (c) {
    case 'A': return 0;
    case '0': return 1;
    case 'T': return 2;
    default: return -1;
    }
}

}  // namespace

FGSTATUS pocxp_read(uint32_t grabberIndex, uint8_t* mask) {
    const FG_HANDLE_INFO& record = FG_HANDLES[grabberIndex];
    // Returns OK with the mask untouched, so a caller must initialise it, as pocxp_change_value
    // does with 0.
    if (!IsCoaXPressGrabber(record)) return FGSTATUS_OK;
    uint32_t value = 0;
    const FGSTATUS status = ReadRegister(record, kPoCXPPowerMaskRegister, &value);
    if (status != FGSTATUS_OK) return status;
    // A demo grabber reports all its links as powered whatever the register holds; on a small
    // board the mask below still cuts this to 0xF.
    if (IsDemoGrabberProduct(record.productId)) value = 0xFF;
    if (mask != nullptr) *mask = static_cast<uint8_t>(value & (SmallBoard(record) ? 0xF : 0xFF));
    return FGSTATUS_OK;
}

FGSTATUS pocxp_good(uint32_t grabberIndex, uint8_t* mask) {
    const FG_HANDLE_INFO& record = FG_HANDLES[grabberIndex];
    if (!IsCoaXPressGrabber(record)) return FGSTATUS_OK;
    uint32_t value = 0;
    const FGSTATUS status = ReadRegister(record, kPoCXPPowerGoodRegister, &value);
    if (status != FGSTATUS_OK) return status;
    if (mask != nullptr) *mask = static_cast<uint8_t>(value & (SmallBoard(record) ? 0xF : 0xFF));
    return FGSTATUS_OK;
}

FGSTATUS pocxp_control(uint32_t grabberIndex, uint8_t& mask) {
    const FG_HANDLE_INFO& record = FG_HANDLES[grabberIndex];
    // The device class must itself override should_pocxp_control and answer true; a device that
    // does not override it is treated as a refusal.
    const bool allowed = record.device && record.device->Overrides(VNFG_Device::Slot_should_pocxp_control) &&
                         record.device->should_pocxp_control();
    if (!allowed) {
        if (FirstTime(s_loggedSuppressed, grabberIndex))
            VNLOG(Poco::Message::PRIO_INFORMATION,
                  "iFGhand: 0x%X VNFG_DEVICE::should_pocxp_control() returns false, function is suppressed",
                  MakeGrabberHandle(grabberIndex));
        // Zero tells the caller that no bit changed, so pocxp_change_value then invalidates no
        // parameter.
        mask = 0;
        return FGSTATUS_OK;
    }
    if (FirstTime(s_loggedAllowed, grabberIndex))
        VNLOG(Poco::Message::PRIO_INFORMATION,
              "iFGhand: 0x%X VNFG_DEVICE::should_pocxp_control() returns true, setting power mask 0x%X",
              MakeGrabberHandle(grabberIndex), static_cast<unsigned>(mask));
    if (!IsCoaXPressGrabber(record)) {
        mask = 0;
        return FGSTATUS_OK;
    }
    // Held from the read to the write; otherwise two threads changing different links could each
    // write back the other's old bit.
    std::lock_guard<std::mutex> guard(s_powerLocks[grabberIndex]);
    uint32_t old = 0;
    FGSTATUS status = ReadRegister(record, kPoCXPPowerMaskRegister, &old);
    if (status != FGSTATUS_OK) {
        VNFG_LOG_EXIT_ERROR("_status", status);
        return status;
    }
    // With old 0xA5 and mask 0x3, a small board gets 0xA3, keeping bits 4 to 7, while a larger
    // board gets 0x03. Bits above 7 are kept on both.
    uint32_t value = SmallBoard(record) ? (old & ~0xFu) | (mask & 0xFu) : (old & ~0xFFu) | mask;
    status = VNHW2FGStatus(VNHW_RegisterWrite(record.hwHandle, kPoCXPPowerMaskRegister, &value, 1));
    if (status != FGSTATUS_OK) {
        VNFG_LOG_EXIT_ERROR("_status", status);
        return status;
    }
    // XOR leaves the bits that differ: 0xA5 ^ 0xA3 = 0x06, so links 1 and 2 changed.
    mask = static_cast<uint8_t>(old ^ value);
    return FGSTATUS_OK;
}

FGSTATUS pocxp_change_value(uint32_t grabberIndex, uint8_t& mask, bool on) {
    const FG_HANDLE_INFO& record = FG_HANDLES[grabberIndex];
    if (!IsCoaXPressGrabber(record)) return FGSTATUS_OK;
    uint8_t current = 0;
    FGSTATUS status = pocxp_read(grabberIndex, &current);
    if (status != FGSTATUS_OK) return status;
    // With current 0x5 and mask 0x6, switching on gives 0x7 and switching off gives 0x1.
    uint8_t wanted = on ? (current | mask) : (current & ~mask);
    if (wanted == current) {
        VNLOG(Poco::Message::PRIO_DEBUG, "New mask is the same as old one: 0x%X, exiting",
              static_cast<unsigned>(wanted));
        return FGSTATUS_OK;
    }
    // pocxp_control replaces `wanted` with the changed bits. Going from 0x5 to 0x7 returns 0x2, so
    // the loop below invalidates "PoCXP1" and leaves the links that were already on alone.
    status = pocxp_control(grabberIndex, wanted);
    mask = wanted;
    if (status != FGSTATUS_OK) return status;
    for (uint32_t link = 0; link < record.maxAvailableLinks && link < 8; ++link)
        if ((mask >> link) & 1)
            InvalidateGrabberParameter(static_cast<uint8_t>(grabberIndex), ("PoCXP" + std::to_string(link)).c_str());
    return FGSTATUS_OK;
}

FGSTATUS complete_fg_reset(uint32_t grabberIndex) {
    VNLOG_SCOPE(scope);
    FG_HANDLE_INFO& record = FG_HANDLES[grabberIndex];
    VNHW_ResetDevice(record.hwHandle);
    // The board is reset even when the record has no device object.
    if (record.device) record.device->Reset();
    return FGSTATUS_OK;
}

int PoCXPOverallStatus(const char* text, uint32_t length) {
    // Covers a board whose link count could not be used: its empty answer gives -1. Otherwise
    // "TTTT" gives 2, "AAA0" gives -1 because the links differ, and "----" gives -1 through
    // StatusOfCharacter.
    if (text == nullptr || length == 0) return -1;
    for (uint32_t i = 1; i < length; ++i)
        if (text[i] != text[0]) return -1;
    return StatusOfCharacter(text[0]);
}

FGSTATUS SendPoCXPCommandAndUpdateStatus(FGHANDLE handle, PocxCommand command, int channel) {
    // Saved because the loop below moves the selector; it is put back last unless this read failed
    // with INT64_MAX.
    const int64_t saved = GetGrabberValueInt(handle, "CxpPoCxpHostConnectionSelector");
    const int64_t maxLinks = GetGrabberValueInt(handle, "MaxLinks");
    // A link count outside 1 to 8, INT64_MAX included, becomes 0. The command is still sent, but
    // no per-link status is stored and the overall one is -1.
    const uint32_t links = maxLinks > 0 && maxLinks <= 8 ? static_cast<uint32_t>(maxLinks) : 0;
    std::string text(links, '-');
    const FGSTATUS result = VNFG_PoCXPCommand(handle, command, channel, &text[0], links);
    for (uint32_t i = 0; i < links; ++i) {
        // The selector has to move first, because the status is stored for the link it selects. A
        // link whose character is not a known answer keeps its earlier status.
        SetGrabberValueInt(handle, "CxpPoCxpHostConnectionSelector", i, true);
        const int status = StatusOfCharacter(text[i]);
        if (status >= 0) SetGrabberValueInt(handle, "CxpPoCxpConfigurationStatus", status, true);
    }
    SetGrabberValueInt(handle, "CxpPoCxpHostConnectionSelector", -1, true);
    SetGrabberValueInt(handle, "CxpPoCxpConfigurationStatus", PoCXPOverallStatus(text.data(), links), true);
    if (saved != INT64_MAX) SetGrabberValueInt(handle, "CxpPoCxpHostConnectionSelector", saved, true);
    return result;
}
