// VNFG_LoadCameraConfiguration: the two descriptions of a camera that the
// board itself presents. The primary node map holds the simulator's own
// camera description (renamed to the emulated CoaXPress revision), the
// second the user's description of the camera to emulate, which is also
// stored in the board for the remote grabber to fetch. Both maps get the
// simulator's port (or the virtual camera's), the board's capabilities
// become camera features, and the trigger, line and timer features are
// mapped onto board registers.

#include <cstring>
#include <string>
#include <utility>

#include "VNFGLibCamera.h"
#include "VNFGLibParameters.h"
#include "VNLoadFile.h"
#include "VNSettings.h"
#include "core/FGLibLogger.h"
#include "core/LibraryCall.h"
#include "parameters/FeatureAddresses.h"
#include "parameters/GrabberValues.h"
#include "parameters/ParameterExtensions.h"
#include "parameters/VN_NodeContext.h"
#include "parameters/XmlLoad.h"
#include "parameters/XmlSources.h"
#include "ports/Bar0BasedReflector32.h"
#include "ports/VN_GenApi_Transport.h"
#include "ports/VN_GenApi_Transport_VirtualCamera.h"
#include "records/CameraHandleCheck.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"
#include "simulator/TessaroAddresses.h"
#include "simulator/VNFG_Tessaro_Device.h"
#include "simulator/VN_GenApi_Transport_Tessaro.h"
#include "VNFGLibSimulator.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

using namespace Tessaro;

namespace {

// The major number sits in the upper 16 bits and the minor in the lower, so 0x10001 is 1.1 and
// plain comparison orders the revisions.
constexpr uint32_t kRevision10 = 0x10000;
constexpr uint32_t kRevision11 = 0x10001;
constexpr uint32_t kRevision20 = 0x20000;
constexpr uint32_t kCsrTwelveG = 1u << 2;

// A feature's name in revision 1.0 beside its name from 1.1 on. The pairs are applied as substring
// replacements, so an early pair also changes longer names: LinkConfig already turns
// LinkConfigDefault into ConnectionConfigDefault, and the LinkConfigDefault pair then finds
// nothing left to do.
struct FeatureNames {
    const char* v10;
    const char* v11;
};
// In the order the description is rewritten.
const FeatureNames kRenames[] = {
    {"LinkReset", "ConnectionReset"},
    {"LinkConfig", "ConnectionConfig"},
    {"LinkConfigDefault", "ConnectionConfigDefault"},
    {"MasterHostLinkID", "MasterHostConnectionID"},
    {"ControlPacketDataSize", "ControlPacketSizeMax"},
    {"StreamPacketDataSize", "StreamPacketSizeMax"},
    {"DeviceLinkID", "DeviceConnectionID"},
};

// Pairs a feature with a register. What the address means depends on the table: an offset for a
// Bar0BasedReflector32 in the first two, a bootstrap register of the simulated camera in
// kFeatureAddressRegisters.
struct BoardRegister {
    const char* feature;
    uint32_t address;
};
const BoardRegister kBoardRegisters[] = {
    {"SimulationTriggerActivation", 0x40},
    {"SimulationTriggerSoftware", 0x44},
    {"SimulationTriggerSource", 0x48},
    {"SimulationTriggerMode", 0x4C},
    {"SimulationTriggerDelay", 0x50},
    {"SimulationTriggerFilter", 0x54},
    {"SimulationTriggerEventMode", 0x58},
    {"LineSelector", 0x00},
    {"LineSource", 0x88},
    {"LineStatus", 0x8C},
    {"LineInverter", 0x84},
    {"LineMode", 0x80},
    {"LineFormat", 0x90},
    {"TimerSelector", 0x08},
    {"TimerDelay", 0xC4},
    {"TimerDuration", 0xC8},
    {"TimerActivation", 0xD4},
    {"TimerOutputInverter", 0xCC},
    {"TimerTriggerSource", 0xC0},
    {"TimerTriggerSoftware", 0xD0},
    {"TimerReset", 0xD8},
    {"TimerEventMode", 0xDC},
};
// On boards with software bootstrap registers but no software command
// controller, three features live in board registers.
const BoardRegister kLinkRegisters[] = {
    {"LowSpeedTimeout", 0x180024}, {"HeartbeatPeriod", 0x18001C}, {"LinkDiscovery", 0x18000C}};

// The bootstrap registers that hold the addresses of features.
const BoardRegister kFeatureAddressRegisters[] = {
    {"Width", 0x3000},           {"Height", 0x3004},      {"AcquisitionMode", 0x3008},   {"AcquisitionStart", 0x300C},
    {"AcquisitionStop", 0x3010}, {"PixelFormat", 0x3014}, {"DeviceTapGeometry", 0x3018}, {"Image1StreamID", 0x301C},
};

uint32_t SimConfigConfSetting(const char* key, uint32_t defaultValue, const char* description = nullptr) {
    // Starts at the default, so the caller gets a defined value even if the lookup leaves it
    // untouched.
    uint32_t value = defaultValue;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, key, value, defaultValue, true,
                              description);
    return value;
}

