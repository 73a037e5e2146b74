// The board scan: turns the boards on the bus into the board table, keeping
// the entries of boards that did not move, and describes the scanned boards.

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "Internal/VNHWFrame.h"
#include "Internal/VNHWLibLogger.h"
#include "Internal/VNHWScan.h"

VNHWLIB_BIND_UNIT_LOGGER();

namespace {

// Mask that clears the software-device prefix of a product id.
constexpr uint32_t PRODUCT_FAMILY_MASK = 0x0531FFFF;
// Product-id bit of the camera-simulator boards.
constexpr uint32_t PRODUCT_SIMULATOR_BIT = 0x100;
// Ids above this value, 0xFACE0000 and up, are reported as virtual boards.
constexpr uint32_t LAST_HARDWARE_PID = 0xFACDFFFF;

constexpr uint8_t ROLE_GRABBER = 1;
constexpr uint8_t ROLE_SIMULATOR = 2;

constexpr uint32_t PROTOCOL_COAXPRESS = 0;
constexpr uint32_t PROTOCOL_CLHS = 1;
constexpr uint32_t PROTOCOL_10GIGE = 2;
// Reported for a product in none of the protocol tables. Zero cannot serve for that, because it
// already means CoaXPress.
constexpr uint32_t PROTOCOL_OTHER = 0xFFFF;

// The tables hold family values, that is, product ids after PRODUCT_FAMILY_MASK. No id appears in
// two of the three protocol tables, so the order of the tests in ProtocolOf does not affect the
// result; keep it so when adding a product.
constexpr uint32_t COAXPRESS_PRODUCTS[] = {0x100, 0x200, 0x210, 0x211, 0x220, 0x300,
                                           0x400, 0x410, 0x411, 0x420, 0x424, 0x1424};
constexpr uint32_t CLHS_PRODUCTS[] = {0x221, 0x421, 0x423, 0x431, 0x1423};
constexpr uint32_t GIGE_PRODUCTS[] = {0x222, 0x422};
constexpr uint32_t SECOND_GENERATION_PRODUCTS[] = {0x300,  0x400,  0x410,  0x411,  0x420,  0x421,
                                                   0x422,  0x423,  0x424,  0x431,  0x1400, 0x1410,
                                                   0x1411, 0x1420, 0x1421, 0x1422, 0x1423, 0x1424};

template <size_t N>
bool Contains(const uint32_t (&set)[N], uint32_t value) {
    return std::find(std::begin(set), std::end(set), value) != std::end(set);
}

uint32_t ProtocolOf(uint32_t family) {
    if (Contains(COAXPRESS_PRODUCTS, family)) return PROTOCOL_COAXPRESS;
    if (Contains(CLHS_PRODUCTS, family)) return PROTOCOL_CLHS;
    if (Contains(GIGE_PRODUCTS, family)) return PROTOCOL_10GIGE;
    return PROTOCOL_OTHER;
}

// A product missing from the table counts as generation 1, so a new second-generation product has
// to be listed to be reported as 2. For example, 0x421 gives 2 and 0x221 gives 1.
uint32_t GenerationOf(uint32_t family) { return Contains(SECOND_GENERATION_PRODUCTS, family) ? 2 : 1; }

// A null or empty filter lets every board through. Otherwise the full product id must match,
// without the family mask: a filter holding 0x100 does not accept 0xFACE0100.
bool PassesFilter(uint32_t productId, const uint32_t* filter, uint64_t filterCount) {
    if (filter == nullptr || filterCount == 0) return true;
    return std::find(filter, filter + filterCount, productId) != filter + filterCount;
}

std::string SlotText(const WD_PCI_SLOT& slot) {
    return "PCI {Bus:" + std::to_string(slot.dwBus) + ", Slot:" + std::to_string(slot.dwSlot) +
           ", Function:" + std::to_string(slot.dwFunction) + "}";
}

// The slot's 12 bytes as two-digit lower-case hexadecimal, each followed by
// a blank.
std::string SlotBytes(const WD_PCI_SLOT& slot) {
    // Three characters for each byte and one for the terminator, 37 for 12 bytes. Each snprintf
    // may write four characters, and its terminator is overwritten by the next byte's first digit.
    char text[sizeof slot * 3 + 1] = {};
    const auto* bytes = reinterpret_cast<const uint8_t*>(&slot);
    for (size_t i = 0; i < sizeof slot; ++i) std::snprintf(text + i * 3, 4, "%02x ", bytes[i]);
    return text;
}

// Turns a null text into an empty one, since neither a std::string assignment nor a %s format may
// be given null.
const char* Text(const char* text) { return text != nullptr ? text : ""; }

// Puts the board of list entry i into table entry i, unless that entry already
// holds the same board.
void PlaceBoard(const LsPci& lspci, const WDC_PCI_SCAN_RESULT& list, size_t i) {
    const WD_PCI_SLOT& slot = list.deviceSlot[i];
    WD_PCI_CARD_INFO card = DEVICE_INFO_DATA::ClosedCardInfo();
    card.pciSlot = slot;
    // The node index is the board's position in the list, the same number as its index in the
    // table.
    card.nodeIndex = static_cast<int32_t>(i);

    DEVICE_INFO_DATA& entry = VNHW_DEVICES_INFO[i];
    const int compare = std::memcmp(&entry.cardInfo.pciSlot, &slot, sizeof slot);
    VNLOG(Poco::Message::PRIO_DEBUG,
          "VNHW_DEVICES_INFO %lu DevicePid=%u, publicDevicePid=%u, WD_PCI_CARD_INFO compare=%d",
          static_cast<unsigned long>(i), entry.DevicePid, entry.publicDevicePid, compare);
    const uint32_t internalId = lspci.GetInternalDeviceId(slot);
    const uint32_t publicId = lspci.GetPublicDeviceId(slot);
    // Same slot and same two product ids: the entry is left untouched, so whatever else it holds
    // survives a repeated scan. A different product in the same slot falls through and is entered
    // anew.
    if (compare == 0 && entry.DevicePid == internalId && entry.publicDevicePid == publicId) return;

    if (compare != 0) {
        VNLOG(Poco::Message::PRIO_DEBUG, "deviceHandleInfo.pciSlot=%s", SlotBytes(slot).c_str());
        VNLOG(Poco::Message::PRIO_DEBUG, "filled DeviceInfo.pciSlot=%s", SlotBytes(entry.cardInfo.pciSlot).c_str());
    }
    // Reset comes after the log lines that still need the old slot and before the assignments,
    // which it would otherwise wipe out.
    entry.Reset();
    VNLOG(Poco::Message::PRIO_DEBUG, "VNHW_DEVICES_INFO %zu has been nullified", i);
    entry.cardInfo = card;
    entry.DevicePid = internalId;
    entry.publicDevicePid = publicId;
    entry.instancePath = Text(lspci.GetInstancePath(slot));
    entry.driverServiceName = Text(lspci.GetServiceName(slot));
    entry.pciSlotText = SlotText(slot);
}

}  // namespace

