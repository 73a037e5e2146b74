#pragma once

// A trigger bound to a feature by a parameter extension: when the feature
// takes the trigger value, every step of the sequence runs with the new value.
// The node callback hands each value change of the feature to
// ReflectValueChange.

#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "NodeDescriptor.h"
#include "VNFGLibExport.h"

class SequenceStep;

class VNFG_API DeviceXmlParameterReflector {
public:
    // `condition`: the trigger value (null: every change matches).
    DeviceXmlParameterReflector(const std::string& parameter, bool reflectInternalChanges,
                                const Json::Value& condition);
    ~DeviceXmlParameterReflector();
    DeviceXmlParameterReflector(const DeviceXmlParameterReflector&) = delete;
    DeviceXmlParameterReflector& operator=(const DeviceXmlParameterReflector&) = delete;

    // Appends a step; only the extension loader adds steps.
    void AppendStep(std::shared_ptr<const SequenceStep> step);
    std::size_t StepCount() const { return m_steps.size(); }

    // Whether the change matches the trigger; `explanation`, when given,
    // receives the condition and the internal-change switch as text.
    bool FilterValueChange(const NodeDescriptor& node, bool internalChange, std::string* explanation) const;
    // Whether the change matches, and then the value its steps are given
    // (read from the descriptor now: the steps may run later).
    bool MatchValueChange(const NodeDescriptor& node, bool internalChange, Json::Value& value) const;
    // Runs every step, in order, with the value of a matched change.
    void PerformSteps(const Json::Value& value) const;
    // Runs every step, in order, when the change matches.
    void ReflectValueChange(const NodeDescriptor& node, bool internalChange) const;

private:
    std::string m_parameter;
    bool m_reflectInternalChanges;
    Json::Value* m_condition;
    std::vector<std::shared_ptr<const SequenceStep>> m_steps;
};
