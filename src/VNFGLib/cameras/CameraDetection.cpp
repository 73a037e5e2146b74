/*
 * Finds the cameras behind a grabber's links and registers them in the grabber's record. Two
 * one-time steps set the link count and the defaults of the camera slots. A detection then powers
 * links, waits for cameras to boot, fills the link records and turns master links into registered
 * cameras. detectConnectedCameras does this with a procedure per link type, while
 * detectConnectedCameras_new relies on the device's connection monitor and the scan's deadline.
 * Both share the link records in FG_HANDLE_INFO, and a DetectionReleaser ends the reconfiguration
 * state and switches unused power off.
 */
#include "cameras/CameraDetection.h"

#include <algorithm>
#include <bitset>
#include <chrono>
#include <string>
#include <thread>

#include "VNHWControllerAccess.h"
#include "VNHWRegisters.h"
#include "VNSettings.h"
#include "cameras/CxpLinkDiscovery.h"
#include "cameras/PowerOverCoaXPress.h"
#include "cameras/ScanDeadline.h"
#include "core/FGLibLogger.h"
#include "device/DefaultMacAddress.h"
#include "device/VNFG_Device.h"
#include "parameters/GrabberValues.h"
#include "ports/GrabberLinkReflectors.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"
#include "device/DeviceFactory.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

// The CoaXPress host core's register of the number of host links.
constexpr uint64_t kHostCoreLinkCountRegister = 0x20;
// The longest the connection monitor is waited for before the scan's
// deadline is looked at again.
constexpr std::chrono::milliseconds kMonitorWaitSlice{100};
// Stands for boards that are not CoaXPress grabbers and for counts outside 1 to kMaxLinks.
constexpr uint32_t kDefaultLinkCount = 4;
constexpr uint32_t kMaxLinks = 8;

// Default connection of a camera slot and its stream packet size.
constexpr int64_t kCxpDefaultConnection = 0x10028;
constexpr int64_t kCxpDefaultPacketSize = 0x2000;
constexpr int64_t kLinkDefaultConnection = 0x10050;
constexpr int64_t kLinkDefaultPacketSize = 0x1000;

// 10GigE defaults of every link: 169.254.190.27/16, the control port from
// 7589 on.
constexpr int64_t kGigEDefaultAddress = 0xA9FEBE1B;
constexpr int64_t kGigEDefaultSubnetMask = 0xFFFF0000;
constexpr int64_t kGigEFirstControlPort = 0x1DA5;

}  // namespace

// Settles the number of links once per grabber record. It has to run before
// __PerCameraInitialization, whose 10GigE loop goes up to maxAvailableLinks.
FGSTATUS __LinksDetetion(FGHANDLE handle) {
    FG_HANDLE_INFO* record = DecodeGrabberHandle(handle);
    if (record == nullptr || !record->device) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    if (record->linkCountKnown) {
        VNLOG(Poco::Message::PRIO_WARNING, "__LinksDetetion was already done - not repeating it");
        return FGSTATUS_OK;
    }
    uint32_t links = kDefaultLinkCount;
    const VNFG_Device& device = *record->device;
    if (device.BoardClass() == BOARD_CLASS_GRABBER && device.LinkType() == LINK_TYPE_COAXPRESS) {
        uint32_t value = 0;
        const uint64_t core = VNHW_HostIPAddress(record->hwHandle);
        // A failed register read falls back to the count in the board's info. Either source then
        // passes the same range check: 2 is taken, while 0 or 12 leaves the default of 4.
        if (VNHW_RegisterRead(record->hwHandle, core + kHostCoreLinkCountRegister, &value, 1) != HW_OK)
            value = record->info.links;
        if (value >= 1 && value <= kMaxLinks) links = value;
    }
    record->maxAvailableLinks = links;
    record->linkCountKnown = true;
    return FGSTATUS_OK;
}

