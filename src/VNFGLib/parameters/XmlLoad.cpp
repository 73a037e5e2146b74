/*
 * Builds GenApi node maps from GenICam descriptions and reports what became of each attempt. The
 * main path decodes the handle, settles on one source of text (a named file, the grabber device's
 * own XML, the caller's buffer or the built-in demo description) and gives that text to GenApi as
 * zip data or plain XML. On refusal the error is kept in the grabber's record, and bytes that came
 * from a camera are also dumped to the log folder. A separate diagnostic builds a throwaway map
 * just to log its nodes.
 */
#include "parameters/XmlLoad.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "VNExclusiveFile.h"
#include "VNLoadFile.h"
#include "VNLoggerChannel.h"
#include "VNSettings.h"
#include "core/FGLibLogger.h"
#include "descriptions/DemoCameraDescription.h"
#include "device/VNFG_Device.h"
#include "parameters/ParameterLookup.h"
#include "parameters/XmlSources.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"

VNFG_BIND_UNIT_LOGGER("XMLParameters");

namespace {

bool SimulateCorruptedXml() {
    // The setting is asked for at each load, not once per process; the default 0 leaves the
    // content as it is.
    uint32_t value = 0;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG, "XML_Parameters.SimulateCorruptedXML",
                              value, 0, true, nullptr);
    return value != 0;
}

// The log folder is shared with the access group: the dump gets a name of
// its own (time and process) and is created afresh, so that nothing planted
// there is followed or overwritten, and only for this process's user, since
// whatever a camera sent may be more than its description.
constexpr mode_t kDumpFileMode = 0600;

std::string DumpBaseName() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the local structure, so threads dumping at the same time don't share a
    // result. tm_year counts from 1900 and tm_mon from 0, hence the additions in the format
    // arguments.
    localtime_r(&now, &local);
    char text[64];
    std::snprintf(text, sizeof text, "CorruptedXmlFile_%04d%02d%02d_%02d%02d%02d_%d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(getpid()));
    return text;
}

// Writes the refused content where a developer finds it.
void DumpCorruptedXml(const std::string& content, uint8_t zipped) {
    std::string path;
    const int fd =
        VORN::CreateExclusiveFile(ConstructLogFolderPath(), DumpBaseName(), zipped ? ".zip" : ".xml", kDumpFileMode, &path);
    // On success the descriptor belongs to this function, and `path` holds the name really
    // created, which can carry a suffix after the base name.
    if (fd < 0) {
        VNLOG(Poco::Message::PRIO_ERROR, "Couldn't create a dump file in '%s': %s", ConstructLogFolderPath().c_str(),
              std::strerror(errno));
        VNFG_LOG_EXIT_ERROR("FGSTATUS_FILE_CREATE_ERROR", FGSTATUS_FILE_CREATE_ERROR);
        return;
    }
    const bool written = VORN::WriteWholeFile(fd, content.data(), content.size());
    // close comes first in the condition so that the descriptor is released even after a failed
    // write. Its own result counts too, because a file system may report a write error only at
    // close.
    if (::close(fd) != 0 || !written) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_FILE_READ_ERROR", FGSTATUS_FILE_READ_ERROR);
        return;
    }
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit, Returning success FGSTATUS_OK (0x%X)",
          static_cast<unsigned>(FGSTATUS_OK));
    VNLOG(Poco::Message::PRIO_INFORMATION, "Output file %s was generated", path.c_str());
}

}  // namespace

