#pragma once

// The kinds of sequence step:
//   SequenceStep_HW          a 32-bit register of the board's BAR 0
//   SequenceStep_VirtualVar  a named variable of the grabber port
//   SequenceStep_VNHW_Call   a hardware-layer call chosen by the trigger name
//   SequenceStep_Parameter   a device operation chosen by the trigger name
//   SequenceStep_Script      a Python script beside the grabber library
// Register accesses of a scripted reflector run the first two; a triggered
// parameter change runs any of them (Perform(value)).

#include <string>

#include "VNHWHandle.h"
#include "parameters/SequenceStep.h"
#include "ports/IVirtualVariables.h"

class VNFG_API SequenceStep_HW : public SequenceStep {
public:
    SequenceStep_HW(TriggerType triggerType, const Json::Value& trigger, VNHWHANDLE hwHandle);
    void Perform(const Json::Value& value) const override;
    FGSTATUS Perform(void* buffer, long address, long length) const override;
    FGSTATUS Perform(const void* buffer, long address, long length) const override;

    void SetHwVirtualVariable(VirtualVariable* variable) { m_virtualVariable = variable; }
    void SetAddress(uint64_t address) { m_hw_address = address; }
    void SetValue(uint32_t value) { m_value = value; }
    void SetOperation(Operation operation) { m_operation = operation; }
    uint64_t Address() const { return m_hw_address; }
    uint32_t Value() const { return m_value; }

private:
    VNHWHANDLE m_hwHandle;
    uint64_t m_hw_address = ~uint64_t{0};
    uint32_t m_value = 0;
    VirtualVariable* m_virtualVariable = nullptr;
};

class VNFG_API SequenceStep_VirtualVar : public SequenceStep {
public:
    SequenceStep_VirtualVar(TriggerType triggerType, const Json::Value& trigger, VirtualVariable& variable);
    void Perform(const Json::Value& value) const override;
    FGSTATUS Perform(void* buffer, long address, long length) const override;
    FGSTATUS Perform(const void* buffer, long address, long length) const override;
    void SetOperation(Operation operation) { m_operation = operation; }

private:
    VirtualVariable* m_variable;
};

class VNFG_API SequenceStep_VNHW_Call : public SequenceStep {
public:
    SequenceStep_VNHW_Call(TriggerType triggerType, const Json::Value& trigger, unsigned int grabberHandle);
    void Perform(const Json::Value& value) const override;

private:
    unsigned int m_handle;
};

class VNFG_API SequenceStep_Parameter : public SequenceStep {
public:
    SequenceStep_Parameter(TriggerType triggerType, const Json::Value& trigger, unsigned int grabberHandle,
                           const std::string& parameter);
    void Perform(const Json::Value& value) const override;

private:
    unsigned int m_handle;
    std::string m_parameter;
};

// Read member by member by the embedded-Python library: keep the order.
class VNFG_API SequenceStep_Script : public SequenceStep {
public:
    SequenceStep_Script(TriggerType triggerType, const Json::Value& trigger, unsigned int grabberHandle);
    void Perform(const Json::Value& value) const override;

    // The script `name` in the folder of the grabber library; false (and no
    // path) for a name that is empty or holds "/" or "..".
    bool SetScriptName(const std::string& name);
    unsigned int Handle() const { return m_handle; }
    const std::string& ScriptName() const { return m_scriptName; }
    const std::string& ScriptPath() const { return m_scriptPath; }

private:
    unsigned int m_handle;
    std::string m_scriptName;
    std::string m_scriptPath;
};

// Whether `name` is a plain file name: not empty, no "/", no "..".
VNFG_API bool IsPlainScriptName(const std::string& name);
// The folder of the grabber library's own file, without a final "/".
VNFG_API std::string GrabberLibraryFolder();
