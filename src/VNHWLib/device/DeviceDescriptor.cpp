/*
 * Finds, parses and checks the JSON descriptor of an open board and builds the controllers of its
 * device record from it. The file name comes from the product id and a suffix selected by
 * capability bits. The parsed document stays in the record, and a fragment of the board's own may
 * replace parts of it. The system controller must exist beforehand and takes the "Device" section
 * first; the later steps ask it which capabilities and protocol the board has. A fatal failure
 * returns its status and leaves the record as filled so far.
 */
#include "DeviceDescriptor.h"

#include <cstdio>
#include <memory>

#include "CommandController.h"
#include "DDRController.h"
#include "DescriptorMember.h"
#include "DescriptorSections.h"
#include "FanController.h"
#include "SystemController.h"
#include "TranscieverReconfigControllerAltera.h"
#include "VNHWEmbeddedDescriptor.h"
#include "VNHWFrame.h"
#include "VNHWRegisters.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "VNLoadFile.h"
#include "VNLogger.h"
#include "VNModulePath.h"
#include "VNSettings.h"

VNLOGGER_BIND_FILE();

namespace {

constexpr size_t kPathCapacity = 4096;
const char* const kBuildPlatform = "ubuntu20";

// The grabber's CSR feature word (system capability "FgCSR").
constexpr uint64_t kCxpFeatureWordAddress = 0x401014;
constexpr uint64_t kClhsFeatureWordAddress = 0x404014;
constexpr uint32_t kFeaturePulseMessageBlock = 1u << 0;
constexpr uint32_t kFeatureTransceiverReconfiguration = 1u << 2;
// A feature word with this value counts as no features at all. Its last digit, 0xE, has bit 2 set,
// so taken literally it would switch on transceiver reconfiguration.
constexpr uint32_t kNotImplementedMarker = 0xDEADFACE;
constexpr uint32_t kImgprocCustomisation = 1u << 3;
// Upper bound of the revisions that count as specified: 0xFFFFFFFE still does, 0xFFFFFFFF does
// not.
constexpr uint64_t kNoMinimumRevision = 0xFFFFFFFEull;

// Cuts the module's path at its last slash, so "/opt/vn/libhw.so" gives "/opt/vn". A module
// directly under the root gives an empty folder, which works because the caller adds a slash
// before the file name.
std::string ModuleFolder() {
    const std::string path = get_this_path();
    VNLOG(Poco::Message::PRIO_DEBUG, "currentModuleFullPath: '%s'", path.c_str());
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(0, slash);
}

// Returns false, with the parser's messages in errors, when the text is not valid JSON. True does
// not promise an object: an array is also accepted as a whole document, so the caller has to test
// the type.
bool ParseDescriptorText(const std::string& text, Json::Value& root, std::string& errors) {
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    builder["collectComments"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    return reader->parse(text.data(), text.data() + text.size(), &root, &errors);
}

// Debug setting that lets a descriptor of another format version through. The default 0 keeps the
// check strict; a non-zero value turns the mismatch into a warning.
uint32_t AllowVersionMismatch() {
    char description[256];
    std::snprintf(description, sizeof(description),
                  "Suppress error \"File version\" must be defined and equal %d in descriptor file",
                  VNHW_DESCRIPTOR_FILE_VERSION);
    uint32_t allow = 0;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG, "VNHWLib.AllowJsonVersionMismatch", allow,
                              0, true, description);
    return allow;
}

// One capability-register member of "Device": a BAR (integer) or an address
// ("0x..." text); absent keeps the default, another type is an error.
bool ReadCapabilityMember(const Json::Value& device, const char* name, bool hex, uint32_t defaultValue, uint32_t& out) {
    const Json::Value& member = DescriptorMember::Member(device, name);
    // Set before the checks, so out holds the default for an absent member and for one of the
    // wrong type.
    out = defaultValue;
    if (member.isNull()) return true;
    if (hex ? !member.isString() : !DescriptorMember::IsInteger(member)) {
        VNLOG(Poco::Message::PRIO_ERROR, "\"Device\"::\"%s\" must be %s", name,
              hex ? "a \"0x...\" string" : "an integer");
        return false;
    }
    out = hex ? HexString2Uint32(member.asString()) : member.asUInt();
    return true;
}

bool ReadCapabilityRegisters(VNHW_HANDLE_STRUCT& record, const Json::Value& device) {
    uint32_t ioFeatures = 0;
    // The single & evaluates every call even after one has failed, so each member is set and each
    // wrong type is logged in one pass. With && the members after the first error would keep their
    // old values.
    const bool ok =
        ReadCapabilityMember(device, "dma_capabilities_bar", false, 2, record.dma_capabilities_bar) &
        ReadCapabilityMember(device, "dma_capabilities_base", true, 0x8018, record.dma_capabilities_base) &
        ReadCapabilityMember(device, "imgproc_capabilities_bar", false, 0, record.imgproc_capabilities_bar) &
        ReadCapabilityMember(device, "imgproc_capabilities_base", true, 0x500070, record.imgproc_capabilities_base) &
        ReadCapabilityMember(device, "io_capabilities_bar", false, 0, record.io_capabilities_bar) &
        ReadCapabilityMember(device, "io_capabilities_base", true, 0x38, record.io_capabilities_base) &
        ReadCapabilityMember(device, "io_features_base", true, 0x3C, record.io_features_base) &
        ReadCapabilityMember(device, "io_features_value", true, 0x28004444, ioFeatures);
    record.ioFeatures = ioFeatures;
    return ok;
}

// Step 8: the power-monitoring I2C master of a board that monitors camera
// power over I2C.
VNHWSTATUS LoadPowerMonitoring(VNHW_HANDLE_STRUCT& record, const Json::Value& root) {
    SystemController& system = *record.systemController;
    if (!system.IsHardwareCapableI2C_PowerMonitoring()) return HW_OK;
    const Json::Value& section = root["PoCXP_Monitoring"];
    if (!section.isNull()) {
        const VNHWSTATUS status = LoadDeviceJSON_PoCXP_Monitoring(record, section);
        if (status != HW_OK) return status;
    }
    // An absent section is accepted only while no minimum monitor revision is specified. With a
    // revision such as 3 and no controller index in the record, the load ends here.
    if (record.pocxpI2CControllerIndex == VNHW_HANDLE_STRUCT::kNoPoCXPI2CController &&
        system.GetPoCXP_I2CMonitor_MinRev() <= kNoMinimumRevision) {
        VNLOG(Poco::Message::PRIO_ERROR,
              "\"pocxp_i2c_monitor_min_rev\" specified but \"PoCXP_Monitoring\"::\"I2CController\" not found in JSON");
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error HW_WRONG_PARAMETER (0x%X)", HW_WRONG_PARAMETER);
        return HW_WRONG_PARAMETER;
    }
    return HW_OK;
}

// Gives 0, meaning no optional features, for a board without the FgCSR capability, a protocol
// other than CoaXPress or CLHS, a failed read and the not-implemented marker. The caller can
// therefore test bits without a separate status.
uint32_t ReadGrabberFeatureWord(VNHW_HANDLE_STRUCT& record) {
    const SystemController& system = *record.systemController;
    if (!system.HasCapability(SYSTEM_CAPABILITY_FgCSR)) return 0;
    uint64_t address = 0;
    if (system.Protocol() == VORN::CoaXPress)
        address = kCxpFeatureWordAddress;
    else if (system.Protocol() == VORN::CLHS)
        address = kClhsFeatureWordAddress;
    else
        return 0;
    uint32_t word = 0;
    if (VNHW_RegisterRead_blockEx(VNHWHANDLE(record.handle), 0, address, &word, sizeof(word)) != HW_OK) return 0;
    return word == kNotImplementedMarker ? 0 : word;
}

void LoadBoardControllers(VNHW_HANDLE_STRUCT& record, const Json::Value& root) {
    SystemController& system = *record.systemController;
    if (system.HasCapability(SYSTEM_CAPABILITY_FanController))
        record.fanController = FanController::CreateInstance(record, root["FanController"]);

    record.ddrController = DDRController::CreateInstance(record, root["DDR_Monitoring"]);
    if (record.ddrController) record.ddrController->Init();

    const Json::Value& transceiver = root["TransceiverReconfigController"];
    // Needs both the capability and the section. With either missing the plain controller takes
    // its place, so transceiverController holds an object in both cases.
    if (system.HasCapability(SYSTEM_CAPABILITY_TransceiverReconfigBus) && !transceiver.isNull())
        record.transceiverController = std::make_shared<TranscieverReconfigControllerAltera>(record, transceiver);
    else
        record.transceiverController = std::make_shared<TranscieverReconfigController>(record);
}

// Builds the remaining controllers from their sections. Only "DmaChannels" and "Interrupts" can
// end the load, and a missing "Interrupts" section is accepted; failures reported by the other
// loaders are logged as warnings. root is const here, so an absent section reaches its loader as a
// JSON null.
VNHWSTATUS LoadSections(VNHW_HANDLE_STRUCT& record, const Json::Value& root) {
    SystemController& system = *record.systemController;

    VNHWSTATUS status = LoadDeviceJSON_DmaChannels(record, root["DmaChannels"]);
    if (status != HW_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "Returning error channelsLoadStatus (0x%X)", status);
        return status;
    }
    status = LoadDeviceJSON_Interrupts(record, root["Interrupts"]);
    if (status != HW_OK && status != HW_NO_PARAMETERS_SECTION) {
        VNLOG(Poco::Message::PRIO_ERROR, "Returning error interruptsLoadStatus (0x%X)", status);
        return status;
    }

