// Link discovery of the Camera Link HS and 10GigE grabbers: the link records
// that camera detection turns into cameras.
//
// Camera Link HS: each synchronised link's port id is read over the link;
// port 0 is a camera's master port. The links of one camera (same link-layer
// device id and identification texts, or, for ports that do not answer, the
// links that follow the master) are grouped under the master, cut to a power
// of two, and the camera is switched to a connection configuration of that
// many links by a hot-plug event, after which discovery runs again.
//
// 10GigE: the device discovers the cameras itself; its connection records are
// copied into the link records and each link's address is published in the
// grabber's Gev parameters.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "VNHWRegisters.h"
#include "VNSettings.h"
#include "cameras/CameraDetection.h"
#include "cameras/CxpLinkDiscovery.h"
#include "cameras/ScanDeadline.h"
#include "core/FGLibLogger.h"
#include "device/CLHS_Device.h"
#include "device/GigE_Device.h"
#include "parameters/GrabberValues.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"
#include "records/LINK_INFO.h"

// Fills the link records of a grabber so that detection can form cameras from them. Two Camera
// Link HS procedures share ClhsLinks for camera and PHY access: new_resetLinkConnection_CLHS runs
// FindMasters, FindSlaves, GroupLinks, NormaliseMasters and ChooseConnectionConfig per pass, while
// resetLinkConnection_CLHS does comparable steps inline and groups by texts alone. Both clear the
// links of the mask at the start of a pass and repeat, up to four times, while a camera still has
// to settle on a configuration. The 10GigE functions leave discovery to the device and translate
// its result. The synchronizeLinkSpeed functions check a single link.
VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

// Upper bound for link numbers in this unit; LinkCount lowers it for boards that have fewer.
constexpr uint32_t kClhsGigEBoardLinks = 8;
// Passed for the transfer arguments that discovery does not choose itself. The port id reads of
// the current procedure replace the last one with a configured timeout.
constexpr uint32_t kDefaultTransfer = 0xFFFFFFFF;
// Camera registers: GenCP bootstrap texts and the link layer.
constexpr uint64_t kManufacturerName = 0x0004;
constexpr uint64_t kModelName = 0x0044;
constexpr uint64_t kSerialNumber = 0x0144;
// Length of a text as read from the camera. The record fields need one byte more, because ReadText
// puts a terminator behind it.
constexpr uint32_t kTextLength = 64;
constexpr uint64_t kLinkDeviceId = 0x10000;
constexpr uint64_t kPortId = 0x10004;
// Index of the configuration the camera runs now; it is used as an index into the descriptors.
constexpr uint64_t kConfigInUse = 0x10010;
// Takes the index of the configuration to change to. The change is then triggered through the
// hot-plug register.
constexpr uint64_t kConfigSelect = 0x10014;
constexpr uint64_t kConfigCount = 0x10018;
// Start of a table of 8-byte descriptors: descriptor 3 lies at 0x1001C + 24 = 0x10034.
constexpr uint64_t kConfigDescriptors = 0x1001C;
constexpr uint64_t kHotPlugEvent = 0x10174;
// A larger count is taken as a bad answer, and the camera's configuration is then left alone.
constexpr uint32_t kMaxConfigs = 32;
// Grabber registers of the PHY block.
constexpr uint64_t kPhySelect = 0x301000;
// Acts on the PHY whose number was last written to kPhySelect, so the two registers have to be
// used as a pair.
constexpr uint64_t kPhyControl = 0x301004;
constexpr uint32_t kPhyDisable = 1u << 0;
// A master starts as one link (0x10000) with code 0x50; each grouped link
// adds one.
constexpr uint32_t kMasterLinkConfig = 0x10050;
// The link count sits in the upper 16 bits of linkConfig, so adding this to 0x10050 gives 0x20050,
// two links with the code unchanged.
constexpr uint32_t kOneLink = 0x10000;
// Bounds the repetition, so a camera that does not settle on a configuration cannot keep discovery
// running forever.
constexpr int kPasses = 4;
// Rounds of port id reads that FindMasters makes at most while the links of a hot-plug event come
// back. There is no pause between rounds apart from the reads themselves.
constexpr int kMasterChecksAfterHotPlug = 6;
// Five checks with a wait between them, so a link that does not synchronise fails after about 40
// ms of waiting.
constexpr int kSyncChecks = 5;
constexpr auto kSyncCheckWait = std::chrono::milliseconds(10);
// The earlier procedure: PHY checks, their spacing and limit after a hot-plug
// event, and its waits.
constexpr int kPhyChecks = 5;
constexpr auto kPhyCheckWait = std::chrono::milliseconds(50);
// Counted from the start of the pass. It applies just after a hot-plug event; the first pass is
// limited by kPhyChecks.
constexpr auto kPhyWaitLimit = std::chrono::seconds(10);
constexpr uint32_t kEarlierPhyDisableMs = 200;
constexpr uint32_t kEarlierPostHotPlugMs = 200;
// A GigE connection record of a link that answers.
constexpr uint32_t kConnectionFound = 10;
// Role value of a connection that is its camera's master; another role makes the link a slave.
constexpr uint32_t kMasterRole = 1;

// Indexed by ConnectionConfig::SplitMode, whose two bits give 0 to 3, so the table needs exactly
// these four entries in this order.
const char* const kSplitModes[] = {"SINGLE_PORT", "VERTICAL_STRIPE", "WINDOW", "ROW"};

// The value starts out as the default, so a setting that is not found leaves the default in force.
uint32_t ClhsGigEConfSetting(const char* key, uint32_t defaultValue) {
    uint32_t value = defaultValue;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, key, value, defaultValue, true, nullptr);
    return value;
}

// A pause of discovery; it ends at the scan's deadline.
void ClhsGigESleepMs(uint32_t milliseconds) { ScanDeadline::Sleep(milliseconds); }

