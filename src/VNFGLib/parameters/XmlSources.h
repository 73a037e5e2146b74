#pragma once

// Where GenICam descriptions come from: the grabber's XML file beside the
// library, a camera's XML from a file or read from the camera through the
// XML URL it publishes, and the built-in description of a virtual camera.
//
// An XML URL (GenICam "Local" form) reads "Local:" + file name + ";" +
// address + ";" + size, address and size in hexadecimal; a file name ending
// in ".zip" (any letter case) marks zipped content, ".xml" plain content.

#include <cstdint>
#include <string>

#include "FGStatus.h"
#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"

// The address that a URL carries when the content lies in a file or in the
// library instead of camera memory.
constexpr uint64_t XML_FILE_MARKER_ADDRESS = 0x88888888;
// Sizes accepted from a camera's URL or manifest.
constexpr uint64_t kMaxCameraXmlSize = 64ull << 20;
// Room for a URL read from a camera, its terminator included.
constexpr std::size_t kXmlUrlCapacity = 512;

// Where a description's bytes came from: the camera itself (its memory or
// manifest, or a simulated camera), or a file (a description path, the
// "CameraXMLPath" override, a file the caller loads).
enum class XmlOrigin { Camera, File };

struct XmlLocation {
    std::string url;
    std::string fileName;
    uint64_t address = 0;
    uint64_t size = 0;
    uint8_t zipped = 0;
};

// Splits a URL: FGSTATUS_XML_FILE_NOT_LOADED for fewer than three parts, a
// file name without "." or with another ending, an unreadable address or
// size, or a size outside 1 byte to 64 MiB.
VNFG_API FGSTATUS ParseXmlUrl(const std::string& url, XmlLocation& location);

// Classifies a path by its ending: an empty path is accepted as is; no "."
// gives FGSTATUS_INVALID_VALUES_FILE, another ending than ".xml" or ".zip"
// FGSTATUS_XML_FILE_NOT_LOADED.
VNFG_API FGSTATUS ValidateXmlFilePath(const std::string& path, uint8_t* zipped);

// Finds where the camera's XML lies (override file, CoaXPress URL register,
// GenCP or GVCP manifest).
VNFG_API FGSTATUS GetCameraXMLParameters(CAMHANDLE handle, std::string& url, std::string& fileName, uint64_t* size,
                                         uint64_t* address, uint8_t* zipped);

// Reads the camera's XML into a buffer of the C allocator that the caller
// frees; *origin (when given) tells whether the override file served it.
VNFG_API FGSTATUS GetXML(CAMHANDLE handle, char** buffer, uint64_t* size, uint8_t* zipped, XmlOrigin* origin = nullptr);

// Publishes a built-in XML in a virtual camera's register image: its URL at
// 0x40000, the text at 0x40400 and the URL address at 0x18.
VNFG_API FGSTATUS LoadDemoXmlFile(CAMHANDLE handle, const char* xml, long size);

// The setting "CameraXMLPath": a camera XML that replaces every camera's own;
// empty when not set (logged when set).
VNFG_API std::string getOverrideCameraXmlPath();

// The grabber's URL for its XML text.
VNFG_API std::string GrabberXmlUrl(std::size_t xmlLength);
