// Opening a scanned camera: its links reserved on a shared board, its GenICam
// description chosen and loaded into new node maps, a register port, one walk
// of its features, its channel marked stopped, its initial configuration and
// its stored parameter values.

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

#include "GCException.h"
#include "VNFGLibBoardAccess.h"
#include "VNFGLibCamera.h"
#include "VNHWControllerAccess.h"
#include "VNLoadFile.h"
#include "cameras/CameraConfiguration.h"
#include "cameras/CameraSharing.h"
#include "cameras/SerialPortTracking.h"
#include "cameras/SharedCameraEntry.h"
#include "core/FGLibLogger.h"
#include "core/LibraryCall.h"
#include "ports/CameraLinkRules.h"
#include "core/LibraryInit.h"
#include "device/DemoGrabberProduct.h"
#include "device/DeviceFactory.h"
#include "device/VNFG_Device.h"
#include "parameters/ConfigurationValues.h"
#include "parameters/FeatureTraversal.h"
#include "parameters/GrabberValues.h"
#include "parameters/XmlLoad.h"
#include "parameters/XmlSources.h"
#include "ports/VN_GenApi_Transport.h"
#include "ports/VN_GenApi_Transport_VirtualCamera.h"
#include "records/CameraHandleCheck.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"
#include "streams/StreamControl.h"

// Turns a scanned camera record into an open one. VNFG_CameraOpen2 drives the sequence: it
// reserves the links, settles the description's path, loads the content into the record, lets the
// plug-in change it and builds the node maps from it. The helpers hand results on through the
// camera record (xmlPath, xmlContent, xmlZipped, xmlOrigin), so their order matters. A failure up
// to the node maps closes the record and gives the links back; the steps after that at most log a
// problem and leave the camera open. Boards of the camera-simulator class skip the path handling
// and load a camera configuration instead.
VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

// Bytes offered to the plug-in for a path, terminator included: 32768.
constexpr std::size_t kPluginPathCapacity = 0x8000;
constexpr int64_t kChannelStateStopped = 0x10;
constexpr uint32_t kBoardClassCameraSimulator = 1;

// Set for the life of the process once a camera of a camera-simulator board
// has been opened: from then on every open marks its camera's channel through
// the grabber parameter rather than the logical register.
std::atomic<bool> s_simulatorCameraOpened{false};

// Marks the camera's channel Stopped; whether the write passed.
bool MarkChannelStopped(FGHANDLE grabber, CAMHANDLE camera, uint32_t cameraIndex) {
    // The flag is set before this function runs in the same open, so even the first simulator
    // camera takes the parameter route. Cameras on other boards opened later in the process take
    // it too.
    if (s_simulatorCameraOpened.load())
        return SetGrabberValueInt(camera, "CameraChannelState", kChannelStateStopped, true) == FGSTATUS_OK;
    // The register is written as a full 8-byte value, so the 64-bit variable and `size` have to
    // stay in step.
    const uint64_t value = kChannelStateStopped;
    uint32_t size = sizeof value;
    return VNFG_GrabberWriteReg(grabber, Calculate_CAMERA_CHANNEL_STATE_ADDR(static_cast<int>(cameraIndex)), &value,
                                &size) == FGSTATUS_OK;
}

// Lets a unique_ptr own memory that must be released with free() and not with delete.
struct FreeDeleter {
    void operator()(void* memory) const { std::free(memory); }
};

// The XML path of the argument, replaced by the override setting and by the
// plug-in's choice.
std::string ChosenPath(FG_CAMERA_INTERNAL_INFO& camera, const char* argument) {
    // The override setting beats the argument, and the plug-in beats both. With an override of
    // a.xml and an argument of b.xml the result is a.xml, unless the hook answers true. The hook
    // is called even when no path was found.
    std::string path = getOverrideCameraXmlPath();
    if (path.empty() && argument != nullptr) path = argument;
    if (VNFGCAMERA_XML_Path_Update_t hook = VNFGLib_InternalParameters().VNFGCAMERA_XML_Path_Update) {
        // The buffer starts zeroed and its last byte is set to zero after the call, so a hook that
        // fills it completely still leaves a terminated string. An empty answer is taken as well
        // and clears the path.
        std::unique_ptr<char[]> buffer(new char[kPluginPathCapacity]());
        if (hook(&camera.info, buffer.get(), kPluginPathCapacity)) {
            buffer[kPluginPathCapacity - 1] = '\0';
            path = buffer.get();
            VNLOG(Poco::Message::PRIO_WARNING, "Camera's XML path has been updated by the VNFGLib_Plugin: '%s'",
                  path.c_str());
        }
    }
    return path;
}

