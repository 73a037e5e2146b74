/*
 * Turns register addresses into readable names for log messages and for the hardware layer's
 * dumps. A single shared table starts with the bootstrap names; the simulator names and the
 * lengths of two XML ranges are added later through separate calls, in either order. A lookup
 * tries an exact address, then the ranges, and otherwise yields ADDRESS_UNKNOWN. One mutex covers
 * lookups and updates, so names may be added while other threads are logging. The hook for the
 * dumps is installed during static initialization, before any simulator names are present.
 */
#include "simulator/TessaroRegisterNames.h"

#include <map>
#include <mutex>

#include "core/FGLibLogger.h"
#include "cxp_control.h"
#include "simulator/TessaroAddresses.h"

VNFG_BIND_UNIT_LOGGER("VNFG_Device");

namespace {

// Pairs an address with a string literal; the text is copied when the entry goes into the map.
struct NamedAddress {
    uint32_t address;
    const char* name;
};

// Order does not matter, since the entries go into a map; 0x301C stands before 0x3018 here. Only
// listed addresses match: 0x402C, between two entries, comes out as ADDRESS_UNKNOWN.
const NamedAddress kBootstrapNames[] = {
    {0x0000, "BS_Standard"},
    {0x0004, "BS_Revision"},
    {0x0008, "BS_XmlManifestSize"},
    {0x000C, "BS_XmlManifestSelector"},
    {0x0010, "BS_XmlVersion"},
    {0x0014, "BS_XmlSchemaVersion"},
    {0x0018, "BS_XmlUrlAddress"},
    {0x001C, "BS_Iidc2Address"},
    {0x2000, "BS_DeviceVendorName"},
    {0x2020, "BS_DeviceModelName"},
    {0x2040, "BS_DeviceManufacturerInfo"},
    {0x2070, "BS_DeviceVersion"},
    {0x2090, "BS_DeviceFirmwareVersion"},
    {0x20B0, "BS_DeviceSerialNumber"},
    {0x20C0, "BS_DeviceUserID"},
    {0x3000, "BS_WidthAddress"},
    {0x3004, "BS_HeightAddress"},
    {0x3008, "BS_AcquisitionModeAddress"},
    {0x300C, "BS_AcquisitionStartAddress"},
    {0x3010, "BS_AcquisitionStopAddress"},
    {0x3014, "BS_PixelFormatAddress"},
    {0x301C, "BS_Image1StreamIDAddress"},
    {0x3018, "BS_Image_n_StreamIDAddress"},
    {0x4000, "BS_ConnectionReset"},
    {0x4004, "BS_DeviceConnectionID"},
    {0x4008, "BS_MasterHostConnectionID"},
    {0x400C, "BS_ControlPacketSizeMax"},
    {0x4010, "BS_StreamPacketSizeMax"},
    {0x4014, "BS_ConnectionConfig"},
    {0x4018, "BS_ConnectionConfigDefault"},
    {0x401C, "BS_TestMode"},
    {0x4020, "BS_TestErrorCountSelector"},
    {0x4024, "BS_TestErrorCount"},
    {0x4028, "BS_TestPacketCountTx"},
    {0x4030, "BS_TestPacketCountRx"},
    {0x4038, "BS_ElectricalComplianceTest"},
    {0x403C, "BS_HsUpconnection"},
    {0x4040, "BS_FeatureControlRegister"},
    {0x4044, "BS_VersionsSupported"},
    {0x4048, "BS_VersionUsed"},
    {0x404C, "BS_LinkSharingStatus"},
    {0x4050, "BS_LinkSharingHorizontalStripeCount"},
    {0x4054, "BS_LinkSharingVerticalStripeCount"},
    {0x4058, "BS_LinkSharingHorizontalOverlap"},
    {0x405C, "BS_LinkSharingVerticalOverlap"},
    {0x4060, "BS_LinkSharingDuplicateStripe"},
};

// These names are unknown to lookups until EnterSimulatorNames runs. The addresses are literals,
// while the two ranges take their bases from the Tessaro constants, so the two must be kept in
// step. An entry names its first address only: 0x1FEFD980 is found, 0x1FEFD984 is not.
const NamedAddress kSimulatorNames[] = {
    {0x1FF00000, "XML_FILE_ADDR"},
    {0x1FEFFC00, "TESSARO_XML_LOCATION_ADDR"},
    {0x1FEFEC00, "VIDEO_SOURCE_FILE_PATH_ADDRESS"},
    {0x1FEFDC00, "VIDEO_SOURCE_FOLDER_PATH_ADDRESS"},
    {0x1FEFDBFC, "VIDEO_SOURCE_TYPE_ADDRESS"},
    {0x1FEFDBF8, "VIDEO_SOURCE_PATTERN_TYPE_ADDRESS"},
    {0x1FEFDBF4, "VIDEO_SOURCE_FILE_TYPE_ADDRESS"},
    {0x1FEFDBF0, "VIDEO_SOURCE_FILE_COUNT_ADDRESS"},
    {0x1FEFDBEC, "VIDEO_SOURCE_PATTERN_VALUE1_ADDRESS"},
    {0x1FEFDBE8, "VIDEO_SOURCE_PATTERN_VALUE2_ADDRESS"},
    {0x1FEFDBE4, "VIDEO_SOURCE_PATTERN_VALUE3_ADDRESS"},
    {0x1FEFDBE0, "VIDEO_SOURCE_PATTERN_VALUE4_ADDRESS"},
    {0x1FEFDBDC, "VIDEO_SOURCE_PATTERN_VALUE5_ADDRESS"},
    {0x1FEFDBD8, "WIDTH_ADDRESS"},
    {0x1FEFDBD4, "HEIGHT_ADDRESS"},
    {0x1FEFDBD0, "WIDTHMAX_ADDRESS"},
    {0x1FEFDBCC, "HEIGHTMAX_ADDRESS"},
    {0x1FEFDBC8, "OFFSETX_ADDRESS"},
    {0x1FEFDBC4, "OFFSETY_ADDRESS"},
    {0x1FEFDBC0, "PIXELFORMAT_ADDRESS"},
    {0x1FEFDBBC, "SCANMODE_ADDRESS"},
    {0x1FEFDBB8, "ACQUISITIONMODE_ADDRESS"},
    {0x1FEFDBB4, "ACQUISITIONSTART_ADDRESS"},
    {0x1FEFDBB0, "ACQUISITIONSTOP_ADDRESS"},
    {0x1FEFDBAC, "ACQUISITIONFRAMECOUNT_ADDRESS"},
    {0x1FEFDBA8, "ACQUISITIONFRAMERATE_ADDRESS"},
    {0x1FEFDBA4, "ACQUISITIONLINERATE_ADDRESS"},
    {0x1FEFDBA0, "PAYLOADSIZE_ADDRESS"},
    {0x1FEFDB9C, "DEVICETAPGEOMETRY_ADDRESS"},
    {0x1FEFDB98, "VOD_ADDRESS"},
    {0x1FEFDB94, "PREEMPHASIS_ADDRESS"},
    {0x1FEFDB90, "LINKDISCOVERY_ADDRESS"},
    {0x1FEFDB8C, "TRIGGERMODE_ADDRESS"},
    {0x1FEFDB88, "TRIGGERSOURCE_ADDRESS"},
    {0x1FEFDB84, "BANDWIDTHUTILIZATION_ADDRESS"},
    {0x1FEFDB80, "LINESELECTOR_ADDRESS"},
    {0x1FEFD980, "LINESOURCE_ADDRESS"},
    {0x1FEFD880, "LINEMODE_ADDRESS"},
    {0x1FEFD888, "LINEINVERTER_HI_ADDRESS"},
    {0x1FEFD884, "LINEINVERTER_LOW_ADDRESS"},
    {0x1FEFD890, "LINESTATUS_HI_ADDRESS"},
    {0x1FEFD88C, "LINESTATUS_LOW_ADDRESS"},
    {0x1FEFD87C, "LINEDURATION_ADDRESS"},
    {0x1FEFD878, "FIRMWARE_VERSION_ADDRESS"},
    {0x1FEFD874, "SERIAL_NUMBER_ADDRESS"},
    {0x1FEFD870, "DEVICE_REVISION_ADDRESS"},
    {0x1FEFD86C, "DEVICE_MEMORY_SIZE_ADDRESS"},
    {0x1FEFD868, "MAXLINKS_ADDRESS"},
    {0x1FEFD864, "DEVICE_PCI_GENERATION_ADDRESS"},
    {0x1FEFD860, "DEVICE_PCI_LANES_ADDRESS"},
    {0x1FEFD85C, "DEVICE_TEMPERATURE_ADDRESS"},
    {0x1FEFD858, "DEVICE_CAMERACHANNEL_STATE_ADDRESS"},
    {0x1FEFD850, "DEVICE_SYSTEMCAPABILITIES_ADDRESS"},
    {0x1FEFD84C, "FRAMEDURATION_ADDRESS"},
    {0x1FEFD848, "ACTIVEDURATION_ADDRESS"},
    {0x1FEFD844, "TRIGGER_ACTIVATION_ADDRESS"},
    {0x1FEFD840, "TRIGGER_DELAY_ADDRESS"},
    {0x1FEFD83C, "TRIGGER_FILTER_ADDRESS"},
    {0x1FEFD838, "TRIGGER_SOFTWARE_ADDRESS"},
    {0x1FEFD834, "TRIGGER_EVENT_MODE_ADDRESS"},
    {0x1FEFD830, "TIMER_SELECTOR_ADDRESS"},
    {0x1FEFD82C, "TIMER_DELAY_ADDRESS"},
    {0x1FEFD828, "TIMER_DURATION_ADDRESS"},
    {0x1FEFD824, "TIMER_ACTIVATION_ADDRESS"},
    {0x1FEFD820, "TIMER_OUTPUTINVERTER_ADDRESS"},
    {0x1FEFD81C, "TIMER_TRIGGERSOURCE_ADDRESS"},
    {0x1FEFD818, "TIMER_TRIGGERSOFTWARE_ADDRESS"},
    {0x1FEFD814, "TIMER_RESET_ADDRESS"},
    {0x1FEFD810, "TIMER_EVENTMODE_ADDRESS"},
    {0x1FEFD80C, "INSTANT_FPS_ADDRESS"},
    {0x1FEFD808, "DEVICE_DMACAPABILITIES_ADDRESS"},
    {0x1FEFD804, "DEVICE_IMAGEPROCCAPABILITIES_ADDRESS"},
    {0x1FEFD800, "DEVICE_DIGITALIOCAPABILITIES_ADDRESS"},
    {0x1FEFD7FC, "DEVICE_LINK_CONNECTION_MASK_ADDRESS"},
    {0x1FEFD7F4, "IMAGE_1_STREAM_ID_ADDRESS"},
    {0x1FEFD7F0, "LOW_SPEED_TIMEOUT_ADDRESS"},
    {0x1FEFD7EC, "HEARTBEAT_PERIOD_ADDRESS"},
    {0x1FEFD7E8, "VOLTAGE_ADDRESS"},
    {0x1FEFD7E4, "CURRENT_ADDRESS"},
    {0x1FEFD7E0, "POCXP_ALL_ADDRESS"},
    {0x1FEFD7DC, "TESSAROXML_MACOM_CHIP_SELECT_ADDRESS"},
    {0x1FEFD7D8, "TESSAROXML_MACOM_REG_ADDRESS"},
    {0x1FEFD7D4, "TESSAROXML_MACOM_VALUE_ADDRESS"},
    {0x1FEFD7CC, "TESSARO_TEMPERATURE_EXIT_WARNING_THRESHOLD"},
    {0x1FEFD7C8, "TESSARO_TEMPERATURE_WARNING_THRESHOLD"},
    {0x1FEFD7C4, "TESSARO_TEMPERATURE_EXIT_CRITICAL_THRESHOLD"},
    {0x1FEFD7C0, "TESSARO_TEMPERATURE_CRITICAL_THRESHOLD"},
    {0x1FEFD7B0, "DEVICE_USERID_ADDRESS"},
    {0x1FEFD7AC, "DEVICE_USERID_WRITE_ADDRESS"},
    {0x1FEFD7A8, "DEVICE_MOVING_FRAMES"},
    {0x1FEFD7A7, "MAX_USER_AVAILABLE_ADDRESS"},
};

// A range of words named "<base name> + <offset>", offsets 4, 8, ... below
// `length`.
struct NamedRange {
    // The base address itself is not part of the range; its plain name has to come from the table.
    uint32_t base;
    // In bytes. Zero makes the range match nothing.
    uint32_t length;
    const char* baseName;