// Whether discovery is to end with the links found so far: the scan's
// deadline has passed.
bool ClhsDeadlinePassed(const char* where) {
    if (!ScanDeadline::Passed()) return false;
    VNLOG(Poco::Message::PRIO_WARNING, "Breaking %s upon the scan's deadline", where);
    return true;
}

// The range check comes first because shifting a 32-bit value by 32 or more is undefined.
bool Bit(uint32_t mask, uint32_t link) { return link < 32 && ((mask >> link) & 1) != 0; }

// Turns a one-bit mask back into its link number: 0x08 gives 3. Zero is handled apart because the
// builtin is undefined for it, so a result of 0 may stand for link 0 or for an empty mask.
uint32_t Log2(uint32_t bit) { return bit == 0 ? 0 : static_cast<uint32_t>(__builtin_ctz(bit)); }

// 'C', 'A', 'M' and a link number.
uint32_t CameraDeviceId(uint32_t number) { return 0x43414D00u | (number & 0xFF); }

// A connection configuration descriptor as the camera holds it.
struct ConnectionConfig {
    // In host byte order; ClhsLinks::Descriptor swaps the bytes before it builds this.
    uint64_t raw;
    // The low three bits hold the number of cables less one: 0 means one cable, 3 means four.
    uint32_t Cables() const { return static_cast<uint32_t>(raw & 0x7) + 1; }
    uint32_t SplitMode() const { return static_cast<uint32_t>(raw >> 6) & 0x3; }
    uint32_t LaneSupport() const { return static_cast<uint32_t>(raw >> 32) & 0xF; }
    // The links it offers to a master whose slaves were assigned by `method`.
    uint32_t Links(int32_t method) const {
        // More than one cable decides the matter alone. With a single cable the lane support
        // counts, but only for split mode 0 or a master whose slaves were assigned by position:
        // raw 0x400000000 has one cable, split mode 0 and lane support 4, which gives four links.
        if ((raw & 0x7) != 0) return Cables();
        if (method == LinkSlaveAssignMethod_PortAssign || SplitMode() == 0)
            return LaneSupport() == 0 ? 1 : LaneSupport();
        return 1;
    }
};

// Gives null both for an unknown handle and for a record without a device, so callers need one
// check before they use record->device.
FG_HANDLE_INFO* GrabberOfHandle(uint32_t handle) {
    FG_HANDLE_INFO* record = DecodeGrabberHandle(handle);
    return record != nullptr && record->device ? record : nullptr;
}

// A record that states no link count is taken to have eight, and a larger count is cut to eight: 0
// gives 8, 4 gives 4, 16 gives 8.
uint32_t LinkCount(const FG_HANDLE_INFO& record) {
    return std::min<uint32_t>(record.maxAvailableLinks == 0 ? kClhsGigEBoardLinks : record.maxAvailableLinks,
                              kClhsGigEBoardLinks);
}

// The camera accesses of one Camera Link HS discovery on one grabber.
class ClhsLinks {
public:
    // Keeps references to the grabber's record and its device, so an object of this class must not
    // outlive either. It holds no state of its own; the results live in the link records.
    explicit ClhsLinks(FG_HANDLE_INFO& record) : m_record(record), m_device(*record.device) {}

    LINK_INFO& operator[](uint32_t link) { return m_record.links[link]; }
    uint32_t Count() const { return LinkCount(m_record); }
    bool Synchronized(uint32_t link) { return m_device.IsLinkSynchronized(link); }

    // Bit 31 of the status marks a failure, and value is then left as it was. Callers rely on this
    // by presetting 0. The register holds its value in the opposite byte order, hence the swap.
    bool Read32(uint32_t link, uint64_t address, uint32_t& value, uint32_t timeout = kDefaultTransfer) {
        uint32_t raw = 0;
        if (m_device.RemotePortRead(link, address, &raw, sizeof raw, true, kDefaultTransfer, timeout) & 0x80000000u)
            return false;
        value = __builtin_bswap32(raw);
        return true;
    }
    // True means the camera accepted the write. The hot-plug step depends on it; the other callers
    // go on regardless.
    bool Write32(uint32_t link, uint64_t address, uint32_t value) {
        const uint32_t raw = __builtin_bswap32(value);
        return (m_device.RemotePortWrite(link, address, &raw, sizeof raw, true, kDefaultTransfer, kDefaultTransfer) &
                0x80000000u) == 0;
    }
    ConnectionConfig Descriptor(uint32_t link, uint32_t index) {
        uint64_t raw = 0;
        m_device.RemotePortRead(link, kConfigDescriptors + 8ull * index, &raw, sizeof raw, true, kDefaultTransfer,
                                kDefaultTransfer);
        return ConnectionConfig{__builtin_bswap64(raw)};
    }
    // The three identification texts into the link's record (empty when the
    // camera does not answer).
    void ReadTexts(uint32_t link) {
        // The texts serve as the camera's identity when links are grouped, so they are read for
        // masters and slaves alike.
        LINK_INFO& info = m_record.links[link];
        ReadText(link, kManufacturerName, info.manufacturerName);
        ReadText(link, kModelName, info.modelName);
        ReadText(link, kSerialNumber, info.serialNumber);
    }
    // Sets or clears the disable bit of each link's PHY.
    void DisablePhys(uint32_t mask, bool disable) {
        for (uint32_t link = 0; link < kClhsGigEBoardLinks; ++link) {
            if (!Bit(mask, link)) continue;
            uint32_t select = link;
            uint32_t control = 0;
            // The select register is shared by the PHYs, so it has to be written before each
            // access to the control register. The control value is read first and only its disable
            // bit changed, which keeps the other bits.
            VNHW_RegisterWrite(m_record.hwHandle, kPhySelect, &select, 1);
            VNHW_RegisterRead(m_record.hwHandle, kPhyControl, &control, 1);
            control = disable ? (control | kPhyDisable) : (control & ~kPhyDisable);
            VNHW_RegisterWrite(m_record.hwHandle, kPhyControl, &control, 1);
        }
    }
    // Whether two records name the same camera by their texts.
    static bool SameTexts(const LINK_INFO& a, const LINK_INFO& b) {
        // The three texts have to agree, so two cameras of one model are told apart by their
        // serial numbers.
        return std::strcmp(a.manufacturerName, b.manufacturerName) == 0 && std::strcmp(a.modelName, b.modelName) == 0 &&
               std::strcmp(a.serialNumber, b.serialNumber) == 0;
    }
    // Element k of connections holds the bit of the host link that carries camera connection k,
    // and a master is connection 0. On link 2 this gives linkMask 0x4, connections[0] = 0x4 and
    // one link in linkConfig.
    void MakeMaster(uint32_t link) {
        LINK_INFO& info = m_record.links[link];
        info.state = LINK_STATE_MASTER;
        info.linkMask = 1u << link;
        info.connections[0] = 1u << link;
        info.linkConfig = kMasterLinkConfig;
    }
    void LogRecords(int priority, const char* label) {
        for (uint32_t link = 0; link < Count(); ++link) {
            const std::string line = printLinkStatus_CLHS(m_record.links, link, label);
            VNFG_LogAt(VNLOG_FILE_LOGGER, __FUNCTION__, priority, "%s", line.c_str());
        }
    }

private:
    // A failed read may leave part of a text behind, so the buffer is zeroed again and the field
    // becomes empty. The destination must have 65 bytes, since the terminator is written at index
    // 64.
    void ReadText(uint32_t link, uint64_t address, char* text) {
        char buffer[kTextLength] = {};
        if (m_device.RemotePortRead(link, address, buffer, kTextLength, true, kDefaultTransfer, kDefaultTransfer) &
            0x80000000u)
            std::memset(buffer, 0, sizeof buffer);
        std::memcpy(text, buffer, kTextLength);
        text[kTextLength] = '\0';
    }