    const Json::Value& i2c = root["I2CControllers"];
    if (!i2c.isNull()) {
        status = LoadDeviceJSON_I2C_controllers(record, i2c);
        if (status != HW_OK) VNLOG(Poco::Message::PRIO_WARNING, "I2C Controllers load result 0x%X", status);
    } else {
        VNLOG(Poco::Message::PRIO_WARNING, "\"I2CControllers\" section not found");
    }

    // Read once from the board; the pulse-message loader and the transceiver flag below use
    // different bits of it.
    const uint32_t feature = ReadGrabberFeatureWord(record);
    status = LoadDeviceJSON_PulseMessage_controller(record, root["PulseMessage"],
                                                    (feature & kFeaturePulseMessageBlock) != 0);
    if (status != HW_OK) VNLOG(Poco::Message::PRIO_WARNING, "PulseMessage Controller load result 0x%X", status);
    // The protocol test is needed because a CLHS board can return a feature word as well. The flag
    // is set here but not cleared.
    if (system.Protocol() == VORN::CoaXPress && (feature & kFeatureTransceiverReconfiguration))
        record.transceiverReconfiguration = true;

    status = LoadDeviceJSON_SpeedConfig_controller(record, root["SpeedConfig"],
                                                   system.HasCapability(SYSTEM_CAPABILITY_MacomController));
    if (status != HW_OK) VNLOG(Poco::Message::PRIO_WARNING, "SpeedConfig Controller load result 0x%X", status);

