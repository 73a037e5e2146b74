// The camera scan: closes the cameras it does not keep, holds the board and
// its links against other processes, brings in the cameras other processes
// hold, runs detection in the chosen mode, lets the device add the cameras it
// provides itself and reports the camera records in handle order.

#include "cameras/CameraScan.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>

#include "VNFGLibCamera.h"
#include "VNHWControllerAccess.h"
#include "cameras/CameraDetection.h"
#include "cameras/SharedCameraEntry.h"
#include "core/FGLibLogger.h"
#include "core/LibraryCall.h"
#include "core/LibraryInit.h"
#include "core/LibrarySettings.h"
#include "device/DeviceFactory.h"
#include "device/VNFG_Device.h"
#include "parameters/GrabberValues.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"

// Scans a grabber for cameras and hands the caller their handles. VNFG_CameraScan and
// VNFG_UpdateCameraList are thin fronts that fill a parameter block and call VNFG_CameraScanEx,
// the first closing the open cameras, the second keeping them. The working state is the grabber's
// record: its camera records, link records and shared table, changed under cameraScanLock. A link
// mask runs through the scan and shrinks on the way, first to the links that could be locked, then
// by the links of kept cameras. Order matters: lock, free shared entries, reset, adopt, detect,
// device scan, report.
VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

// One bit per host link, bit 0 for link 0 up to bit 7 for link 7.
constexpr uint32_t kAllLinks = 0xFF;
// VNFG_CameraScan passes this as its capacity, so a non-null array given to it needs room for 16
// handles whatever *pArraySize holds on entry. VNFG_UpdateCameraList takes it as the upper limit
// of *pArraySize.
constexpr int kScanCapacity = 16;
// The highest camera record the scan reports.
constexpr int kHighestReportedRecord = 16;

// INT64_MAX is what this unit takes as "no value" from GetGrabberValueInt, so a parameter that
// could not be read counts as not set, just like 0.
bool ScanIsSet(int64_t value) { return value != 0 && value != INT64_MAX; }

// Writes the mask with link 7 first, so the text reads like a binary number: 0x05 becomes
// "00000101".
std::string ScanMaskDigits(uint32_t mask) {
    std::string digits;
    for (int bit = 7; bit >= 0; --bit) digits += (mask >> bit) & 1 ? '1' : '0';
    return digits;
}

// Bounds the loops over the camera records: the device's own maximum may exceed the fixed array of
// VN_MAX_CAMERAS records.
uint32_t ScanCameraRecordCount(const FG_HANDLE_INFO& record) {
    return std::min<uint32_t>(record.info.maxCameras, VN_MAX_CAMERAS);
}

// Frees every shared-table entry whose camera uses a link of `mask`.
void FreeSharedEntries(FG_HANDLE_INFO& record, uint32_t mask) {
    // Called with the links this process has just locked. An entry that overlaps them in a single
    // bit is freed as a whole: with mask 0x03, an entry on links 1 and 2 (0x06) goes too.
    for (uint32_t i = 0; i < ScanCameraRecordCount(record); ++i) {
        uint8_t* entry = SharedCameraEntry::Entry(record.camerasTable, i);
        if (entry != nullptr && (entry[SharedCameraEntry::kLinkMaskOffset] & mask) != 0)
            entry[SharedCameraEntry::kMasterLinkOffset] = SharedCameraEntry::kFree;
    }
}