    FG_HANDLE_INFO& m_record;
    VNFG_Device& m_device;
};

// The order in which the grouping visits links: ascending when link 0 is a
// master, else descending.
std::vector<uint32_t> VisitOrder(ClhsLinks& links) {
    std::vector<uint32_t> order;
    for (uint32_t link = 0; link < links.Count(); ++link) order.push_back(link);
    // On a four-link board with the master on link 3 the order is 3, 2, 1, 0, so the links below
    // it count as following it. GroupLinks depends on this when it assigns links by position.
    if (links[0].state != LINK_STATE_MASTER) std::reverse(order.begin(), order.end());
    return order;
}

// A link that is not in the order gets the position past the end.
std::size_t PositionOf(const std::vector<uint32_t>& order, uint32_t link) {
    return static_cast<std::size_t>(std::find(order.begin(), order.end(), link) - order.begin());
}

// Counts from connection 0 up to the first gap, because a camera's connections are usable only as
// an unbroken run here: {0x1, 0x2, 0, 0x8} counts as 2.
uint32_t ConnectionCount(const LINK_INFO& master, uint32_t limit) {
    uint32_t n = 0;
    while (n < LINK_INFO_CONNECTIONS && n < limit && master.connections[n] != 0) ++n;
    return n;
}

// Cuts every master of the mask (but those that took links by position) to
// the largest power of two of its links.
void NormaliseMasters(ClhsLinks& links, uint32_t mask, int removedPriority) {
    for (uint32_t m = 0; m < links.Count(); ++m) {
        LINK_INFO& master = links[m];
        if (!Bit(mask, m) || master.state != LINK_STATE_MASTER ||
            master.slaveAssignMethod == LinkSlaveAssignMethod_PortAssign)
            continue;
        const uint32_t n = ConnectionCount(master, links.Count());
        if (n == 0) continue;
        // Largest power of two not above n: three links give 2, four give 4, seven give 4.
        uint32_t p = 1;
        while (p * 2 <= n) p *= 2;
        // Rebuilds the record for p links. The low 16 bits become 0 here, so 0x30050 with three
        // links turns into 0x20000; the later steps look at the upper half alone.
        master.linkConfig = p << 16;
        master.linkMask = 0;
        for (uint32_t k = 0; k < p; ++k) master.linkMask |= master.connections[k];
        // Goes to the end of the array, not just to n, so that connections beyond a gap are
        // dropped as well. Otherwise connections would name links that linkMask no longer has.
        for (uint32_t k = p; k < LINK_INFO_CONNECTIONS; ++k) {
            if (master.connections[k] == 0) continue;
            VNFG_LogAt(VNLOG_FILE_LOGGER, __FUNCTION__, removedPriority,
                       "Remove Slave link %u assosiated with Master on link %u", Log2(master.connections[k]), m);
            master.connections[k] = 0;
        }
    }
}

void LogConfig(const char* prefix, uint32_t link, uint32_t index, const ConnectionConfig& config) {
    VNLOG(Poco::Message::PRIO_INFORMATION,
          "Camera(masterLink=%u): connection config #%d is 0x%lx, cables: %u, split mode: '%s', lane support: %u%s",
          link, static_cast<int>(index), static_cast<unsigned long>(config.raw), config.Cables(),
          kSplitModes[config.SplitMode()], config.LaneSupport(), prefix);
}