// Writes the defaults of each camera slot and, on 10GigE, of each link. The done flag keeps a
// second call from overwriting values that were changed since.
FGSTATUS __PerCameraInitialization(FGHANDLE handle) {
    FG_HANDLE_INFO* record = DecodeGrabberHandle(handle);
    if (record == nullptr || !record->device) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    if (record->perCameraInitializationDone) {
        VNLOG(Poco::Message::PRIO_WARNING, "__PerCameraInitialization_Done was already done - not repeating it");
        return FGSTATUS_OK;
    }
    const uint32_t linkType = record->device->LinkType();
    // The slot settings are reached through the selector, so the loop has to move it. The present
    // value is saved here and put back at the end.
    const int64_t selector = GetGrabberValueInt(handle, "CameraSelector");
    const uint32_t cameras = std::min<uint32_t>(record->info.maxCameras, VN_MAX_CAMERAS);
    for (uint32_t i = 0; i < cameras; ++i) {
        SetGrabberValueInt(handle, "CameraSelector", i, false);
        if (linkType == LINK_TYPE_COAXPRESS) {
            SetGrabberValueInt(handle, "ManualCameraConnectionConfig", kCxpDefaultConnection, false);
            SetGrabberValueInt(handle, "StreamPacketDataSize", kCxpDefaultPacketSize, false);
        } else if (linkType == LINK_TYPE_CLHS || linkType == LINK_TYPE_10GIGE) {
            SetGrabberValueInt(handle, "ManualCameraConnectionConfig", kLinkDefaultConnection, false);
            SetGrabberValueInt(handle, "StreamPacketDataSize", kLinkDefaultPacketSize, false);
        }
        // -1 means that no stream id was chosen for the slot; CameraConfigInitialParams then uses
        // the one the camera reports.
        SetGrabberValueInt(handle, "Image1StreamID", -1, false);
    }
    if (linkType == LINK_TYPE_10GIGE) {
        // Links share one address and mask but differ in MAC address and control port: link 2 gets
        // the default MAC address plus 2 and port 7591.
        for (uint32_t n = 0; n < record->maxAvailableLinks; ++n) {
            SetGrabberValueInt(handle, "GevInterfaceSelector", n, false);
            SetGrabberValueInt(handle, "GevCurrentIPAddress", kGigEDefaultAddress, false);
            SetGrabberValueInt(handle, "GevCurrentSubnetMask", kGigEDefaultSubnetMask, false);
            SetGrabberValueInt(handle, "GevMACAddress", static_cast<int64_t>(VN_DEFAULT_MAC_ADDRESS + n), false);
            SetGrabberValueInt(handle, "GevGVCPPort", kGigEFirstControlPort + n, false);
        }
        SetGrabberValueInt(handle, "GevInterfaceSelector", 0, false);
    }
    InstallGrabberLinkReflectors(handle);
    // INT64_MAX means that the selector could not be read at the start, so there is nothing to put
    // back.
    if (selector != INT64_MAX) SetGrabberValueInt(handle, "CameraSelector", selector, false);
    record->perCameraInitializationDone = true;
    return FGSTATUS_OK;
}

namespace {

constexpr uint32_t kBoardLinks = 8;
constexpr uint32_t kLastHostLink = 31;
constexpr uint32_t kConnectionDetected = 10;
constexpr uint32_t kRoleMaster = 1;
constexpr uint32_t kManualLinkSpeed = 0x50;

// Uses the steady clock, which does not jump when the system time is changed. Only the difference
// of two results has a meaning.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SleepMs(int64_t milliseconds) {
    // Zero and negative times return at once.
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// The wait for the cameras to boot after their power came on, cut at the
// scan's deadline.
int64_t PowerUpWait(int64_t milliseconds) {
    // A shorter result shows that the deadline falls inside the wait: 3000 ms with 800 ms left is
    // cut to 800 ms and logged.
    const int64_t bounded = ScanDeadline::Bound(milliseconds);
    if (bounded < milliseconds)
        VNLOG(Poco::Message::PRIO_INFORMATION, "Power-up wait of %ld ms cut to %ld ms by the scan's deadline",
              static_cast<long>(milliseconds), static_cast<long>(bounded));
    return bounded;
}

// Waits up to `milliseconds` for the connection monitor to complete, a slice
// at a time, so that a deadline moved meanwhile ends the wait too; whether it
// completed.
bool WaitForConnectionsMonitor(VNFG_Device& device, uint32_t milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        // Rounds up, so that a remainder below one millisecond still gives a last slice of 1 ms
        // instead of 0. Without a nearer deadline, 250 ms is waited as about 100, 100 and 50.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        const int64_t slice = std::min<int64_t>(ScanDeadline::Bound(left), kMonitorWaitSlice.count());
        // Asked before the time is checked, so even a wait of 0 ms looks once whether the monitor
        // has already completed.
        if (device.WaitCameraConnectionsDetection(static_cast<unsigned>(std::max<int64_t>(slice, 0))) == 0) return true;
        if (slice <= 0 || ScanDeadline::Passed() || std::chrono::steady_clock::now() >= end) return false;
    }
}