// Closes and empties every record that is not kept; kept cameras take their
// links out of the scan.
void ResetRecords(FG_HANDLE_INFO& record, bool retainOpenCameras, uint32_t& mask) {
    for (uint32_t i = 0; i < ScanCameraRecordCount(record); ++i) {
        FG_CAMERA_INTERNAL_INFO& camera = record.cameras[i];
        // A record is kept only when the caller asks for it, it has a handle and the camera is
        // open. A camera that was detected but not opened is closed and found anew.
        if (retainOpenCameras && camera.cameraHandle != INVALID_CAMERA_HANDLE && camera.opened) {
            // The links of a kept camera leave the caller's mask, so automatic detection does not
            // disturb a running link. With mask 0xFF and a camera on links 0 and 1, 0xFC remains.
            if (camera.detectionDetails)
                for (uint8_t link : camera.detectionDetails->links) mask &= ~(1u << link);
            continue;
        }
        // Closing comes first, while the record still describes the camera. It is called for
        // records without a camera as well, and its status is not looked at.
        VNFG_CameraClose(MakeCameraHandle(static_cast<uint32_t>(record.device->GrabberIndex()), i));
        // The link records are cleared through the camera's own link mask, so this has to happen
        // before Reset empties the camera record.
        for (uint32_t link = 0; link < 8; ++link)
            if ((camera.info.linkMask >> link) & 1) record.links[link].Clear();
        camera.Reset();
    }
}

// Takes in the cameras that other processes of a shared board registered.
void AdoptSharedCameras(FG_HANDLE_INFO& record) {
    const uint32_t grabberIndex = static_cast<uint32_t>(record.device->GrabberIndex());
    for (uint32_t i = 0; i < ScanCameraRecordCount(record); ++i) {
        const uint8_t* entry = SharedCameraEntry::Entry(record.camerasTable, i);
        // Runs after FreeSharedEntries and ResetRecords: entries on links locked by this scan are
        // already free, and what is copied here is not wiped again by the reset.
        if (entry == nullptr || entry[SharedCameraEntry::kMasterLinkOffset] == SharedCameraEntry::kFree) continue;
        FG_CAMERA_INTERNAL_INFO& camera = record.cameras[i];
        // The start of a shared entry has the layout of the camera description, so it is copied
        // over camera.info as one block. The record index equals the entry index, which gives the
        // camera the same slot in the processes sharing the board.
        std::memcpy(&camera.info, entry, SharedCameraEntry::kDescriptionSize);
        camera.cameraHandle = MakeCameraHandle(grabberIndex, i);
        camera.TakeEmptyInitialSettings();
        uint32_t connectionConfig;
        std::memcpy(&connectionConfig, entry + SharedCameraEntry::kConnectionConfigOffset, sizeof connectionConfig);
        const uint32_t master = camera.info.masterLink;
        for (uint32_t link = 0; link < 8; ++link) {
            if (((camera.info.linkMask >> link) & 1) == 0) continue;
            // Rebuilds the link records from the description alone. For link mask 0x0C and master
            // link 2, link 2 becomes master, link 3 slave, and the master's linkMask ends up as
            // 0x0C.
            record.links[link].state = link == master ? LINK_STATE_MASTER : LINK_STATE_SLAVE;
            record.links[link].linkConfig = camera.info.linkSpeed;
            // The master link comes from shared memory, so it is checked before it serves as an
            // index into the eight link records.
            if (master < 8) record.links[master].linkMask |= 1u << link;
        }
        // Must follow the loop, which put the plain link speed into the master's linkConfig; the
        // master carries the full connection configuration instead.
        if (master < 8) record.links[master].linkConfig = connectionConfig;
    }
}