// `zipped` is a by-value parameter that the chosen source may overwrite: a file's ending decides
// it, the grabber's XML and the demo description set it to 0, and the caller's value counts only
// together with `buffer`.
FGSTATUS PerformXmlLoad(uint32_t handle, GenApi::CNodeMapRef& map, const std::string& buffer, const char* path,
                        uint8_t zipped, XmlOrigin origin) {
    VNLOG_SCOPE_MSG(scope, "XML file: %s", path != nullptr ? path : "<null>");
    FG_HANDLE_INFO* record = DecodeGrabberHandle(handle);
    if (record == nullptr || !record->device) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    const uint32_t cameraIndex = CameraIndexOfHandle(handle);
    const bool camera = cameraIndex != GRABBER_ITSELF;
    // The index is compared with both limits before it selects an array element; the short-circuit
    // keeps an out-of-range index from being used.
    if (camera && (cameraIndex >= record->info.maxCameras || cameraIndex >= VN_MAX_CAMERAS ||
                   record->cameras[cameraIndex].cameraHandle == INVALID_CAMERA_HANDLE)) {
        VNLOG(Poco::Message::PRIO_ERROR, "Returning error FGSTATUS_UNKNOWN_HANDLE (0x%X)",
              static_cast<unsigned>(FGSTATUS_UNKNOWN_HANDLE));
        return FGSTATUS_UNKNOWN_HANDLE;
    }

    std::string content;
    // Only bytes a camera sent are dumped when they are refused: a file's
    // bytes are there to be read where they are, and copying them into the
    // shared log folder would show a file this process may read (root's,
    // reached through another user's link) to the folder's group.
    bool fromCamera = false;
    // A path outranks the other sources, for grabbers and cameras alike, even when `buffer` is
    // filled.
    if (path != nullptr && *path != '\0') {
        const FGSTATUS status = ValidateXmlFilePath(path, &zipped);
        if (status != FGSTATUS_OK) {
            VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR, "Returning error status (0x%X)",
                             static_cast<unsigned>(status));
            return status;
        }
        VNLOG(Poco::Message::PRIO_DEBUG, "Trying to get XML file from external file");
        // The loader's result is read as a signed number; a negative one means failure.
        if (static_cast<int32_t>(Load_File_As_String(path, &content)) < 0) return FGSTATUS_FILE_READ_ERROR;
    } else if (!camera) {
        const FGSTATUS status = record->device->GetDeviceXML(content);
        if (status != FGSTATUS_OK) {
            VNFG_LOG_EXIT_ERROR("_status", status);
            return status;
        }
        // Text and URL are stored before GenApi sees the content, so they stay in the record even
        // if the parse below is refused.
        record->grabberXml = content;
        record->grabberXmlUrl = GrabberXmlUrl(content.size());
        zipped = 0;
    } else {
        FG_CAMERA_INTERNAL_INFO& cameraRecord = record->cameras[cameraIndex];
        if (cameraRecord.opened)
            VNLOG(Poco::Message::PRIO_WARNING, "Loading XML while camera %d is being monitored",
                  static_cast<int>(cameraIndex));
        // A filled buffer is used for virtual cameras too. An empty one is an error for a real
        // camera, while a virtual camera falls back to the built-in description.
        if (!buffer.empty()) {
            content = buffer;
            // The buffer may hold an override file's bytes instead of the camera's; `origin` tells
            // them apart, and only the camera's may be dumped.
            fromCamera = origin == XmlOrigin::Camera;
        } else if (cameraRecord.info.virtualCamera == 0) {
            VNLOG(Poco::Message::PRIO_ERROR, "Buffer of XML file from camera is empty");
            VNLOG(Poco::Message::PRIO_ERROR, "Returning error FGSTATUS_MEMORY_ERROR (0x%X)",
                  static_cast<unsigned>(FGSTATUS_MEMORY_ERROR));
            return FGSTATUS_MEMORY_ERROR;
        } else {
            content = DemoCameraDescription();
            // The description also goes into the virtual camera's registers; the node map is built
            // from `content`, not from a read of them.
            LoadDemoXmlFile(handle, content.c_str(), static_cast<long>(content.size()));
            zipped = 0;
        }
    }

    // The empty check protects the access to the first byte. A camera description refused after
    // this change is dumped with the NUL in it.
    if (SimulateCorruptedXml() && !content.empty()) content[0] = '\0';
    try {
        // Any value other than 1 is parsed as text. Zip data is passed with its length because it
        // may contain NUL bytes.
        if (zipped == 1)
            map._LoadXMLFromZIPData(content.data(), content.size());
        else
            map._LoadXMLFromString(content);
    } catch (const GenICam::GenericException& e) {
        StoreGrabberLastError(*record, e);
        VNLOG(Poco::Message::PRIO_ERROR, "Gen<i>Cam wasn't able to parse XML file reason: %s", e.what());
        if (fromCamera)
            DumpCorruptedXml(content, zipped);
        else
            VNLOG(Poco::Message::PRIO_INFORMATION, "The refused description is not copied to the log folder: %s",
                  path != nullptr && *path != '\0' ? path : "it did not come from a camera");
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR,
                         "Returning FGSTATUS_GENICAM_EXCEPTION, GenICam exception '%s'", e.GetDescription());
        return FGSTATUS_GENICAM_EXCEPTION;
    } catch (...) {
        // Exceptions from outside GenICam leave the grabber's last-error texts as they were and
        // produce no dump.
        VNLOG(Poco::Message::PRIO_ERROR, "Gen<i>Cam wasn't able to parse XML file - unknown error");
        return FGSTATUS_UNKNOWN_ERROR;
    }
    GenApi::NodeList_t nodes;
    map._GetNodes(nodes);
    VNLOG(Poco::Message::PRIO_INFORMATION, "Loaded %zu nodes", nodes.size());
    VNLOG(Poco::Message::PRIO_INFORMATION, "Good xml file load for %s: 0x%X", camera ? "Camera" : "FrameGrabber",
          handle);
    return FGSTATUS_OK;
}

void PreprocessInternalXML(std::string& xml) {
    GenApi::CNodeMapRef map("Device");
    try {
        map._LoadXMLFromString(xml);
    } catch (const GenICam::GenericException&) {
        // Rethrown explicitly, since the handler below would otherwise swallow GenICam errors that
        // the caller is meant to receive.
        throw;
    } catch (...) {
        VNLOG(Poco::Message::PRIO_ERROR, "Gen<i>Cam wasn't able to parse XML file - unknown error");
        return;
    }
    GenApi::NodeList_t nodes;
    map._GetNodes(nodes);
    for (GenApi::INode* node : nodes) {
        // Declared inside the loop so that each node's counts start from empty lists.
        GenApi::NodeList_t children, parents;
        node->GetChildren(children);
        node->GetParents(parents);
        VNLOG(Poco::Message::PRIO_INFORMATION,
              "Found node '%s', can be reached from 'Root' - %s, %d Children, %d Parents, IsStreamable - %s evenID "
              "'%s'",
              node->GetName().c_str(), node->IsFeature() ? "Yes" : "No", static_cast<int>(children.size()),
              static_cast<int>(parents.size()), node->IsStreamable() ? "Yes" : "No", node->GetEventID().c_str());
    }
}
