/*
 * Reads a JSON values file and writes its records to a grabber or one of its cameras.
 * LoadConfigurationValues keeps the text on the grabber's record, so later loads work from the
 * same text. It checks before it writes: syntax, records without a value, required sections, then
 * JSON types against the features present. ApplyParameterSet, ApplyParameterRecord and
 * ApplyParameterValue then write record by record, and each record written is added to the
 * target's history, which the VNFG_GetLoaded calls copy out. A camera load writes the camera's
 * section first and the grabber's per-camera features after it.
 */
#include "parameters/ConfigurationValues.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "VNRegularFile.h"
#include "VNFGLibParameterQueries.h"
#include "core/FGLibLogger.h"
#include "core/LibraryCall.h"
#include "parameters/ParameterAccess.h"
#include "parameters/ParameterApplyFilter.h"
#include "parameters/ParameterDescriptors.h"
#include "parameters/VN_NODES.h"
#include "records/CameraHandleCheck.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/GrabberTable.h"
#include "records/Handles.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

// Marks the grabber itself wherever a target or camera index is expected.
// GetLoadedConfigurationParameters has no test of its own for it and relies on it not being below
// the camera count.
constexpr uint8_t kGrabberTarget = 255;

// Logs the status and hands it back, so that a refusal fits in one return statement; it does not
// end the process.
FGSTATUS Exit(const char* name, FGSTATUS status) {
    VNFG_LOG_EXIT_ERROR(name, status);
    return status;
}

FGSTATUS Success() {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit, Returning success FGSTATUS_OK (0x%X)",
          static_cast<unsigned>(FGSTATUS_OK));
    return FGSTATUS_OK;
}

// Clamps the count so that an index tested against it also stays below VN_MAX_CAMERAS, whatever
// maxCameras says.
uint32_t CameraCount(const FG_HANDLE_INFO& record) {
    return std::min<uint32_t>(record.info.maxCameras, VN_MAX_CAMERAS);
}

// "line L, column C" of a byte offset in `text`.
std::string ValuesTextPosition(const std::string& text, std::size_t offset) {
    // An offset past the end gives the position of the end, so the loop cannot read beyond the
    // text.
    offset = std::min(offset, text.size());
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The first of the parser's formatted errors ("* Line L, Column C\n  text")
// as "line L, column C: text".
std::string ValuesParseError(const std::string& errors) {
    const std::string::size_type lineAt = errors.find("Line ");
    const std::string::size_type end = errors.find('\n');
    // A text of another shape is returned as it is, so the reason is not lost.
    if (lineAt == std::string::npos || end == std::string::npos || end < lineAt) return errors;
    std::string where = errors.substr(lineAt, end - lineAt);
    where[0] = 'l';
    const std::string::size_type columnAt = where.find("Column");
    if (columnAt != std::string::npos) where[columnAt] = 'c';
    std::string::size_type textStart = errors.find_first_not_of(' ', end + 1);
    // When no further newline follows, textEnd is npos and the very large length makes substr run
    // to the end.
    std::string::size_type textEnd = errors.find('\n', textStart == std::string::npos ? end + 1 : textStart);
    const std::string what = textStart == std::string::npos ? std::string() : errors.substr(textStart, textEnd - textStart);
    return where + ": " + what;
}

// The offset of the first '/' outside a string (JSON has none there: the
// parser's strict mode still passes over some comments), or npos.
std::size_t ValuesCommentOffset(const std::string& text) {
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character, so that an escaped quote does not end the string early
            // and make a later '/' inside it look like a comment.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '/') {
            // One '/' is enough; whether a second one or a '*' follows does not matter.
            return i;
        }
    }
    return std::string::npos;
}

// The first refusal that `check` (a set and a member name, empty when the
// record passes) gives a record of `section` (an array of one-member
// objects, or an object); empty when none.
std::string FirstValuesRecordRefusal(
    const Json::Value& section, const std::function<std::string(const Json::Value&, const std::string&)>& check) {
    std::string refusal;
    // A section that is neither array nor object, such as the null of a missing one, passes
    // without a refusal. Whether it has to exist is for other checks to say.
    if (section.isArray()) {
        for (const Json::Value& element : section) {
            // Elements that are not objects are passed over here; ApplyParameterSet refuses them.
            if (!element.isObject()) continue;
            for (const std::string& name : element.getMemberNames())
                if (refusal.empty()) refusal = check(element, name);
        }
    } else if (section.isObject()) {
        for (const std::string& name : section.getMemberNames())
            if (refusal.empty()) refusal = check(section, name);
    }
    return refusal;
}

