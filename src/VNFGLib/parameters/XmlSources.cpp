/*
 * Finds out where a camera's GenICam description lies and fetches it. A lookup yields an
 * XmlLocation (URL, file name, address, size, zip flag) from the configured override file or,
 * failing that, from the camera's registers by a route that depends on the link type. GetXML runs
 * that lookup with retries and then reads the bytes from the registers or, when the address is the
 * file marker, from the override file. The same "name;address;size" URL form, with hexadecimal
 * numbers, is parsed for real cameras and composed for override files, manifests, grabbers and the
 * demo camera.
 */
#include "parameters/XmlSources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "VNLoadFile.h"
#include "VNRegularFile.h"
#include "VNSettings.h"
#include "cameras/CameraRegisters.h"
#include "core/FGLibLogger.h"
#include "core/Plugin.h"
#include "device/VNFG_Device.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"
#include "device/DeviceFactory.h"

VNFG_BIND_UNIT_LOGGER("XMLParameters");

namespace {

// Holds the address of the URL string, not the string itself.
constexpr uint64_t kCoaXPressUrlRegister = 0x18;
constexpr uint64_t kGenCPManifestRegister = 0x1D0;
constexpr uint64_t kGvcpCapabilityRegister = 0x934;
constexpr uint32_t kGvcpManifestSupported = 0x04000000;
constexpr uint64_t kGvcpManifestHeader = 0x9000;
constexpr uint64_t kGvcpFirstUrlRegister = 0x200;
constexpr uint64_t kGvcpSecondUrlRegister = 0x400;
constexpr uint64_t kDemoUrlAddress = 0x40000;
// The demo URL in LoadDemoXmlFile spells this address out as "40400"; change both together. The
// URL is stored 0x400 bytes below it and must fit in that gap with its NUL.
constexpr uint64_t kDemoXmlAddress = 0x40400;
constexpr uint32_t kDemoUrlPointer = 0x400;
constexpr int kXmlSourceUrlAttempts = 3;

std::string Lower(std::string text) {
    // Taking unsigned char matters: tolower is undefined for negative values other than EOF, which
    // plain char could produce.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

uint32_t BigEndian32(const uint8_t* bytes) {
    // Each byte is widened before its shift so that the top one isn't shifted into the sign bit of
    // an int. The bytes 00 00 12 34 give 0x1234.
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

uint64_t BigEndian64(const uint8_t* bytes) { return (uint64_t{BigEndian32(bytes)} << 32) | BigEndian32(bytes + 4); }

// The ending of a file name: zipped 1, plain 0, else -1.
int ZippedOfName(const std::string& name) {
    // Only the last dot counts and case is ignored: "cam.v2.ZIP" gives 1, "cam.xml.bak" gives -1.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return -1;
    const std::string ending = Lower(name.substr(dot));
    if (ending == ".xml") return 0;
    if (ending == ".zip") return 1;
    return -1;
}

bool ParseHex(const std::string& text, uint64_t& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtoull sets errno on overflow but doesn't clear it, so an old error would be mistaken for
    // a failure here.
    errno = 0;
    value = std::strtoull(text.c_str(), &end, 16);
    // The whole text must be a number: "1F00" and "0x1F00" pass, "1F00h" doesn't.
    return errno == 0 && end != text.c_str() && *end == '\0';
}

std::string XmlSourceHex(uint64_t value) {
    // Room for the 16 digits of the largest value and the NUL. No "0x" is written.
    char text[24];
    std::snprintf(text, sizeof text, "%" PRIx64, value);
    return text;
}

bool SizeAccepted(uint64_t size) {
    // The size comes from the camera and decides an allocation and a 32-bit read length later, so
    // it is limited before either happens.
    if (size >= 1 && size <= kMaxCameraXmlSize) return true;
    VNLOG(Poco::Message::PRIO_ERROR, "Camera XML size %" PRIu64 " is outside 1 byte to 64 MiB", size);
    return false;
}


// Reads a NUL-terminated URL at `address` in steps of `step` bytes, each read
// from the start; false when a read fails or no NUL fits the buffer.
bool ReadUrlString(CAMHANDLE handle, uint64_t address, uint32_t step, bool growing, std::string& url,
                   FGSTATUS& status) {
    uint8_t buffer[kXmlUrlCapacity];
    std::size_t length = 0;
    while (length < kXmlUrlCapacity) {
        // The last step is shortened so that a read never passes the end of the buffer.
        const std::size_t chunk = std::min<std::size_t>(step, kXmlUrlCapacity - length);
        // Two ways to advance. With `growing` each read begins at `address` and gets longer: a
        // step of 64 reads 64, 128, then 192 bytes into the start of the buffer. Without it, a
        // step of 4 reads 4 bytes at `address`, then 4 at `address` + 4, appended to what is
        // there.
        const uint64_t from = growing ? address : address + length;
        const std::size_t into = growing ? 0 : length;
        const std::size_t bytes = growing ? length + chunk : chunk;
        status = ReadCameraRegs(handle, from, buffer + into, static_cast<uint32_t>(bytes));
        if (status != FGSTATUS_OK) return false;
        length += chunk;
        // The search covers everything read so far, because a growing read replaces the earlier
        // bytes as well. The NUL itself is left out of `url`.
        const void* end = std::memchr(buffer, 0, length);
        if (end != nullptr) {
            url.assign(reinterpret_cast<const char*>(buffer), static_cast<const uint8_t*>(end) - buffer);
            return true;
        }
    }
    // The last read succeeded, so `status` is still FGSTATUS_OK here and has to be turned into an
    // error for callers that return it.
    status = FGSTATUS_XML_FILE_NOT_LOADED;
    return false;
}

// Two steps: the register gives a big-endian address, then the text is read there. Steps of 4
// bytes keep the reads from going past the word that contains the NUL.
FGSTATUS CoaXPressUrl(CAMHANDLE handle, std::string& url) {
    uint8_t word[4];
    FGSTATUS status = ReadCameraRegs(handle, kCoaXPressUrlRegister, word, sizeof word);
    if (status != FGSTATUS_OK) {
        VNFG_LOG_EXIT_ERROR("_status", status);
        return status;
    }
    const uint32_t address = BigEndian32(word);
    VNLOG(Poco::Message::PRIO_DEBUG, "Found XML string address 0x%X ", address);
    if (!ReadUrlString(handle, address, 4, false, url, status)) {
        VNLOG(Poco::Message::PRIO_ERROR, "No XML string detected in address 0x%X ", address);
        return status;
    }
    return FGSTATUS_OK;
}

// Gathers addresses where a URL may be, those of the manifest table first and the two fixed
// registers last, then takes the first that gives a terminated string. Trouble with the capability
// register or the table is only logged, since the fixed registers remain to be tried.
FGSTATUS GigEUrl(CAMHANDLE handle, std::string& url) {
    std::vector<uint64_t> candidates;
    uint8_t word[8];
    if (ReadCameraRegs(handle, kGvcpCapabilityRegister, word, 4) != FGSTATUS_OK) {
        VNLOG(Poco::Message::PRIO_WARNING, "Wasn't able to read GVCP capabilities from address 0x%x",
              static_cast<unsigned>(kGvcpCapabilityRegister));
    } else {
        const uint32_t capabilities = BigEndian32(word);
        VNLOG(Poco::Message::PRIO_DEBUG, "GVCP capabilities: 0x%x, read from address 0x%x", capabilities,
              static_cast<unsigned>(kGvcpCapabilityRegister));
        if ((capabilities & kGvcpManifestSupported) != 0) {
            VNLOG(Poco::Message::PRIO_DEBUG, "Trying to extract manifest table header from address 0x%lx",
                  static_cast<unsigned long>(kGvcpManifestHeader));
            if (ReadCameraRegs(handle, kGvcpManifestHeader, word, 8) != FGSTATUS_OK) {
                VNLOG(Poco::Message::PRIO_WARNING, "Wasn't able to extract manifest table header");
            } else {
                // The low six bits are the count, so the loop runs at most 63 times. A count of 3
                // leads to entries at 0x9008, 0x9010 and 0x9018, right after the 8-byte header.
                const unsigned entries = static_cast<unsigned>(BigEndian64(word) & 0x3F);
                VNLOG(Poco::Message::PRIO_DEBUG, "Found %u manifest entries.", entries);
                for (unsigned i = 0; i < entries; ++i) {
                    if (ReadCameraRegs(handle, kGvcpManifestHeader + 8 + 8 * i, word, 8) != FGSTATUS_OK) {
                        VNLOG(Poco::Message::PRIO_WARNING, "Entry %u: Failed to read entry data", i);
                        // Stops at the first unreadable entry but keeps the addresses collected
                        // before it.
                        break;
                    }
                    // The URL address is the first half of the 8-byte entry; the second half is
                    // not used.
                    const uint64_t address = BigEndian32(word);
                    VNLOG(Poco::Message::PRIO_DEBUG, "Entry %u: Found new xml url at address 0x%lx", i,
                          static_cast<unsigned long>(address));
                    candidates.push_back(address);
                }
            }
        }
    }
    candidates.push_back(kGvcpFirstUrlRegister);
    candidates.push_back(kGvcpSecondUrlRegister);
    uint32_t burst = 64;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "GigE.UrlStringReadBurst", burst, 64, true,
                              nullptr);
    // A step of 0 would keep ReadUrlString's loop from ever advancing.
    burst = std::max<uint32_t>(burst, 1);
    for (uint64_t address : candidates) {
        VNLOG(Poco::Message::PRIO_DEBUG, "Trying to read xml url from address 0x%lx",
              static_cast<unsigned long>(address));
        FGSTATUS status;
        // Whether the string is a usable URL is decided later by ParseXmlUrl; its refusal does not
        // bring the search back to the remaining addresses.
        if (ReadUrlString(handle, address, burst, true, url, status)) return FGSTATUS_OK;
        VNLOG(Poco::Message::PRIO_WARNING, "No XML string detected in address 0x%X ", static_cast<unsigned>(address));
    }
    VNLOG(Poco::Message::PRIO_ERROR, "No XML string found 0x%lX", static_cast<unsigned long>(kGvcpSecondUrlRegister));
    return FGSTATUS_XML_FILE_NOT_LOADED;
}

// Fills the location straight from binary manifest fields, without a URL string to parse. The
// register holds the table's address, and the first entry begins 8 bytes into the table; only that
// entry is looked at.
FGSTATUS GenCPManifest(CAMHANDLE handle, const FG_CAMERA_INTERNAL_INFO& camera, XmlLocation& location) {
    uint8_t pointer[8];
    FGSTATUS status = ReadCameraRegs(handle, kGenCPManifestRegister, pointer, sizeof pointer);
    uint8_t entry[64];
    if (status == FGSTATUS_OK) status = ReadCameraRegs(handle, BigEndian64(pointer) + 8, entry, sizeof entry);
    if (status != FGSTATUS_OK) {
        VNFG_LOG_EXIT_ERROR("_status", status);
        return status;
    }
    location.address = BigEndian64(entry + 8);
    location.size = BigEndian64(entry + 16);
    if (!SizeAccepted(location.size)) return FGSTATUS_XML_FILE_NOT_LOADED;
    // Bits 10 to 15 of the second word give the file type, and 1 stands for zip: 0x00000400
    // shifted right by 10 is 1. Other values count as plain XML.
    location.zipped = ((BigEndian32(entry + 4) >> 10) & 0x3F) == 1 ? 1 : 0;
    // The length is bounded by the field's size because a name that fills the field completely may
    // have no NUL.
    const std::string model(camera.info.deviceModelName,
                            strnlen(camera.info.deviceModelName, sizeof camera.info.deviceModelName));
    location.fileName = "Local:" + model + (location.zipped ? ".zip" : ".xml");
    // Composed in the form ParseXmlUrl reads: model "M1", address 0x10000 and size 0x2000 give
    // "Local:M1.xml;10000;2000".
    location.url = location.fileName + ";" + XmlSourceHex(location.address) + ";" + XmlSourceHex(location.size);
    return FGSTATUS_OK;
}

// Describes the override file as if it were a camera's description. Failure here is not final: the
// caller goes on to ask the camera itself.
FGSTATUS OverrideFileLocation(const std::string& path, XmlLocation& location) {
    const int fd = VORN::OpenRegularFile(path, O_RDONLY);
    struct stat info {};
    // fstat runs only on a valid descriptor. If it is the part that failed, the descriptor is
    // still open and is closed inside the block.
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        VNLOG(Poco::Message::PRIO_WARNING, "Couldn't open file '%s' (%s), try to get regular camera xml details",
              path.c_str(), VORN::RegularFileErrorText(errno));
        if (fd >= 0) ::close(fd);
        return FGSTATUS_FILE_NOT_FOUND;
    }
    ::close(fd);
    location.size = static_cast<uint64_t>(info.st_size);
    const std::size_t slash = path.find_last_of('/');
    location.fileName = "Local:" + (slash == std::string::npos ? path : path.substr(slash + 1));
    // This address is a marker, not a register: GetXML recognises it and reads the file instead of
    // the camera.
    location.address = XML_FILE_MARKER_ADDRESS;
    location.url = location.fileName + ";" + XmlSourceHex(XML_FILE_MARKER_ADDRESS) + ";" + XmlSourceHex(location.size);
    // An ending other than ".zip" is treated as plain XML here, not refused.
    location.zipped = ZippedOfName(path) == 1 ? 1 : 0;
    VNLOG(Poco::Message::PRIO_DEBUG, "Found XML string: '%s'", location.url.c_str());
    return FGSTATUS_OK;
}

// The camera record of a handle that names a camera of an open grabber.
FG_CAMERA_INTERNAL_INFO* XmlSourceCameraRecord(CAMHANDLE handle, DecodedCameraHandle& decoded) {
    decoded = DecodeCameraHandle(handle);
    // The grabber's own index is ruled out before it could be used on the camera array. `decoded`
    // is filled in even when null is returned.
    if (decoded.record == nullptr || decoded.cameraIndex == GRABBER_ITSELF) return nullptr;
    FG_CAMERA_INTERNAL_INFO& camera = decoded.record->cameras[decoded.cameraIndex];
    return camera.cameraHandle == INVALID_CAMERA_HANDLE ? nullptr : &camera;
}

}  // namespace

