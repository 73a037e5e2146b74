#pragma once

// Builds the node map of a grabber or a camera from its GenICam description.

#include <cstdint>
#include <string>

#include "FGStatus.h"
#include "GenApi.h"
#include "VNFGLibExport.h"
#include "parameters/XmlSources.h"

// `handle`: a grabber handle (camera part 0) or a camera handle. The content
// is the file at `path` when it is not null or empty; else, for a grabber,
// the device's XML (kept as the grabber's XML text and URL); for a camera,
// `buffer` (zip data when `zipped` is 1), or the built-in camera description
// for a virtual camera that brought none. `map` must hold no node map yet.
// With the debug setting "XML_Parameters.SimulateCorruptedXML" non-zero the
// content's first byte becomes NUL. A description GenApi refuses has its
// error kept in the grabber's last-error texts, and
// FGSTATUS_GENICAM_EXCEPTION is returned; nothing of it stays in `map`. When
// `buffer` is what the camera sent (`origin` XmlOrigin::Camera), it is also
// dumped to a new file "CorruptedXmlFile_<date>_<time>_<pid>[_<n>].xml" (or
// ".zip") in the log folder, readable by this process's user only; a file's
// content is not.
VNFG_API FGSTATUS PerformXmlLoad(uint32_t handle, GenApi::CNodeMapRef& map, const std::string& buffer, const char* path,
                                 uint8_t zipped, XmlOrigin origin);

// A diagnostic: builds a temporary node map from the text and logs one line
// per node (name, whether it is a feature, its child and parent counts,
// whether it is streamable, its event id). A GenICam exception of the build
// passes to the caller.
VNFG_API void PreprocessInternalXML(std::string& xml);
