#pragma once

// The create-or-open and removal rules of a per-board shared-memory object.

#include <boost/interprocess/mapped_region.hpp>
#include <cstddef>
#include <string>

#include "VNHWSharedMemory.h"
#include "VNLogger.h"

class VNHWSharedMemoryPimpl {
public:
    // `isService` creates the object, otherwise it is opened. The records go
    // through `logger`, or through this unit's own logger when it is null.
    VNHWSharedMemoryPimpl(const std::string& name, std::size_t size, bool isService,
                          VNHWSharedMemory::ClientAccess clientAccess, VNPocoLogger* logger = nullptr);
    // Removes the name (service only), then unmaps.
    ~VNHWSharedMemoryPimpl();

    void* get() const { return m_region.get_address(); }
    std::size_t size() const { return m_region.get_size(); }
    const std::string& name() const { return m_remover.name; }

    // The POSIX name of `name`: "/" in front unless it starts with one.
    static std::string PosixName(const std::string& name);

private:
    // Unlinks the name when it is built (a stale object of an earlier run)
    // and when it is destroyed, but only in the service. An object that a
    // live service holds (see m_holdFd) is never unlinked: `held` tells.
    struct shm_remove {
        shm_remove(const std::string& objectName, bool removeFlag, VNPocoLogger* recordLogger);
        ~shm_remove();
        void DoRemove() const;

        std::string name;
        bool remove;
        bool held = false;
        // Where the object's records go.
        VNPocoLogger* logger;
    };

    void CreateAsService(std::size_t size);
    void OpenAsClient(VNHWSharedMemory::ClientAccess clientAccess);

    // Built first: a stale object is gone before the create.
    shm_remove m_remover;
    boost::interprocess::mapped_region m_region;
    // The service's exclusive flock on the object it created, held for its
    // life: the kernel lets it go when the service dies, so another process
    // tells a live service's object from a stale one.
    int m_holdFd = -1;
};

// Whether a live process holds the exclusive lock of the object.
bool VNHW_SharedMemoryHeld(const std::string& posixName);