std::string GrabberXmlUrl(std::size_t xmlLength) {
    // The length is appended in hexadecimal, so 4096 bytes end the URL with ";1000".
    return "Local:GenTL_Interface_XML.xml;" + XmlSourceHex(XML_FILE_MARKER_ADDRESS) + ";" + XmlSourceHex(xmlLength);
}

// Splits "name;address;size": "Local:cam.zip;40400;1A2B" gives address 0x40400, 6699 bytes and the
// zip flag. `location` is written only after all checks have passed, so a refused URL leaves it
// untouched.
FGSTATUS ParseXmlUrl(const std::string& url, XmlLocation& location) {
    VNLOG(Poco::Message::PRIO_DEBUG, "Found XML string: '%s'", url.c_str());
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t semicolon = url.find(';', start);
        // The piece after the last semicolon is kept even when empty, so "a.xml;400;" has three
        // parts and is refused by ParseHex, not by the count.
        parts.push_back(url.substr(start, semicolon == std::string::npos ? std::string::npos : semicolon - start));
        if (semicolon == std::string::npos) break;
        start = semicolon + 1;
    }
    // Parts after the third are ignored.
    if (parts.size() < 3) {
        VNLOG(Poco::Message::PRIO_ERROR, "Invalid xml url string");
        VNFG_LOG_EXIT_ERROR("FGSTATUS_XML_FILE_NOT_LOADED", FGSTATUS_XML_FILE_NOT_LOADED);
        return FGSTATUS_XML_FILE_NOT_LOADED;
    }
    const int zipped = ZippedOfName(parts[0]);
    if (zipped < 0) {
        VNLOG(Poco::Message::PRIO_ERROR, "Invalid xml file extention");
        return FGSTATUS_XML_FILE_NOT_LOADED;
    }
    VNLOG(Poco::Message::PRIO_DEBUG, "%s", zipped ? "Found zipped xml file" : "Found regular file");
    uint64_t address = 0, size = 0;
    if (!ParseHex(parts[1], address) || !ParseHex(parts[2], size)) {
        VNLOG(Poco::Message::PRIO_ERROR, "Invalid xml url string");
        return FGSTATUS_XML_FILE_NOT_LOADED;
    }
    if (!SizeAccepted(size)) return FGSTATUS_XML_FILE_NOT_LOADED;
    location.url = url;
    location.fileName = parts[0];
    location.address = address;
    location.size = size;
    location.zipped = static_cast<uint8_t>(zipped);
    return FGSTATUS_OK;
}