uint32_t CameraRecordCount(const FG_HANDLE_INFO& record) {
    // The board's own limit is capped by VN_MAX_CAMERAS, which bounds the loops over the camera
    // records.
    return std::min<uint32_t>(record.info.maxCameras, VN_MAX_CAMERAS);
}

std::string MaskDigits(uint32_t mask) {
    std::string digits;
    // Link 7 comes first, matching the order of the setting: a mask of 0x05 gives 00000101. Bits
    // above 7 are not shown.
    for (int bit = 7; bit >= 0; --bit) digits += (mask >> bit) & 1 ? '1' : '0';
    return digits;
}

// The debug setting "detection_links_mask": eight '0'/'1' characters, the
// leftmost link 7.
uint32_t DetectionLinksSetting(std::string& text) {
    VORN::kcstring value;
    VNSettings::GetString(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG, "detection_links_mask", value, "11111111",
                          true, nullptr);
    text = value.c_str();
    uint32_t mask = 0;
    // Each character shifts the mask by one, so the last one is link 0: "00001111" gives 0x0F.
    // Shorter text fills from link 0 up, longer text keeps its last eight characters, and a
    // character other than '1' counts as 0.
    for (char c : text) mask = ((mask << 1) | (c == '1' ? 1u : 0u)) & 0xFF;
    return mask;
}

// Reads a global setting of the given type; the default is both the starting value and the one
// handed to the lookup.
uint32_t Setting(VNSettings::FeatureType type, const char* key, uint32_t defaultValue, const char* description) {
    uint32_t value = defaultValue;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, type, key, value, defaultValue, true, description);
    return value;
}

// Detaches every camera that is not kept from its links before discovery;
// the links of kept cameras are returned.
uint32_t PrepareCameraRecords(FGHANDLE handle, FG_HANDLE_INFO& record, bool retain) {
    uint32_t retained = 0;
    const uint32_t grabberIndex = GrabberIndexOfHandle(handle);
    for (uint32_t i = 0; i < CameraRecordCount(record); ++i) {
        const FG_CAMERA_INTERNAL_INFO& camera = record.cameras[i];
        // A record without links is not worth keeping, so it is detached even when open cameras
        // are retained. Two kept cameras on 0x03 and 0x10 give a result of 0x13.
        if (retain && camera.info.linkMask != 0) {
            retained |= camera.info.linkMask;
            continue;
        }
        const CAMHANDLE cameraHandle = MakeCameraHandle(grabberIndex, i);
        SetGrabberValueInt(cameraHandle, "CameraMasterLink", 0, false);
        // 255 lies outside the board's links 0 to 7, so the slave positions point to no link; the
        // master position goes back to 0.
        SetGrabberValueInt(cameraHandle, "CameraSlave1Link", 255, false);
        SetGrabberValueInt(cameraHandle, "CameraSlave2Link", 255, false);
        SetGrabberValueInt(cameraHandle, "CameraSlave3Link", 255, false);
    }
    return retained;
}

// Ends a detection however it leaves: the links are no longer being
// reconfigured, and the links powered for it that got no camera are
// switched off again.
class DetectionReleaser {
public:
    DetectionReleaser(FG_HANDLE_INFO& record, uint32_t grabberIndex, uint8_t powerMask)
        : m_record(record), m_grabberIndex(grabberIndex), m_powerMask(powerMask) {}
    // Covers the early returns: unless SetDetected was called before, m_detected is still 0 and
    // the links powered for this detection all go off.
    ~DetectionReleaser() { Release(); }
    // A copy would carry its own m_released flag and release a second time.
    DetectionReleaser(const DetectionReleaser&) = delete;
    DetectionReleaser& operator=(const DetectionReleaser&) = delete;