// Empty when every record of `section` (an array of one-member objects, or
// an object) carries a value; otherwise the place and the reason.
std::string ValuesSectionWithoutValue(const std::string& path, const std::string& text, const Json::Value& section) {
    // Accepts both spellings of a record: the bare value, as in "Width": 640, and the object, as
    // in "Width": {"value": 640}. For an object, only the "value" member is looked at.
    const auto recordRefusal = [&](const Json::Value& set, const std::string& name) -> std::string {
        const Json::Value& record = set[name];
        if (record.isNull()) return ValuesFilePlace(path, text, record, "\"" + name + "\" has no value");
        if (record.isObject()) {
            // A null pointer means that the member is absent, while a present null is a Json value
            // of its own; operator[] would give null for both and the two reasons could not be
            // told apart.
            const Json::Value* value = record.find("value", "value" + 5);
            if (value == nullptr) return ValuesFilePlace(path, text, record, "\"" + name + "\" has no \"value\"");
            if (value->isNull()) return ValuesFilePlace(path, text, *value, "\"" + name + "\" has a null \"value\"");
        }
        return std::string();
    };
    return FirstValuesRecordRefusal(section, recordRefusal);
}

// The camera's section of a parsed file; null when the schema names none.
// FGSTATUS_OK, or FGSTATUS_WRONG_SCHEMA_VERSION with its line logged and kept
// in *refusal.
FGSTATUS CameraSection(const Json::Value& parameters, int64_t schema, uint32_t camera, Json::Value& section,
                       std::string* refusal) {
    section = Json::Value();
    // Schema 1 has a single "Camera" section, which serves camera indexes 0 and 1. A higher index
    // gets a null section, which ApplySection later refuses because it is not an array.
    if (schema == 1) {
        if (camera <= 1) section = parameters.get("Camera", Json::Value());
        return FGSTATUS_OK;
    }
    // get returns a copy and the const reference keeps it alive to the end of the function, which
    // keyType needs because it may point into it.
    const Json::Value& cameras = parameters.get("Cameras", Json::Value());
    const Json::Value& keyType = cameras.isObject() ? cameras["CameraKeyType"] : Json::Value::nullSingleton();
    if (schema != 2)
        *refusal = "Wrong \"Schema version\" value " + std::to_string(static_cast<int>(schema));
    else if (!keyType.isInt())
        *refusal = "Wrong or mised required \"CameraKeyType\" value in \"Cameras\"";
    else if (keyType.asInt() != 0)
        *refusal = "Wrong \"CameraKeyType\" value " + std::to_string(keyType.asInt());
    // *refusal has to be empty on entry, since any text in it counts as a failure here.
    // LoadConfigurationValues clears it at its start.
    if (!refusal->empty()) {
        VNLOG(Poco::Message::PRIO_ERROR, "%s", refusal->c_str());
        return Exit("FGSTATUS_WRONG_SCHEMA_VERSION", FGSTATUS_WRONG_SCHEMA_VERSION);
    }
    // With key type 0 the keys are camera indexes written as decimal text, so camera 2 is looked
    // up as "2". A missing key gives null and FGSTATUS_OK; ApplySection then refuses it.
    section = cameras.get(std::to_string(camera), Json::Value());
    return FGSTATUS_OK;
}

// Applies one section to the target, replacing the target's history.
FGSTATUS ApplySection(uint8_t grabber, uint8_t target, VN_NODES& nodes, const Json::Value& section,
                      ParameterApplyFilter& filter) {
    // Tested before the history is cleared, so a refused section leaves the target's earlier
    // history as it was.
    if (!section.isArray())
        return Exit("FGSTATUS_CAMERA_OR_GRABBER_SECTION_NOT_ARRAY", FGSTATUS_CAMERA_OR_GRABBER_SECTION_NOT_ARRAY);
    if (nodes.primaryHistory && !nodes.primaryHistory->empty()) nodes.primaryHistory->clear();
    AppliedParameterObserver observer(nodes);
    // The result is not passed on: a record that fails is reported by the log lines along its way,
    // and the load goes on.
    ApplyParameterSet(grabber, target, section, &filter, &observer);
    return FGSTATUS_OK;
}