FGSTATUS ValidateXmlFilePath(const std::string& path, uint8_t* zipped) {
    // An empty path counts as "no file given": it is accepted and `*zipped` keeps its value.
    if (path.empty()) return FGSTATUS_OK;
    if (path.find('.') == std::string::npos) {
        VNLOG(Poco::Message::PRIO_ERROR, "XML path doesn't contain '.'");
        return FGSTATUS_INVALID_VALUES_FILE;
    }
    const int kind = ZippedOfName(path);
    if (kind < 0) {
        VNLOG(Poco::Message::PRIO_ERROR, "No XML file found");
        return FGSTATUS_XML_FILE_NOT_LOADED;
    }
    VNLOG(Poco::Message::PRIO_DEBUG, "%s", kind ? "Found zipped xml file" : "Found regular file");
    // The flag is written only for an accepted name; a null `zipped` asks for the check alone.
    if (zipped != nullptr) *zipped = static_cast<uint8_t>(kind);
    return FGSTATUS_OK;
}

// Looks the description up without fetching it. On failure `url`, `fileName`, `*size` and
// `*address` keep their values, while `*zipped` has already been reset to 0. The three number
// outputs may be null.
FGSTATUS GetCameraXMLParameters(CAMHANDLE handle, std::string& url, std::string& fileName, uint64_t* size,
                                uint64_t* address, uint8_t* zipped) {
    uint64_t duration = 0;
    VNLOG_NAMEDSCOPE_DURATION_t<char> timing(true, duration, VNLOG_FILE_LOGGER, "CameraOpen.GetCameraXMLParameters",
                                             __FUNCTION__, Poco::Message::PRIO_INFORMATION);
    DecodedCameraHandle decoded;
    FG_CAMERA_INTERNAL_INFO* camera = XmlSourceCameraRecord(handle, decoded);
    if (camera == nullptr) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    if (zipped != nullptr) *zipped = 0;
    XmlLocation location;
    // Starts as a failure so that an empty override path leads straight to the camera, just as an
    // unreadable override file does.
    FGSTATUS status = FGSTATUS_FILE_NOT_FOUND;
    const std::string overridePath = getOverrideCameraXmlPath();
    if (!overridePath.empty()) status = OverrideFileLocation(overridePath, location);
    if (status != FGSTATUS_OK) {
        // A record without a device gets link type 0. Types other than CLHS and 10GigE take the
        // CoaXPress route.
        const uint32_t linkType = decoded.record->device ? decoded.record->device->LinkType() : 0;
        if (linkType == LINK_TYPE_CLHS) {
            status = GenCPManifest(handle, *camera, location);
        } else {
            std::string text;
            status = linkType == LINK_TYPE_10GIGE ? GigEUrl(handle, text) : CoaXPressUrl(handle, text);
            if (status == FGSTATUS_OK) status = ParseXmlUrl(text, location);
        }
        if (status != FGSTATUS_OK) return status;
    }
    url = location.url;
    fileName = location.fileName;
    if (size != nullptr) *size = location.size;
    if (address != nullptr) *address = location.address;
    if (zipped != nullptr) *zipped = location.zipped;
    return FGSTATUS_OK;
}

