#pragma once

// The lock that serialises the scripted reflectors of one board, across the
// threads of a process and, for the inter-process kinds, across processes:
// kinds 6 and 7 of "Serialize.ScriptedAddressReflector.ReadWriteMutex" hold
// an in-process mutex and a blocking lock on the file "/tmp/" + name +
// ".lock", which the kernel frees when its holder dies; the other kinds are
// the in-process locks of VN_FlexMutex.

#include <memory>
#include <mutex>
#include <string>

#include "VNFGLibExport.h"
#include "VNFlexMutex.h"

class VNFG_API ScriptedReflectorLock {
public:
    ScriptedReflectorLock(uint32_t kind, const std::string& name);
    ~ScriptedReflectorLock();
    ScriptedReflectorLock(const ScriptedReflectorLock&) = delete;
    ScriptedReflectorLock& operator=(const ScriptedReflectorLock&) = delete;

    void lock();
    void unlock();

    const std::string& Name() const { return m_name; }
    // The lock file of an inter-process lock; empty otherwise.
    const std::string& FilePath() const { return m_path; }

private:
    bool InterProcess() const { return !m_path.empty(); }

    std::string m_name;
    std::string m_path;
    int m_fd = -1;
    std::mutex m_threads;
    std::unique_ptr<VN_FlexMutex> m_local;
};