// Replaces every occurrence, also inside longer words. The search resumes behind the inserted
// text, so a replacement that contains the searched text does not loop. The searched text must not
// be empty, since that would match at every position without end.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Logs the failure and hands the status back, so that an exit can do both in one return statement.
FGSTATUS SimConfigExit(const char* name, FGSTATUS status) {
    VNFG_LOG_EXIT_ERROR(name, status);
    return status;
}

// Register address and command value of a feature; false when unknown.
bool FeatureRegister(VN_NODES& nodes, const char* name, int32_t* address, int32_t* value) {
    // Both outputs are written only once an address is known; on false they keep what the caller
    // had in them. A feature with an address but no command value yields -1 as its value.
    GenicamParameterProperties properties;
    if (GetParameterProperties(nodes, name, &properties, nullptr) != FGSTATUS_OK) return false;
    if ((properties.flags & PARAMETER_PROPERTIES_ADDRESS) == 0) return false;
    *address = static_cast<int32_t>(properties.address);
    if (value != nullptr)
        *value =
            (properties.flags & PARAMETER_PROPERTIES_COMMAND_VALUE) != 0 ? static_cast<int32_t>(properties.value) : -1;
    return true;
}

// Discards both node maps and puts empty ones in their place, each with a fresh history. A caller
// that wants to keep the old primary history has to move it out first.
void NewNodeMaps(VN_NODES& nodes) {
    nodes.ReleaseAll();
    nodes.secondary.reset(new GenApi::CNodeMapRef("Device"));
    nodes.secondaryHistory.reset(new VORN::NodesHistory);
    nodes.primary.reset(new GenApi::CNodeMapRef("Device"));
    nodes.primaryHistory.reset(new VORN::NodesHistory);
}

// These two adapters give the bootstrap register calls the form that set_transport_interfaces
// takes, and pass the result through unchanged.
uint32_t PortRead(unsigned handle, unsigned address, void* buffer, unsigned length) {
    return VNCS_ReadBootstrapRegs(handle, address, buffer, length);
}
uint32_t PortWrite(unsigned handle, unsigned address, const void* data, unsigned length) {
    return VNCS_WriteBootstrapRegs(handle, address, data, length);
}

}  // namespace