    // Has to come before Release, which keeps power only on the links in this mask.
    void SetDetected(uint32_t mask, int count) {
        m_detected = mask;
        m_count = count;
    }
    void Release() {
        // Makes the explicit call at the end of a detection and the later one from the destructor
        // act only once.
        if (m_released) return;
        m_released = true;
        m_record.linksInReconfiguration = 0;
        // Takes the links with a camera out of those powered here: 0xFF powered and 0x0F detected
        // leaves 0xF0 to switch off.
        uint8_t off = static_cast<uint8_t>(m_powerMask & ~m_detected);
        if (off != 0) pocxp_change_value(m_grabberIndex, off, false);
        VNLOG(Poco::Message::PRIO_INFORMATION, "Number of detected cameras is: %d", m_count);
    }

private:
    // Held by reference, so the grabber's record must outlive this object.
    FG_HANDLE_INFO& m_record;
    uint32_t m_grabberIndex;
    uint8_t m_powerMask;
    uint32_t m_detected = 0;
    int m_count = 0;
    bool m_released = false;
};

// The details of the camera whose master link record is `master`: its host
// links in connection order.
CAMERA_DETECTION_DETAILS DetailsOfMaster(const LINK_INFO& master, uint32_t speed) {
    CAMERA_DETECTION_DETAILS details;
    for (uint32_t connection : master.connections) {
        // The list is filled from the front, so the first 0 ends it. Stopping there also matters
        // because __builtin_ctz is undefined for 0.
        if (connection == 0) break;
        // Each entry is a mask with one bit, turned back into a link number: 0x04 gives link 2.
        details.links.push_back(static_cast<uint8_t>(__builtin_ctz(connection)));
    }
    details.speed = speed;
    return details;
}

// Registers the camera of a master link and publishes its connection string.
bool RegisterMaster(FGHANDLE handle, FG_HANDLE_INFO& record, uint32_t link, uint32_t speed, CAMHANDLE* camera) {
    const LINK_INFO& master = record.links[link];
    const CAMERA_DETECTION_DETAILS details = DetailsOfMaster(master, speed);
    const std::string text = CameraConnectionString(master.connections, LINK_INFO_CONNECTIONS);
    // Comes before the connection string is published, because the string is stored under the
    // camera handle that this call fills in. When it fails, nothing is published.
    if (addCameraToList(handle, camera, details, master.linkConfig) != FGSTATUS_OK) return false;
    SetGrabberValueString(*camera, "LinksConnectionMask", text.c_str(), true);
    return true;
}

FGSTATUS RunLinkProcedure(FGHANDLE handle, uint32_t linkType, uint32_t mode, uint32_t mask, uint32_t clhsVersion) {
    // Only CoaXPress has a silent variant; the other link types run the same procedure in both
    // modes. A link type not named here finds nothing and still returns FGSTATUS_OK.
    if (linkType == LINK_TYPE_COAXPRESS)
        return mode == DETECTION_SILENT ? silentLinkConnection(handle, mask) : resetLinkConnection(handle, mask);
    if (linkType == LINK_TYPE_CLHS)
        return clhsVersion == 1 ? resetLinkConnection_CLHS(handle, mask) : new_resetLinkConnection_CLHS(handle, mask);
    if (linkType == LINK_TYPE_10GIGE) return resetLinkConnection_GigE(handle, mask);
    return FGSTATUS_OK;
}

FGSTATUS SynchronizeManualLink(FGHANDLE handle, uint32_t linkType, uint32_t link, uint32_t speed) {
    // Only CoaXPress takes the speed asked for. CLHS and 10GigE are synchronised at
    // kManualLinkSpeed, whatever the list says.
    if (linkType == LINK_TYPE_COAXPRESS) return synchronizeLinkSpeed_CoaXPress(handle, link, speed);
    if (linkType == LINK_TYPE_CLHS) return synchronizeLinkSpeed_CLHS(handle, link, kManualLinkSpeed);
    if (linkType == LINK_TYPE_10GIGE) return synchronizeLinkSpeed_GigE(handle, link, kManualLinkSpeed);
    return FGSTATUS_OK;
}

