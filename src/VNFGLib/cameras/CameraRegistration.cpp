/*
 * Gives a detected camera a slot in its grabber's record and fills the slot with link data, a
 * control packet size and descriptive texts. addCameraToList drives this: link data come first
 * because later reads need the master link, then the texts are fetched in a way that depends on
 * the link type, and on a shared board the result is copied to the shared table. CoaXPress and
 * Camera Link HS reads go through function pointers that set_detection_interfaces has to install
 * beforehand; until then those reads are skipped. Other calls refresh the link data of a known
 * camera or publish its link layout as a string.
 */
#include "cameras/CameraRegistration.h"

#include <atomic>
#include <cstring>

#include "VNSettings.h"
#include "cameras/CameraRegisters.h"
#include "cameras/CxpLinkDiscovery.h"
#include "cameras/SharedCameraEntry.h"
#include "core/FGLibLogger.h"
#include "core/LibraryInit.h"
#include "device/GigE_Device.h"
#include "device/VNFG_Device.h"
#include "parameters/GrabberValues.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/GrabberTable.h"
#include "records/Handles.h"
#include "device/DeviceFactory.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

// Both pointers stay null until set_detection_interfaces is called. Users load a pointer once into
// a local and test that copy, so a change between the test and the call cannot leave them calling
// null.
std::atomic<CameraRegsRead_t> s_readCameraRegs{nullptr};
std::atomic<CameraRegsWrite_t> s_writeCameraRegs{nullptr};

constexpr uint32_t kRegistrationBoardLinks = 8;
constexpr uint32_t kDefaultControlPacketSize = 128;
// Serves as the default of the overwrite setting, so it means that nothing was configured and
// cannot itself be used as a packet size.
constexpr uint32_t kNoOverwrite = 0xFFFFFFFF;
// A camera of this revision or later may run CoaXPress 2.0.
constexpr uint32_t kRevision2 = 0x1FFFF;
constexpr uint32_t kVersion2Supported = 1u << 2;
constexpr uint32_t kVersion2 = 0x00020000;

// A bootstrap text of the camera and where it goes.
struct TextRegister {
    // The length is the size of the register in the camera, not that of the field. It must not
    // exceed VNFGCAMERA_TEXT_SIZE, because the read puts that many bytes straight into the field.
    uint64_t address;
    uint32_t length;
    // A pointer to member lets one loop fill different fields: info.*field picks the array in the
    // record at hand.
    char (VNFGCAMERA_INFO2::*field)[VNFGCAMERA_TEXT_SIZE];
};

// CoaXPress bootstrap texts.
constexpr TextRegister kCxpTexts[] = {
    {0x2070, 32, &VNFGCAMERA_INFO2::deviceVersion},
    {0x2000, 32, &VNFGCAMERA_INFO2::deviceVendorName},
    {0x2040, 48, &VNFGCAMERA_INFO2::deviceManufacturerInfo},
    {0x2020, 32, &VNFGCAMERA_INFO2::deviceModelName},
    {0x20B0, 16, &VNFGCAMERA_INFO2::deviceID},
    {0x20C0, 16, &VNFGCAMERA_INFO2::deviceUserID},
    {0x2090, 32, &VNFGCAMERA_INFO2::deviceFirmwareVersion},
};

// GenCP bootstrap texts of a Camera Link HS camera, 64 bytes each.
struct GenCpText {
    uint64_t address;
    char (VNFGCAMERA_INFO2::*field)[VNFGCAMERA_TEXT_SIZE];
    const char* label;
};
constexpr uint32_t kGenCpTextLength = 64;
constexpr GenCpText kGenCpTexts[] = {
    {0xC4, &VNFGCAMERA_INFO2::deviceVersion, "Device version"},
    {0x04, &VNFGCAMERA_INFO2::deviceVendorName, "Vendor name"},
    {0x104, &VNFGCAMERA_INFO2::deviceManufacturerInfo, "Device Manufacturer info"},
    {0x44, &VNFGCAMERA_INFO2::deviceModelName, "Model name"},
    {0x144, &VNFGCAMERA_INFO2::deviceID, "Device ID"},
    {0x184, &VNFGCAMERA_INFO2::deviceUserID, "Device user name"},
};

