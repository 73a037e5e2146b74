/*
 * Collects a feature's register address, length, byte order, command value and JSON extension,
 * then acts on that extension. ProcessParameterProperties runs the two stages in order: retrieval
 * fills the context's properties, then the extension stage falls back to the grabber record's
 * extensions if the node gave none and passes the JSON to the trigger or the scripted handler.
 * Flag bits in the properties tell which fields are filled and which stages are done, so repeated
 * calls do not repeat finished work. Retrieval must come first, because an extension found in the
 * node takes precedence over the record's.
 */
#include "parameters/ParameterExtensions.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <sstream>

#include "core/FGLibLogger.h"
#include "core/LibrarySettings.h"
#include "device/VNFG_Device.h"
#include "parameters/FeatureAddresses.h"
#include "parameters/ParameterLookup.h"
#include "parameters/VN_NODES.h"
#include "parameters/VN_NodeContext.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/Handles.h"
#include "sequences/SequenceLoader.h"
#include "VNSettings.h"

VNFG_BIND_UNIT_LOGGER("XMLParameters");

namespace {

using namespace GenApi;

// Extension text that does not begin with this tag is ignored.
constexpr const char* kExtensionTag = "<VORN>";

// The node a "pValue" property of `node` names, or null.
INode* PValueNode(INode* node, VN_NODES& nodes) {
    gcstring value, attribute;
    if (!node->GetProperty("pValue", value, attribute)) {
        VNLOG(Poco::Message::PRIO_TRACE, "Parameter '%s' has no 'pValue' property", node->GetName().c_str());
        return nullptr;
    }
    // The property holds only a name, so it is resolved in the same collection; a name found
    // nowhere there gives no node to follow.
    return nodes._GetNode(value);
}

bool ParseJson(const std::string& text, Json::Value& out, std::string& errors) {
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    return reader->parse(text.data(), text.data() + text.size(), &out, &errors);
}

// A command value: hexadecimal with "0x" (or "0X"), else decimal.
int64_t CommandValueNumber(const char* text) {
    // "0x1F" skips two characters and gives 31, "25" gives 25, and "010" is decimal 10, not octal.
    // The second character is looked at only after a leading '0', so empty text is not read past
    // its end. The unsigned parse accepts all 64 bits: sixteen F digits become -1.
    const bool hexadecimal = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    return hexadecimal ? static_cast<int64_t>(std::strtoull(text + 2, nullptr, 16)) : std::strtoll(text, nullptr, 10);
}

// Priority of the properties lookup's entry and exit records for features
// that are not traced, read once per process.
int PropertiesScopePriority() {
    // The initializer of a function-local static runs once even if several threads arrive
    // together, so later calls cost no settings lookup.
    static const int priority = [] {
        uint32_t value = Poco::Message::PRIO_TRACE;
        VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF,
                                  "LogLevel.Messages.ScopesEntryExit.GetParameterProperties", value,
                                  Poco::Message::PRIO_TRACE, true, nullptr);
        return static_cast<int>(value);
    }();
    return priority;
}

std::string Compact(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    // An empty indentation writes the JSON on one line, which keeps it within a single log record.
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

}  // namespace