// Whether `value` is of a JSON type a feature of `interfaceType` takes; an
// Enumeration takes a signed integer (its entry's value) or a text (the
// entry's name).
bool TakesJsonType(int32_t interfaceType, const Json::Value& value) {
    // Null passes because WriteValue has a default for it. ValuesSectionTypeRefusal, which must
    // not let null through, tests for it separately.
    if (value.isNull()) return true;
    switch (interfaceType) {
    // isInt64 looks at the value and not at the spelling: 640 and 640.0 both pass, 640.5 does not.
    case GenApi::intfIInteger: return value.isInt64();
    case GenApi::intfIBoolean: return value.isBool() || value.isInt64();
    case GenApi::intfIFloat: return value.isNumeric();
    case GenApi::intfIString: return value.isString();
    // Stricter than the integer case: the stored type itself must be a signed integer, so 2 and
    // "Mono8" pass but 2.0 does not.
    case GenApi::intfIEnumeration: return value.type() == Json::intValue || value.isString();
    // Types that cannot be written pass here, so that IsWritableType can refuse them with a status
    // of their own.
    default: return true;
    }
}

// Logs a write's outcome, good or bad, and returns it unchanged, so each branch of WriteValue can
// end in one statement.
FGSTATUS LoggedWrite(FGSTATUS status) {
    if (status == FGSTATUS_OK)
        VNLOG(Poco::Message::PRIO_INFORMATION, "Exit, Returning success status (0x%X)", static_cast<unsigned>(status));
    else
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error status (0x%X)", static_cast<unsigned>(status));
    return status;
}

// Writes `value` by the feature's interface type; the value's JSON type is
// checked by the caller.
FGSTATUS WriteValue(uint8_t grabber, uint8_t target, const std::string& name, int32_t interfaceType,
                    const Json::Value& value) {
    // Each branch converts the JSON value into a local variable of the feature's C++ type and
    // passes its address and size. Null becomes 0, false, 0.0 or the empty text. The caller must
    // have run TakesJsonType before, because the conversions throw on a type they cannot handle.
    const char* feature = name.c_str();
    switch (interfaceType) {
    case GenApi::intfIInteger: {
        const int64_t number = value.isNull() ? 0 : value.asInt64();
        return LoggedWrite(SetParameterValue(
            grabber, target, feature, ConstFeatureValue{&number, sizeof number, kIntegerInterfaces}, false, nullptr));
    }
    case GenApi::intfIBoolean: {
        // An integer is allowed for a Boolean feature as well: 0 gives false and any other number
        // true.
        const bool flag = value.isNull() ? false : value.asBool();
        return LoggedWrite(SetParameterValue(grabber, target, feature,
                                             ConstFeatureValue{&flag, sizeof flag, InterfaceBit(GenApi::intfIBoolean)},
                                             false, nullptr));
    }
    case GenApi::intfIFloat: {
        const double number = value.isNull() ? 0.0 : value.asDouble();
        return LoggedWrite(SetParameterValue(
            grabber, target, feature, ConstFeatureValue{&number, sizeof number, InterfaceBit(GenApi::intfIFloat)},
            false, nullptr));
    }
    case GenApi::intfIString: {
        // The text is held in a local so that c_str() stays good during the write. The size counts
        // the closing zero byte: "abc" is passed with size 4.
        const std::string text = value.isNull() ? std::string() : value.asString();
        return LoggedWrite(SetParameterValue(
            grabber, target, feature,
            ConstFeatureValue{text.c_str(), text.size() + 1, InterfaceBit(GenApi::intfIString)}, false, nullptr));
    }
    // Enumerations arrive here, since ApplyParameterValue has already refused the types outside
    // IsWritableType. A text is written as the entry's name, a number as the entry's value.
    default: {
        if (value.isString())
            return LoggedWrite(SetParameterValueEnum_ByValueName(grabber, target, feature, value.asCString(), false));
        const int64_t number = value.isNull() ? 0 : value.asInt64();
        return LoggedWrite(SetParameterValue(
            grabber, target, feature, ConstFeatureValue{&number, sizeof number, kIntegerInterfaces}, false, nullptr));
    }
    }
}

// A new type added here also needs a line in TakesJsonType and a branch in WriteValue; without the
// branch it would be written like an enumeration.
bool IsWritableType(int32_t interfaceType) {
    return interfaceType == GenApi::intfIInteger || interfaceType == GenApi::intfIBoolean ||
           interfaceType == GenApi::intfIFloat || interfaceType == GenApi::intfIString ||
           interfaceType == GenApi::intfIEnumeration;
}