FG_HANDLE_INFO* RegistrationOpenGrabber(uint32_t grabberIndex) {
    if (grabberIndex >= VN_MAX_GRABBERS) return nullptr;
    FG_HANDLE_INFO& record = FG_HANDLES[grabberIndex];
    return record.HasValidHardwareHandle() && record.device ? &record : nullptr;
}

// The count reported by the grabber is capped at the size of the record array, so a loop up to
// this value stays inside it.
uint32_t RegistrationCameraRecordCount(const FG_HANDLE_INFO& record) {
    return std::min<uint32_t>(record.info.maxCameras, VN_MAX_CAMERAS);
}

// The camera record of a handle whose grabber is open; null otherwise.
FG_CAMERA_INTERNAL_INFO* CameraRecord(CAMHANDLE camera, FG_HANDLE_INFO** grabber = nullptr) {
    // A record is returned for a free slot too, so a caller that needs a registered camera has to
    // test cameraHandle itself. The grabber output is written only on success.
    if (IsNullOrInvalidHandle(camera)) return nullptr;
    FG_HANDLE_INFO* record = RegistrationOpenGrabber(GrabberIndexOfHandle(camera));
    const uint32_t index = CameraIndexOfHandle(camera);
    if (record == nullptr || index >= RegistrationCameraRecordCount(*record)) return nullptr;
    if (grabber != nullptr) *grabber = record;
    return &record->cameras[index];
}

// Both 0 and INT64_MAX stand for a value that is not there, so a grabber value of 0 can never set
// the packet size to 0.
bool IsSet(int64_t value) { return value != 0 && value != INT64_MAX; }

uint32_t ControlPacketSizeOverwrite() {
    uint32_t value = kNoOverwrite;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "ControlPacketDataSize-Overwrite", value,
                              kNoOverwrite, true, nullptr);
    return value;
}

// Reads `length` bytes of text through the detection interface and ends the
// text after them; a failed read leaves the bytes as they were.
void ReadText(CAMHANDLE camera, uint64_t address, uint32_t length, char* target) {
    if (CameraRegsRead_t read = s_readCameraRegs.load()) read(camera, address, target, length);
    // The end mark goes behind the bytes read, or on the last byte of the field when the text
    // fills it. A 32-byte register puts it at target[32]. It is written even when no read took
    // place, so an old text stays in the field up to that point.
    target[std::min<uint32_t>(length, VNFGCAMERA_TEXT_SIZE - 1)] = '\0';
}

uint32_t ReadCameraWord(CAMHANDLE camera, uint64_t address) {
    uint32_t raw = 0;
    CameraRegsRead_t read = s_readCameraRegs.load();
    // A missing interface and a failed read both give 0, so callers cannot tell them from a
    // register that holds 0. Only a negative result is a failure, which matches what
    // ReadCameraRegsNew returns.
    if (read == nullptr || static_cast<int32_t>(read(camera, address, &raw, sizeof raw)) < 0) return 0;
    // Registers are big-endian: the bytes 00 00 20 00 load as 0x00200000 on a little-endian host,
    // and the swap gives 0x00002000, which is 8192.
    return __builtin_bswap32(raw);
}

bool SwitchToCxp2() {
    // The setting is read once, on the first call, and kept for the life of the process; a later
    // change has no effect until a restart. Its default of 0 leaves the switch off.
    static const bool s_switch = [] {
        uint32_t value = 0;
        VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_ALPHA,
                                  "Discovery.CXP.VersionUsed.SwitchToCxp2", value, 0, true,
                                  "CXP 2.0 requires automatic switch to CXP2 protocol upon detection of a compatible "
                                  "camera. Disable it for debugging purposes only");
        return value != 0;
    }();
    return s_switch;
}