// On success `*buffer` must be released by the caller; the file and register routes allocate it
// with malloc. `origin` may be null, and otherwise tells the caller whether the bytes came from
// the camera or from the override file.
FGSTATUS GetXML(CAMHANDLE handle, char** buffer, uint64_t* size, uint8_t* zipped, XmlOrigin* origin) {
    DecodedCameraHandle decoded;
    FG_CAMERA_INTERNAL_INFO* camera = XmlSourceCameraRecord(handle, decoded);
    if (camera == nullptr || buffer == nullptr || size == nullptr || zipped == nullptr) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        return FGSTATUS_UNKNOWN_HANDLE;
    }
    // Set before anything is read, so the simulator's early return reports Camera as well; only
    // the marker address below changes it to File.
    if (origin != nullptr) *origin = XmlOrigin::Camera;
    VNFG_Device* device = decoded.record->device.get();
    // A simulator board supplies its description itself, without URL lookup, override file or
    // register reads.
    if (device != nullptr && device->BoardClass() == BOARD_CLASS_CAMERA_SIMULATOR) {
        unsigned long length = 0;
        unsigned char isZipped = 0;
        const VN_RESULT result = device->GetXML(handle, buffer, &length, &isZipped);
        *size = length;
        *zipped = isZipped;
        return result == 0 ? FGSTATUS_OK : FGSTATUS_XML_FILE_NOT_LOADED;
    }
    std::string url, fileName;
    uint64_t address = 0;
    FGSTATUS status = FGSTATUS_UNKNOWN_ERROR;
    // The lookup is repeated after a failure, up to three times; the fetch below is tried once.
    for (int attempt = 0; attempt < kXmlSourceUrlAttempts && status != FGSTATUS_OK; ++attempt)
        status = GetCameraXMLParameters(handle, url, fileName, size, &address, zipped);
    if (status != FGSTATUS_OK) return status;

    uint64_t duration = 0;
    // Constructed after the lookup, which has a timer of its own, so this one covers only the
    // allocation and the fetch.
    VNLOG_NAMEDSCOPE_DURATION_t<char> timing(true, duration, VNLOG_FILE_LOGGER, "CameraOpen.GetXML", __FUNCTION__,
                                             Poco::Message::PRIO_INFORMATION);
    char* data = static_cast<char*>(std::malloc(*size + 4));
    if (data == nullptr) {
        *size = 0;
        return FGSTATUS_MEMORY_ERROR;
    }
    if (origin != nullptr && address == XML_FILE_MARKER_ADDRESS) *origin = XmlOrigin::File;
    if (address == XML_FILE_MARKER_ADDRESS) {
        std::string content;
        // The file was measured during the lookup and is opened again here. If it has shrunk
        // since, the read fails; if it has grown, only the measured length is copied.
        status = VORN::ReadRegularFile(getOverrideCameraXmlPath(), &content) && content.size() >= *size
                     ? FGSTATUS_OK
                     : FGSTATUS_FILE_READ_ERROR;
        if (status == FGSTATUS_OK) std::memcpy(data, content.data(), static_cast<std::size_t>(*size));
    } else {
        // The cast loses nothing: register locations have passed SizeAccepted, whose limit is far
        // below 32 bits.
        status = ReadCameraRegs(handle, address, data, static_cast<uint32_t>(*size));
    }
    if (status != FGSTATUS_OK) {
        // The outputs are cleared along with the release, so a caller that frees or inspects them
        // after an error meets null and 0.
        std::free(data);
        *buffer = nullptr;
        *size = 0;
        *zipped = 0;
        return status;
    }
    *buffer = data;
    return FGSTATUS_OK;
}