// Empty when every record of the sections that a grabber would apply, whose
// feature exists on `target`, has a JSON type that feature takes; otherwise
// the place and the reason.
std::string ValuesSectionTypeRefusal(uint8_t grabber, uint8_t target, const std::string& path, const std::string& text,
                                     const Json::Value& section) {
    // For example, "Width": "640" on an integer feature is refused, because a text is no integer,
    // while "Width": 640 passes.
    const auto recordRefusal = [&](const Json::Value& set, const std::string& name) -> std::string {
        const NodeDescriptor* descriptor = nullptr;
        if (GetNodeDescriptor(grabber, target, name, &descriptor) != FGSTATUS_OK || descriptor == nullptr)
            return std::string();  // unknown here: skipped when applied
        const Json::Value& record = set[name];
        const Json::Value& value = record.isObject() ? record["value"] : record;
        // A feature of a type that cannot be written is let through, so it does not stop the whole
        // file; ApplyParameterValue refuses that one record later. Null is a refusal here although
        // TakesJsonType accepts it.
        if (!IsWritableType(descriptor->interfaceType) || (TakesJsonType(descriptor->interfaceType, value) &&
                                                           !value.isNull()))
            return std::string();
        return ValuesFilePlace(path, text, value, "the value of \"" + name + "\" is of a JSON type it cannot take");
    };
    return FirstValuesRecordRefusal(section, recordRefusal);
}

}  // namespace

// The value's offset was recorded by the parser, so `text` must be the very text the value was
// parsed from. Copies of a Json::Value keep the offset, which is why sections fetched with get can
// still be located.
std::string ValuesFilePlace(const std::string& path, const std::string& text, const Json::Value& value,
                            const std::string& what) {
    return path + ": " + ValuesTextPosition(text, static_cast<std::size_t>(value.getOffsetStart())) + ": " + what;
}

bool ReadValuesFileText(const std::string& text, const std::string& path, Json::Value* root, std::string* error) {
    // Runs before the parser, so a file with both a comment and a syntax error is reported for the
    // comment.
    const std::size_t comment = ValuesCommentOffset(text);
    if (comment != std::string::npos) {
        if (error != nullptr) *error = path + ": " + ValuesTextPosition(text, comment) + ": comments are not allowed";
        return false;
    }
    Json::CharReaderBuilder builder;
    // Strict mode also refuses repeated keys within one object and text after the document's end,
    // so no record is silently replaced by a later one of the same name.
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value parsed;
    std::string errors;
    // The reader throws where it gives up (a document nested deeper than its
    // stack limit): that is a refusal of the file as well.
    bool parsedWhole = false;
    try {
        parsedWhole = reader->parse(text.data(), text.data() + text.size(), &parsed, &errors);
    } catch (const Json::Exception& e) {
        if (error != nullptr) *error = path + ": the text cannot be read as JSON: " + e.what();
        return false;
    }
    if (!parsedWhole) {
        if (error != nullptr) *error = path + ": " + ValuesParseError(errors);
        return false;
    }
    std::string refusal;
    // operator[] on a value that is not const adds a null member when "Parameters" is missing.
    // ValuesFileSectionsRefusal treats that null like a missing member. An array as root is caught
    // by the isObject test, since looking up a name in it would throw.
    const Json::Value& parameters = parsed.isObject() ? parsed["Parameters"] : Json::Value::nullSingleton();
    if (parameters.isObject()) {
        refusal = ValuesSectionWithoutValue(path, text, parameters["Grabber"]);
        if (refusal.empty()) refusal = ValuesSectionWithoutValue(path, text, parameters["Camera"]);
        // Every camera's section is looked at, also those that will not be loaded now.
        // "CameraKeyType" is among the members too and passes, because a plain number holds no
        // records.
        const Json::Value& cameras = parameters["Cameras"];
        if (cameras.isObject())
            for (const std::string& name : cameras.getMemberNames())
                if (refusal.empty()) refusal = ValuesSectionWithoutValue(path, text, cameras[name]);
    }
    if (!refusal.empty()) {
        if (error != nullptr) *error = refusal;
        return false;
    }
    // The caller's value is replaced only on success. Without a root the call serves as a pure
    // check.
    if (root != nullptr) root->swap(parsed);
    return true;
}