    status = LoadDeviceJSON_Temperature_controller(record, root["TemperatureController"]);
    if (status != HW_OK) VNLOG(Poco::Message::PRIO_WARNING, "Temperature Controller load result 0x%X", status);

    status = LoadDeviceJSON_HostIPController(record, system.HasCapability(SYSTEM_CAPABILITY_HostIPController),
                                             root["HostIPController"]);
    if (status != HW_OK) VNLOG(Poco::Message::PRIO_WARNING, "Host IP Controller load result 0x%X", status);

    // Taken before the capability override below, so the camera-access check at the end goes by
    // the same answer as this branch.
    const bool software = system.HasCapability(SYSTEM_CAPABILITY_SoftwareCommandController);
    VNLOG(Poco::Message::PRIO_INFORMATION, "Software Command Controller capability: %s", software ? "yes" : "no");
    if (software) {
        status = LoadDeviceJSON_CommandInterrupts(record, root["CommandInterrupts"]);
        if (status != HW_OK) VNLOG(Poco::Message::PRIO_WARNING, "Software Command Controller load result 0x%X", status);
    } else {
        record.InterruptSharing = 0;
    }

    status = LoadDeviceJSON_ArbiterController(record, system.HasCapability(SYSTEM_CAPABILITY_ArbiterConfigured),
                                              system.HasCapability(SYSTEM_CAPABILITY_ArbiterConfiguredPerChannel),
                                              root["ArbiterController"]);
    if (status != HW_OK) VNLOG(Poco::Message::PRIO_WARNING, "Arbiter Controller load result 0x%X", status);

    status = LoadDeviceJSON_DecoderController(record, system.HasCapability(SYSTEM_CAPABILITY_DecoderConfigured),
                                              root["DecoderController"]);
    if (status != HW_OK) VNLOG(Poco::Message::PRIO_WARNING, "Decoder Controller load result 0x%X", status);

    LoadBoardControllers(record, root);