    // The first test also guards the subtraction, which would wrap for an address below the base.
    // With length 10, offsets 4 and 8 match, while 0, 6 and 12 do not.
    bool Contains(uint32_t address) const {
        return address > base && address - base < length && (address - base) % 4 == 0;
    }
};

class RegisterNames {
public:
    // Needs no lock, because the object is built inside the static initialization in Names() and
    // no other thread can reach it yet.
    RegisterNames() {
        for (const NamedAddress& entry : kBootstrapNames) m_names[entry.address] = entry.name;
    }

    // An exact entry wins over a range, so a named register inside a range keeps its own name. The
    // result is returned by value and stays valid after the lock is released and the map changes.
    std::string Find(uint32_t address) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_names.find(address);
        if (found != m_names.end()) return found->second;
        // The location range is tried first and would win if the two overlapped. Offsets are
        // printed in decimal: an address 0x10 past the XML base gives "XML_FILE_ADDR + 16",
        // provided the length is above 16.
        for (const NamedRange& range : {m_location, m_xml})
            if (range.Contains(address))
                return std::string(range.baseName) + " + " + std::to_string(address - range.base);
        return "ADDRESS_UNKNOWN";
    }

    // Adds to the bootstrap names rather than replacing them. Calling it again stores the same
    // entries and only repeats the log lines.
    void EnterSimulatorNames() {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const NamedAddress& entry : kSimulatorNames) {
            // Assignment through the index overwrites an existing entry, so a simulator name would
            // replace a bootstrap name at the same address.
            m_names[entry.address] = entry.name;
            // Runs with the mutex held, and std::mutex is not recursive: nothing reached from this
            // log call may look up a name on the same thread, or it would block itself.
            VNLOG(Poco::Message::PRIO_DEBUG, "%s == 0x%lX", entry.name, static_cast<unsigned long>(entry.address));
        }
    }

    // Both lengths change under one lock, so a lookup cannot see one new and one old. The bases
    // stay fixed, and passing 0 switches a range off.
    void SetRanges(uint32_t locationLength, uint32_t xmlLength) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_location.length = locationLength;
        m_xml.length = xmlLength;
    }