// The manifest path the grabber holds for the camera; empty when none.
std::string ManifestPath(FGHANDLE grabber, CAMHANDLE handle, uint32_t cameraIndex) {
    // The selector is set first so that the manifest parameter read next refers to this camera. It
    // stays on this camera afterwards, and a failure to set it is not reported.
    SetGrabberValueInt(grabber, "CameraSelector", cameraIndex, false);
    std::string text;
    // A failed read and an empty text mean the same to the caller: no manifest, so xmlPath is left
    // alone.
    if (GetGrabberValueString(handle, "CameraManifestFilePath", text) != FGSTATUS_OK || text.empty())
        return std::string();
    VNLOG(Poco::Message::PRIO_INFORMATION, "Found manifest file path %s for camera %x in grabber '%s' parameter",
          text.c_str(), handle, "CameraManifestFilePath");
    return text;
}

// Fills xmlContent and xmlZipped from xmlPath, or from the camera.
FGSTATUS LoadContent(CAMHANDLE handle, FG_CAMERA_INTERNAL_INFO& camera) {
    // A path in the record takes precedence over the camera's own description, and a file that
    // cannot be read is an error, with no second try at the camera. This branch leaves xmlZipped
    // as the caller set it from the path.
    if (!camera.xmlPath.empty()) {
        std::string content;
        if (static_cast<int32_t>(Load_File_As_String(camera.xmlPath.c_str(), &content)) < 0) {
            VNLOG(Poco::Message::PRIO_ERROR, "Returning status, Failed loading XML content from internal path '%s'",
                  camera.xmlPath.c_str());
            return FGSTATUS_UNKNOWN_ERROR;
        }
        // Moved in only after the read succeeded, so a failed read does not leave partial content
        // in the record.
        camera.xmlContent = std::move(content);
        camera.xmlOrigin = XmlOrigin::File;
        return FGSTATUS_OK;
    }
    VNLOG(Poco::Message::PRIO_DEBUG, "Trying to get XML file from camera");
    char* buffer = nullptr;
    uint64_t size = 0;
    uint8_t zipped = 0;
    XmlOrigin origin = XmlOrigin::Camera;
    const FGSTATUS status = GetXML(handle, &buffer, &size, &zipped, &origin);
    // Takes ownership before the status is checked, so a buffer handed out together with an error
    // is freed too.
    std::unique_ptr<char, FreeDeleter> owned(buffer);
    if (status != FGSTATUS_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "Returning error status (0x%X)", static_cast<unsigned>(status));
        return status;
    }
    // The length is passed explicitly because zipped content can contain zero bytes, at which a
    // plain string copy would stop.
    camera.xmlContent.assign(buffer, static_cast<std::size_t>(size));
    // Replaces the value derived from the path, as only GetXML knows in which form the camera
    // delivered its description.
    camera.xmlZipped = zipped != 0;
    camera.xmlOrigin = origin;
    return FGSTATUS_OK;
}

// Lets the plug-in replace the content. An output size beyond the output
// buffer is refused and the original content kept.
void UpdateContentByPlugin(FG_CAMERA_INTERNAL_INFO& camera) {
    VNFGCAMERA_XML_Content_Update_t hook = VNFGLib_InternalParameters().VNFGCAMERA_XML_Content_Update;
    if (hook == nullptr) return;
    // The plug-in may at most double the content: for 1000 bytes it gets a buffer of 2000, and a
    // reported size of 2500 is refused below.
    const std::size_t capacity = camera.xmlContent.size() * 2;
    // Empty content still gets an allocation of one byte, while the hook is told a capacity of 0.
    std::unique_ptr<char[]> out(new char[capacity == 0 ? 1 : capacity]);
    // Goes in as the capacity and comes back as the number of bytes written.
    std::size_t outSize = capacity;
    uint8_t outZipped = 0;
    if (!hook(&camera.info, camera.xmlContent.data(), camera.xmlContent.size(), camera.xmlZipped ? 1 : 0, out.get(),
              &outSize, &outZipped))
        return;
    // Must come before the assign, which would otherwise read past the end of the buffer.
    if (outSize > capacity) {
        VNLOG(Poco::Message::PRIO_ERROR,
              "The VNFGLib_Plugin's XML content size %zu exceeds its buffer of %zu bytes; the content is kept", outSize,
              capacity);
        return;
    }
    camera.xmlContent.assign(out.get(), outSize);
    // Content and zip flag have to change together, because PerformXmlLoad is told by this flag
    // how to read the bytes.
    camera.xmlZipped = outZipped != 0;
    VNLOG(Poco::Message::PRIO_WARNING,
          "Camera's XML content has been updated by the VNFGLib_Plugin, new content size: %zu", outSize);
}