// The manual cameras' details from the grabber parameters; the selector is
// restored afterwards.
std::vector<CAMERA_DETECTION_DETAILS> ManualCameras(FGHANDLE handle, const FG_HANDLE_INFO& record) {
    std::vector<CAMERA_DETECTION_DETAILS> list;
    // The manual camera parameters are read through "CameraSelector", so the loop has to move it.
    // Its present value is remembered here, and INT64_MAX means there is nothing to put back.
    const int64_t selector = GetGrabberValueInt(handle, "CameraSelector");
    for (uint32_t i = 0; i < ScanCameraRecordCount(record); ++i) {
        if (SetGrabberValueInt(handle, "CameraSelector", i, false) != FGSTATUS_OK) continue;
        if (GetGrabberValueInt(handle, "ManualCameraMode") != 1) continue;
        const int64_t config = GetGrabberValueInt(handle, "ManualCameraConnectionConfig");
        if (config == INT64_MAX) continue;
        CAMERA_DETECTION_DETAILS details;
        // The configuration holds the number of links in its upper part and the speed code in the
        // low 16 bits: 0x20050 gives two channels to read and speed 0x50.
        for (int64_t k = 0; k < (config >> 16); ++k) {
            SetGrabberValueInt(handle, "ManualCameraChannelSelector", k, false);
            details.links.push_back(static_cast<uint8_t>(GetGrabberValueInt(handle, "ManualCameraFGLink")));
        }
        details.speed = static_cast<uint32_t>(config & 0xFFFF);
        // Ties the details to the record index they were configured under, so manual cameras need
        // not be contiguous.
        details.cameraSlot = i;
        list.push_back(details);
    }
    if (selector != INT64_MAX) SetGrabberValueInt(handle, "CameraSelector", selector, false);
    return list;
}

// Runs detection in the mode the grabber's parameters choose and logs its
// status.
void Detect(FGHANDLE handle, FG_HANDLE_INFO& record, CAMHANDLE* handles, int& count, bool retain, uint32_t mask) {
    VNLOG(Poco::Message::PRIO_DEBUG, "Starting camera detection...");
    // Cleared before the mode is chosen, so that the flag is 1 just for a scan that really runs
    // silently and does not linger from an earlier one.
    record.silentDiscovery = 0;
    std::vector<CAMERA_DETECTION_DETAILS> list = ManualCameras(handle, record);
    FGSTATUS status;
    // The modes are tried in a fixed order: manual cameras win over silent discovery, and both win
    // over the automatic modes. Manual and silent detection are given all eight links; the
    // narrowed mask reaches the two automatic calls only, where the list is empty.
    if (!list.empty()) {
        status = detectConnectedCameras(handle, DETECTION_MANUAL, list, handles, &count, retain, kAllLinks);
    } else if (GetGrabberValueInt(handle, "SilentDiscovery") == 1) {
        record.silentDiscovery = 1;
        status = detectConnectedCameras(handle, DETECTION_SILENT, list, handles, &count, retain, kAllLinks);
    } else if (record.device->ImplementsCameraConnectionsMonitoring()) {
        VNLOG(Poco::Message::PRIO_INFORMATION, "New detection, RetainOpenCameras: %s ...", retain ? "yes" : "no");
        status = detectConnectedCameras_new(handle, DETECTION_AUTOMATIC, list, handles, &count, retain, mask);
    } else {
        const std::string text = std::string("Old detection, RetainOpenCameras: ") + (retain ? "yes" : "no") +
                                 ", requested links mask: " + ScanMaskDigits(mask);
        VNLOG(Poco::Message::PRIO_INFORMATION, "%s", text.c_str());
        status = detectConnectedCameras(handle, DETECTION_AUTOMATIC, list, handles, &count, retain, mask);
    }
    VNLOG(Poco::Message::PRIO_DEBUG, "camera detection status: 0x%X...", static_cast<unsigned>(status));
}

// Whether a camera descriptor of the device asks for detection on the links:
// one without the built-in flag (built-in cameras are added by the device).
bool FindsCamerasOnLinks(VNFG_Device& device) {
    // One descriptor that is not built in is enough. A device without descriptors gives false, and
    // the scan then relies on the device's own CameraScan.
    for (const CameraDescriptor& descriptor : device.CameraDescriptors())
        if (!descriptor.builtIn) return true;
    return false;
}

}  // namespace

