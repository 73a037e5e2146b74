// The exported XML and URL queries and their text helpers.

#include <Poco/Path.h>
#include <Poco/URI.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "VNFGLibXml.h"
#include "VNSettings.h"
#include "core/FGLibLogger.h"
#include "core/LibraryCall.h"
#include "device/VNFG_Device.h"
#include "parameters/XmlQueries.h"
#include "parameters/XmlSources.h"
#include "records/CameraHandleCheck.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"
#include "device/DeviceFactory.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

// Bounds the lookups in FindCameraXml; the first success ends them early.
constexpr int kUrlAttempts = 3;
constexpr const char* kSchemaSuffix = "?SchemaVersion=1.1.0";
constexpr const char* kUrlReserved = "?#[]@!$&'()*+,;=";

template <class T>
T XmlQueryReadSetting(VNSettings::FeatureType type, const char* key, T defaultValue,
                      const char* description = nullptr) {
    // Preset with the default, so the result is defined whatever the settings call does.
    T value = defaultValue;
    VNSettings::Get<T>(VNSettings::SCOPE_GLOBAL, type, key, value, defaultValue, true, description);
    return value;
}

// Whether a cached XML is counted and copied with its terminating NUL.
bool CachedXmlWithTerminator() {
    static std::once_flag once;
    static uint32_t method = 1;
    // The setting is read on first use and kept for the life of the process, so a later change has
    // no effect until a restart. Threads arriving during the first read wait for it. Value 0
    // counts the terminator; the default 1 leaves it out.
    std::call_once(once, [] {
        method = XmlQueryReadSetting<uint32_t>(VNSettings::FT_BETA, "VNFGLib.CameraGetXMLDataMethod2802", 1);
    });
    return method == 0;
}

// The open, connected camera of `handle`, with its refusal logged.
FGSTATUS CheckXmlCamera(CAMHANDLE handle, CheckedCamera& checked) {
    const FGSTATUS status = CheckOpenCamera(handle, &checked);
    switch (status) {
    case FGSTATUS_OK: break;
    case FGSTATUS_CAMERA_NOT_OPENED: VNFG_LOG_EXIT_ERROR("FGSTATUS_CAMERA_NOT_OPENED", status); break;
    case FGSTATUS_CAMERA_NOT_CONNECTED: VNFG_LOG_EXIT_ERROR("FGSTATUS_CAMERA_NOT_CONNECTED", status); break;
    // Statuses other than the three above are folded into FGSTATUS_UNKNOWN_HANDLE, so callers see
    // only four outcomes.
    default: VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE); return FGSTATUS_UNKNOWN_HANDLE;
    }
    return status;
}

FGSTATUS FindCameraXml(CAMHANDLE handle, std::string& url, uint64_t* size, uint8_t* zipped) {
    std::string fileName;
    uint64_t address = 0;
    // Starting from an error makes the loop run at least once; when all attempts fail, the status
    // of the last one is returned.
    FGSTATUS status = FGSTATUS_UNKNOWN_ERROR;
    for (int attempt = 0; attempt < kUrlAttempts && status != FGSTATUS_OK; ++attempt)
        status = GetCameraXMLParameters(handle, url, fileName, size, &address, zipped);
    return status;
}

// Reads the camera's XML (not cached) into the caller's buffer.
FGSTATUS CameraGetXML(CAMHANDLE handle, char* buffer, uint8_t* zipped, uint64_t* size) {
    if (DecodeCameraHandle(handle).record == nullptr) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    if (size == nullptr || zipped == nullptr) return FGSTATUS_INVALID_VALUE;
    std::string url;
    // The lookup writes to a local length, not to `*size`, because `*size` still holds the
    // caller's capacity, which is needed below.
    uint64_t length = 0;
    const FGSTATUS found = FindCameraXml(handle, url, &length, zipped);
    if (found != FGSTATUS_OK) return found;
    // The capacity is saved before `*size` is replaced by the needed length. A caller with 1000
    // bytes for a 6000-byte description gets FGSTATUS_BUFFER_TOO_SMALL and 6000 in `*size`, and
    // can call again. The null check on `buffer` comes later, so a null buffer with capacity 0
    // works as a size query.
    const uint64_t given = *size;
    *size = length;
    if (given < length) return FGSTATUS_BUFFER_TOO_SMALL;
    if (buffer == nullptr) return FGSTATUS_INVALID_VALUE;
    char* data = nullptr;
    uint64_t read = 0;
    const FGSTATUS status = GetXML(handle, &data, &read, zipped);
    // GetXML looks the description up again and may report another length than the first lookup,
    // so the copy is limited to the caller's capacity.
    if (status == FGSTATUS_OK) std::memcpy(buffer, data, std::min<uint64_t>(read, given));
    // Reached on success and failure alike; free ignores the null pointer that a failed read
    // leaves.
    std::free(data);
    return status;
}

}  // namespace