// New node maps from the content, the register port, the feature walk.
FGSTATUS BuildNodeMaps(CAMHANDLE handle, const CheckedCamera& checked) {
    FG_CAMERA_INTERNAL_INFO& camera = *checked.camera;
    FG_HANDLE_INFO& grabber = *checked.grabber;
    VN_NODES& nodes = camera.nodes;
    // Drops the node maps of an earlier open or failed attempt before new ones are made.
    nodes.ReleaseAll();
    nodes.secondary.reset(new GenApi::CNodeMapRef("Device"));
    nodes.secondaryHistory.reset(new VORN::NodesHistory);
    nodes.primary.reset(new GenApi::CNodeMapRef("Device"));
    nodes.primaryHistory.reset(new VORN::NodesHistory);
    // Only the primary map is loaded here; the secondary one is created but stays without content
    // in this function. Loading comes before the connection below, because the port node named
    // "Device" exists only once the description is loaded.
    const FGSTATUS loaded =
        PerformXmlLoad(handle, *nodes.primary, camera.xmlContent, nullptr, camera.xmlZipped ? 1 : 0, camera.xmlOrigin);
    if (loaded != FGSTATUS_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "Returning error status (0x%X)", static_cast<unsigned>(loaded));
        return loaded;
    }
    // Virtual cameras get their own transport, except on a demo grabber, where they use the same
    // one as real cameras.
    if (camera.info.virtualCamera == 1 && !IsDemoGrabberProduct(grabber.productId))
        camera.port = std::make_shared<VN_GenApi_Transport_VirtualCamera>(handle);
    else
        camera.port = std::make_shared<VN_GenApi_Transport>(handle, nullptr);
    // A failed connection is only logged, and the build goes on.
    if (!nodes._Connect(camera.port, "Device")) VNLOG(Poco::Message::PRIO_ERROR, "Failed connecting port to device");
    // Set before the reflectors and the feature walk. A failure after this point therefore depends
    // on the caller closing the record, which VNFG_CameraOpen2 does in `fail`.
    camera.opened = true;
    const FGSTATUS assigned = CameraAssignReflectors(handle);
    if (assigned != FGSTATUS_OK) {
        VNFG_LOG_EXIT_ERROR("_status", assigned);
        return assigned;
    }
    // Being static, the logger is created on the first open and shared by later ones; the language
    // makes that initialization thread-safe.
    static VNPocoLogger* const parametersLogger = InitLogger(nullptr, "XMLParameters", VNLOG_LEVEL_INHERIT);
    uint64_t elapsed = 0;
    // Lives until the function returns, so its scope spans the feature walk. `elapsed` is declared
    // before it and so outlives it.
    VNLOG_NAMEDSCOPE_DURATION_t<char> timing(true, elapsed, parametersLogger, "[" VNLOG_STR_(__LINE__) "]",
                                             "CameraOpen.TraverseGenICamFeatures", Poco::Message::PRIO_INFORMATION);
    // Function and context are fetched together in one call and used for the whole walk, so the
    // two stay a matching pair.
    const auto callback = camera.parameterCallback.Get();
    TraverseGenICamFeatures(grabber, nodes, GenApi::CNodePtr(nodes.primary->_GetNode("Root")), nullptr, callback.first,
                            callback.second, 0, nullptr, false, nullptr);
    return FGSTATUS_OK;
}

}  // namespace

