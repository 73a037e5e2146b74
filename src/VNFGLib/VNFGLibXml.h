#pragma once

// A camera's GenICam XML and the XML URL of a grabber or camera.

#include <cstdint>
#include <string>

#include "FGStatus.h"
#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"

extern "C" {
// The camera's XML in a buffer of the C allocator that the caller frees;
// `size` receives its length + 1 for a cached text (NUL-terminated).
VNFG_API FGSTATUS VNFG_GetXML(CAMHANDLE handle, char** buffer, uint64_t* size, uint8_t* zipped);
// The camera's XML copied into `buffer`; `size` gives the buffer's size and
// receives the XML's. A cached text that does not fit copies nothing and
// still succeeds with the size needed.
VNFG_API FGSTATUS VNFG_CameraGetXML(CAMHANDLE handle, char* buffer, uint8_t* zipped, uint64_t* size);
// The XML URL of the grabber (grabber handle) or of a camera, NUL-terminated;
// `size` gives the buffer's size and receives the URL's length + 1. A buffer
// too short (or null) receives nothing; a null `size` is refused with
// FGSTATUS_INVALID_VALUE.
VNFG_API FGSTATUS VNFG_GetXmlUrl(unsigned int handle, char* url, uint64_t* size);
}

// "file://" and the absolute path.
VNFG_API std::string URIfromFilePath(const std::string& path);
// Backslashes become slashes; characters outside the URL set become "%" and
// two lowercase hexadecimal digits.
VNFG_API std::string VNUrlEncode(const std::string& text);
VNFG_API bool VNIsValidUrlChar(char c);
// Erases every occurrence of `tag` up to and including the next ">".
VNFG_API void EraseTagsInPlace(std::string& text, const std::string& tag);