void WriteSharedEntry(FG_HANDLE_INFO& record, uint32_t index, const FG_CAMERA_INTERNAL_INFO& camera) {
    uint8_t* entry = SharedCameraEntry::Entry(record.camerasTable, index);
    if (entry == nullptr) return;
    VNLOG(Poco::Message::PRIO_DEBUG, "sizeVNHWSharedCamera: %d, sizeVNFGCAMERA_INFO2: %d",
          static_cast<int>(VNHW_CAMERAS_TABLE_RECORD_SIZE), static_cast<int>(sizeof(VNFGCAMERA_INFO2)));
    // Only the leading kDescriptionSize bytes of the camera's info are copied, so the info has to
    // be complete before this call. Later changes to the record do not reach the table by
    // themselves.
    std::memcpy(entry, &camera.info, SharedCameraEntry::kDescriptionSize);
    const uint32_t master = camera.info.masterLink;
    // The link configuration comes from the grabber's record of the master link, not from the
    // camera's connectionConfig. A master link of 8 or more has no place on the board and gives 0.
    const uint32_t linkConfig = master < kRegistrationBoardLinks ? record.links[master].linkConfig : 0;
    std::memcpy(entry + SharedCameraEntry::kConnectionConfigOffset, &linkConfig, sizeof linkConfig);
}

}  // namespace

void set_detection_interfaces(CameraRegsRead_t read, CameraRegsWrite_t write) {
    s_readCameraRegs = read;
    s_writeCameraRegs = write;
}

// Builds one character per board link: the digit k where connections[k] has that link's bit set,
// and a dash where no mask has it. Masks 0x03 and 0x0C with a count of 2 give "0011----". The
// first zero mask ends the walk even if later ones are set, and a link found in two masks shows
// the later digit.
std::string CameraConnectionString(const uint32_t* connections, uint32_t count) {
    std::string text(kRegistrationBoardLinks, '-');
    for (uint32_t k = 0; k < count && k < kRegistrationBoardLinks && connections[k] != 0; ++k)
        for (uint32_t link = 0; link < kRegistrationBoardLinks; ++link)
            if ((connections[k] >> link) & 1) text[link] = static_cast<char>('0' + k);
    return text;
}

FGSTATUS addCameraToList(FGHANDLE handle, uint32_t* cameraHandle, const CAMERA_DETECTION_DETAILS& details,
                         uint32_t linkConfig) {
    FG_HANDLE_INFO* record =
        IsNullOrInvalidHandle(handle) ? nullptr : RegistrationOpenGrabber(GrabberIndexOfHandle(handle));
    if (record == nullptr) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    const bool shared = record->device->SharedBoard();
    uint32_t index = 0;
    for (; index < RegistrationCameraRecordCount(*record); ++index) {
        // A slot is taken only if it is free here and, on a shared board, free in the shared table
        // as well; there the master link byte doubles as the free mark. Without the second test a
        // camera registered through the table by another user of the board could have its entry
        // overwritten. The first slot that passes wins, so gaps left by removed cameras are filled
        // again.
        if (record->cameras[index].cameraHandle != INVALID_CAMERA_HANDLE) continue;
        const uint8_t* entry = shared ? SharedCameraEntry::Entry(record->camerasTable, index) : nullptr;
        if (entry != nullptr && entry[SharedCameraEntry::kMasterLinkOffset] != SharedCameraEntry::kFree) continue;
        break;
    }
    if (index >= RegistrationCameraRecordCount(*record)) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_EXCEEDED_MAX_CAMERA_CONNECTIONS", FGSTATUS_EXCEEDED_MAX_CAMERA_CONNECTIONS);
        return FGSTATUS_EXCEEDED_MAX_CAMERA_CONNECTIONS;
    }
    const uint32_t grabberIndex = GrabberIndexOfHandle(handle);
    const CAMHANDLE camera = MakeCameraHandle(grabberIndex, index);
    FG_CAMERA_INTERNAL_INFO& cameraRecord = record->cameras[index];
    cameraRecord.AssignCameraDetectionDetails(details);
    // The handle must be in the record before the descriptive details are fetched, since that
    // function refuses a slot whose handle is still the invalid one.
    cameraRecord.cameraHandle = camera;
    cameraRecord.TakeEmptyInitialSettings();
    // Fills in the master link ahead of the register reads that follow. The first link of the
    // detection details is the master; an empty list falls back to link 0.
    updateCameraConnectionData(camera, details.links.empty() ? 0 : details.links.front(), linkConfig);
    getCameraDescriptiveDetails(camera);
    if (cameraHandle != nullptr) *cameraHandle = camera;
    // Done last, when the link data and texts are complete, so that the table receives the
    // finished description.
    if (shared) WriteSharedEntry(*record, index, cameraRecord);
    return FGSTATUS_OK;
}