CameraScanEx_Releaser::~CameraScanEx_Releaser() {
    try {
        // A board that is not shared was not locked, so there is nothing to give back.
        if (m_grabber == nullptr || !m_grabber->device || !m_grabber->device->SharedBoard()) return;
        // Released in the reverse order of locking, links first and the device last. Both steps
        // depend on what was really taken, so a scan that failed to get the device lock releases
        // nothing.
        if (m_linkMask != 0) VNHW_UnlockLinksFromProcess(m_grabber->hwHandle, m_linkMask);
        if (m_deviceLocked) VNHW_UnlockDeviceFromProcess(m_grabber->hwHandle);
    } catch (...) {
        // A destructor must not let an exception out; ending the process is made explicit here.
        std::terminate();
    }
}

// Remembers the outcome, because the destructor unlocks the device only if this call succeeded.
bool CameraScanEx_Releaser::LockDevice() {
    m_deviceLocked = VNHW_LockDeviceToProcess(m_grabber->hwHandle) == HW_OK;
    return m_deviceLocked;
}

// Yields 0xFF for a parameter that is 0 or unreadable. Another value is taken as it stands: 0x0F
// limits automatic detection, and the link locks on a shared board, to links 0 to 3.
uint32_t CameraDiscoveryLinkMask(uint32_t grabberHandle) {
    const int64_t mask = GetGrabberValueInt(grabberHandle, "CameraDiscoveryLinkMask");
    if (!ScanIsSet(mask)) return kAllLinks;
    VNLOG(Poco::Message::PRIO_WARNING, "Parameter '%s' is not 0 and will be applied to camera detection procedure",
          "CameraDiscoveryLinkMask");
    return static_cast<uint32_t>(mask);
}