// Options 1 and 2 paste the path in unchanged, 3 and 4 let Poco make it absolute and encode it,
// and any number above 5 is treated like 0. `cachedLength` matters only for option 5.
std::string CameraFileXmlUrl(uint32_t option, const std::string& path, std::size_t cachedLength) {
    std::string url;
    switch (option) {
    case 1: url = "file:///" + path; break;
    case 2: url = "file:///" + path + kSchemaSuffix; break;
    case 3: url = URIfromFilePath(path); break;
    case 4: url = URIfromFilePath(path) + kSchemaSuffix; break;
    case 5: {
        // Either slash style ends the folder part. "/data/cam.xml" with 5000 cached bytes becomes
        // "Local:cam.xml;0x88888888;1388".
        const std::size_t slash = path.find_last_of("/\\");
        char length[24];
        std::snprintf(length, sizeof length, "%lx", static_cast<unsigned long>(cachedLength));
        url = "Local:" + (slash == std::string::npos ? path : path.substr(slash + 1)) + ";0x88888888;" + length;
        break;
    }
    default: {
        const std::size_t drive = path.find_first_of(":|");
        url = drive == std::string::npos
                  ? "file:///" + VNUrlEncode(path)
                  : "file:///" + path.substr(0, drive) + "|" + VNUrlEncode(path.substr(drive + 1));
        break;
    }
    }
    VNLOG(Poco::Message::PRIO_INFORMATION, "Constructed URI option %u: '%s' form path '%s'", option, url.c_str(),
          path.c_str());
    return url;
}

// Hands out a malloc'ed buffer that the caller must free. The cached copy is preferred; simulator
// boards and cameras without a cached description go through GetXML. For a cached description
// `*size` includes the terminating NUL, whereas for one read from registers it is the length the
// camera declared.
FGSTATUS VNFG_GetXML(CAMHANDLE handle, char** buffer, uint64_t* size, uint8_t* zipped) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    VNLOG_SCOPE_MSG(scope, "camera 0x%X", handle);
    CheckedCamera checked;
    const FGSTATUS status = CheckXmlCamera(handle, checked);
    if (status != FGSTATUS_OK) return status;
    if (buffer == nullptr || size == nullptr || zipped == nullptr) return FGSTATUS_INVALID_VALUE;
    const FG_CAMERA_INTERNAL_INFO& camera = *checked.camera;
    if (checked.grabber->device && checked.grabber->device->BoardClass() == BOARD_CLASS_CAMERA_SIMULATOR)
        return GetXML(handle, buffer, size, zipped);
    if (camera.xmlContent.empty()) return GetXML(handle, buffer, size, zipped);
    char* data = static_cast<char*>(std::malloc(camera.xmlContent.size() + 4));
    if (data == nullptr) {
        *size = 0;
        return FGSTATUS_MEMORY_ERROR;
    }
    // c_str() guarantees the NUL after the last character, so copying one byte more than size()
    // stays inside the string, for zip content as well.
    std::memcpy(data, camera.xmlContent.c_str(), camera.xmlContent.size() + 1);
    *buffer = data;
    *size = camera.xmlContent.size() + 1;
    *zipped = camera.xmlZipped ? 1 : 0;
    return FGSTATUS_OK;
}

// Copies into a buffer the caller owns. With a cached description a buffer that is null or too
// small is not an error: nothing is copied, `*size` gets the needed length and the result is
// FGSTATUS_OK, so the caller must compare sizes. Without a cache the same shortage returns
// FGSTATUS_BUFFER_TOO_SMALL.
FGSTATUS VNFG_CameraGetXML(CAMHANDLE handle, char* buffer, uint8_t* zipped, uint64_t* size) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    VNLOG_SCOPE_MSG(scope, "camera 0x%X", handle);
    CheckedCamera checked;
    const FGSTATUS status = CheckXmlCamera(handle, checked);
    if (status != FGSTATUS_OK) return status;
    if (zipped == nullptr || size == nullptr) return FGSTATUS_INVALID_VALUE;
    const FG_CAMERA_INTERNAL_INFO& camera = *checked.camera;
    if (camera.xmlContent.empty()) return CameraGetXML(handle, buffer, zipped, size);
    const uint64_t needed = camera.xmlContent.size() + (CachedXmlWithTerminator() ? 1 : 0);
    // `*size` is read as capacity here and overwritten with the needed length right after, so the
    // order matters.
    if (needed <= *size && buffer != nullptr) std::memcpy(buffer, camera.xmlContent.c_str(), needed);
    *size = needed;
    *zipped = camera.xmlZipped ? 1 : 0;
    return FGSTATUS_OK;
}