    // Applied after the controllers are built, so a forced capability does not change which of
    // them this function created. The override has to come before SetEnabledFacilities, which then
    // runs on the overridden state.
    uint32_t forced = 0;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF,
                              "VNHWLib.ForcedSystemControllerCapabilities", forced, 0, true, nullptr);
    system.OverrideSytemCapabilities(forced);
    system.SetEnabledFacilities();

    // A board that announces the software command controller but has none in working state still
    // loads and loses only camera access. Clearing after SetEnabledFacilities gives this test the
    // last word.
    if (software && (!record.commandController || record.commandController->Status() != HW_OK))
        system.ClearEnabledFacility(SYSTEM_FACILITY_CAMERA_ACCESS);
    return HW_OK;
}

}  // namespace

// Lower-case hexadecimal without padding: 0x200 gives "VNHWLib_0x200" and 0xFACE0200 gives
// "VNHWLib_0xface0200". On a case-sensitive file system the descriptor files must match that.
std::string DeviceDescriptorBaseName(uint32_t productId) {
    char name[kPathCapacity];
    std::snprintf(name, sizeof(name), "VNHWLib_0x%x", productId);
    return name;
}

// Counts the customisations that apply and accepts one at most. OSR alone gives "_OSR", no bit
// gives an empty suffix, and DVX together with OSR counts 2 and is refused with *suffix unchanged.
// DVX and the image-processing bit share one row, so both together still count as 1 and give "_C".
// A null suffix pointer is allowed when just the check is wanted.
VNHWSTATUS DeviceDescriptorSuffix(uint64_t systemCapabilities, uint32_t imgprocCapabilities, std::string* suffix) {
    const bool rows[] = {
        (systemCapabilities & SYSTEM_CAPABILITY_DVX) != 0 || (imgprocCapabilities & kImgprocCustomisation) != 0,
        (systemCapabilities & SYSTEM_CAPABILITY_OSR) != 0,
        (systemCapabilities & SYSTEM_CAPABILITY_Minimal) != 0,
    };
    // Parallel to rows: entry i belongs to condition i. A new customisation needs both arrays and
    // the loop limit extended.
    const char* const suffixes[] = {"_C", "_OSR", "_M"};
    std::string chosen;
    int count = 0;
    for (size_t i = 0; i < 3; ++i) {
        if (!rows[i]) continue;
        chosen = suffixes[i];
        ++count;
    }
    if (count > 1) return HW_SYSTEM_CUSTOMIZATIONS;
    if (suffix != nullptr) *suffix = chosen;
    return HW_OK;
}

VNHWSTATUS LoadDeviceJSON(VNHW_HANDLE_STRUCT& record) { return LoadDeviceJSONFromFolder(record, ModuleFolder()); }