void update_camera_connectivity_data(uint8_t grabberIndex, uint8_t cameraIndex, uint32_t masterLink,
                                     uint32_t linkConfig) {
    FG_HANDLE_INFO* record = RegistrationOpenGrabber(grabberIndex);
    // The index is checked against the array size only, not against the grabber's own camera
    // count; updateCameraConnectionData makes that narrower check before it calls here.
    if (record == nullptr || cameraIndex >= VN_MAX_CAMERAS) return;
    FG_CAMERA_INTERNAL_INFO& camera = record->cameras[cameraIndex];
    camera.info.masterLink = static_cast<uint8_t>(masterLink);
    // The mask is copied from the master link's record, so that record must be up to date first. A
    // link number outside the table gives an empty mask instead of a read past its end.
    camera.info.linkMask =
        masterLink < FG_LINK_RECORDS ? static_cast<uint8_t>(record->links[masterLink].linkMask & 0xFF) : 0;
    // The speed is the low half of the link configuration: 0x00040048 gives a linkSpeed of 0x0048,
    // while connectionConfig keeps the full value.
    camera.info.linkSpeed = linkConfig & 0xFFFF;
    camera.connectionConfig = linkConfig;
}

FGSTATUS updateCameraConnectionData(CAMHANDLE camera, uint32_t masterLink, uint32_t linkConfig) {
    FG_HANDLE_INFO* record =
        IsNullOrInvalidHandle(camera) ? nullptr : RegistrationOpenGrabber(GrabberIndexOfHandle(camera));
    if (record == nullptr) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    const uint32_t index = CameraIndexOfHandle(camera);
    if (index >= RegistrationCameraRecordCount(*record)) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    update_camera_connectivity_data(static_cast<uint8_t>(GrabberIndexOfHandle(camera)), static_cast<uint8_t>(index),
                                    masterLink, linkConfig);
    FG_CAMERA_INTERNAL_INFO& cameraRecord = record->cameras[index];
    // A value set on the grabber replaces the size in the record, and the global overwrite below
    // replaces both. With neither present the size stays as it was. On a CoaXPress link
    // getCameraDescriptiveDetails works the size out again from the camera's register; on the
    // other link types nothing here changes it afterwards.
    const int64_t grabberValue = GetGrabberValueInt(camera, "ControlPacketDataSize");
    if (IsSet(grabberValue)) cameraRecord.controlPacketDataSize = static_cast<uint32_t>(grabberValue);
    const uint32_t overwrite = ControlPacketSizeOverwrite();
    if (overwrite != kNoOverwrite) cameraRecord.controlPacketDataSize = overwrite;
    return FGSTATUS_OK;
}