FGSTATUS VNFG_GetXmlUrl(unsigned int handle, char* url, uint64_t* size) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    VNLOG_SCOPE_MSG(scope, "handle 0x%X", handle);
    FG_HANDLE_INFO* record = DecodeGrabberHandle(handle);
    if (record == nullptr) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    // Without the buffer's size nothing can be copied safely.
    if (size == nullptr) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_INVALID_VALUE", FGSTATUS_INVALID_VALUE);
        return FGSTATUS_INVALID_VALUE;
    }
    const uint32_t cameraIndex = CameraIndexOfHandle(handle);
    // The smaller of the two limits bounds the array access below.
    const uint32_t count = std::min<uint32_t>(record->info.maxCameras, VN_MAX_CAMERAS);
    std::string text;
    // An index at or beyond the count is answered with the grabber's URL, not with an error.
    if (cameraIndex >= count) {
        text = record->grabberXmlUrl;
    } else {
        const FG_CAMERA_INTERNAL_INFO& camera = record->cameras[cameraIndex];
        if (camera.cameraHandle == INVALID_CAMERA_HANDLE) {
            VNLOG(Poco::Message::PRIO_ERROR, "Provided handle 0x%X doesn't represent a connected camera", handle);
            return FGSTATUS_UNKNOWN_HANDLE;
        }
        // An empty path means the camera was not opened from a file, so its URL is looked up anew,
        // with retries.
        if (camera.xmlPath.empty()) {
            uint64_t length = 0;
            uint8_t zipped = 0;
            const FGSTATUS found = FindCameraXml(handle, text, &length, &zipped);
            if (found != FGSTATUS_OK) {
                VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error fgResult (0x%X)", static_cast<unsigned>(found));
                return found;
            }
        } else {
            const uint32_t option = XmlQueryReadSetting<uint32_t>(
                VNSettings::FT_CONF, "XmlUrl.ConstructFileUri", 0,
                "0 - GenICam URI, 1 - Original file name no schema, 2 - Original file name with schema, "
                "3 - URI no schema, 4 - URI with schema");
            text = CameraFileXmlUrl(option, camera.xmlPath, camera.xmlContent.size());
        }
    }
    // This is the case for a grabber whose own XML has not been loaded yet, since that load fills
    // in the URL.
    if (text.empty()) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_XML_FILE_NOT_LOADED", FGSTATUS_XML_FILE_NOT_LOADED);
        return FGSTATUS_XML_FILE_NOT_LOADED;
    }
    // The size counts the NUL: a 29-character URL needs 30 bytes. A null or too small buffer gets
    // no text but still learns the size, with FGSTATUS_OK.
    if (url != nullptr && text.size() + 1 <= *size) std::memcpy(url, text.c_str(), text.size() + 1);
    *size = text.size() + 1;
    return FGSTATUS_OK;
}

std::string URIfromFilePath(const std::string& path) {
    Poco::Path absolute(path);
    absolute.makeAbsolute();
    Poco::URI uri;
    uri.setScheme("file");
    uri.setPath(absolute.toString(Poco::Path::PATH_UNIX));
    return uri.toString();
}

bool VNIsValidUrlChar(char c) {
    // Through signed char, bytes from 0x80 up turn negative and fail the range test, so UTF-8
    // sequences are escaped byte by byte. NUL fails it too and never reaches strchr, which would
    // match it with the list's terminator.
    const int value = static_cast<signed char>(c);
    if (value < 33 || value > 127) return false;
    return std::strchr(kUrlReserved, c) == nullptr;
}

std::string VNUrlEncode(const std::string& text) {
    std::string encoded;
    encoded.reserve(text.size());
    for (char c : text) {
        // Backslashes become slashes before the test, so they are not escaped. "/", ":" and "%"
        // are not in the reserved list and pass unchanged, which also means that escapes already
        // in the text are kept.
        if (c == '\\') c = '/';
        if (VNIsValidUrlChar(c)) {
            encoded += c;
            continue;
        }
        char escape[4];
        // The detour through unsigned char keeps the escape at two digits; a negative char would
        // otherwise print as eight.
        std::snprintf(escape, sizeof escape, "%%%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
        encoded += escape;
    }
    return encoded;
}

void EraseTagsInPlace(std::string& text, const std::string& tag) {
    // An empty tag would be found at every position and erase unrelated text.
    if (tag.empty()) return;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t found = text.find(tag, from);
        if (found == std::string::npos) return;
        // `tag` is the beginning of a tag, such as "<Name"; the erasure runs through the next ">".
        // If there is none, the rest of the text goes.
        const std::size_t close = text.find('>', found);
        text.erase(found, close == std::string::npos ? std::string::npos : close - found + 1);
        from = found + 1;
    }
}