// Returns the reason, or an empty text when both required members are there; *status is written
// only together with a reason. Which version numbers are known is not decided here but in
// CameraSection.
std::string ValuesFileSectionsRefusal(const Json::Value& root, FGSTATUS* status) {
    const Json::Value& parameters = root.isObject() ? root["Parameters"] : Json::Value::nullSingleton();
    if (!parameters.isObject()) {
        if (status != nullptr) *status = FGSTATUS_NO_REQUIRED_PARAMETERS_SECTION;
        return "No required \"Parameters\" value in values file";
    }
    if (!root["Schema version"].isInt64()) {
        if (status != nullptr) *status = FGSTATUS_WRONG_SCHEMA_VERSION;
        return "Wrong or mised required \"Schema version\" value in values file";
    }
    return std::string();
}

bool ReadValuesFile(const std::string& path, Json::Value* root, std::string* text, std::string* error) {
    std::string read;
    if (!VORN::ReadRegularFile(path, &read)) {
        // Depends on errno as ReadRegularFile left it; EINVAL is reported as a path that is not a
        // regular file.
        if (error != nullptr)
            *error = path + ": " + (errno == EINVAL ? std::string("not a regular file") : std::strerror(errno));
        return false;
    }
    if (!ReadValuesFileText(read, path, root, error)) return false;
    // Handed over only after the text has been accepted, so the caller's text is unchanged on
    // failure.
    if (text != nullptr) text->swap(read);
    return true;
}