// Appends the slot to the list and raises its count; once the list holds WD_PCI_SCAN_MAX boards,
// further slots are dropped without an error. The list records the public device id, whereas the
// filter and the ids returned to the caller use the internal one.
void Foo(const LsPci& lspci, WDC_PCI_SCAN_RESULT& list, const WD_PCI_SLOT& slot) {
    if (list.dwNumDevices >= WD_PCI_SCAN_MAX) return;
    const uint32_t n = list.dwNumDevices++;
    list.deviceId[n].dwVendorId = VNHW_PCI_VENDOR_ID;
    list.deviceId[n].dwDeviceId = lspci.GetPublicDeviceId(slot);
    list.deviceSlot[n] = slot;
    // Positions count only the boards that passed the filter, so a filtered scan can place a board
    // at another table index than an unfiltered one. With three boards of which the filter rejects
    // the first, the second board gets index 0.
    list.nodeIndex[n] = n;
}

// Collects the slots that pass the filter, then places them in the table in that order and returns
// how many were placed. The return value can be smaller than the number of boards found.
uint64_t VNHW_ScanWithLsPci(const LsPci& lspci, uint32_t* productIds, uint64_t maxDevices, uint32_t* productFilter,
                            uint64_t filterCount) {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Entry with deviceid=%p, max_devices=%d", static_cast<void*>(productIds),
          static_cast<int>(maxDevices));
    std::vector<WD_PCI_SLOT> slots;
    lspci.GetSlots(slots);
    // Foo appends at dwNumDevices, so the list has to start out value-initialised, which
    // make_unique does.
    auto list = std::make_unique<WDC_PCI_SCAN_RESULT>();
    for (const WD_PCI_SLOT& slot : slots)
        if (PassesFilter(lspci.GetInternalDeviceId(slot), productFilter, filterCount)) Foo(lspci, *list, slot);
    VNLOG(Poco::Message::PRIO_INFORMATION, "filling tempDeviceHandleInfo.dwNumDevices: %d (no more than %d)",
          static_cast<int>(list->dwNumDevices), static_cast<int>(maxDevices));

    // One place of maxDevices is kept back; maxDevices 0 places nothing.
    const uint64_t limit = std::min<uint64_t>(
        {list->dwNumDevices, maxDevices == 0 ? 0 : maxDevices - 1, static_cast<uint64_t>(VNHW_MAX_DEVICES)});
    // With three boards found, maxDevices 3 gives a limit of 2 and maxDevices 4 gives 3. Table
    // entries from the limit on are not written and keep what they held before.
    for (size_t i = 0; i < limit; ++i) {
        // The caller's array needs room for the placed boards only; null skips the ids but still
        // fills the table.
        if (productIds != nullptr) productIds[i] = lspci.GetInternalDeviceId(list->deviceSlot[i]);
        PlaceBoard(lspci, *list, i);
    }
    VNLOG(Poco::Message::PRIO_INFORMATION, "Returning %d", static_cast<int>(limit));
    return limit;
}

