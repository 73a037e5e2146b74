#pragma once

// Values files: grabber and camera features applied from a JSON file in
// order, with the history of applied parameters.
//
//     { "Schema version": 2,
//       "Parameters": {
//         "Grabber": [ {"CameraDiscoveryDelay": 400},
//                      {"FramesPerStream": {"value": 8,
//                                           "Selector": {"name": "CameraSelector", "value": 1}}} ],
//         "Cameras": { "CameraKeyType": 0, "0": [ {"Width": 1024} ] } } }
//
// Schema 1 has one "Camera" section for cameras 0 and 1. A file is read
// strictly and refused whole, before anything is applied, when it is not one
// JSON document (comments, trailing text, duplicate keys), when a record has
// no value (null, or an object without "value"), or when a record of a
// feature that exists has a JSON type the feature cannot take. A record that
// still cannot be applied (unknown feature, unsupported feature type,
// refused write) is logged and skipped.

#include <json/json.h>

#include <cstdint>
#include <string>

#include "FGStatus.h"
#include "NodesHistory.h"
#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"
#include "VNFGLibValuesFile.h"

class ParameterApplyFilter;
class VN_NODES;

// Receives every applied record into the history of a node collection.
class AppliedParameterObserver {
public:
    explicit AppliedParameterObserver(VN_NODES& nodes) : m_nodes(&nodes) {}
    VN_NODES& Nodes() const { return *m_nodes; }

private:
    VN_NODES* m_nodes;
};

// Applies the values file at `path` to the grabber (camera 255) or to a
// camera handle of that grabber. The file's text is read once per grabber
// open and kept: cameras opened later take their sections from it (path
// null). FGSTATUS_FILE_READ_ERROR, FGSTATUS_INVALID_VALUES_FILE,
// FGSTATUS_WRONG_PARAMETER_TYPE (a record of the wrong type),
// FGSTATUS_NO_REQUIRED_PARAMETERS_SECTION, FGSTATUS_WRONG_SCHEMA_VERSION or
// FGSTATUS_CAMERA_OR_GRABBER_SECTION_NOT_ARRAY for a file that cannot be
// used, with the reason in *reason when not null ("PATH: " and why).
VNFG_API FGSTATUS LoadConfigurationValues(FGHANDLE grabber, unsigned int camera, const char* path,
                                          std::string* reason = nullptr);

// Applies a set (an array of one-member objects, or an object) to the
// grabber (target 255) or a camera index. Filter and observer may be null.
VNFG_API FGSTATUS ApplyParameterSet(uint8_t grabberIndex, uint8_t targetIndex, const Json::Value& set,
                                    ParameterApplyFilter* filter, AppliedParameterObserver* observer);
// Applies the member `name` of `set`.
VNFG_API FGSTATUS ApplyParameterRecord(uint8_t grabberIndex, uint8_t targetIndex, const Json::Value& set,
                                       const std::string& name, ParameterApplyFilter* filter,
                                       AppliedParameterObserver* observer);
// Writes one record (a plain value, or an object with "value" and an
// optional "Selector" written first); the selector's name and value are
// reported.
VNFG_API FGSTATUS ApplyParameterValue(uint8_t grabberIndex, uint8_t targetIndex, const std::string& name,
                                      const Json::Value& record, Json::Value& selectorName, Json::Value& selectorValue);
// Appends (name, selector name, selector value) to the collection's history.
VNFG_API void AddToPersistentNodes(VN_NODES& nodes, const std::string& name, Json::Value record,
                                   const Json::Value& selectorName, const Json::Value& selectorValue);
// Copies the history of camera `cameraIndex` (below the grabber's camera
// count) or of the grabber; `out` stays as it is without a history.
VNFG_API FGSTATUS GetLoadedConfigurationParameters(uint8_t grabberIndex, uint8_t cameraIndex, VORN::NodesHistory& out);