FGSTATUS LoadConfigurationValues(FGHANDLE grabber, unsigned int camera, const char* path, std::string* reason) {
    VNLOG_SCOPE_MSG(scope, "grabber 0x%X, camera 0x%X, file '%s'", grabber, camera, path != nullptr ? path : "<null>");
    std::string ignored;
    // Bound to the caller's text or to a local one, so the code below can write the reason without
    // testing for null.
    std::string& refusal = reason != nullptr ? *reason : ignored;
    refusal.clear();
    FG_HANDLE_INFO* record = DecodeGrabberHandle(grabber);
    if (record == nullptr) return Exit("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
    const uint8_t grabberIndex = static_cast<uint8_t>(GrabberIndexOfHandle(grabber));
    // The value 255 asks for the grabber itself; anything else is taken as a camera handle.
    const bool forCamera = camera != kGrabberTarget;
    uint32_t cameraIndex = 0;
    if (forCamera) {
        cameraIndex = CameraIndexOfHandle(camera);
        // The order matters: the index is tested against the count before it is used in the camera
        // array.
        if (cameraIndex >= CameraCount(*record) || record->cameras[cameraIndex].cameraHandle == INVALID_CAMERA_HANDLE ||
            !record->cameras[cameraIndex].opened)
            return Exit("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
        // With no text kept and no path given there is nothing to load, which counts as success.
        // When a text is kept, a camera load uses it even with a null path.
        if (record->configurationFileText.empty() && path == nullptr) return Success();
    } else if (path == nullptr || *path == '\0') {
        return Success();
    }
    // While a text is kept the path is not read. If a grabber load kept "a.json", a camera load
    // that names "b.json" still applies the text of "a.json", and the messages name "a.json" as
    // well.
    if (record->configurationFileText.empty()) {
        std::string text;
        if (path == nullptr || !VORN::ReadRegularFile(path, &text)) {
            if (path != nullptr) {
                const std::string why = errno == EINVAL ? "not a regular file" : std::strerror(errno);
                VNLOG(Poco::Message::PRIO_ERROR, "Couldn't read values file '%s': %s", path, why.c_str());
                refusal = std::string(path) + ": " + why;
            }
            return FGSTATUS_FILE_READ_ERROR;
        }
        // Kept before it is parsed, so a text that is refused further down is still there for the
        // next load.
        record->configurationFileText = text;
        record->configurationFilePath = path;
        // An empty file means nothing to do for a camera. For the grabber it goes on to the
        // parser, which refuses an empty document.
        if (forCamera && text.empty()) return Success();
    }
    const std::string& text = record->configurationFileText;
    const std::string& filePath = record->configurationFilePath;
    Json::Value root;
    if (!ReadValuesFileText(text, filePath, &root, &refusal)) {
        VNLOG(Poco::Message::PRIO_ERROR, "Values file refused: %s", refusal.c_str());
        return Exit("FGSTATUS_INVALID_VALUES_FILE", FGSTATUS_INVALID_VALUES_FILE);
    }
    FGSTATUS lacking = FGSTATUS_OK;
    const std::string lacks = ValuesFileSectionsRefusal(root, &lacking);
    if (!lacks.empty()) {
        VNLOG(Poco::Message::PRIO_ERROR, "%s", lacks.c_str());
        // The reason from ValuesFileSectionsRefusal has no place in the file, so the path is put
        // in front here.
        refusal = filePath + ": " + lacks;
        return Exit(lacking == FGSTATUS_NO_REQUIRED_PARAMETERS_SECTION ? "FGSTATUS_NO_REQUIRED_PARAMETERS_SECTION"
                                                                       : "FGSTATUS_WRONG_SCHEMA_VERSION",
                    lacking);
    }
    const Json::Value& parameters = root["Parameters"];
    const Json::Value& schema = root["Schema version"];
    // get gives null where operator[] would also give null, but as a copy; the reference keeps
    // that copy alive until the section is applied at the end.
    const Json::Value& grabberSection = parameters.get("Grabber", Json::Value());
    Json::Value section;
    if (forCamera) {
        // Only a camera load looks at the version's number, because the schemas differ in where a
        // camera's section is found. The grabber's section has the same place in both.
        const FGSTATUS chosen = CameraSection(parameters, schema.asInt64(), cameraIndex, section, &refusal);
        if (chosen != FGSTATUS_OK) {
            refusal = filePath + ": " + refusal;
            return chosen;
        }
    }
    // Nothing is applied from a file with a record of the wrong type.
    refusal = ValuesSectionTypeRefusal(grabberIndex, kGrabberTarget, filePath, text, grabberSection);
    // The grabber's section is checked for a camera load too, since part of it is written again.
    // Both checks come before the first write, so a wrong type in either leaves the hardware as it
    // was.
    if (refusal.empty() && forCamera)
        refusal = ValuesSectionTypeRefusal(grabberIndex, static_cast<uint8_t>(cameraIndex), filePath, text, section);
    if (!refusal.empty()) {
        VNLOG(Poco::Message::PRIO_ERROR, "Values file refused: %s", refusal.c_str());
        return Exit("FGSTATUS_WRONG_PARAMETER_TYPE", FGSTATUS_WRONG_PARAMETER_TYPE);
    }
    if (forCamera) {
        ParameterApplyFilter every;
        const FGSTATUS applied = ApplySection(grabberIndex, static_cast<uint8_t>(cameraIndex),
                                              record->cameras[cameraIndex].nodes, section, every);
        if (applied != FGSTATUS_OK) {
            refusal = filePath + ": the section of camera " + std::to_string(cameraIndex) + " is not an array";
            return applied;
        }
    }
    // The grabber's section; loading a camera applies only the grabber's
    // per-camera features again.
    ParameterApplyFilter every;
    ParameterApplyFilter_IfUnderCameraSelector perCamera(record->nodes);
    ParameterApplyFilter& filter = forCamera ? perCamera : every;
    // This replaces the grabber's history as well: after a camera load it lists just the records
    // that passed the per-camera filter and were written. A missing "Grabber" section is null and
    // is refused here as no array, by which time a camera's own section has already been written.
    const FGSTATUS applied = ApplySection(grabberIndex, kGrabberTarget, record->nodes, grabberSection, filter);
    if (applied != FGSTATUS_OK) {
        refusal = filePath + ": \"Grabber\" in \"Parameters\" is not an array";
        return applied;
    }
    return Success();
}

FGSTATUS ApplyParameterSet(uint8_t grabberIndex, uint8_t targetIndex, const Json::Value& set,
                           ParameterApplyFilter* filter, AppliedParameterObserver* observer) {
    // An array is applied in file order, an object in the sorted order of its names, as
    // Json::Value stores them. Where one feature must be set before another, the array form is the
    // one that keeps that order.
    if (set.isArray()) {
        for (const Json::Value& element : set) {
            // Ends the whole set; records of earlier elements stay written.
            if (!element.isObject()) return Exit("FGSTATUS_ROOT_IS_NOT_OBJECT", FGSTATUS_ROOT_IS_NOT_OBJECT);
            // Must come before the call below, because front() on an empty list of names is
            // undefined. Unlike an element that is no object, an empty one is only skipped.
            if (element.empty()) {
                VNLOG(Poco::Message::PRIO_ERROR, "An element of a values section names no parameter");
                VNFG_LOG_EXIT_ERROR("FGSTATUS_WRONG_PARAMETER_TYPE", FGSTATUS_WRONG_PARAMETER_TYPE);
                continue;
            }
            // Takes one name per element, the first in sorted order. The record's status is
            // dropped, so one failure does not hold up the records after it.
            ApplyParameterRecord(grabberIndex, targetIndex, element, element.getMemberNames().front(), filter,
                                 observer);
        }
    } else if (set.isObject()) {
        for (const std::string& name : set.getMemberNames())
            ApplyParameterRecord(grabberIndex, targetIndex, set, name, filter, observer);
    }
    return FGSTATUS_OK;
}

FGSTATUS ApplyParameterRecord(uint8_t grabberIndex, uint8_t targetIndex, const Json::Value& set,
                              const std::string& name, ParameterApplyFilter* filter,
                              AppliedParameterObserver* observer) {
    // The filter may ask GenICam nodes, which report failure by throwing. Catching it here costs
    // one record instead of the rest of the set.
    try {
        if (filter != nullptr && !filter->ShouldApply(name)) return FGSTATUS_OK;
    } catch (const GenICam::GenericException& e) {
        VNLOG(Poco::Message::PRIO_ERROR, "Parameter '%s' skipped: %s", name.c_str(), e.GetDescription());
        return FGSTATUS_GENICAM_EXCEPTION;
    }
    const Json::Value& record = set[name];
    Json::Value selectorName, selectorValue;
    const FGSTATUS status = ApplyParameterValue(grabberIndex, targetIndex, name, record, selectorName, selectorValue);
    // Only records that were written enter the history. The selector pair was filled in by
    // ApplyParameterValue and is null where the record had none that could be used.
    if (status == FGSTATUS_OK && observer != nullptr)
        AddToPersistentNodes(observer->Nodes(), name, record, selectorName, selectorValue);
    return status;
}

FGSTATUS ApplyParameterValue(uint8_t grabberIndex, uint8_t targetIndex, const std::string& name,
                             const Json::Value& record, Json::Value& selectorName, Json::Value& selectorValue) {
    const NodeDescriptor* descriptor = nullptr;
    const FGSTATUS found = GetNodeDescriptor(grabberIndex, targetIndex, name, &descriptor);
    if (found != FGSTATUS_OK) return Exit("_status", found);
    // Without this, a null record would pass TakesJsonType and be written as 0, false or an empty
    // text.
    if (record.isNull()) return Exit("FGSTATUS_WRONG_PARAMETER_TYPE", FGSTATUS_WRONG_PARAMETER_TYPE);
    Json::Value value = record;
    // With {"value": 5, "Selector": {"name": "GainSelector", "value": 1}}, GainSelector is first
    // set to 1 and then the feature itself to 5, which lands on the entry selected.
    if (record.isObject()) {
        value = record.get("value", Json::Value());
        const Json::Value& selector = record["Selector"];
        if (selector.isObject()) {
            selectorName = selector.get("name", Json::Value());
            selectorValue = selector.get("value", Json::Value());
        } else if (!selector.isNull()) {
            // A selector of the wrong form is logged and left out; the value is still written.
            VNLOG(Poco::Message::PRIO_ERROR, "\"Selector\" of '%s' must be an object", name.c_str());
        }
    }
    // A grabber record's selector and value are written under the grabber's
    // selector lock: another thread's access to a camera's copy of a
    // per-camera feature moves "CameraSelector" only under that lock, so it
    // cannot move the selector between the two writes.
    std::unique_lock<std::recursive_mutex> selection;
    // The lock object is declared outside this block so that the lock lasts until the function
    // returns, after WriteValue. Without a selector value no lock is taken here.
    if (!selectorValue.isNull()) {
        if (targetIndex == kGrabberTarget)
            selection = std::unique_lock<std::recursive_mutex>(FG_HANDLES[grabberIndex].cameraSelectorLock);
        if (selectorName.isString() && selectorValue.isInt64()) {
            const int64_t number = selectorValue.asInt64();
            SetParameterValue(grabberIndex, targetIndex, selectorName.asCString(),
                              ConstFeatureValue{&number, sizeof number, kIntegerInterfaces}, false, nullptr);
        } else {
            VNLOG(Poco::Message::PRIO_ERROR, "The selector of '%s' needs a text \"name\" and an integer \"value\"",
                  name.c_str());
            // Both are cleared so that the history does not name a selector that was never
            // written.
            selectorName = Json::Value();
            selectorValue = Json::Value();
        }
    }
    const int32_t type = descriptor->interfaceType;
    if (!IsWritableType(type)) {
        VNLOG(Poco::Message::PRIO_ERROR, "Parameter type of '%s' not supported", name.c_str());
        return Exit("FGSTATUS_NO_PARAMETER_TYPE", FGSTATUS_NO_PARAMETER_TYPE);
    }
    // A load has checked this already, but ApplyParameterSet can also be called with values that
    // have not been through that check. It guards the conversions in WriteValue.
    if (!TakesJsonType(type, value)) {
        VNLOG(Poco::Message::PRIO_ERROR, "The value of '%s' is of a JSON type the parameter cannot take: %s",
              name.c_str(), value.toStyledString().c_str());
        return Exit("FGSTATUS_WRONG_PARAMETER_TYPE", FGSTATUS_WRONG_PARAMETER_TYPE);
    }
    return WriteValue(grabberIndex, targetIndex, name, type, value);
}

void AddToPersistentNodes(VN_NODES& nodes, const std::string& name, Json::Value /*record*/,
                          const Json::Value& selectorName, const Json::Value& selectorValue) {
    // The history is held by pointer and may be absent; the feature has been written by then, so
    // only the note of it is lost.
    if (!nodes.primaryHistory) {
        VNLOG(Poco::Message::PRIO_ERROR, "Nodes history container was not initialized");
        return;
    }
    VORN::NodeHistoryElement element;
    element.name = VORN::kcstring(name);
    element.selectorName = VORN::kcstring(selectorName.isString() ? selectorName.asString() : std::string());
    // Zero is also a valid selector value, so an empty selectorName is what marks a record without
    // a selector.
    element.selectorValue = selectorValue.isInt64() ? selectorValue.asInt64() : 0;
    // Elements are appended in the order written, and a feature applied twice appears twice.
    nodes.primaryHistory->push_back(element);
}

// The caller must have validated grabberIndex, which is used as an array index right away.
FGSTATUS GetLoadedConfigurationParameters(uint8_t grabberIndex, uint8_t cameraIndex, VORN::NodesHistory& out) {
    FG_HANDLE_INFO& record = FG_HANDLES[grabberIndex];
    // Any index not below the camera count means the grabber: with 4 cameras, 0 to 3 pick a camera
    // and 4 to 255, kGrabberTarget included, the grabber.
    VN_NODES& nodes = cameraIndex < CameraCount(record) ? record.cameras[cameraIndex].nodes : record.nodes;
    // Copies the whole list, so later loads do not change what the caller holds. Without a history
    // `out` keeps its contents and the status is still FGSTATUS_OK.
    if (nodes.primaryHistory) out = *nodes.primaryHistory;
    return FGSTATUS_OK;
}

FGSTATUS VNFG_GetLoadedGrabberConfigurationParameters(FGHANDLE handle, VORN::NodesHistory& history) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    // The handle is validated before an index is taken from it, as
    // GetLoadedConfigurationParameters needs.
    if (DecodeGrabberHandle(handle) == nullptr) return Exit("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
    return GetLoadedConfigurationParameters(static_cast<uint8_t>(GrabberIndexOfHandle(handle)), kGrabberTarget,
                                            history);
}

FGSTATUS VNFG_GetLoadedCameraConfigurationParameters(CAMHANDLE handle, VORN::NodesHistory& history) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    CheckedCamera checked;
    const FGSTATUS status = CheckOpenCamera(handle, &checked);
    // A camera that is closed or not connected keeps its own status; every other failure is
    // reported as an unknown handle.
    switch (status) {
    case FGSTATUS_OK: break;
    case FGSTATUS_CAMERA_NOT_OPENED: return Exit("FGSTATUS_CAMERA_NOT_OPENED", status);
    case FGSTATUS_CAMERA_NOT_CONNECTED: return Exit("FGSTATUS_CAMERA_NOT_CONNECTED", status);
    default: return Exit("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
    }
    // The camera index comes from the check's result, while the grabber index is taken from the
    // camera handle itself.
    return GetLoadedConfigurationParameters(static_cast<uint8_t>(GrabberIndexOfHandle(handle)),
                                            static_cast<uint8_t>(checked.cameraIndex), history);
}
