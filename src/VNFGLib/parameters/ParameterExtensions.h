#pragma once

// A feature's register properties and parameter extension: the value
// register's address, length and endianness and a command's command value,
// taken from the node map; the extension from the feature's XML "Extension"
// element or from the grabber's extension file "VNFGLib.xml.json"; and the
// dispatch of an extension to the reflector installers.

#include <json/json.h>

#include <cstdint>

#include "FGStatus.h"
#include "GenApi.h"
#include "VNFGLibExport.h"
#include "VNResult.h"

struct FG_HANDLE_INFO;
class VN_NODES;
class VN_NodeContext;
struct GenicamParameterProperties;

constexpr VN_RESULT VN_RESULT_VNFGLibXml_OK = 0x6003000;
constexpr VN_RESULT VN_RESULT_VNFGLibXml_FILE_READ_ERROR = 0x80003002;
constexpr VN_RESULT VN_RESULT_VNFGLibXml_INVALID_CONFIG = 0x80003004;

// Bits of "XML_Parameters.GetParameterProperties": 1 << interface type runs
// the properties and XML extension step for that type; the extension file bit
// reads "VNFGLib.xml.json" and turns the XML "Extension" elements off.
constexpr uint32_t kPropertiesExtensionFileBit = 0x1000;
inline uint32_t PropertiesTypeBit(GenApi::EInterfaceType type) { return 1u << type; }

// Fills the properties record of the feature once (node may be null: looked
// up by name). FGSTATUS_WRONG_PARAMETER_NAME for a missing or unimplemented
// feature, FGSTATUS_GENICAM_EXCEPTION or FGSTATUS_UNKNOWN_ERROR on failures.
VNFG_API FGSTATUS GetParameterProperties(VN_NODES& nodes, const char* name, GenicamParameterProperties* properties,
                                         const GenApi::CNodePtr* node);

// Reads the feature's "<VORN>" extension element into the record.
void ReadParameterExtensionFromXmlNode(GenApi::CNodePtr& node, const char* name, GenicamParameterProperties* properties,
                                       bool traced);

// Properties, then the command value into the descriptor, then the extension.
void ProcessParameterProperties(FG_HANDLE_INFO& record, VN_NODES& nodes, VN_NodeContext& context,
                                const GenApi::CNodePtr& node);

// Takes the feature's extension (XML first, then the grabber's extension
// file) and installs what it describes, once per context.
VNFG_API VN_RESULT ProcessParameterJsonExtension(FG_HANDLE_INFO& record, VN_NodeContext& context);

// Installs the scripted reflector an extension describes on the grabber port.
VN_RESULT ProcessJsonScriptedReflector(FG_HANDLE_INFO& record, const Json::Value& description, VN_NodeContext& context);

// Binds the trigger and sequence an extension describes to the feature.
void ProcessDeviceXmlParameterReflector(FG_HANDLE_INFO& record, VN_NodeContext& context,
                                        const Json::Value& description);