// Loads the user's description before the simulator's own, because the user's text can still raise
// the revision from 1.0 to 1.1, and the revision decides the feature names in the simulator's
// description. The board, the port and the feature values follow once both maps are filled, since
// they work on the finished maps. A failed load leaves loadedXmlPath empty, so the next call
// starts over.
FGSTATUS VNFG_LoadCameraConfiguration(CAMHANDLE camHandle, const char* xmlFilePath, const char* valuesFilePath) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    VNLOG_SCOPE_MSG(scope, "camHandle: 0x%X, xmlFilePath: '%s', valuesFilePath: '%s'", camHandle,
                    xmlFilePath != nullptr ? xmlFilePath : "<null>",
                    valuesFilePath != nullptr ? valuesFilePath : "<null>");
    CheckedCamera checked;
    if (CheckCamera(camHandle, &checked) != FGSTATUS_OK || !checked.grabber->device)
        return SimConfigExit("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
    FG_CAMERA_INTERNAL_INFO& camera = *checked.camera;
    FG_HANDLE_INFO& grabber = *checked.grabber;
    // Refused before anything is touched, so an input camera keeps the maps it has.
    if (camera.info.outputCamera == 0) {
        VNLOG(Poco::Message::PRIO_WARNING,
              "Returning FGSTATUS_FEATURE_NOT_IMPLEMENTED, Overriding XML is not supported for input cameras, use "
              "CameraOpen parameter");
        return FGSTATUS_FEATURE_NOT_IMPLEMENTED;
    }
    // The board facts come from a simulator board only; elsewhere they count
    // as 0.
    auto* simulator = dynamic_cast<VNFG_Tessaro_Device*>(grabber.device.get());
    const uint32_t csr = simulator != nullptr ? simulator->CsrCapabilities() : 0;
    const uint32_t sequencer = simulator != nullptr ? simulator->SequencerCapabilities() : 0;
    const bool pocxp = simulator != nullptr && simulator->IsPoCxpSupported();
    const bool softwareCommands = simulator != nullptr && simulator->HasSoftwareCommandController();

    // A null path and an empty one mean the same: no user description, only the simulator's own.
    const std::string path = xmlFilePath != nullptr ? xmlFilePath : "";
    // loadedXmlPath without a value differs from an empty string, so a camera that has not
    // completed a load gets past this even with no path. Only the path text is compared: a file
    // edited in place under the same path is not read again.
    if (camera.opened && path == camera.loadedXmlPath) {
        VNLOG(Poco::Message::PRIO_INFORMATION, "Returning FGSTATUS_OK, Same XML is already loaded");
        return FGSTATUS_OK;
    }
    // The camera's monitor reads its features: it rests while the node maps
    // are rebuilt.
    const bool monitored = simulator != nullptr && simulator->MonitoredCamera() == camHandle;
    if (monitored) simulator->StopTessaroCameraMonitoring(camHandle);
    // The destructor restarts monitoring on every return from here on, the failing ones included.
    // A null device means that nothing was stopped, so nothing is started.
    struct MonitorRestart {
        VNFG_Tessaro_Device* device;
        CAMHANDLE camera;
        ~MonitorRestart() {
            if (device != nullptr) device->StartTessaroCameraMonitoring(camera);
        }
    } restart{monitored ? simulator : nullptr, camHandle};
    // Taken out before NewNodeMaps would destroy it, and put back once the primary map is loaded.
    std::unique_ptr<VORN::NodesHistory> history = std::move(camera.nodes.primaryHistory);
    // From here the old maps are gone: until this load completes nothing
    // counts as loaded, so that after a failure any load rebuilds them.
    camera.loadedXmlPath.reset();
    NewNodeMaps(camera.nodes);

    uint32_t revision;
    // Without the software bootstrap flag, which includes every grabber that is not a simulator,
    // the revision comes from the settings and defaults to 1.0. With the flag it is 2.0, unless
    // the suppress setting is not 0, which gives 1.0.
    if ((csr & CSR_SOFTWARE_BOOTSTRAP) == 0)
        revision = SimConfigConfSetting("TessaroCoaXPressRevision", kRevision10);
    else
        revision =
            SimConfigConfSetting("TessaroSuppressRevision20", 0,
                                 "set to 1 to suppress CXP 2.0 implementation and revert to legacy to 1.0 (switches to "
                                 "1.1 if user-loaded XML contains 'ConnectionConfig' instead of 'LinkConfig')") != 0
                ? kRevision10
                : kRevision20;

    // Declared outside the block because the text is needed again when the description for the
    // board is chosen.
    std::string userXml;
    if (!path.empty()) {
        Load_File_As_String(path, &userXml);
        uint8_t zipped = 0;
        ValidateXmlFilePath(path, &zipped);
        const FGSTATUS loaded =
            PerformXmlLoad(camHandle, *camera.nodes.secondary, userXml, nullptr, zipped, XmlOrigin::File);
        if (loaded != FGSTATUS_OK) return SimConfigExit("_status", loaded);
        // Only 1.0 is raised; 2.0 stays 2.0 whatever names the file uses. A file that mentions
        // ConnectionConfig is written with the later names, so the simulator's own description has
        // to use them too.
        if (revision == kRevision10 && userXml.find("ConnectionConfig") != std::string::npos) {
            SetCameraValueInt(camHandle, "VersionUsed", kRevision11, true);
            revision = kRevision11;
        }
    }
    // The names follow the revision of this load: the simulator's own
    // description is renamed afresh from its file, so a later load of a
    // lower revision does not keep the names of an earlier one.
    std::string content;
    // The stored text serves as the source in three cases: no simulator board, no file path, or a
    // file that cannot be read, which shows as a negative status. Otherwise the text is fresh from
    // the file, and the origin handed to PerformXmlLoad has to say so.
    if (simulator == nullptr || camera.xmlPath.empty() ||
        static_cast<int32_t>(Load_File_As_String(camera.xmlPath, &content)) < 0)
        content = camera.xmlContent;
    else
        camera.xmlOrigin = XmlOrigin::File;
    // Revisions 1.1 and 2.0 share the later names; at 1.0 the text stays as it was read.
    if (revision > kRevision10)
        for (const FeatureNames& names : kRenames) content = ReplaceAll(std::move(content), names.v10, names.v11);
    camera.xmlContent = std::move(content);
    const FGSTATUS own =
        PerformXmlLoad(camHandle, *camera.nodes.primary, camera.xmlContent, nullptr, 0, camera.xmlOrigin);
    if (own != FGSTATUS_OK) return SimConfigExit("_status", own);
    // Replaces the fresh history of the new map with the one saved above; if the camera had none,
    // the fresh one stays.
    if (history) camera.nodes.primaryHistory = std::move(history);

    // The board gets the user's description when one was given and has content, otherwise the
    // simulator's own. This is a reference to one of the two strings, so neither may change before
    // the call below.
    const std::string& board = !path.empty() && !userXml.empty() ? userXml : camera.xmlContent;
    if (grabber.device->LoadCameraXMLToHardware(camHandle, board) != 0) {
        VNLOG(Poco::Message::PRIO_ERROR, "Returning FGSTATUS_UNKNOWN_ERROR, Couldn't load XML to hardware");
        return FGSTATUS_UNKNOWN_ERROR;
    }

    std::shared_ptr<VN_GenApi_Transport_Abstract> port;
    // The virtual camera is tested first, so it gets its own port even on a simulator board.
    if (camera.info.virtualCamera == 1) {
        port = std::make_shared<VN_GenApi_Transport_VirtualCamera>(camHandle);
    } else if (simulator != nullptr) {
        // Held by its concrete type until the register functions are set, then stored through the
        // common base.
        std::shared_ptr<VN_GenApi_Transport_Tessaro> ownPort = simulator->CreateRegistersTransport(
            MakeGrabberHandle(static_cast<uint32_t>(simulator->GrabberIndex())), simulator->HardwareHandle());
        ownPort->set_transport_interfaces(PortRead, PortWrite);
        port = ownPort;
    } else {
        port = std::make_shared<VN_GenApi_Transport>(camHandle, nullptr);
    }
    // The camera shares ownership, so the port outlives this call and remains there for the node
    // maps connected to it.
    camera.port = port;
    if (!camera.nodes._Connect(port, "Device")) VNLOG(Poco::Message::PRIO_ERROR, "Failed connecting port to device");
    camera.opened = true;

    // Read once per process: a later change of the setting has no effect until the process
    // restarts.
    static const bool debugVisible = [] {
        bool visible = false;
        VNSettings::Get<bool>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG, "XML_Parameters.DebugVisible", visible,
                              false, true, nullptr);
        return visible;
    }();
    if (debugVisible)
        for (const char* name : {"CoaXPress_Revision_2_0_IsImplemented", "NewSequencer_IsImplemented",
                                 "TwelveG_IsImplemented", "PoCXP_IsImplemented", "PoCXP_All"})
            if (GenApi::INode* node = camera.nodes._GetNode(name)) node->ImposeVisibility(GenApi::Guru);
    // The flags repeat the board facts gathered at the start. On a grabber that is not a simulator
    // those facts are 0, so the sequencer, TwelveG, PoCXP and software command flags all become 0.
    SetCameraValueInt(camHandle, "IsImplementedAllBits", 0, true);
    // True from major number 2 on: 0x20000 gives 1, while 0x10001 gives 0.
    SetCameraValueInt(camHandle, "CoaXPress_Revision_2_0_IsImplemented", revision > 0x1FFFF ? 1 : 0, true);
    SetCameraValueInt(camHandle, "NewSequencer_IsImplemented", sequencer & 1, true);
    SetCameraValueInt(camHandle, "TwelveG_IsImplemented", (csr & kCsrTwelveG) != 0 ? 1 : 0, true);
    SetCameraValueInt(camHandle, "PoCXP_IsImplemented", pocxp ? 1 : 0, true);
    SetCameraValueInt(camHandle, "SoftwareCommands_IsImplemented", softwareCommands ? 1 : 0, true);
    VNFG_GetCameraConfigurationParameterDefinitions(camHandle);

    // Everything other than exactly 1.0 counts as 1.1 here, so at revision 0x20000 the 1.0 flag is
    // 0 and the flags for 1.1 and 2.0 are both 1.
    const bool v10 = revision == kRevision10;
    SetCameraValueInt(camHandle, "CoaXPress_Revision_1_0_IsImplemented", v10 ? 1 : 0, true);
    SetCameraValueInt(camHandle, "CoaXPress_Revision_1_1_IsImplemented", v10 ? 0 : 1, true);
    // These names have to agree with kRenames, because other code looks features up through them;
    // check_bandwidth_utilization, for one, reads the link configuration by linkConfigName. A pair
    // changed in one place must be changed in the other.
    camera.linkResetName = v10 ? "LinkReset" : "ConnectionReset";
    camera.linkConfigName = v10 ? "LinkConfig" : "ConnectionConfig";
    camera.linkConfigDefaultName = v10 ? "LinkConfigDefault" : "ConnectionConfigDefault";
    camera.masterHostLinkIdName = v10 ? "MasterHostLinkID" : "MasterHostConnectionID";
    camera.controlPacketDataSizeName = v10 ? "ControlPacketDataSize" : "ControlPacketSizeMax";
    camera.streamPacketDataSizeName = v10 ? "StreamPacketDataSize" : "StreamPacketSizeMax";
    SetCameraValueInt(camHandle, "Revision", revision, true);
    SetCameraValueInt(camHandle, "IsTessaroSide", 1, true);
    SetCameraValueInt(camHandle, "VersionsSupported", revision < kRevision20 ? 3 : 7, true);
    SetCameraValueInt(camHandle, "VersionUsed", revision < kRevision20 ? kRevision10 : kRevision11, true);

    // The reflectors need the hardware handle of a simulator board, so on other grabbers these
    // features keep the addresses from the description.
    if (simulator != nullptr) {
        const VNHWHANDLE hw = simulator->HardwareHandle();
        for (const BoardRegister& entry : kBoardRegisters)
            InstallParameterAddressReflector(camHandle, entry.feature, new Bar0BasedReflector32(hw, entry.address));
        if ((csr & CSR_SOFTWARE_BOOTSTRAP) != 0 && !softwareCommands)
            for (const BoardRegister& entry : kLinkRegisters)
                InstallParameterAddressReflector(camHandle, entry.feature, new Bar0BasedReflector32(hw, entry.address));
        if (pocxp) InstallParameterAddressReflector(camHandle, "PoCXP_All", new PoCXPControllerReflector(hw, 0));
    }

    // The addresses come out of the node maps, so these lookups have to follow both loads. They
    // are kept in the camera record together with the start and stop command values.
    FeatureRegister(camera.nodes, "AcquisitionStart", &camera.acquisitionStartAddress, &camera.acquisitionStartValue);
    VNLOG(Poco::Message::PRIO_INFORMATION, "AcquisitionStartAddr: 0x%X, value: 0x%X", camera.acquisitionStartAddress,
          camera.acquisitionStartValue);
    FeatureRegister(camera.nodes, "AcquisitionStop", &camera.acquisitionStopAddress, &camera.acquisitionStopValue);
    VNLOG(Poco::Message::PRIO_INFORMATION, "AcquisitionStopAddr: 0x%X, value: 0x%X", camera.acquisitionStopAddress,
          camera.acquisitionStopValue);
    FeatureRegister(camera.nodes, "Vod", &camera.vodAddress, nullptr);
    VNLOG(Poco::Message::PRIO_INFORMATION, "VodAddr: 0x%X", camera.vodAddress);
    FeatureRegister(camera.nodes, "PreEmphasis", &camera.preEmphasisAddress, nullptr);
    VNLOG(Poco::Message::PRIO_INFORMATION, "PreEmphasisAddr: 0x%X", camera.preEmphasisAddress);

    // The bootstrap registers of CoaXPress 1.1 and later that point at
    // features, written into the simulated camera itself.
    if (revision > kRevision10 && simulator != nullptr) {
        for (const BoardRegister& entry : kFeatureAddressRegisters) {
            int32_t address = 0;
            // A feature that is missing or has no address is written as 0, so the register does
            // not keep the address from an earlier description.
            if (!FeatureRegister(camera.nodes, entry.feature, &address, nullptr)) address = 0;
            // Bootstrap registers are big-endian: address 0x00010004 becomes 0x04000100, which
            // little-endian memory holds as the bytes 00 01 00 04.
            const uint32_t big = Swap32(static_cast<uint32_t>(address));
            simulator->WriteBootstrapRegs(0, entry.address, &big, sizeof big);
        }
    }
    grabber.device->SetGenICamDefaultValues(camHandle);
    VNLOG(Poco::Message::PRIO_INFORMATION, "System Capabilities OF CAMERA as GenICam parameter is: 0x%lX",
          static_cast<unsigned long>(VNFG_GetCameraValueInt(camHandle, "FW_System_Capable_AllBits")));
    port->SyncHardwareAndLogicalAddresses();
    // Set last, because this value is what lets the next call with the same path return early; set
    // any sooner, it could mark an unfinished load as complete.
    camera.loadedXmlPath = path;
    VNLOG(Poco::Message::PRIO_INFORMATION, "Returning success FGSTATUS_OK (0x%X)", FGSTATUS_OK);
    return FGSTATUS_OK;
}