// Steps a and b to e of the connection configuration of one master; true when
// the pass counts as having issued a hot-plug event.
bool ChooseConnectionConfig(ClhsLinks& links, uint32_t m, uint32_t& hotPlugMask) {
    LINK_INFO& master = links[m];
    // Both values stay 0 when the camera does not answer. A count of 0 then ends the function
    // without a hot-plug event, which leaves the master as grouped.
    uint32_t deviceId = 0;
    uint32_t count = 0;
    links.Read32(m, kLinkDeviceId, deviceId);
    links.Read32(m, kConfigCount, count);
    VNLOG(Poco::Message::PRIO_INFORMATION,
          "Camera(masterLink=%u): Device Id=0x%x, available connection configuration count=%u", m, deviceId, count);
    if (count < 1 || count > kMaxConfigs) return false;
    uint32_t inUse = 0;
    links.Read32(m, kConfigInUse, inUse);
    const ConnectionConfig current = links.Descriptor(m, inUse);
    LogConfig("", m, inUse, current);
    // The number of links grouped under this master, which the camera's configuration has to
    // match.
    const uint32_t wanted = master.linkConfig >> 16;
    // The camera is settled when it holds a device id and its present configuration offers the
    // wanted links. An id of 0 means it holds none or the read failed, so another pass is made
    // even if the link count fits.
    if (deviceId != 0 && current.Links(master.slaveAssignMethod) == wanted) {
        VNLOG(Poco::Message::PRIO_INFORMATION,
              "Camera(masterLink=%u): selected connection configuration %u for %u links with Device Id: 0x%x", m, inUse,
              wanted, deviceId);
        return false;
    }
    // The first matching descriptor wins, and the search stops there, so no more descriptors are
    // read over the link than necessary.
    int found = -1;
    for (uint32_t k = 0; k < count && found < 0; ++k) {
        const ConnectionConfig config = links.Descriptor(m, k);
        LogConfig("", m, k, config);
        if (config.Links(master.slaveAssignMethod) == wanted) found = static_cast<int>(k);
    }
    // Returning false keeps the master with the links found and requests no further pass on its
    // account. The earlier procedure marks such a master as disconnected instead.
    if (found < 0) {
        VNLOG(Poco::Message::PRIO_WARNING,
              "No suitable configuration was found for camera with masterLink=%u. Assume currently selected config %u "
              "is correct",
              m, inUse);
        return false;
    }
    // Tells FindMasters in the next pass which links to wait for.
    hotPlugMask |= master.linkMask;
    // The fitting configuration is already running, so no event is issued. True still requests
    // another pass, in which FindMasters writes the device id again.
    if (static_cast<uint32_t>(found) == inUse) {
        VNLOG(Poco::Message::PRIO_INFORMATION,
              "Camera(masterLink=%u): selected connection configuration %u for %u links. Set Device Id to 0x%x", m,
              inUse, wanted, master.linkDeviceId);
        return true;
    }
    VNLOG(Poco::Message::PRIO_INFORMATION, "Camera(masterLink=%u): changed connection configuration to %u", m,
          static_cast<unsigned>(found));
    // The new index has to be in the camera before the event makes it take effect.
    links.Write32(m, kConfigSelect, static_cast<uint32_t>(found));
    if (links.Write32(m, kHotPlugEvent, 1)) {
        VNLOG(Poco::Message::PRIO_INFORMATION, "Hot-plug event was issued for link mask 0x%x", master.linkMask);
        // The PHYs of the camera's links are switched off for a while and on again, so that they
        // connect afresh after the change. This is skipped when the camera did not accept the
        // event.
        links.DisablePhys(master.linkMask, true);
        ClhsGigESleepMs(ClhsGigEConfSetting("Discovery.CLHS.PostPhyDisableAfterHotPlugEventWait", 200));
        links.DisablePhys(master.linkMask, false);
    }
    return true;
}

// Master pass of the current procedure: port 0 answers make masters.
void FindMasters(ClhsLinks& links, uint32_t mask, bool afterHotPlug, uint32_t hotPlugMask) {
    const uint32_t portIdTimeout = ClhsGigEConfSetting("Discovery.CLHS.PotdIdReadTimeout", 100);
    const bool enumeratePresent = ClhsGigEConfSetting("Discovery.CLHS.EnumeratePresentLinks", 0) != 0;
    // Collects the links that answered over the attempts. A link turned into a master without an
    // answer is not counted.
    uint32_t answered = 0;
    const int tries = afterHotPlug ? kMasterChecksAfterHotPlug : 1;
    for (int attempt = 0; attempt < tries; ++attempt) {
        for (uint32_t link = 0; link < links.Count(); ++link) {
            // Only links that are still undecided are asked, so a further attempt does not repeat
            // work or reset a master found before.
            if (!Bit(mask, link) || links[link].state != LINK_STATE_UNKNOWN || !links.Synchronized(link)) continue;
            VNLOG(Poco::Message::PRIO_INFORMATION, "Phy connected successfully on link: %u", link);
            uint32_t portId = 0;
            if (!links.Read32(link, kPortId, portId, portIdTimeout)) {
                // With "EnumeratePresentLinks" set, a synchronised link whose port does not answer
                // is listed as a camera of one link. Its texts are not read and no device id is
                // written to it.
                if (!enumeratePresent) continue;
                VNLOG(Poco::Message::PRIO_INFORMATION, "PortId wasn't read for link: %d", static_cast<int>(link));
                links.MakeMaster(link);
                continue;
            }
            answered |= 1u << link;
            // A non-zero port belongs to a slave. The state keeps further attempts away from it;
            // FindSlaves reads its details once the masters have their ids.
            if (portId != 0) {
                links[link].state = LINK_STATE_SYNCHRONIZED;
                continue;
            }
            links.MakeMaster(link);
            LINK_INFO& master = links[link];
            master.portId = 0;
            links.ReadTexts(link);
            // The low byte is the link number, so the master on link 3 gets 0x43414D03 and no two
            // masters of a board share an id. It must be written before FindSlaves runs, because
            // GroupLinks compares it with the id read over each slave link.
            master.linkDeviceId = CameraDeviceId(link);
            links.Write32(link, kLinkDeviceId, master.linkDeviceId);
            VNLOG(Poco::Message::PRIO_INFORMATION, "Found Master on link %u, assign LLDeviceId: 0x%x", link,
                  master.linkDeviceId);
        }
        // The first pass makes a single attempt. After a hot-plug event the loop ends as soon as
        // the links of the event have answered, or when the attempts or the scan's time run out.
        if (!afterHotPlug || (answered & hotPlugMask) == hotPlugMask) break;
        if (ClhsDeadlinePassed("the master checks")) break;
    }
}