// Manual detection: each configured camera that no record holds yet is
// written into the link records, its links synchronised and registered.
FGSTATUS DetectManualCameras(FGHANDLE handle, FG_HANDLE_INFO& record, std::vector<CAMERA_DETECTION_DETAILS>& list,
                             bool retain, CAMHANDLE* handles, int& count) {
    FGSTATUS status = FGSTATUS_OK;
    const uint32_t linkType = record.device->LinkType();
    for (const CAMERA_DETECTION_DETAILS& element : list) {
        bool known = false;
        for (uint32_t i = 0; i < CameraRecordCount(record) && !known; ++i) {
            const FG_CAMERA_INTERNAL_INFO& camera = record.cameras[i];
            // Slots without a camera are passed over, and a camera counts as known when its record
            // matches the requested details. It is then logged and left alone, neither
            // synchronised nor counted again.
            if (camera.cameraHandle == INVALID_CAMERA_HANDLE || !camera.IsSameCameraDetectionDetails(element)) continue;
            uint32_t connections[LINK_INFO_CONNECTIONS] = {};
            for (std::size_t k = 0; k < element.links.size() && k < LINK_INFO_CONNECTIONS; ++k)
                connections[k] = 1u << element.links[k];
            VNLOG(Poco::Message::PRIO_INFORMATION,
                  "Found same camera #%u in Manual camera detection, bRetainOpenCameras=%s, speed=0x%x, mask='%s'", i,
                  retain ? "yes" : "no", element.speed,
                  CameraConnectionString(connections, LINK_INFO_CONNECTIONS).c_str());
            known = true;
        }
        if (known || element.links.empty()) continue;
        // The first link in an element is the master, whose link record describes the whole
        // camera. An element whose master is outside the board's eight links is skipped.
        const uint32_t first = element.links.front();
        if (first >= kBoardLinks) continue;
        LINK_INFO& master = record.links[first];
        master.state = LINK_STATE_MASTER;
        // Number of links above bit 16, speed below: two links at 0x50 give 0x20050.
        master.linkConfig = (static_cast<uint32_t>(element.links.size()) << 16) | element.speed;
        master.speed = element.speed;
        // Starts from 0 because the loop below adds the links one by one, and bits of an earlier
        // detection would otherwise remain.
        master.linkMask = 0;
        for (std::size_t k = 0; k < element.links.size() && k < LINK_INFO_CONNECTIONS; ++k) {
            const uint32_t link = element.links[k];
            if (link >= kBoardLinks) continue;
            if (k > 0) record.links[link].state = LINK_STATE_SYNCHRONIZED;
            // Position k follows the order in the list, while the bit names the link. Links 2 and
            // 3 give connections 0x04 and 0x08 and a link mask of 0x0C.
            master.connections[k] = 1u << link;
            master.linkMask |= 1u << link;
        }
        for (uint8_t link : element.links) status = SynchronizeManualLink(handle, linkType, link, element.speed);
        if (status != FGSTATUS_OK) continue;
        CAMHANDLE camera = INVALID_CAMERA_HANDLE;
        if (addCameraToList(handle, &camera, element, master.linkConfig) == FGSTATUS_OK) {
            // The array is optional. When given, it needs room for each camera registered, as
            // count is both the next index and the result.
            if (handles != nullptr) handles[count] = camera;
            ++count;
        }
    }
    return status;
}

}  // namespace