private:
    // Guards the map and both range lengths.
    std::mutex m_mutex;
    std::map<uint32_t, std::string> m_names;
    // Both ranges start with length 0, so no offset names appear until SetRanges supplies the real
    // sizes.
    NamedRange m_location{Tessaro::TESSARO_XML_LOCATION_ADDR, 0, "TESSARO_XML_LOCATION_ADDR"};
    NamedRange m_xml{Tessaro::XML_FILE_ADDR, 0, "XML_FILE_ADDR"};
};

// Built on first use, so a caller in another unit's static initialization also gets a complete
// table. The language makes this initialization run once even if several threads arrive together.
RegisterNames& Names() {
    static RegisterNames* names = new RegisterNames;  // outlives every thread that logs
    return *names;
}

// The hardware layer's dumps name addresses through this hook from load on.
[[maybe_unused]] const bool s_hookInstalled = [] {
    // Builds the table before the hook is set, so the first dump through it finds the bootstrap
    // names ready.
    Names();
    Tessaro_Address2Def = BS_Address2Name_Impl;
    return true;
}();

}  // namespace

// Returns an independent copy, which suits callers that need to keep the name or use several at
// once.
std::string TessaroRegisterName(uint32_t address) { return Names().Find(address); }

// The text lives in one string per thread. The pointer is good until the next call on the same
// thread, so a caller that needs two names together must copy the first. Calls on other threads do
// not disturb it.
const char* BS_Address2Name_Impl(uint32_t address) {
    thread_local std::string name;
    name = Names().Find(address);
    return name.c_str();
}

void EnterSimulatorRegisterNames() { Names().EnterSimulatorNames(); }

// Takes lengths in bytes and names only the words after each base. The bases themselves remain
// ADDRESS_UNKNOWN until the simulator names are entered.
void SetXmlRegisterNameRanges(uint32_t locationLength, uint32_t xmlLength) {
    Names().SetRanges(locationLength, xmlLength);
}