// Slave pass of the current procedure.
void FindSlaves(ClhsLinks& links, uint32_t mask) {
    const uint32_t portIdTimeout = ClhsGigEConfSetting("Discovery.CLHS.PotdIdReadTimeout", 100);
    for (uint32_t link = 0; link < links.Count(); ++link) {
        LINK_INFO& info = links[link];
        if (!Bit(mask, link) || info.state == LINK_STATE_MASTER) continue;
        // Unlike the master pass this settles the state of a link without synchronisation, so it
        // is not taken for one still to be looked at.
        if (!links.Synchronized(link)) {
            info.state = LINK_STATE_DISCONNECTED;
            continue;
        }
        uint32_t portId = 0;
        // No answer means the link may still belong to a camera. It becomes a slave without a port
        // id being stored, and GroupLinks recognises it by port id -1 and assigns it by position.
        if (!links.Read32(link, kPortId, portId, portIdTimeout)) {
            info.state = LINK_STATE_SLAVE;
            info.linkMask = 1u << link;
            continue;
        }
        uint32_t deviceId = 0;
        links.Read32(link, kLinkDeviceId, deviceId);
        // Port 0 showing up only now came too late for the master pass. The link is logged and not
        // made a master in this pass.
        if (portId == 0) {
            VNLOG(Poco::Message::PRIO_WARNING,
                  "Unexpected Master PortId: %u was read for link: %u with LLDeviceId: 0x%x", portId, link, deviceId);
            continue;
        }
        info.state = LINK_STATE_SYNCHRONIZED;
        info.linkMask = 1u << link;
        info.portId = static_cast<int32_t>(portId);
        // The texts and the device id are the key by which GroupLinks finds the master, and the
        // port id above gives the connection number.
        links.ReadTexts(link);
        info.linkDeviceId = deviceId;
        VNLOG(Poco::Message::PRIO_INFORMATION, "Slave PortId: %u was read for link: %u with LLDeviceId: 0x%x", portId,
              link, deviceId);
    }
}

// Gives each master the links of its camera.
void GroupLinks(ClhsLinks& links, uint32_t mask) {
    const std::vector<uint32_t> order = VisitOrder(links);
    for (uint32_t m : order) {
        LINK_INFO& master = links[m];
        if (!Bit(mask, m) || master.state != LINK_STATE_MASTER) continue;
        VNLOG(Poco::Message::PRIO_INFORMATION, "Found Master on link %u", m);
        bool byPosition = false;
        for (uint32_t l : order) {
            if (l == m) continue;
            LINK_INFO& other = links[l];
            const bool after = PositionOf(order, l) > PositionOf(order, m);
            // Match by identity: the link carries the id written to this master and the same
            // texts. It may lie before or after the master.
            if (other.state == LINK_STATE_SYNCHRONIZED && other.linkDeviceId == master.linkDeviceId &&
                ClhsLinks::SameTexts(other, master)) {
                // Taking the link out of the synchronised state keeps a later master from claiming
                // it too.
                other.state = LINK_STATE_SLAVE;
                master.linkMask |= 1u << l;
                // The port id is the camera's connection number. Port 1 on host link 3 gives
                // connections[1] = 0x8, whatever order the links are visited in; the bound
                // protects the array.
                if (other.portId >= 0 && static_cast<uint32_t>(other.portId) < LINK_INFO_CONNECTIONS)
                    master.connections[other.portId] = 1u << l;
                master.linkConfig += kOneLink;
                // Once a link matched by identity, links without an answer are no longer given to
                // this master by position.
                master.slaveAssignMethod = LinkSlaveAssignMethod_Automatic;
            } else if (other.state == LINK_STATE_SLAVE && other.portId == -1 &&
                       master.slaveAssignMethod != LinkSlaveAssignMethod_Automatic && after) {
                // The link count so far is the next free connection number. With a master on link
                // 0 and silent links 1 to 3, these become connections 1, 2 and 3 and linkConfig
                // ends as 0x40050.
                const uint32_t next = master.linkConfig >> 16;
                if (next < LINK_INFO_CONNECTIONS) master.connections[next] = 1u << l;
                master.linkMask |= 1u << l;
                master.slaveAssignMethod = LinkSlaveAssignMethod_PortAssign;
                master.linkConfig += kOneLink;
                byPosition = true;
            } else if (other.state == LINK_STATE_MASTER && byPosition && after) {
                // The next master ends a run of links assigned by position, since the links behind
                // it belong to it. With masters on links 0 and 2 and silent links 1 and 3, link 1
                // goes to master 0 and link 3 to master 2.
                break;
            }
        }
    }
}

FGSTATUS UnknownHandle() {
    VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
    return FGSTATUS_UNKNOWN_HANDLE;
}

// Publishes the network address of a 10GigE link in the grabber parameters.
void PublishGigELink(FGHANDLE handle, GigE_Device& device, uint32_t link) {
    GigE_Device::GIGE_CH_CONNECTION_INFO details{};
    device.VNGIGE_GetConnectionDetails(link, &details);
    // The values below are written for the interface this selects, so it has to come first. The
    // selector is left on this link afterwards.
    SetGrabberValueInt(handle, "GevInterfaceSelector", link, true);
    SetGrabberValueInt(handle, "GevCurrentIPAddress", details.hostIp, true);
    SetGrabberValueInt(handle, "GevCurrentSubnetMask", details.hostSubnetMask, true);
    SetGrabberValueInt(handle, "GevGVCPPort", details.hostGvcpPort, true);
}

