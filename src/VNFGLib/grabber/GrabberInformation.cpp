// The grabber information record and the hardware facts that open publishes
// as grabber features.

#include "grabber/GrabberInformation.h"

#include <string>

#include "VNHWBoardInfo.h"
#include "VNHWControllerAccess.h"
#include "VNHWInfo.h"
#include "VNSettings.h"
#include "core/FGLibLogger.h"
#include "device/VNFG_Device.h"
#include "parameters/GrabberValues.h"
#include "parameters/ParameterApplyFilter.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/GrabberTable.h"
#include "records/Handles.h"
#include "device/DeviceFactory.h"

// Collects what is known of an open grabber and publishes it as grabber features. GetInfo fills an
// information record from the hardware layer; set_xml_hardware_info later publishes the copy kept
// in the grabber's record, adds the device's facts and the temperature thresholds, and ends with
// the device's own part. GetSoftwareCapabilities is separate and builds its bits from a fresh
// hardware query. The record must therefore be filled before it is published.
VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

// A float holds -1.0 exactly, so comparing against this marker with != is reliable.
constexpr float kKeepFirmwareVersion = -1.0f;
constexpr uint32_t kGeneration2 = 2;

// The setting names and defaults of one kind of board. The defaults follow the order of the names:
// exit warning, warning, exit critical, critical.
struct ThresholdKeys {
    const char* exitWarning;
    const char* warning;
    const char* exitCritical;
    const char* critical;
    uint32_t defaults[4];
};

// Each default lies 1000 above its generation 2 counterpart, for example 1090 against 90.
const ThresholdKeys kVirtualDevice = {"DeviceTemperature.VirtualDevice.ExitWarningThreshold",
                                      "DeviceTemperature.VirtualDevice.WarningThreshold",
                                      "DeviceTemperature.VirtualDevice.ExitCriticalThreshold",
                                      "DeviceTemperature.VirtualDevice.CriticalThreshold",
                                      {1075, 1090, 1095, 1100}};
const ThresholdKeys kGeneration2Board = {"DeviceTemperature.Generation2.ExitWarningThreshold",
                                         "DeviceTemperature.Generation2.WarningThreshold",
                                         "DeviceTemperature.Generation2.ExitCriticalThreshold",
                                         "DeviceTemperature.Generation2.CriticalThreshold",
                                         {75, 90, 95, 100}};
// Also serves any non-virtual board whose generation is not 2.
const ThresholdKeys kGeneration1Board = {"DeviceTemperature.Generation1.ExitWarningThreshold",
                                         "DeviceTemperature.Generation1.WarningThreshold",
                                         "DeviceTemperature.Generation1.ExitCriticalThreshold",
                                         "DeviceTemperature.Generation1.CriticalThreshold",
                                         {65, 70, 75, 85}};

// Index i here must match index i of the setting names and of the defaults, because one loop walks
// all three. Reordering one list alone would publish a threshold under the wrong feature.
const char* const kThresholdFeatures[4] = {"DeviceTemperatureExitWarningThreshold", "DeviceTemperatureWarningThreshold",
                                           "DeviceTemperatureExitCriticalThreshold",
                                           "DeviceTemperatureCriticalThreshold"};

// The value starts out as the default, so a lookup that writes nothing still yields a usable
// threshold.
uint32_t ReadThreshold(const char* key, uint32_t defaultValue) {
    uint32_t value = defaultValue;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, key, value, defaultValue, true, nullptr);
    return value;
}

// The record of an open grabber with its device, else null.
FG_HANDLE_INFO* GrabberInfoOpenGrabber(FGHANDLE handle) {
    FG_HANDLE_INFO* record = DecodeGrabberHandle(handle);
    return record != nullptr && record->device ? record : nullptr;
}

}  // namespace

FGSTATUS GetInfo(FGHANDLE handle, _fg_info* info) {
    const uint32_t index = GrabberIndexOfHandle(handle);
    // The index is checked against the table size before FG_HANDLES is touched.
    if (IsNullOrInvalidHandle(handle) || index >= VN_MAX_GRABBERS) return FGSTATUS_UNKNOWN_HANDLE;
    FG_HANDLE_INFO& record = FG_HANDLES[index];
    if (!record.HasValidHardwareHandle()) return FGSTATUS_UNKNOWN_HANDLE;
    VNHWINFO hw;
    // The hardware is asked before the info pointer is checked, so a hardware failure is reported
    // first even when the pointer is null.
    if (VNHW_GetInfo(record.hwHandle, &hw) != HW_OK) return FGSTATUS_HARDWARE_ERROR;
    if (info == nullptr) return FGSTATUS_INVALID_VALUE;
    // This field is input as well as output, so the caller must set it before the call: -1.0 keeps
    // it, any other value lets it be overwritten.
    if (info->firmwareVersion != kKeepFirmwareVersion) {
        // The upper 16 bits are the major and the lower 16 the minor version: 0x00020005 gives 2 +
        // 5 / 1000 = 2.005, and 0x00020096 gives 2.15.
        const uint32_t major = hw.firmwareVersion >> 16;
        const uint32_t minor = hw.firmwareVersion & 0xFFFF;
        info->firmwareVersion = static_cast<float>(major) + static_cast<float>(minor) / 1000.0f;
    }
    info->serialNumber = hw.boardInfo.serialNumber;
    info->revision = hw.boardInfo.revision;
    info->memorySize = hw.boardInfo.memorySize;
    // The link count comes from the grabber's record, not from the hardware answer just read.
    info->links = record.maxAvailableLinks;
    info->pciGeneration = hw.pcieLinkSpeed;
    info->pciLanes = hw.pcieLinkWidth;
    info->temperature = hw.temperature;
    // The position of each word is what callers index by, so the order must stay as it is.
    const uint32_t words[6] = {hw.newVersionMajor,  hw.newVersionMinor,     hw.newVersionThird,
                               hw.newVersionFourth, hw.newVersionTimestamp, hw.versionRegister5018};
    for (int i = 0; i < 6; ++i) info->firmwareInfo[i] = words[i];
    info->externalMemorySize = hw.memorySize;
    return FGSTATUS_OK;
}