void ReadParameterExtensionFromXmlNode(CNodePtr& node, const char* name, GenicamParameterProperties* properties,
                                       bool traced) {
    gcstring text, attribute;
    // A node without the property is normal: the properties stay unchanged and no error is raised.
    if (!node->GetProperty("Extension", text, attribute)) return;
    const std::string extension(text.c_str(), text.size());
    if (extension.compare(0, std::strlen(kExtensionTag), kExtensionTag) != 0) return;
    const std::size_t first = extension.find('{');
    // In GetParameterProperties this exception ends in the general handler and becomes
    // FGSTATUS_UNKNOWN_ERROR, with the retrieved flag left unset.
    if (first == std::string::npos) throw std::invalid_argument("extension without '{'");
    // Searching for the last brace keeps nested objects whole and drops a closing tag. After the
    // six-character opening tag, {"a":1} runs from position 6 to 12, so 12 - 6 + 1 = 7 characters
    // are taken. Without a closing brace after the first one, the rest of the text is kept and the
    // parser reports the error.
    const std::size_t last = extension.rfind('}');
    const std::string json =
        extension.substr(first, last == std::string::npos || last < first ? std::string::npos : last - first + 1);
    VNLOG(Poco::Message::PRIO_DEBUG, "Parameter \"%s\" has VORN's extension: '%s'", name, json.c_str());
    std::string errors;
    if (ParseJson(json, properties->extension, errors)) {
        if (traced)
            VNLOG(Poco::Message::PRIO_DEBUG, "VORN's extention of parameter '%s' has been parsed", name);
        else
            VNLOG(Poco::Message::PRIO_TRACE, "VORN's extention of parameter '%s' has been parsed", name);
        properties->flags |= PARAMETER_PROPERTIES_EXTENSION;
    } else {
        // Discards whatever the failed parse left behind. The extension flag stays unset, so the
        // grabber record's entry for this feature can still be used.
        properties->extension = Json::Value();
        VNLOG(Poco::Message::PRIO_ERROR, "Couldn't parse VORN's extention value: '%s'", errors.c_str());
    }
}

FGSTATUS GetParameterProperties(VN_NODES& nodes, const char* name, GenicamParameterProperties* properties,
                                const CNodePtr* given) {
    // The context is needed even when the caller brings its own properties, because it decides how
    // much is logged.
    VN_NodeContext& context = nodes.InitNodeContext(name);
    VNLoggerScopeHandler<char> scope(VNLOG_FILE_LOGGER, "[" VNLOG_STR_(__LINE__) "]", __FUNCTION__,
                                     context.descriptor.isTraced ? Poco::Message::PRIO_DEBUG : PropertiesScopePriority(),
                                     " paramName = '%s'", name);
    // With no target given, the result is kept in the context and later calls find it there.
    if (properties == nullptr) properties = &context.properties;
    // Only a complete retrieval sets this flag, so a lookup that failed is tried again on the next
    // call.
    if ((properties->flags & PARAMETER_PROPERTIES_RETRIEVED) != 0) {
        VNLOG_TRACED(context, "properties for parameter '%s' already retrieved", name);
        return FGSTATUS_OK;
    }
    try {
        // A walk that already holds the node passes it in and saves the lookup by name.
        CNodePtr node = given != nullptr ? *given : CNodePtr(nodes._GetNode(name));
        if (!node.IsValid() || !IsImplemented(node->GetAccessMode())) {
            VNLOG_TRACED(context, "Returning FGSTATUS_WRONG_PARAMETER_NAME (0x%X)",
                         static_cast<unsigned>(FGSTATUS_WRONG_PARAMETER_NAME));
            return FGSTATUS_WRONG_PARAMETER_NAME;
        }
        // With this bit set in the library settings the node's own extension is not read, which
        // leaves the grabber record as the only source.
        if ((VNFGLib_LoadSettings().getParameterProperties & kPropertiesExtensionFileBit) == 0)
            ReadParameterExtensionFromXmlNode(node, name, properties, context.descriptor.isTraced);
        INode* valueNode = PValueNode(node, nodes);
        if (valueNode != nullptr) {
            // A feature often reaches its register indirectly, so up to two links are followed: if
            // its pValue names a converter whose own pValue names a register, the register is
            // used. Longer chains are not followed.
            if (CRegisterPtr(valueNode).IsValid() == false) {
                INode* inner = PValueNode(valueNode, nodes);
                // The inner node replaces the outer one even if it is no register; it then
                // supplies no address but is still asked for its byte order.
                if (inner != nullptr) valueNode = inner;
                if (inner == nullptr || !CRegisterPtr(inner).IsValid())
                    VNLOG(Poco::Message::PRIO_TRACE, "Parameter '%s' has no 'Register' property", name);
            }
            CRegisterPtr reg(valueNode);
            // Address and length are filled together or not at all, so a reader must test their
            // flags before using either.
            if (reg.IsValid()) {
                properties->address = reg->GetAddress();
                properties->length = reg->GetLength();
                properties->flags |= PARAMETER_PROPERTIES_ADDRESS | PARAMETER_PROPERTIES_LENGTH;
            }
            gcstring endianness, attribute;
            // The spelling of this property name is the one GenApi uses; a corrected spelling
            // would match nothing. Little endian is stored as 0 and big endian as 1, and any other
            // text leaves the flag unset.
            if (valueNode->GetProperty("Endianess", endianness, attribute)) {
                if (endianness == "LittleEndian") {
                    properties->endianness = 0;
                    properties->flags |= PARAMETER_PROPERTIES_ENDIANNESS;
                } else if (endianness == "BigEndian") {
                    properties->endianness = 1;
                    properties->flags |= PARAMETER_PROPERTIES_ENDIANNESS;
                }
            }
        }
        const EInterfaceType type = node->GetPrincipalInterfaceType();
        if (type == intfIInteger) {
            // The arguments ask for no verification and permit a cached value. If the integer
            // cannot be read, the exception skips the retrieved flag, while fields filled above
            // keep their values.
            properties->value = CIntegerPtr(node)->GetValue(false, false);
        } else if (type == intfICommand) {
            gcstring value, attribute;
            if (node->GetProperty("CommandValue", value, attribute)) {
                properties->value = CommandValueNumber(value.c_str());
                // Tells a command's number apart from an integer's current value, since both are
                // stored in the same field.
                properties->flags |= PARAMETER_PROPERTIES_COMMAND_VALUE;
            }
        }
        // Set last, so that an exception anywhere above leaves the retrieval open for another
        // attempt.
        properties->flags |= PARAMETER_PROPERTIES_RETRIEVED;
        VNLOG_TRACED(context, "Returning success FGSTATUS_OK (0x%X)", static_cast<unsigned>(FGSTATUS_OK));
        return FGSTATUS_OK;
    } catch (const GenICam::GenericException&) {
        VNLOG_TRACED(context, "Returning FGSTATUS_GENICAM_EXCEPTION (0x%X)",
                     static_cast<unsigned>(FGSTATUS_GENICAM_EXCEPTION));
        return FGSTATUS_GENICAM_EXCEPTION;
    } catch (...) {
        VNLOG(Poco::Message::PRIO_DEBUG, "Returning FGSTATUS_UNKNOWN_ERROR, Failed for '%s': Unknown error", name);
        return FGSTATUS_UNKNOWN_ERROR;
    }
}