const char* SpeedText(uint32_t speed) { return CxpSpeedText(speed); }

}  // namespace

std::string printLinkStatus_CLHS(const LINK_INFO* records, uint32_t link, const char* label) {
    const LINK_INFO& info = records[link];
    char hex[64];
    std::string line = "Link #" + std::to_string(link) + " " + label + ": " + LinkState2Str(info.state) +
                       ", port id: " + std::to_string(info.portId) +
                       ", slave port assign: " + LinkSlaveAssignMethod2Str(info.slaveAssignMethod);
    // Two values of eight hex digits need 47 characters and the terminator, which fits the buffer.
    std::snprintf(hex, sizeof hex, ", LinkConfig: 0x%x, link mask: 0x%x", info.linkConfig, info.linkMask);
    line += hex;
    // The connection list describes a camera, so it is printed for masters only. It stops at the
    // first empty element; connection 1 on host link 3 appears as "[1]=>[3]".
    if (info.state != LINK_STATE_MASTER) return line;
    line += ", [camera_link]=>[host_link] connection(s): ";
    for (uint32_t k = 0; k < LINK_INFO_CONNECTIONS && info.connections[k] != 0; ++k)
        line += "[" + std::to_string(k) + "]=>[" + std::to_string(Log2(info.connections[k])) + "] ";
    return line;
}

// Returns FGSTATUS_OK for a known grabber even if no camera was found or the passes ran out; the
// outcome is in the link records. Links outside linkMask are neither cleared nor grouped under a
// new master as a starting point.
FGSTATUS new_resetLinkConnection_CLHS(FGHANDLE handle, uint32_t linkMask) {
    FG_HANDLE_INFO* record = GrabberOfHandle(handle);
    if (record == nullptr) return UnknownHandle();
    ClhsLinks links(*record);
    uint32_t hotPlugMask = 0;
    bool afterHotPlug = false;
    for (int pass = 0; pass < kPasses; ++pass) {
        // Each pass starts from empty records, because grouping adds bits and link counts to what
        // is there. A second pass over old records would count the links twice.
        for (uint32_t link = 0; link < kClhsGigEBoardLinks; ++link)
            if (Bit(linkMask, link)) links[link].Clear();
        FindMasters(links, linkMask, afterHotPlug, hotPlugMask);
        // Lies between the master and slave passes to give the ids written to the masters time to
        // show on the slave links.
        ClhsGigESleepMs(ClhsGigEConfSetting("Discovery.CLHS.PostMasterLinkDetectWait", 200));
        FindSlaves(links, linkMask);
        GroupLinks(links, linkMask);
        links.LogRecords(Poco::Message::PRIO_DEBUG, afterHotPlug
                                                        ? "state after Hot-Plug-Event and before port normalization is"
                                                        : "state before port normalization is");
        NormaliseMasters(links, linkMask, Poco::Message::PRIO_DEBUG);
        links.LogRecords(Poco::Message::PRIO_INFORMATION,
                         afterHotPlug ? "discovery state after Hot-Plug-Event is" : "discovery state is");
        // FindMasters has used the previous pass's mask by now; from here it collects the links of
        // this pass's events.
        hotPlugMask = 0;
        bool hotPlug = false;
        // The call stands left of the "or" on purpose: the other way round, a first hot-plug event
        // would keep the remaining masters from being configured.
        for (uint32_t m = 0; m < links.Count(); ++m)
            if (Bit(linkMask, m) && links[m].state == LINK_STATE_MASTER)
                hotPlug = ChooseConnectionConfig(links, m, hotPlugMask) || hotPlug;
        // The cameras are settled, so the records of this pass are the result.
        if (!hotPlug) return FGSTATUS_OK;
        ClhsGigESleepMs(ClhsGigEConfSetting("Discovery.CLHS.PostHotPlugEventWait", 400));
        // Checked after the wait, so a further pass does not start when the scan's time is up. The
        // records then show the links as they were before the event.
        if (ClhsDeadlinePassed("Camera Link HS discovery")) return FGSTATUS_OK;
        afterHotPlug = true;
    }
    return FGSTATUS_OK;
}