FGSTATUS set_xml_hardware_info(FGHANDLE handle) {
    FG_HANDLE_INFO* record = GrabberInfoOpenGrabber(handle);
    if (record == nullptr) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    // The stored information is published as it stands, without asking the hardware again; the
    // temperature, for example, is the one of the last fill.
    const _fg_info& info = record->info;
    VNFG_Device& device = *record->device;
    SetGrabberValueFloat(handle, "FirmwareVersion", static_cast<double>(info.firmwareVersion), true);
    SetGrabberValueInt(handle, "SerialNumber", info.serialNumber, true);
    // The serial number is published twice, as an integer above and as text here.
    SetGrabberValueString(handle, "DeviceSerialNumber", std::to_string(info.serialNumber).c_str(), true);
    SetGrabberValueInt(handle, "DeviceRevision", info.revision, true);
    SetGrabberValueInt(handle, "DeviceMemorySize", info.memorySize, true);
    SetGrabberValueInt(handle, "DeviceExternalMemorySize", info.externalMemorySize, true);
    SetGrabberValueInt(handle, "MaxLinks", record->maxAvailableLinks, true);
    SetGrabberValueInt(handle, "DeviceTemperature", info.temperature, true);
    SetGrabberValueInt(handle, "DevicePciLanes", info.pciLanes, true);
    SetGrabberValueInt(handle, "DevicePciGeneration", info.pciGeneration, true);
    // The link the board is built for: a slot that gives it less (or more)
    // is reported when the grabber opens.
    SetGrabberValueInt(handle, "DevicePciGenerationMin", device.HardwareInfo().pcieMaxLinkSpeed, true);
    SetGrabberValueInt(handle, "DevicePciLanesMin", device.HardwareInfo().pcieMaxLinkWidth, true);
    // GetInfo does not write this count, so it must have been set in the record by other means
    // before this point.
    SetGrabberValueInt(handle, "MaxCameras", info.maxCameras, true);
    SetGrabberValueInt(handle, "DevicePhysicalLinksMax", device.HardwareInfo().boardInfo.maxPhysicalLinks, true);
    SetGrabberValueInt(handle, "DeviceStreamsMax", device.GetMaxAvailableStreams(), true);

    const uint32_t generation = VNHW_GetDeviceGeneration(record->hwHandle);
    // The virtual flag is tested first, so a virtual device gets its own thresholds whatever
    // generation it reports.
    const ThresholdKeys& keys = device.DeviceInfo().isVirtual != 0 ? kVirtualDevice
                                : generation == kGeneration2       ? kGeneration2Board
                                                                   : kGeneration1Board;
    // Listed in the same order as kThresholdFeatures and the defaults, which the loop below relies
    // on.
    const char* const settingKeys[4] = {keys.exitWarning, keys.warning, keys.exitCritical, keys.critical};
    for (int i = 0; i < 4; ++i)
        SetGrabberValueInt(handle, kThresholdFeatures[i], ReadThreshold(settingKeys[i], keys.defaults[i]), true);
    return device.set_xml_hardware_info();
}

void GetSoftwareCapabilities(FG_HANDLE_INFO& record, uint64_t* bits) {
    // A null pointer is accepted and does nothing. Otherwise bits are only added, so the caller
    // must start from a defined value, such as 0.
    if (bits == nullptr) return;
    VNHWINFO hw;
    VNHW_GetInfo(record.hwHandle, &hw);
    // At most one protocol bit is added; a protocol not listed adds none.
    switch (hw.communicationProtocol) {
    case LINK_TYPE_CLHS: *bits |= SW_CAPABILITY_CLHS; break;
    case LINK_TYPE_COAXPRESS: *bits |= SW_CAPABILITY_COAXPRESS; break;
    case LINK_TYPE_10GIGE: *bits |= SW_CAPABILITY_10GIGE; break;
    default: break;
    }
    // Only the lowest bit of the value counts: 3 reports a fan, 2 does not.
    if ((hw.fanFormula & 1u) != 0) *bits |= SW_CAPABILITY_FAN;
    if (record.device && record.device->SoftwareCapable()) *bits |= SW_CAPABILITY_LINK_DEVICE;
    // This bit depends on the library's custom parameters and not on the board or the record.
    if (CustomGenICamParameters().count("Deinterlacing") != 0) *bits |= SW_CAPABILITY_DEINTERLACING;
}