// Clears or keeps records, powers the links, waits, runs the procedure for the mode and registers
// what it left in the link records. The caller's mask, the debug setting and the links of kept
// cameras together decide which links take part. A mode other than manual, automatic or silent
// runs no procedure and reports 0 cameras.
FGSTATUS detectConnectedCameras(FGHANDLE handle, uint32_t mode, std::vector<CAMERA_DETECTION_DETAILS>& list,
                                CAMHANDLE* handles, int* count, bool retainOpenCameras, uint32_t linkMask) {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Entry...");
    const int64_t start = NowMs();
    FG_HANDLE_INFO* record = IsNullOrInvalidHandle(handle) ? nullptr : DecodeGrabberHandle(handle);
    if (record == nullptr || !record->device) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    const uint32_t grabberIndex = GrabberIndexOfHandle(handle);
    // Old master states would otherwise be counted as new cameras below. With retained cameras the
    // records stay, since those cameras still depend on them.
    if (!retainOpenCameras)
        for (uint32_t link = 0; link < kBoardLinks; ++link) record->links[link].Clear();
    const uint32_t retained = PrepareCameraRecords(handle, *record, retainOpenCameras);
    // The call below may change this mask, and what remains of it decides whether to wait and
    // which links the releaser may switch off.
    uint8_t power = 0xFF;
    pocxp_change_value(grabberIndex, power, true);
    record->linksInReconfiguration = 0xFF;
    // Created once the links are powered and marked, so that the returns from here on all end the
    // reconfiguration.
    DetectionReleaser releaser(*record, grabberIndex, power);
    if (power != 0) {
        const int64_t delay = GetGrabberValueInt(handle, "CameraDiscoveryDelay");
        // Waits only when a link's power was changed and a delay of at least 1 ms is configured;
        // INT64_MAX stands for no value.
        if (delay != INT64_MAX && delay >= 1) SleepMs(PowerUpWait(delay));
    }
    std::string setting;
    const uint32_t settingMask = DetectionLinksSetting(setting);
    // A link must be requested, enabled in the settings and not held by a kept camera: 0xFF
    // requested, 0x0F in the settings and 0x03 retained leave 0x0C.
    const uint32_t effective = (linkMask & settingMask) & ~retained & 0xFF;
    const std::string masks = "link masks: requested " + MaskDigits(linkMask) + ", settings " + setting + ", retain " +
                              MaskDigits(retained) + ", effective " + MaskDigits(effective);
    VNLOG(Poco::Message::PRIO_INFORMATION, "%s", masks.c_str());
    const uint32_t clhsVersion = Setting(VNSettings::FT_CONF, "Discovery.CLHS.VersionUsed", 2, nullptr);
    const uint32_t linkType = record->device->LinkType();

    int found = 0;
    uint32_t detected = 0;
    FGSTATUS status = FGSTATUS_OK;
    if (mode == DETECTION_MANUAL) {
        status =
            list.empty() ? FGSTATUS_OK : DetectManualCameras(handle, *record, list, retainOpenCameras, handles, found);
    } else if (mode == DETECTION_AUTOMATIC || mode == DETECTION_SILENT) {
        status = RunLinkProcedure(handle, linkType, mode, effective, clhsVersion);
    }
    if (status != FGSTATUS_OK) {
        *count = 0;
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error status (0x%X)", static_cast<unsigned>(status));
        // The releaser still has an empty detected mask here, so it switches off the links powered
        // for this detection.
        return status;
    }
    // The mask test matters next to the state: the link of a kept camera can still be marked as
    // master and would be registered a second time.
    const auto isMaster = [&](uint32_t link) {
        return ((effective >> link) & 1) != 0 && record->links[link].state == LINK_STATE_MASTER;
    };
    if (mode == DETECTION_AUTOMATIC || mode == DETECTION_SILENT) {
        int masters = 0;
        // Masters are counted before the first one is registered, so a board with too many cameras
        // gets none added to its list.
        for (uint32_t link = 0; link < kBoardLinks; ++link) {
            if (!isMaster(link)) continue;
            ++masters;
            detected |= record->links[link].linkMask;
        }
        if (masters > static_cast<int>(CameraRecordCount(*record))) {
            VNLOG(Poco::Message::PRIO_ERROR, "Found %d cameras, number of allowed connected cameras has been exceeded.",
                  masters);
            *count = masters;
            record->linksInReconfiguration = 0;
            uint8_t off = 0xFF;
            pocxp_change_value(grabberIndex, off, false);
            // The eight links were just switched off by hand. A full detected mask leaves the
            // releaser nothing to switch off again when it runs at the return.
            releaser.SetDetected(0xFF, 0);
            VNFG_LOG_EXIT_ERROR("FGSTATUS_EXCEEDED_MAX_CAMERA_CONNECTIONS", FGSTATUS_EXCEEDED_MAX_CAMERA_CONNECTIONS);
            return FGSTATUS_EXCEEDED_MAX_CAMERA_CONNECTIONS;
        }
        for (uint32_t link = 0; link < kBoardLinks; ++link) {
            if (!isMaster(link)) continue;
            CAMHANDLE camera = INVALID_CAMERA_HANDLE;
            // A master that cannot be registered is left out, so the handles stay packed from
            // index 0 without gaps.
            if (!RegisterMaster(handle, *record, link, record->links[link].speed, &camera)) continue;
            if (handles != nullptr) handles[found] = camera;
            ++found;
        }
    } else if (mode == DETECTION_MANUAL) {
        // DetectManualCameras has registered these cameras already; only their links are gathered
        // here, so that the releaser leaves them powered.
        for (uint32_t link = 0; link < kBoardLinks; ++link)
            if (isMaster(link)) detected |= record->links[link].linkMask;
    }
    releaser.SetDetected(detected, found);
    releaser.Release();
    VNLOG(Poco::Message::PRIO_INFORMATION, "Number of detected cameras - %d", found);
    *count = found;
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit, Returning success FGSTATUS_OK (0x%X), Time taken: %ldms", FGSTATUS_OK,
          static_cast<long>(NowMs() - start));
    return FGSTATUS_OK;
}