FGSTATUS resetLinkConnection_CLHS(FGHANDLE handle, uint32_t linkMask) {
    FG_HANDLE_INFO* record = GrabberOfHandle(handle);
    if (record == nullptr) return UnknownHandle();
    ClhsLinks links(*record);
    // This procedure has its own setting for listing links that do not answer, separate from the
    // one FindMasters reads.
    const bool enumeratePresent = ClhsGigEConfSetting("enumeratePresentLinks", 0) != 0;
    uint32_t hotPlugMask = 0;
    bool afterHotPlug = false;
    for (int pass = 0; pass < kPasses; ++pass) {
        const auto passStart = std::chrono::steady_clock::now();
        for (uint32_t link = 0; link < kClhsGigEBoardLinks; ++link)
            if (Bit(linkMask, link)) links[link].Clear();
        // Wait for the PHYs.
        for (int check = 0;; ++check) {
            // The first pass makes its five checks in full, four waits of 50 ms, even if links
            // connect at once. After a hot-plug event it waits until the links of the event are
            // back, for 10 seconds at most. The scan's deadline ends either wait.
            uint32_t connected = 0;
            for (uint32_t link = 0; link < links.Count(); ++link) {
                if (!Bit(linkMask, link) || !links.Synchronized(link)) continue;
                connected |= 1u << link;
                // Checks repeat, so a link already noted is passed over and its connection is
                // logged once. It stays noted even if it drops out during a later check.
                if (links[link].state == LINK_STATE_SYNCHRONIZED) continue;
                links[link].state = LINK_STATE_SYNCHRONIZED;
                VNLOG(Poco::Message::PRIO_INFORMATION, "Phy connected successfully on link: %u", link);
            }
            const bool waitMore = afterHotPlug ? (connected & hotPlugMask) != hotPlugMask &&
                                                     std::chrono::steady_clock::now() - passStart < kPhyWaitLimit
                                               : check + 1 < kPhyChecks;
            if (!waitMore || ScanDeadline::Passed()) break;
            ClhsGigESleepMs(static_cast<uint32_t>(kPhyCheckWait.count()));
        }
        // Port ids: port 0 makes a master.
        for (uint32_t link = 0; link < links.Count(); ++link) {
            if (!Bit(linkMask, link) || links[link].state != LINK_STATE_SYNCHRONIZED) continue;
            uint32_t portId = 0;
            if (!links.Read32(link, kPortId, portId)) {
                if (!enumeratePresent) continue;
                VNLOG(Poco::Message::PRIO_INFORMATION, "PortId wasn't read for link: %d", static_cast<int>(link));
                links.MakeMaster(link);
                continue;
            }
            VNLOG(Poco::Message::PRIO_INFORMATION, "PortId %u was read for link: %d", portId, static_cast<int>(link));
            links[link].portId = static_cast<int32_t>(portId);
            // The link keeps the synchronised state for a non-zero port, which makes it a
            // candidate for the grouping below.
            if (portId == 0) links.MakeMaster(link);
            links.ReadTexts(link);
        }
        // Grouping by texts.
        for (uint32_t m = 0; m < links.Count(); ++m) {
            LINK_INFO& master = links[m];
            if (!Bit(linkMask, m) || master.state != LINK_STATE_MASTER) continue;
            VNLOG(Poco::Message::PRIO_INFORMATION, "Found Master on link %u", m);
            for (uint32_t l = 0; l < links.Count(); ++l) {
                LINK_INFO& other = links[l];
                // The texts alone decide here; device ids are not compared. A link that was taken
                // is a slave from then on, so the lower-numbered of two masters with equal texts
                // gets it.
                if (l == m || other.state != LINK_STATE_SYNCHRONIZED || !ClhsLinks::SameTexts(other, master)) continue;
                other.state = LINK_STATE_SLAVE;
                master.linkMask |= 1u << l;
                if (other.portId >= 0 && static_cast<uint32_t>(other.portId) < LINK_INFO_CONNECTIONS)
                    master.connections[other.portId] = 1u << l;
                master.linkConfig += kOneLink;
                VNLOG(Poco::Message::PRIO_INFORMATION, "Found Slave on link %u associated with Master on link %u", l,
                      m);
            }
        }
        NormaliseMasters(links, linkMask, Poco::Message::PRIO_INFORMATION);
        // Connection configurations.
        hotPlugMask = 0;
        bool hotPlug = false;
        for (uint32_t m = 0; m < links.Count(); ++m) {
            LINK_INFO& master = links[m];
            if (!Bit(linkMask, m) || master.state != LINK_STATE_MASTER) continue;
            uint32_t deviceId = 0;
            uint32_t count = 0;
            links.Read32(m, kLinkDeviceId, deviceId);
            links.Read32(m, kConfigCount, count);
            VNLOG(Poco::Message::PRIO_DEBUG,
                  "Camera(masterLink=%u): Device Id=0x%x, available connection configuration count=%u", m, deviceId,
                  count);
            if (count < 1 || count > kMaxConfigs) continue;
            uint32_t inUse = 0;
            links.Read32(m, kConfigInUse, inUse);
            // After normalisation this is 1, 2, 4 or another power of two, and it is compared with
            // the cable count alone, without split mode or lane support.
            const uint32_t wanted = master.linkConfig >> 16;
            // Uses the link number plus one, unlike FindMasters: the master on link 0 gets
            // 0x43414D01.
            const uint32_t newId = CameraDeviceId(m + 1);
            // A non-zero id with a fitting configuration means the camera is settled. It gets its
            // id and requests no further pass.
            if (deviceId != 0 && links.Descriptor(m, inUse).Cables() == wanted) {
                links.Write32(m, kLinkDeviceId, newId);
                VNLOG(Poco::Message::PRIO_DEBUG,
                      "Camera(masterLink=%u): selected connection configuration %u for %u links. Set Device Id to 0x%x",
                      m, inUse, wanted, newId);
                continue;
            }
            // Clears the id before a change, so the camera does not pass as settled on the
            // strength of an old one. If the register keeps the 0, a change takes three passes:
            // select and event, then writing the id, then the check that accepts it.
            links.Write32(m, kLinkDeviceId, 0);
            VNLOG(Poco::Message::PRIO_DEBUG, "Camera(masterLink=%u): Reset Device Id register", m);
            int found = -1;
            for (uint32_t k = 0; k < count && found < 0; ++k)
                if (links.Descriptor(m, k).Cables() == wanted) found = static_cast<int>(k);
            if (found < 0) {
                VNLOG(Poco::Message::PRIO_WARNING, "No sutable configuration was found for camera with masterLink=%u",
                      m);
                // Without a fitting configuration the link stops being a master, so it is not
                // offered as a camera.
                master.state = LINK_STATE_DISCONNECTED;
                continue;
            }
            hotPlug = true;
            hotPlugMask |= master.linkMask;
            // The wanted configuration is running and just the id was missing. It is written now,
            // and the further pass requested above confirms it.
            if (static_cast<uint32_t>(found) == inUse) {
                links.Write32(m, kLinkDeviceId, newId);
                VNLOG(Poco::Message::PRIO_DEBUG,
                      "Camera(masterLink=%u): selected connection configuration %u for %u links. Set Device Id to 0x%x",
                      m, inUse, wanted, newId);
                continue;
            }
            VNLOG(Poco::Message::PRIO_DEBUG, "Camera(masterLink=%u): changed connection configuration to %u", m,
                  static_cast<unsigned>(found));
            // Same order as in ChooseConnectionConfig: select, event, then the PHYs off and on
            // again, the latter only if the camera took the event.
            links.Write32(m, kConfigSelect, static_cast<uint32_t>(found));
            if (links.Write32(m, kHotPlugEvent, 1)) {
                VNLOG(Poco::Message::PRIO_DEBUG, "Hot-plug event was issued for link mask 0x%x", master.linkMask);
                links.DisablePhys(master.linkMask, true);
                ClhsGigESleepMs(kEarlierPhyDisableMs);
                links.DisablePhys(master.linkMask, false);
            }
        }
        if (!hotPlug) {
            // The grabber's configured settling time applies on the way out as well, so the
            // cameras have it before they are used.
            ClhsGigESleepMs(record->PostCameraResetTimeout);
            return FGSTATUS_OK;
        }
        ClhsGigESleepMs(kEarlierPostHotPlugMs);
        ClhsGigESleepMs(record->PostCameraResetTimeout);
        if (ClhsDeadlinePassed("Camera Link HS discovery")) return FGSTATUS_OK;
        afterHotPlug = true;
    }
    return FGSTATUS_OK;
}

