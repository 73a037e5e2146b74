#pragma once

// Values files: the JSON files of grabber and camera features that a grabber
// is opened with ("Schema version", "Parameters" with its "Grabber" and
// "Cameras" sections), read as strictly as the library reads them.

#include <json/json.h>

#include <string>

#include "FGStatus.h"
#include "VNFGLibExport.h"

// The strict reading of a values file, shared by the library and the programs
// that look into a project file before they open a grabber with it. False
// with the reason in *error ("PATH: line L, column C: what is wrong") when
// the text is not one strict JSON document or a record of its sections has no
// value.
VNFG_API bool ReadValuesFileText(const std::string& text, const std::string& path, Json::Value* root,
                                 std::string* error);
// The same for the file at `path`, which must be a regular file (a FIFO or
// device is refused, never waited on); its text in *text when not null.
VNFG_API bool ReadValuesFile(const std::string& path, Json::Value* root, std::string* text, std::string* error);
// What a values document lacks that every file applied to a grabber needs:
// empty when it has a "Parameters" object and an integer "Schema version";
// otherwise the library's reason, with the status it returns for it in
// *status when not null. The library refuses such a file when it opens a
// grabber with it; programs ask first to tell the user why.
VNFG_API std::string ValuesFileSectionsRefusal(const Json::Value& root, FGSTATUS* status);
// "PATH: line L, column C: WHAT" for the place of `value`, read from `text`.
VNFG_API std::string ValuesFilePlace(const std::string& path, const std::string& text, const Json::Value& value,
                                     const std::string& what);