// Reserves all of the camera's links or none. With a link mask of 0xF of which only 0x3 could be
// locked, the 0x3 is unlocked again and the open fails. On a board that is not shared there is
// nothing to reserve.
FGSTATUS ReserveSharedCamera(const CheckedCamera& checked) {
    FG_HANDLE_INFO& grabber = *checked.grabber;
    if (!grabber.device->SharedBoard()) return FGSTATUS_OK;
    const uint32_t required = checked.camera->info.linkMask;
    uint32_t mask = required;
    // `mask` goes in as the links wanted and comes back as the links obtained, which is why
    // `required` keeps the original.
    VNHW_LockLinksToProcess(grabber.hwHandle, &mask);
    if (mask != required) {
        VNLOG(Poco::Message::PRIO_ERROR, "couldn't lock all camera's links to the process, requred links: 0x%X",
              required);
        // Another process may open the camera once this one has failed.
        if (mask != 0) VNHW_UnlockLinksFromProcess(grabber.hwHandle, mask);
        return FGSTATUS_FAILED_LOCKING_CAMERA_LINKS;
    }
    return FGSTATUS_OK;
}

FGSTATUS VNFG_CameraOpen2(CAMHANDLE handle, const char* xmlFilePath) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    VNLOG_SCOPE_MSG(scope, "camHandle %X, xml_file_path: '%s'", handle,
                    xmlFilePath != nullptr ? xmlFilePath : "<null>");
    CheckedCamera checked;
    // The device is checked here as well because the steps below use it without a further test.
    if (CheckCamera(handle, &checked) != FGSTATUS_OK || !checked.grabber->device) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    FG_CAMERA_INTERNAL_INFO& camera = *checked.camera;
    FG_HANDLE_INFO& grabber = *checked.grabber;
    // A second open succeeds without doing anything: a different description path passed with it
    // is ignored, and the camera must be closed first for it to take effect.
    if (camera.opened) {
        VNLOG(Poco::Message::PRIO_WARNING, "Camera 0x%X already opened", handle);
        VNLOG(Poco::Message::PRIO_WARNING, "Exit, Returning warning FGSTATUS_OK (0x%X)", FGSTATUS_OK);
        return FGSTATUS_OK;
    }
    camera.lastErrorDescription.clear();  // the reason of an earlier failed open
    const FGSTATUS reserved = ReserveSharedCamera(checked);
    if (reserved != FGSTATUS_OK) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_FAILED_LOCKING_CAMERA_LINKS", reserved);
        // Closes the record without ReleaseSharedCamera, because ReserveSharedCamera has already
        // returned whatever it had locked.
        camera.Close();
        return reserved;
    }
    // Every later failure closes the record and gives the camera back.
    const auto fail = [&](FGSTATUS status) {
        // The record is closed while the links are still reserved for this process, and only then
        // is the camera given back.
        camera.Close();
        ReleaseSharedCamera(checked);
        return status;
    };
    // A failure for want of a description keeps its reason for
    // VNFG_GetCameraLastErrorDescription (the closed record clears it).
    const auto failFor = [&](FGSTATUS status, const std::string& reason) {
        VNLOG(Poco::Message::PRIO_ERROR, "Camera 0x%X cannot be opened: %s (0x%X)", handle, reason.c_str(),
              static_cast<unsigned>(status));
        fail(status);
        camera.lastErrorDescription = reason;
        return status;
    };

    // The grabber's registers and stored values are addressed by the grabber's handle, which is
    // rebuilt here from the device's index.
    const FGHANDLE grabberHandle = MakeGrabberHandle(checked.grabber->device->GrabberIndex());
    // On a camera-simulator board the camera keeps the description its scan
    // chose; the path asked for is the camera to emulate.
    const bool simulator = grabber.device->BoardClass() == kBoardClassCameraSimulator;
    const std::string path = ChosenPath(camera, xmlFilePath);
    if (!simulator) {
        // The manifest is looked up only when no path was chosen. If that finds nothing either,
        // xmlPath keeps what the record already held, and if it is empty the description is read
        // from the camera.
        if (!path.empty())
            camera.xmlPath = path;
        else if (std::string manifest = ManifestPath(grabberHandle, handle, checked.cameraIndex); !manifest.empty())
            camera.xmlPath = manifest;
    }
    uint8_t zipped = 0;
    const FGSTATUS valid = simulator ? FGSTATUS_OK : ValidateXmlFilePath(camera.xmlPath, &zipped);
    if (valid != FGSTATUS_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "Returning status, Failed to validate path '%s'", camera.xmlPath.c_str());
        return failFor(valid, "the camera description path '" + camera.xmlPath + "' names no .xml or .zip file");
    }
    // Has to precede LoadContent: for a file this value stands, while for content read from the
    // camera LoadContent overwrites it.
    camera.xmlZipped = zipped != 0;
    const FGSTATUS content = LoadContent(handle, camera);
    if (content != FGSTATUS_OK) {
        // A path that is set shows that the file was the source, so the two messages point the
        // user to the right remedy.
        if (!camera.xmlPath.empty())
            return failFor(content, "the camera description file '" + camera.xmlPath + "' cannot be read");
        return failFor(content,
                       "the camera offers no GenICam description of its own that could be read, and none was given: "
                       "pass a camera description file to the camera open or name one in the conf setting "
                       "\"CameraXMLPath\"");
    }
    // Runs for content from a file and from the camera alike, and before parsing, so the node maps
    // are built from the plug-in's version.
    UpdateContentByPlugin(camera);

    // GenApi reports a faulty description by throwing. The exceptions are caught here so that the
    // caller gets a status and the reservation is released.
    try {
        const FGSTATUS built = simulator ? VNFG_LoadCameraConfiguration(handle, path.empty() ? nullptr : path.c_str(),
                                                                        nullptr)
                                         : BuildNodeMaps(handle, checked);
        if (built != FGSTATUS_OK) {
            VNLOG(Poco::Message::PRIO_ERROR, "Returning error status (0x%X)", static_cast<unsigned>(built));
            return fail(built);
        }
        // Set only after the configuration loaded, so a failed simulator open does not change how
        // later cameras are marked.
        if (simulator) s_simulatorCameraOpened = true;
    } catch (const GenICam::GenericException& e) {
        camera.lastErrorDescription = e.GetDescription();
        camera.lastErrorDetail = e.what();
        VNLOG(Poco::Message::PRIO_ERROR,
              "Returning FGSTATUS_GENICAM_EXCEPTION, Gen<i>Cam exesption , wasn't able to create nodes after xml was "
              "loaded, reason: %s",
              e.GetDescription());
        // Real copies are needed: `fail` closes the record, which clears these texts, and they are
        // put back afterwards for the caller to query.
        const std::string description = camera.lastErrorDescription, detail = camera.lastErrorDetail;
        const FGSTATUS status = fail(FGSTATUS_GENICAM_EXCEPTION);
        camera.lastErrorDescription = description;
        camera.lastErrorDetail = detail;
        return status;
    } catch (...) {
        VNLOG(Poco::Message::PRIO_ERROR,
              "Returning FGSTATUS_GENICAM_EXCEPTION, Gen<i>Cam exesption , wasn't able to create nodes after xml was "
              "loaded - unknown excption");
        return fail(FGSTATUS_GENICAM_EXCEPTION);
    }

    // From here on the open no longer fails. The result of this write is only logged.
    const bool marked = MarkChannelStopped(grabberHandle, handle, checked.cameraIndex);
    VNLOG(Poco::Message::PRIO_DEBUG, "Set Channel state CHANNEL_STATE_STOPPED directly 0x%X %s", handle,
          marked ? "passed" : "failed");
    CameraConfigInitialParams(handle);
    // Compares link types by their numeric order, so where a new type is placed in the enumeration
    // decides whether its cameras get serial ports.
    if (grabber.device->BoardClass() == BOARD_CLASS_GRABBER && grabber.device->LinkType() <= LINK_TYPE_10GIGE)
        AssignAvailableSerialPorts(handle);
    // Comes after the initial parameters, so where both set the same parameter the stored value is
    // the one that remains. A failure leaves the camera open with a warning.
    if (LoadConfigurationValues(grabberHandle, handle, nullptr) != FGSTATUS_OK)
        VNLOG(Poco::Message::PRIO_WARNING, "Failed to load camera configuration");
    grabber.device->StartTessaroCameraMonitoring(handle);
    // The owner is entered last, so the shared table names this process only for a camera whose
    // open has succeeded. The entry can be null and is then skipped.
    if (grabber.device->SharedBoard())
        if (uint8_t* entry = SharedCameraEntry::Entry(grabber.camerasTable, checked.cameraIndex))
            SharedCameraEntry::SetOwnerPid(entry, static_cast<uint32_t>(getpid()));
    VNLOG(Poco::Message::PRIO_INFORMATION, "Returning success FGSTATUS_OK (0x%X)", FGSTATUS_OK);
    return FGSTATUS_OK;
}

// Same behaviour as VNFG_CameraOpen2, including success for a camera that is already open; a
// change to the open sequence belongs there.
FGSTATUS VNFG_CameraOpen(CAMHANDLE handle, const char* xmlFilePath) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    return VNFG_CameraOpen2(handle, xmlFilePath);
}
