#pragma once

// A register address of the grabber port served by scripted steps: a read
// runs the read sequence, a write the write sequence, under the board's
// scripted-reflector lock. Step objects:
//
//     {"address": "0x300010", "value": "0x1"}          BAR 0 register; value
//                                                      a number or a variable
//     {"address": "Shadow", "operation": "read"}       port variable "Shadow"
//
// Logical hardware-space addresses (bits 31 and 29) reach their BAR 0
// offset. "operation" "read" makes a reading step; any other a writing one.

#include <json/json.h>

#include <memory>
#include <vector>

#include "VNFGLibExport.h"
#include "parameters/SequenceStep.h"
#include "ports/AbstractAddressReflector.h"

struct FG_HANDLE_INFO;
class IVirtualVariables;
class ScriptedReflectorLock;
class VN_NodeContext;

class VNFG_API ScriptedAddressReflector : public AbstractAddressReflector {
public:
    // `lock` must outlive the reflector.
    ScriptedAddressReflector(unsigned int grabberHandle, IVirtualVariables* variables, VN_NodeContext& context,
                             ScriptedReflectorLock* lock);

    void AddReadSequenceStep(const Json::Value& steps);
    void AddWriteSequenceStep(const Json::Value& steps);
    // A new step, or null for a step object that describes none.
    std::shared_ptr<const SequenceStep> CreateStep(const Json::Value& step);

    uint32_t ReflectRead(void* buffer, long address, long length) override;
    uint32_t ReflectWrite(const void* buffer, long address, long length) override;

    std::size_t ReadStepCount() const { return m_readSequence.size(); }
    std::size_t WriteStepCount() const { return m_writeSequence.size(); }

private:
    std::vector<std::shared_ptr<const SequenceStep>> m_readSequence;
    std::vector<std::shared_ptr<const SequenceStep>> m_writeSequence;
    unsigned int m_grabberHandle;
    FG_HANDLE_INFO* m_grabber;
    IVirtualVariables* m_variables;
    ScriptedReflectorLock* m_lock;
};
