#pragma once

// The URL of a camera opened from an XML file, in the form the setting
// "XmlUrl.ConstructFileUri" chooses:
//   0  "file:///" + drive + "|" + encoded rest (GenICam form; the default)
//   1  "file:///" + path           2  the same + "?SchemaVersion=1.1.0"
//   3  "file://" + absolute path   4  the same + "?SchemaVersion=1.1.0"
//   5  "Local:" + file name + ";0x88888888;" + hexadecimal length

#include <cstddef>
#include <cstdint>
#include <string>

#include "VNFGLibExport.h"

VNFG_API std::string CameraFileXmlUrl(uint32_t option, const std::string& path, std::size_t cachedLength);