void ProcessParameterProperties(FG_HANDLE_INFO& record, VN_NODES& nodes, VN_NodeContext& context,
                                const CNodePtr& node) {
    // The status is deliberately not tested: even if retrieval fails, the grabber record may hold
    // an extension for this feature.
    GetParameterProperties(nodes, context.descriptor.name != nullptr ? context.descriptor.name : "",
                           &context.properties, &node);
    // Only commands carry this flag, so an integer's minimum is left alone. A command value of
    // "0x10" puts 16 into the descriptor.
    if ((context.properties.flags & PARAMETER_PROPERTIES_COMMAND_VALUE) != 0)
        context.descriptor.intMin = context.properties.value;
    ProcessParameterJsonExtension(record, context);
}

VN_RESULT ProcessParameterJsonExtension(FG_HANDLE_INFO& record, VN_NodeContext& context) {
    GenicamParameterProperties& properties = context.properties;
    VNLOG_TRACED(context, "Parameter '%s'", context.name.c_str());
    // Consulted only if the node supplied no extension. The object test is needed because JsonCpp
    // does not allow a lookup by member name in, say, an array or a number.
    if ((properties.flags & PARAMETER_PROPERTIES_EXTENSION) == 0 && record.parameterExtensions.isObject() &&
        context.descriptor.name != nullptr) {
        // Looked up without adding a member for every feature walked.
        const Json::Value& extensions = record.parameterExtensions;
        const Json::Value& entry = extensions[context.descriptor.name];
        if (!entry.isNull()) {
            properties.extension = entry;
            properties.flags |= PARAMETER_PROPERTIES_EXTENSION;
        }
    }
    // The second condition keeps a repeated walk from installing the same trigger or reflector
    // twice.
    if ((properties.flags & PARAMETER_PROPERTIES_EXTENSION) == 0 ||
        (properties.flags & PARAMETER_PROPERTIES_EXTENSION_PROCESSED) != 0)
        return VN_RESULT_VNFGLibXml_OK;
    const Json::Value& extension = properties.extension;
    if (!extension.isObject()) return VN_RESULT_VNFGLibXml_OK;
    const Json::Value& trigger = extension["DeviceXmlParameterReflector"];
    if (trigger.isObject()) {
        ProcessDeviceXmlParameterReflector(record, context, trigger);
        // Set whatever the handler logged, so a faulty description is reported once and not at
        // every walk.
        properties.flags |= PARAMETER_PROPERTIES_EXTENSION_PROCESSED;
    }
    // Not an alternative to the part above: an extension that holds both objects has both handled,
    // the trigger first.
    const Json::Value& scripted = extension["ScriptedReflector"];
    if (scripted.isObject()) {
        // Set before the installation, so a failed one is returned to the caller but not attempted
        // again.
        properties.flags |= PARAMETER_PROPERTIES_EXTENSION_PROCESSED;
        const VN_RESULT result = ProcessJsonScriptedReflector(record, scripted, context);
        // Negative results are failures and are passed on; zero and positive ones all end as
        // VN_RESULT_VNFGLibXml_OK.
        if (static_cast<int32_t>(result) < 0) return result;
    }
    return VN_RESULT_VNFGLibXml_OK;
}