FGSTATUS VNFG_CameraScanEx(FGHANDLE handle, VNFGLib_CameraScanParameters* params) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    VNLOG_SCOPE_MSG(scope, "FGHANDLE: %X", handle);
    FG_HANDLE_INFO* record = DecodeGrabberHandle(handle);
    // The handle has to name the grabber itself; one that carries a camera index is refused.
    if (record == nullptr || !record->device || CameraIndexOfHandle(handle) != GRABBER_ITSELF) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    if (params == nullptr) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_INVALID_VALUE", FGSTATUS_INVALID_VALUE);
        return FGSTATUS_INVALID_VALUE;
    }
    VNFG_Device& device = *record->device;
    if (!device.CameraAccessEnabled()) {
        params->nCameraCount = 0;
        VNFG_LOG_EXIT_ERROR("FGSTATUS_FACILITY_DISABLED", FGSTATUS_FACILITY_DISABLED);
        return FGSTATUS_FACILITY_DISABLED;
    }
    if (params->version != 1) {
        VNLOG(Poco::Message::PRIO_ERROR, "'version' of 'VNFGLib_CameraScanParameters' must be 1");
        VNFG_LOG_EXIT_ERROR("FGSTATUS_INVALID_VALUE", FGSTATUS_INVALID_VALUE);
        return FGSTATUS_INVALID_VALUE;
    }
    // The camera records change from here on: the monitor thread does not
    // read them meanwhile.
    std::lock_guard<std::recursive_mutex> scanning(record->cameraScanLock);
    // Starts with an empty mask and no device lock, so an early return has nothing to undo. Being
    // declared after the scan lock, it is destroyed first, and the board is given back while the
    // records are still guarded.
    CameraScanEx_Releaser releaser(record, 0);
    uint32_t mask = CameraDiscoveryLinkMask(handle);
    if (device.SharedBoard()) {
        if (!releaser.LockDevice()) {
            VNLOG(Poco::Message::PRIO_ERROR, "couldn't lock device to the process");
            VNFG_LOG_EXIT_ERROR("FGSTATUS_FAILED_LOCKING_DEVICE", FGSTATUS_FAILED_LOCKING_DEVICE);
            return FGSTATUS_FAILED_LOCKING_DEVICE;
        }
        const uint32_t requested = mask;
        // The mask is passed by address and comes back with the links that could be locked. The
        // scan goes on with those instead of failing, since the others may belong to cameras of
        // another process.
        VNHW_LockLinksToProcess(record->hwHandle, &mask);
        if (mask != requested)
            VNLOG(Poco::Message::PRIO_WARNING, "Not all requested links could be locked, continue with links: 0x%X",
                  mask);
        // The releaser gets its own copy here. ResetRecords later removes kept cameras' links from
        // the local mask, yet those links were locked as well and have to be unlocked.
        releaser.LinkMask() = mask;
        FreeSharedEntries(*record, mask);
    }
    // Stands before the check for a missing array, so a call that merely asks for the size runs
    // these two steps too.
    if (__LinksDetectionLaziness() == 1) {
        __LinksDetetion(handle);
        __PerCameraInitialization(handle);
    }
    // Without an array the call is a size query: it reports the number of camera records, not of
    // cameras present, and returns before a record is reset or detection runs.
    if (params->pCamHandleArray == nullptr) {
        params->nCameraCount = static_cast<int32_t>(ScanCameraRecordCount(*record));
        VNLOG(Poco::Message::PRIO_INFORMATION, "Returning FGSTATUS_OK, FGHANDLE: %X, %d cameras detected", handle,
              params->nCameraCount);
        return FGSTATUS_OK;
    }
    const bool retain = params->bRetainOpenCameras == 1;
    ResetRecords(*record, retain, mask);
    if (device.SharedBoard()) AdoptSharedCameras(*record);
    if (VNFGLib_PublicParameters().noVideoStreamProcess != 0) {
        VNLOG(Poco::Message::PRIO_WARNING,
              "Enforcing silent camera detection mode for grabber handle 0x%X in library intialized with "
              "'noVideoStreamProcess'",
              handle);
        // Set before Detect reads the same parameter. The value is read back because the write may
        // not take effect; in that case the scan warns and continues in another mode.
        SetGrabberValueInt(handle, "SilentDiscovery", 1, false);
        if (GetGrabberValueInt(handle, "SilentDiscovery") != 1)
            VNLOG(Poco::Message::PRIO_WARNING, "Failed to enforce silent camera detection mode for grabber handle 0x%X",
                  handle);
    }
    // A negative count is treated as room for nothing. The whole array is preset, so elements
    // beyond the reported count hold INVALID_CAMERA_HANDLE.
    const int capacity = std::max(params->nCameraCount, 0);
    std::fill(params->pCamHandleArray, params->pCamHandleArray + capacity, INVALID_CAMERA_HANDLE);
    int count = 0;
    // Detection lists what it adds in an array of its own, which has room for
    // every camera record; the caller's array gets at most its capacity below.
    CAMHANDLE detected[VN_MAX_CAMERAS];
    // Detection's own status is only logged: the caller learns what it found
    // from the records reported below, the device's own cameras among them.
    if (device.ExpectsRemoteCameras() && FindsCamerasOnLinks(device))
        Detect(handle, *record, detected, count, retain, mask);
    // The device adds its own cameras after the detected ones, into the
    // records' own array; the caller's array gets them below.
    CAMHANDLE found[VN_MAX_CAMERAS];
    std::fill(found, found + VN_MAX_CAMERAS, INVALID_CAMERA_HANDLE);
    device.CameraScan(found, count);
    int highest = -1;
    // Searches from the top because records can have gaps. With cameras in records 0 and 2 the
    // highest is 2 and three handles are reported, the middle one being whatever record 1 holds,
    // INVALID_CAMERA_HANDLE when it is empty.
    for (int i = std::min<int>(kHighestReportedRecord, VN_MAX_CAMERAS - 1); i >= 0; --i) {
        if (record->cameras[i].cameraHandle != INVALID_CAMERA_HANDLE) {
            highest = i;
            break;
        }
    }
    // A smaller array cuts the list from the end: with capacity 2 and highest record 2, records 0
    // and 1 are reported.
    const int reported = std::min(capacity, highest + 1);
    for (int i = 0; i < reported; ++i) params->pCamHandleArray[i] = record->cameras[i].cameraHandle;
    params->nCameraCount = reported;
    VNLOG(Poco::Message::PRIO_INFORMATION, "Returning FGSTATUS_OK, FGHANDLE: %X, %d cameras detected", handle,
          reported);
    return FGSTATUS_OK;
}