void getCameraDescriptiveDetails(CAMHANDLE camera) {
    FG_HANDLE_INFO* record = nullptr;
    FG_CAMERA_INTERNAL_INFO* cameraRecord = CameraRecord(camera, &record);
    // CameraRecord accepts an empty slot, so the handle is tested here as well; otherwise texts
    // could be read into a slot that no camera owns.
    if (cameraRecord == nullptr || cameraRecord->cameraHandle == INVALID_CAMERA_HANDLE) {
        VNLOG(Poco::Message::PRIO_ERROR, "Camera 0x%X invalid", camera);
        return;
    }
    const uint32_t linkType = record->device->LinkType();
    if (linkType == LINK_TYPE_10GIGE) {
        getCameraDescriptiveDetails_GigE(camera);
        return;
    }
    if (linkType == LINK_TYPE_CLHS) {
        getCameraDescriptiveDetails_CLHS(camera);
        return;
    }
    if (linkType != LINK_TYPE_COAXPRESS) return;

    // A control packet size the camera cannot tell stays at the protocol's
    // smallest, so that no transfer runs with chunks of 0 bytes.
    const uint32_t reported = ReadCameraWord(camera, kControlPacketSizeMaxRegister);
    cameraRecord->controlPacketDataSize = reported != 0 ? reported : kDefaultControlPacketSize;
    // The same order of precedence as in updateCameraConnectionData, now with the camera's value
    // at the bottom. A camera that reports 0 starts from 128; a grabber value of 1024 makes it
    // 1024, and an overwrite of 512 would make it 512.
    const int64_t grabberValue = GetGrabberValueInt(camera, "ControlPacketDataSize");
    if (IsSet(grabberValue)) cameraRecord->controlPacketDataSize = static_cast<uint32_t>(grabberValue);
    const uint32_t overwrite = ControlPacketSizeOverwrite();
    if (overwrite != kNoOverwrite) cameraRecord->controlPacketDataSize = overwrite;
    VNLOG(Poco::Message::PRIO_DEBUG, "Camera 0x%X: ControlPacketDataSize=%u (camera_orig=%u, override_grabber=%d)",
          camera, cameraRecord->controlPacketDataSize, reported, static_cast<int>(IsSet(grabberValue)));

    VNFGCAMERA_INFO2& info = cameraRecord->info;
    for (const TextRegister& text : kCxpTexts) ReadText(camera, text.address, text.length, (info.*text.field));
    // The plugin hook runs after all texts are read, because a read after it would replace its
    // edits, and before the texts are logged below.
    CallfnVNFGCAMERA_INFO2_Update(&info);
    // The camera is switched only if the setting asks for it, its revision is above 0x1FFFF
    // (0x00020000 passes) and bit 2 of its supported versions is set. The tests run left to right,
    // so with the setting off neither register is read. A failed read counts as 0 and leaves the
    // camera as it is.
    if (SwitchToCxp2() && ReadCameraWord(camera, kCxpRevisionRegister) > kRevision2 &&
        (ReadCameraWord(camera, kVersionsSupportedRegister) & kVersion2Supported) != 0) {
        // Swapped before the write because the interface moves bytes as they lie in memory: the
        // camera receives 00 02 00 00.
        const uint32_t version = __builtin_bswap32(kVersion2);
        if (CameraRegsWrite_t write = s_writeCameraRegs.load())
            write(camera, kVersionUsedRegister, &version, sizeof version);
    }
    // Set after the hook, so a value the plugin may have put there does not survive.
    info.outputCamera = 0;
    VNLOG(Poco::Message::PRIO_INFORMATION,
          "\nModel Name: %s\nVendor Name: %s\nDevice Version: %s\nDevice Firmware Version: %s\n", info.deviceModelName,
          info.deviceVendorName, info.deviceVersion, info.deviceFirmwareVersion);
}

FGSTATUS getCameraDescriptiveDetails_CLHS(CAMHANDLE camera) {
    FG_CAMERA_INTERNAL_INFO* cameraRecord = CameraRecord(camera);
    // A handle without a record is passed over quietly with FGSTATUS_OK, so the status does not
    // show whether any text was read.
    if (cameraRecord == nullptr) return FGSTATUS_OK;
    VNFGCAMERA_INFO2& info = cameraRecord->info;
    for (const GenCpText& text : kGenCpTexts) {
        VNLOG(Poco::Message::PRIO_DEBUG, "Reading %s reg 0x%X", text.label, static_cast<unsigned>(text.address));
        // Each read stands alone: one that fails leaves its own field with the earlier bytes and
        // the loop goes on with the next text.
        ReadText(camera, text.address, kGenCpTextLength, (info.*text.field));
    }
    VNLOG(Poco::Message::PRIO_INFORMATION, "\nModel Name: %s\nVendor Name: %s\nDevice Version: %s\n",
          info.deviceModelName, info.deviceVendorName, info.deviceVersion);
    return FGSTATUS_OK;
}

