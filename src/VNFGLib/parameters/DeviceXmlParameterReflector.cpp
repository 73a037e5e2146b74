/*
 * Decides whether a feature's value change fires a trigger and, if so, runs the trigger's steps
 * with the new value. ReflectValueChange does both at once; a caller may instead call
 * MatchValueChange, keep the value it fills in, and pass it to PerformSteps later.
 * FilterValueChange makes the decision for both routes from the condition and the internal-change
 * switch set at construction. Steps have to be appended before a change arrives, since a match
 * with no steps does nothing.
 */
#include "parameters/DeviceXmlParameterReflector.h"

#include "core/FGLibLogger.h"
#include "parameters/SequenceStep.h"

VNFG_BIND_UNIT_LOGGER("XMLParameters");

namespace {

// The empty indentation keeps the JSON on one line, and trailing line breaks are stripped so that
// it fits inside a quoted log message. A string keeps its JSON quotes.
std::string CompactJson(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    std::string text = Json::writeString(builder, value);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

const char* YesNo(bool value) { return value ? "yes" : "no"; }

// A null pointer becomes empty text, because building or comparing a std::string from null is
// undefined.
const char* StringValueOf(const NodeDescriptor& node) {
    return node.stringValue != nullptr ? reinterpret_cast<const char*>(node.stringValue) : "";
}

// The value handed to the steps, by the feature's interface type.
Json::Value StepValue(const NodeDescriptor& node) {
    switch (node.interfaceType) {
    case 2:  // Integer
    case 9:  // Enumeration
        return Json::Value(static_cast<Json::Int64>(node.intValue));
    case 3:  // Boolean
        return Json::Value(node.boolValue);
    case 4:  // Command
        // A command carries no value of its own, so its steps get this fixed text.
        return Json::Value("<Command invoked>");
    case 5:  // Float
        return Json::Value(node.floatValue);
    case 6:  // String
        return Json::Value(StringValueOf(node));
    default: return Json::Value();
    }
}

}  // namespace

// Keeps its own heap copy of the condition, so the caller's JSON may go away; the destructor frees
// it.
DeviceXmlParameterReflector::DeviceXmlParameterReflector(const std::string& parameter, bool reflectInternalChanges,
                                                         const Json::Value& condition)
    : m_parameter(parameter),
      m_reflectInternalChanges(reflectInternalChanges),
      m_condition(new Json::Value(condition)) {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Parameter '%s'", m_parameter.c_str());
}

DeviceXmlParameterReflector::~DeviceXmlParameterReflector() { delete m_condition; }

void DeviceXmlParameterReflector::AppendStep(std::shared_ptr<const SequenceStep> step) {
    if (step) m_steps.push_back(std::move(step));
}

// The condition's JSON type, not the feature's interface type, picks the descriptor field to
// compare: a condition of 2 tests intValue == 2, and 2.5 tests floatValue exactly.
bool DeviceXmlParameterReflector::FilterValueChange(const NodeDescriptor& node, bool internalChange,
                                                    std::string* explanation) const {
    bool matched = false;
    if (!internalChange || m_reflectInternalChanges) {
        const Json::Value& condition = *m_condition;
        switch (condition.type()) {
        case Json::nullValue: matched = true; break;
        case Json::intValue: matched = node.intValue == condition.asInt64(); break;
        case Json::uintValue: matched = node.intValue == static_cast<int64_t>(condition.asUInt64()); break;
        case Json::realValue: matched = node.floatValue == condition.asDouble(); break;
        case Json::stringValue: matched = condition.asString() == StringValueOf(node); break;
        default: break;
        }
    }
    // Filled in on a mismatch too, so that the trace can tell why nothing ran.
    if (explanation != nullptr)
        *explanation = "Value is '" + CompactJson(*m_condition) + "'" +
                       ", internal changes reflected: " + YesNo(m_reflectInternalChanges);
    return matched;
}

bool DeviceXmlParameterReflector::MatchValueChange(const NodeDescriptor& node, bool internalChange,
                                                   Json::Value& value) const {
    std::string explanation;
    const bool matched = FilterValueChange(node, internalChange, &explanation);
    VNLOG(Poco::Message::PRIO_TRACE, "Reflector's condition '%s' for parameter '%s' is %s, internal change - %s",
          explanation.c_str(), node.name != nullptr ? node.name : "", matched ? "met" : "not met",
          YesNo(internalChange));
    // Without a match, `value` is left untouched.
    if (matched) value = StepValue(node);
    return matched;
}

void DeviceXmlParameterReflector::PerformSteps(const Json::Value& value) const {
    // Steps run synchronously in the order appended; an exception from one keeps the later ones
    // from running.
    for (const auto& step : m_steps) step->Perform(value);
}

void DeviceXmlParameterReflector::ReflectValueChange(const NodeDescriptor& node, bool internalChange) const {
    Json::Value value;
    if (MatchValueChange(node, internalChange, value)) PerformSteps(value);
}