// Stores the demo description in a camera's registers in three writes: pointer, URL, then XML
// text. Each write depends on the one before it, so the first failure ends the sequence and is the
// status returned.
FGSTATUS LoadDemoXmlFile(CAMHANDLE handle, const char* xml, long size) {
    if (xml == nullptr || size <= 0) return FGSTATUS_MEMORY_ERROR;
    char length[24];
    std::snprintf(length, sizeof length, "%lX", static_cast<unsigned long>(size));
    const std::string url = std::string("Local:Camera_Example_XML.xml;40400;") + length;
    const uint8_t pointer[4] = {0, 0, static_cast<uint8_t>(kDemoUrlPointer >> 8), 0};
    FGSTATUS status = WriteCameraRegs(handle, kCoaXPressUrlRegister, pointer, sizeof pointer);
    if (status == FGSTATUS_OK)
        status = WriteCameraRegs(handle, kDemoUrlAddress, url.c_str(), static_cast<uint32_t>(url.size() + 1));
    if (status == FGSTATUS_OK) {
        // The copy guarantees a NUL after `size` characters, so writing `size` + 1 bytes doesn't
        // read past the caller's text.
        std::string text(xml, static_cast<std::size_t>(size));
        status = WriteCameraRegs(handle, kDemoXmlAddress, text.c_str(), static_cast<uint32_t>(size + 1));
    }
    if (status != FGSTATUS_OK) VNFG_LOG_EXIT_ERROR("_status", status);
    return status;
}

// Reads the description from the library's own folder, under the name the device object gives
// through DeviceXMLFileName.
FGSTATUS VNFG_Device::GetDeviceXML(std::string& xml) {
    const std::string path = VNFGLib_LibraryFolder() + "/" + DeviceXMLFileName();
    VNLOG(Poco::Message::PRIO_INFORMATION, "Loading device XML from VNFGLib.dll location: %s", path.c_str());
    if (static_cast<int32_t>(Load_File_As_String(path, &xml)) < 0) return FGSTATUS_FILE_READ_ERROR;
    return FGSTATUS_OK;
}

// Asked for at each lookup and again at the fetch, so a changed setting takes effect without a
// restart. An empty result means that no override is configured.
std::string getOverrideCameraXmlPath() {
    VORN::kcstring path;
    VNSettings::GetString(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "CameraXMLPath", path, "", true,
                          "path of a camera XML that overrides every camera's own XML");
    if (!path.empty())
        VNLOG(Poco::Message::PRIO_WARNING, "Camera xml override path taken from global machine's settings: %s",
              path.c_str());
    // The return type is std::string, so the characters are copied before the local `path` is
    // destroyed.
    return path.c_str();
}