bool ScanFindsCamerasByCxpLinkDiscovery(FGHANDLE handle) {
    VNFG_LIBRARY_CALL(false);
    const FG_HANDLE_INFO* record = DecodeGrabberHandle(handle);
    if (record == nullptr || !record->device || CameraIndexOfHandle(handle) != GRABBER_ITSELF) return false;
    VNFG_Device& device = *record->device;
    return device.BoardClass() == BOARD_CLASS_GRABBER && device.LinkType() == LINK_TYPE_COAXPRESS &&
           FindsCamerasOnLinks(device);
}

FGSTATUS VNFG_CameraScan(FGHANDLE handle, CAMHANDLE* pCamHandleArray, int* pArraySize) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    VNLOG_SCOPE_MSG(scope, "FGHANDLE: %X", handle);
    if (DecodeGrabberHandle(handle) == nullptr) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    // One of the two pointers is enough. A size pointer alone makes the call a size query, and an
    // array alone receives handles padded with INVALID_CAMERA_HANDLE.
    if (pCamHandleArray == nullptr && pArraySize == nullptr) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_INVALID_VALUE", FGSTATUS_INVALID_VALUE);
        return FGSTATUS_INVALID_VALUE;
    }
    VNFGLib_CameraScanParameters params{};
    params.version = 1;
    params.pCamHandleArray = pCamHandleArray;
    params.nCameraCount = kScanCapacity;
    params.bRetainOpenCameras = 0;
    const FGSTATUS status = VNFG_CameraScanEx(handle, &params);
    if (pArraySize != nullptr) *pArraySize = params.nCameraCount;
    VNLOG(Poco::Message::PRIO_INFORMATION, "Returning status, FGHANDLE: %X, %d cameras detected", handle,
          params.nCameraCount);
    return status;
}

FGSTATUS VNFG_UpdateCameraList(FGHANDLE handle, CAMHANDLE* pCamHandleArray, int* pArraySize) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    VNLOG_SCOPE_MSG(scope, "FGHANDLE: %X", handle);
    if (DecodeGrabberHandle(handle) == nullptr) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    if (pCamHandleArray == nullptr || pArraySize == nullptr) {
        VNLOG(Poco::Message::PRIO_ERROR, "pCamHandleArray: %p, pArraySize: %p", static_cast<void*>(pCamHandleArray),
              static_cast<void*>(pArraySize));
        VNFG_LOG_EXIT_ERROR("FGSTATUS_INVALID_VALUE", FGSTATUS_INVALID_VALUE);
        return FGSTATUS_INVALID_VALUE;
    }
    // Unlike VNFG_CameraScan, the caller states the room in its array here, and it must be 1 to
    // 16.
    if (*pArraySize < 1 || *pArraySize > kScanCapacity) {
        VNLOG(Poco::Message::PRIO_ERROR, "*pArraySize: %d", *pArraySize);
        VNFG_LOG_EXIT_ERROR("FGSTATUS_INVALID_VALUE", FGSTATUS_INVALID_VALUE);
        return FGSTATUS_INVALID_VALUE;
    }
    VNFGLib_CameraScanParameters params{};
    params.version = 1;
    params.pCamHandleArray = pCamHandleArray;
    params.nCameraCount = *pArraySize;
    // Open cameras keep their records and handles, which makes this the call for refreshing the
    // list while cameras are in use.
    params.bRetainOpenCameras = 1;
    const FGSTATUS status = VNFG_CameraScanEx(handle, &params);
    *pArraySize = params.nCameraCount;
    return status;
}