FGSTATUS getCameraDescriptiveDetails_GigE(CAMHANDLE camera) {
    FG_HANDLE_INFO* record = nullptr;
    FG_CAMERA_INTERNAL_INFO* cameraRecord = CameraRecord(camera, &record);
    // The camera details come from a call that only GigE_Device has, so the cast decides whether
    // this board can answer. A null record gives a null device and ends in the same error branch.
    auto* device = record != nullptr ? dynamic_cast<GigE_Device*>(record->device.get()) : nullptr;
    if (cameraRecord == nullptr || device == nullptr) {
        VNLOG(Poco::Message::PRIO_ERROR, "Incompatible pointer value for pGigE_Device");
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    // The structure starts zeroed, so any text the device does not fill in is copied as an empty
    // string, not as stray bytes.
    GigE_Device::GIGE_CAMERA_INFO details{};
    device->VNGIGE_GetCameraDetails(cameraRecord->info.masterLink, &details);
    VNFGCAMERA_INFO2& info = cameraRecord->info;
    // The source may fill its array without an end mark, so the search stops at the array's size
    // and the mark is added in the target. A source of N bytes that is full needs N + 1 bytes in
    // the target field. Unlike ReadText, this replaces the old text even when the new one is
    // empty.
    const auto copy = [](char* target, const char* source, std::size_t size) {
        const std::size_t length = strnlen(source, size);
        std::memcpy(target, source, length);
        target[length] = '\0';
    };
    copy(info.deviceVendorName, details.manufacturerName, sizeof details.manufacturerName);
    copy(info.deviceModelName, details.modelName, sizeof details.modelName);
    copy(info.deviceVersion, details.deviceVersion, sizeof details.deviceVersion);
    copy(info.deviceManufacturerInfo, details.manufacturerInfo, sizeof details.manufacturerInfo);
    copy(info.deviceUserID, details.userDefinedName, sizeof details.userDefinedName);
    // The serial number tells cameras of one model apart (a consumer's device list shows it).
    copy(info.deviceID, details.serialNumber, sizeof details.serialNumber);
    VNLOG(Poco::Message::PRIO_INFORMATION, "\nModel Name: %s\nVendor Name: %s\nDevice Version: %s\n",
          info.deviceModelName, info.deviceVendorName, info.deviceVersion);
    return FGSTATUS_OK;
}

void update_grabber_mask(uint8_t grabberIndex, uint8_t cameraIndex, CAMHANDLE camera) {
    FG_HANDLE_INFO* record = RegistrationOpenGrabber(grabberIndex);
    if (record == nullptr || cameraIndex >= VN_MAX_CAMERAS) return;
    const FG_CAMERA_INTERNAL_INFO& cameraRecord = record->cameras[cameraIndex];
    const uint32_t master = cameraRecord.info.masterLink;
    // Guards the access to the link table below; the grabber value then keeps its earlier string.
    if (master >= FG_LINK_RECORDS) return;
    // The number of bits in the camera's link mask is the number of connections to look at: a mask
    // of 0x0F gives 4. With connections 1, 2, 4 and 8 the published string is "0123----". The mask
    // comes from update_camera_connectivity_data, so that has to run first.
    const uint32_t count = static_cast<uint32_t>(__builtin_popcount(cameraRecord.info.linkMask));
    const std::string text = CameraConnectionString(record->links[master].connections, count);
    SetGrabberValueString(camera, "LinksConnectionMask", text.c_str(), true);
}

void CallfnVNFGCAMERA_INFO2_Update(VNFGCAMERA_INFO2* info) {
    // The hook is optional and gets a pointer to the caller's own structure, so its edits land
    // directly in the camera's record. The result only chooses the message: after a refusal the
    // structure is used as the hook left it.
    VNFGCAMERA_INFO2_Update_t hook = VNFGLib_InternalParameters().VNFGCAMERA_INFO2_Update;
    if (hook == nullptr || info == nullptr) return;
    if (hook(info))
        VNLOG(Poco::Message::PRIO_WARNING, "'VNFGCAMERA_INFO2' has been updated by the VNFGLib_Plugin:");
    else
        VNLOG(Poco::Message::PRIO_WARNING,
              "'VNFGCAMERA_INFO2' was NOT updated by the VNFGLib_Plugin, returned result is VNFALSE");
    // Logged after the hook whatever it returned, so the log shows the texts that will really be
    // used.
    VNLOG(Poco::Message::PRIO_INFORMATION, "deviceVendorName: \"%s\"", info->deviceVendorName);
    VNLOG(Poco::Message::PRIO_INFORMATION, "deviceModelName: \"%s\"", info->deviceModelName);
    VNLOG(Poco::Message::PRIO_INFORMATION, "deviceManufacturerInfo: \"%s\"", info->deviceManufacturerInfo);
    VNLOG(Poco::Message::PRIO_INFORMATION, "deviceUserID: \"%s\"", info->deviceUserID);
}