// The order matters: choose and parse the file, check its version, merge the embedded fragment,
// hand over "Device", then set up power monitoring, capability registers and the other sections.
// Nothing is rolled back, so after an error the record can hold some controllers and lack others.
VNHWSTATUS LoadDeviceJSONFromFolder(VNHW_HANDLE_STRUCT& record, const std::string& folder) {
    VNLOG_SCOPE(scope);
    if (!record.systemController) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR, "Returning error HW_DEVICE_NOT_OPEN (0x%X)",
                         HW_DEVICE_NOT_OPEN);
        return HW_DEVICE_NOT_OPEN;
    }
    SystemController& system = *record.systemController;

    std::string suffix;
    // Uses the capabilities as they stand before "Device" is read, because that section is inside
    // the file being looked for.
    if (DeviceDescriptorSuffix(system.SystemCapabilities(), record.imgprocCapabilities, &suffix) != HW_OK) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR,
                         "Returning HW_SYSTEM_CUSTOMIZATIONS, Multiple custom capabilities detected");
        return HW_SYSTEM_CUSTOMIZATIONS;
    }
    const std::string name = DeviceDescriptorBaseName(record.productId);
    // Product 0x200 with the OSR capability in folder "/opt/vn" gives
    // "/opt/vn/VNHWLib_0x200_OSR.json". There is no fallback to the name without suffix.
    const std::string path = folder + "/" + name + suffix + ".json";
    std::string text;
    if (path.size() >= kPathCapacity || Load_File_As_String(path, &text) != VN_LOADFILE_SUCCESS) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR,
                         "Returning HW_INVALID_JSON_FILE, Couldn't load device descriptor file '%s'", path.c_str());
        return HW_INVALID_JSON_FILE;
    }

    VNLOG(Poco::Message::PRIO_INFORMATION, "Parsing device descriptor file '%s'...", path.c_str());
    // Each load gets a new document, so a holder of the previous one keeps it intact. It is
    // attached before parsing, so a failed parse also replaces the old descriptor.
    record.descriptor = std::make_shared<Json::Value>();
    Json::Value& root = *record.descriptor;
    std::string errors;
    if (!ParseDescriptorText(text, root, errors)) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR,
                         "Returning HW_INVALID_JSON_FILE, Couldn't parse device descriptor file: '%s'", errors.c_str());
        return HW_INVALID_JSON_FILE;
    }
    // Looking up a member by name in an array or a plain value is an error in JsonCpp, so the type
    // is settled before the first lookup below.
    if (!root.isObject()) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR,
                         "Returning HW_INVALID_JSON_FILE, device descriptor file '%s' holds no JSON object",
                         path.c_str());
        return HW_INVALID_JSON_FILE;
    }

    const Json::Value& version = root["File version"];
    // The type is tested first because asInt64 does not convert text. The match is exact: 60305
    // and 60307 are both mismatches.
    if (!DescriptorMember::IsInteger(version) || version.asInt64() != VNHW_DESCRIPTOR_FILE_VERSION) {
        if (AllowVersionMismatch() == 0) {
            VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR,
                             "Returning HW_INVALID_JSON_FILE, \"File version\" must be defined and equal %d in file: "
                             "'%s' (built on %s)",
                             VNHW_DESCRIPTOR_FILE_VERSION, path.c_str(), kBuildPlatform);
            return HW_INVALID_JSON_FILE;
        }
        VNLOG(Poco::Message::PRIO_WARNING, "\"File version\" should be defined and equal %d in file '%s'",
              VNHW_DESCRIPTOR_FILE_VERSION, path.c_str());
    }

    // Bit 25 also announces the descriptor fragment kept in the board's flash.
    if (system.HasCapability(SYSTEM_CAPABILITY_GlobalInterrupsConfigured))
        ReadDeviceEmbeddedJSON(record, folder, name.c_str());

    // Looked up after the embedded fragment was read, since that may replace whole top-level
    // members. The fragment goes by the name without suffix, so one "VNHWLib_0x200_emb.json"
    // serves all customisations of product 0x200.
    const Json::Value& device = root["Device"];
    if (!device.isNull() && !device.isObject()) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR,
                         "Returning HW_INVALID_JSON_FILE, \"Device\" section of '%s' is not an object", path.c_str());
        return HW_INVALID_JSON_FILE;
    }
    VNHWSTATUS hwStatus = system.LoadDeviceJSON(device);
    if (hwStatus != HW_OK) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR,
                         "Returning hwStatus, Couldn't load device descriptor file: '%s'", path.c_str());
        return hwStatus;
    }

    const Json::Value& monitoring = root["PoCXP_Monitoring"];
    if (!monitoring.isNull() && !monitoring.isObject()) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR,
                         "Returning HW_INVALID_JSON_FILE, \"PoCXP_Monitoring\" section is not an object");
        return HW_INVALID_JSON_FILE;
    }
    hwStatus = LoadPowerMonitoring(record, root);
    if (hwStatus != HW_OK) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR, "Returning error hwStatus (0x%X)", hwStatus);
        return hwStatus;
    }

    if (!ReadCapabilityRegisters(record, device)) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR,
                         "Returning HW_INVALID_JSON_FILE, wrong type of a capability register in \"Device\" of '%s'",
                         path.c_str());
        return HW_INVALID_JSON_FILE;
    }

    hwStatus = LoadSections(record, root);
    if (hwStatus != HW_OK) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR, "Returning error result (0x%X)", hwStatus);
        return hwStatus;
    }
    VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_TRACE, "Returning success HW_OK (0x%X)", HW_OK);
    return HW_OK;
}

// *out must be a JSON null or an object: a null becomes an object through the assignment, and
// other members of an existing object stay. The byte is stored as a boolean, so 1 and 2 both give
// true.
VNHWSTATUS VNHWLib_GetInitParameters(Json::Value* out) {
    if (out == nullptr) return HW_WRONG_PARAMETER;
    (*out)["InterruptSharing"] = g_VNHWLib_InitParameters.InterruptSharing != 0;
    return HW_OK;
}

std::string WdLibraryNameForPublicDeviceID() {
    VNLOG_SCOPE(scope);
    const std::string name = "WdLibraryNameForLinux";
    VNLOG(Poco::Message::PRIO_INFORMATION, "WD Library name: '%s'", name.c_str());
    return name;
}