VN_RESULT ProcessJsonScriptedReflector(FG_HANDLE_INFO& record, const Json::Value& description,
                                       VN_NodeContext& context) {
    // The reflector is installed on the device, so a record without one cannot go further.
    if (!record.device) return VN_RESULT_VNFGLibXml_INVALID_CONFIG;
    // An optional step: the address found by name is noted in the context before the installation.
    // If it cannot be determined, the installation goes on without it.
    if (VNFGLib_LoadSettings().verifyScriptedReflector != 0) {
        long address = 0;
        if (GetGrabberParameterAddress(MakeGrabberHandle(static_cast<uint32_t>(record.device->GrabberIndex())),
                                       context.name.c_str(), &address) == FGSTATUS_OK)
            context.verifiedAddress = address;
    }
    const VN_RESULT result = record.device->InstallScriptedReflector(description, context);
    if (static_cast<int32_t>(result) < 0)
        VNLOG(Poco::Message::PRIO_ERROR, "failed to InstallScriptedReflector for parameter \"%s\"",
              context.name.c_str());
    return result;
}

void ProcessDeviceXmlParameterReflector(FG_HANDLE_INFO& record, VN_NodeContext& context,
                                        const Json::Value& description) {
    VNLOG(Poco::Message::PRIO_DEBUG, "VORN's extention of parameter \"%s\" has been parsed: \"%s\"",
          context.name.c_str(), Compact(description).c_str());
    // A copy, because the parameter name is added below and the caller's description is const; the
    // sequence is only read, so a reference is enough.
    Json::Value trigger = description["Trigger"];
    if (!trigger.isObject()) {
        VNLOG(Poco::Message::PRIO_ERROR, "'Trigger' must be object");
        // Replaced by an empty object so that the assignment below works; a member cannot be set
        // on a JSON string or number.
        trigger = Json::Value(Json::objectValue);
    }
    // The feature that carries the extension is the trigger's parameter, and this overwrites any
    // "parameter" member in the description.
    trigger["parameter"] = context.name;
    const Json::Value& sequence = description["Sequence"];
    if (!sequence.isArray()) VNLOG(Poco::Message::PRIO_ERROR, "'Sequence' must be array");
    InitializeTriggerAndSequence(trigger, sequence, record, &context);
}