FGSTATUS resetLinkConnection_GigE(FGHANDLE handle, uint32_t linkMask) {
    FG_HANDLE_INFO* record = GrabberOfHandle(handle);
    // The cast gives null when the grabber is of another kind, so one check covers a bad handle
    // and a wrong device type.
    GigE_Device* device = record != nullptr ? dynamic_cast<GigE_Device*>(record->device.get()) : nullptr;
    if (device == nullptr) {
        VNLOG(Poco::Message::PRIO_ERROR, "Incompatible pointer value for pGigE_Device");
        return UnknownHandle();
    }
    device->StartConnectionsDiscovery(linkMask);
    const std::vector<CXP_CONNECTION_INFO>* connections = device->GetCXPConnectionsInfo();
    if (connections == nullptr || connections->empty()) return FGSTATUS_OK;
    // The link records are not cleared here. Bits are added to the master's record link by link,
    // so the connections may come in an order where slaves precede their master.
    for (const CXP_CONNECTION_INFO& connection : *connections) {
        const uint32_t link = connection.hostLink;
        // The numbers come from the device and are used as array indexes and shift counts, so an
        // entry outside the ranges is skipped, as are links not asked for and those that did not
        // answer.
        if (link >= kClhsGigEBoardLinks || connection.masterHostLink >= kClhsGigEBoardLinks || !Bit(linkMask, link) ||
            connection.state != kConnectionFound || connection.cameraLinkId >= LINK_INFO_CONNECTIONS)
            continue;
        LINK_INFO& info = record->links[link];
        info.state = connection.role == kMasterRole ? LINK_STATE_MASTER : LINK_STATE_SLAVE;
        info.linkConfig = connection.configLinkActual;
        // A slave notes its connection in its own record too. For a master, info and master are
        // the same record. Camera connection 1 on host link 3 with master link 2 sets
        // connections[1] = 0x8 in both and adds 0x8 to the master's linkMask.
        info.connections[connection.cameraLinkId] = 1u << link;
        LINK_INFO& master = record->links[connection.masterHostLink];
        master.linkMask |= 1u << link;
        master.connections[connection.cameraLinkId] = 1u << link;
        PublishGigELink(handle, *device, link);
    }
    return FGSTATUS_OK;
}

// Does not change the speed; it waits for the link to synchronise, and speed serves the log text
// alone.
FGSTATUS synchronizeLinkSpeed_CLHS(uint32_t handle, uint32_t link, uint32_t speed) {
    FG_HANDLE_INFO* record = GrabberOfHandle(handle);
    if (record == nullptr) return UnknownHandle();
    for (int check = 0; check < kSyncChecks; ++check) {
        if (record->device->IsLinkSynchronized(link)) {
            VNLOG(Poco::Message::PRIO_INFORMATION, "Good synchronization on link %u for speed %s", link,
                  SpeedText(speed));
            return FGSTATUS_OK;
        }
        // No wait after the last check, since nothing would look at the link afterwards.
        if (check + 1 < kSyncChecks) ClhsGigESleepMs(static_cast<uint32_t>(kSyncCheckWait.count()));
    }
    VNLOG(Poco::Message::PRIO_ERROR, "Failed to synchronize link %u for speed %s", link, SpeedText(speed));
    VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_ERROR", FGSTATUS_UNKNOWN_ERROR);
    return FGSTATUS_UNKNOWN_ERROR;
}

FGSTATUS synchronizeLinkSpeed_GigE(uint32_t handle, uint32_t link, uint32_t speed) {
    FG_HANDLE_INFO* record = GrabberOfHandle(handle);
    GigE_Device* device = record != nullptr ? dynamic_cast<GigE_Device*>(record->device.get()) : nullptr;
    if (device == nullptr) {
        VNLOG(Poco::Message::PRIO_ERROR, "Incompatible pointer value for pGigE_Device");
        return UnknownHandle();
    }
    // Discovery is restarted for this one link. A link number of 32 or more gives an empty mask,
    // because the shift would be undefined.
    device->StartConnectionsDiscovery(link < 32 ? 1u << link : 0);
    if (!device->IsLinkSynchronized(link)) {
        VNLOG(Poco::Message::PRIO_ERROR, "Failed to synchronize link %u for speed %s", link, SpeedText(speed));
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_ERROR", FGSTATUS_UNKNOWN_ERROR);
        return FGSTATUS_UNKNOWN_ERROR;
    }
    // Done after the link is known to be synchronised, so the Gev parameters are not overwritten
    // with the details of a link that failed.
    PublishGigELink(handle, *device, link);
    VNLOG(Poco::Message::PRIO_DEBUG, "Good synchronization on link %u for speed %s", link, SpeedText(speed));
    return FGSTATUS_OK;
}