uint64_t VNHW_ScanWithLsPci(uint32_t* productIds, uint64_t maxDevices, uint32_t* productFilter, uint64_t filterCount) {
    return VNHW_ScanWithLsPci(LsPci::Instance(), productIds, maxDevices, productFilter, filterCount);
}

uint64_t VNHW_Scan(uint32_t* productIds, uint64_t maxDevices, uint32_t* productFilter, uint64_t filterCount) {
    VNLoggerScopeHandler<char> scope(VNLOG_FILE_LOGGER, "[" VNLOG_STR_(__LINE__) "]", __FUNCTION__,
                                     Poco::Message::PRIO_TRACE, "max_devices: %d", static_cast<int>(maxDevices));
    return VNHW_ScanWithLsPci(productIds, maxDevices, productFilter, filterCount);
}

// The caller sets info->version to the structure version it was built with, and that number
// decides which later fields are written. A version 2 caller gets the role but neither protocol
// nor generation. An index inside the table is accepted even if no board was placed there; the
// entry's current contents are then reported.
VNHWSTATUS VNHW_DeviceInfoWithLsPci(const LsPci& lspci, int index, _VN_DEVICE_INFO* info) {
    if (info == nullptr || index < 0 || index >= static_cast<int>(VNHW_MAX_DEVICES)) {
        // Version 0 tells the caller that nothing was filled in.
        if (info != nullptr) info->version = 0;
        VNLOG(Poco::Message::PRIO_ERROR, "Wrong device index %d", index);
        VNHW_LOG_EXIT_ERROR(HW_WRONG_PARAMETER);
        return HW_WRONG_PARAMETER;
    }
    const uint32_t version = info->version;
    if (version > VN_DEVICE_INFO_VERSION) {
        // Hands back the highest version supported here, so that the caller can tell what to ask
        // for instead.
        info->version = VN_DEVICE_INFO_VERSION;
        VNLOG(Poco::Message::PRIO_ERROR, "Unsupported VN_DEVICE_INFO version parameter %u", version);
        VNHW_LOG_EXIT_ERROR(HW_WRONG_PARAMETER);
        return HW_WRONG_PARAMETER;
    }
    const DEVICE_INFO_DATA& entry = VNHW_DEVICES_INFO[index];
    const WD_PCI_SLOT& slot = entry.cardInfo.pciSlot;
    std::snprintf(info->displayName, sizeof info->displayName, "%s", Text(lspci.GetDisplayName(slot)));
    info->bus = slot.dwBus;
    info->slot = slot.dwSlot;
    info->function = slot.dwFunction;
    info->devicePid = entry.DevicePid;
    info->isVirtual = entry.DevicePid > LAST_HARDWARE_PID ? 1 : 0;
    const uint32_t family = entry.DevicePid & PRODUCT_FAMILY_MASK;
    // The later fields are written only when the caller's version covers them, since an older
    // caller's structure may end before them. For 0xFACE0100 the bit is set, giving the simulator
    // role; its family 0x100 then yields CoaXPress and generation 1.
    if (version >= 2) info->role = (entry.DevicePid & PRODUCT_SIMULATOR_BIT) ? ROLE_SIMULATOR : ROLE_GRABBER;
    if (version >= 3) info->protocol = ProtocolOf(family);
    if (version >= 4) info->generation = GenerationOf(family);
    // The gates above use the local copy of the version, because the field is an input until here
    // and an output from here on.
    info->version = VN_DEVICE_INFO_VERSION;
    return HW_OK;
}

VNHWSTATUS VNHW_DeviceInfo(int index, _VN_DEVICE_INFO* info) {
    return VNHW_DeviceInfoWithLsPci(LsPci::Instance(), index, info);
}

// Returns null for an index beyond the table. The name is passed on as LsPci gives it, so unlike
// in VNHW_DeviceInfo no empty text replaces a null one.
const char* VNHW_DeviceDisplayName(uint32_t index) {
    VNLOG_SCOPE(scope);
    if (index >= VNHW_MAX_DEVICES) return nullptr;
    return LsPci::Instance().GetDisplayName(VNHW_DEVICES_INFO[index].cardInfo.pciSlot);
}