// Detection through the device's connection monitor, for automatic mode only. The monitor is
// started, waited for and stopped before its results are read; two passes then fill the link
// records and register the cameras.
FGSTATUS detectConnectedCameras_new(FGHANDLE handle, uint32_t mode, std::vector<CAMERA_DETECTION_DETAILS>& list,
                                    CAMHANDLE* handles, int* count, bool retainOpenCameras, uint32_t linkMask) {
    if (mode != DETECTION_AUTOMATIC) {
        VNLOG(Poco::Message::PRIO_WARNING, "AbNORMAL detetion mode, falling back to legacy detection");
        // The other modes go to the link procedures, started afresh: no cameras are retained and
        // all eight links are asked for.
        return detectConnectedCameras(handle, mode, list, handles, count, false, 0xFF);
    }
    VNLOG(Poco::Message::PRIO_INFORMATION, "Entry...");
    const int64_t start = NowMs();
    *count = 0;
    FG_HANDLE_INFO* record = IsNullOrInvalidHandle(handle) ? nullptr : DecodeGrabberHandle(handle);
    if (record == nullptr || !record->device) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    const uint32_t grabberIndex = GrabberIndexOfHandle(handle);
    if (!retainOpenCameras)
        for (uint32_t link = 0; link < kBoardLinks; ++link)
            if ((linkMask >> link) & 1) record->links[link].Clear();
    const uint32_t retained = PrepareCameraRecords(handle, *record, retainOpenCameras);
    // Every requested link is examined; `power` becomes the links whose power
    // this detection switched on, which alone it switches off again. A link
    // powered already (a camera found before and not opened) is examined too.
    const auto links = static_cast<uint8_t>(linkMask & 0xFF & ~retained);
    uint8_t power = links;
    pocxp_change_value(grabberIndex, power, true);
    if (power != 0) {
        // Both 0 and a missing value select the debug setting, which defaults to 500 ms, so newly
        // powered cameras get time to boot.
        int64_t wait = GetGrabberValueInt(handle, "CameraDiscoveryDelay");
        if (wait == 0 || wait == INT64_MAX) {
            wait = Setting(VNSettings::FT_DEBUG, "VNFGLib.VNFG_CameraScanEx.CXP.PostPoCXPWait", 500, nullptr);
            VNLOG(Poco::Message::PRIO_WARNING,
                  "'CameraDiscoveryDelay' GrabberValue is 0, using 'PostPoCXPWait' setting %ld",
                  static_cast<long>(wait));
        }
        VNLOG(Poco::Message::PRIO_INFORMATION, "postPoCXPWait: %ld", static_cast<long>(wait));
        ScanDeadline::Sleep(PowerUpWait(wait));
    }
    record->linksInReconfiguration = 0xFF;
    DetectionReleaser releaser(*record, grabberIndex, power);
    VNFG_Device& device = *record->device;
    // Starts on the requested links without those of kept cameras, including links that were
    // powered before this call.
    if (device.StartCameraConnectionsDetection(std::bitset<8>(links)) != 0) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_CAMERA_MONITOR_CANNOT_START", FGSTATUS_CAMERA_MONITOR_CANNOT_START);
        return FGSTATUS_CAMERA_MONITOR_CANNOT_START;
    }
    const uint32_t wait = Setting(VNSettings::FT_DEBUG, "VNFGLib.VNFG_CameraScanEx.CXP.ConnectionsMonitor.Wait", 60000,
                                  "Timeout waiting CameraConnectionsMonitor to complete");
    // The monitor may take up to 60 seconds by default, but not longer than the scan has left.
    const auto bounded = static_cast<uint32_t>(ScanDeadline::Bound(wait));
    const bool finished = WaitForConnectionsMonitor(device, bounded);
    // The monitor publishes the connections as it completes them: one the
    // deadline stopped holds none of this detection's, or an earlier one's.
    const bool cutShort = !finished && (bounded < wait || ScanDeadline::Passed());
    if (cutShort)
        VNLOG(Poco::Message::PRIO_WARNING,
              "CameraConnectionsDetection stopped at the scan's deadline after %u milliseconds: no camera found", bounded);
    else if (!finished)
        VNLOG(Poco::Message::PRIO_WARNING, "CameraConnectionsDetection timed out after waiting %u milliseconfs", wait);
    // Needed after a timeout as well as after completion, because a monitor left running would
    // block the start of the next detection.
    if (device.StopCameraConnectionsDetection() != 0) {
        VNLOG(Poco::Message::PRIO_ERROR,
              "Cannot stop CameraConnections, next attempts to detect cameras will fail "
              "with FGSTATUS_CAMERA_MONITOR_CANNOT_START");
        VNFG_LOG_EXIT_ERROR("FGSTATUS_CAMERA_MONITOR_CANNOT_STOP", FGSTATUS_CAMERA_MONITOR_CANNOT_STOP);
        return FGSTATUS_CAMERA_MONITOR_CANNOT_STOP;
    }
    // Never destroyed: threads still in the library use it while the process exits.
    static const std::vector<CXP_CONNECTION_INFO>& s_none = *new std::vector<CXP_CONNECTION_INFO>;
    const std::vector<CXP_CONNECTION_INFO>* connections = cutShort ? &s_none : device.GetCXPConnectionsInfo();
    if (connections == nullptr) {
        VNLOG(Poco::Message::PRIO_ERROR, "Failure retrieving connections information from VNFG_DEVICE");
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_ERROR", FGSTATUS_UNKNOWN_ERROR);
        return FGSTATUS_UNKNOWN_ERROR;
    }
    uint32_t detected = 0;
    for (const CXP_CONNECTION_INFO& connection : *connections) {
        // Entries in another state carry no camera and leave the link records untouched.
        if (connection.state != kConnectionDetected) continue;
        const uint32_t host = connection.hostLink;
        // Has to come before the shifts below, as shifting a 32-bit value by 32 or more is
        // undefined.
        if (host > kLastHostLink) {
            VNLOG(Poco::Message::PRIO_ERROR, "HostLinkIndex %d is out of range 0...%d", host, kLastHostLink + 1);
            VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_ERROR", FGSTATUS_UNKNOWN_ERROR);
            return FGSTATUS_UNKNOWN_ERROR;
        }
        // The remainder keeps the position inside the connections array.
        const uint32_t index = connection.cameraLinkId % LINK_INFO_CONNECTIONS;
        LINK_INFO& own = record->links[host];
        own.state = connection.role == kRoleMaster ? LINK_STATE_MASTER : LINK_STATE_SLAVE;
        own.linkConfig = connection.configLinkActual;
        own.speed = connection.speed;
        own.connections[index] = 1u << host;
        const uint32_t master = connection.masterHostLink;
        if (master > kLastHostLink) {
            VNLOG(Poco::Message::PRIO_ERROR, "MasterHostLinkIndex %d of link %d is out of range 0...%d", master, host,
                  kLastHostLink + 1);
            VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_ERROR", FGSTATUS_UNKNOWN_ERROR);
            return FGSTATUS_UNKNOWN_ERROR;
        }
        // Each link adds itself to its master's record. With link 0 as master of links 0 and 1,
        // and camera link ids 0 and 1, record 0 ends with a link mask of 0x03 and connections 0x01
        // and 0x02.
        record->links[master].linkMask |= 1u << host;
        record->links[master].connections[index] = 1u << host;
        detected |= 1u << host;
    }
    // A second pass is needed because a slave may be listed after its master: RegisterMaster reads
    // the master's connections, which are complete only when the first pass has ended.
    for (const CXP_CONNECTION_INFO& connection : *connections) {
        if (connection.state != kConnectionDetected || connection.role != kRoleMaster) continue;
        CAMHANDLE camera = INVALID_CAMERA_HANDLE;
        RegisterMaster(handle, *record, connection.masterHostLink, connection.speed, &camera);
        ++*count;
    }
    // Passes on the links with a detected connection, slaves included, so that Release keeps their
    // power on and switches off only the rest.
    releaser.SetDetected(detected, *count);
    releaser.Release();
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit, Returning success FGSTATUS_OK (0x%X), Time taken: %ldms", FGSTATUS_OK,
          static_cast<long>(NowMs() - start));
    return FGSTATUS_OK;
}
