#pragma once

// One per-board shared-memory object. The service creates it (removing any
// object of the same name left from an earlier run) and removes its name when
// it is destroyed; the other processes open the existing object. Failures are
// logged only: get() is then null and the users fall back.

#include <cstddef>
#include <memory>
#include <string>

class VNHW_HANDLE_STRUCT;
class VNHWSharedMemoryPimpl;

class VNHWSharedMemory {
public:
    // Whether the processes other than the service map the object for
    // writing too, or only read what the service writes.
    enum class ClientAccess { ReadWrite, ReadOnly };

    // Creates (the record's process is the service) or opens and maps the
    // object named `name` ("/" is put in front unless it starts with one).
    // Never throws.
    VNHWSharedMemory(VNHW_HANDLE_STRUCT& record, const std::string& name, unsigned long size,
                     ClientAccess clientAccess = ClientAccess::ReadWrite);
    // Removes the name (service only), then unmaps.
    ~VNHWSharedMemory();

    VNHWSharedMemory(const VNHWSharedMemory&) = delete;
    VNHWSharedMemory& operator=(const VNHWSharedMemory&) = delete;

    // The mapped address; null when nothing is mapped.
    void* get() const;
    // Bytes mapped: the requested size in the service, the object's size
    // elsewhere; 0 when nothing is mapped.
    std::size_t size() const;

private:
    std::unique_ptr<VNHWSharedMemoryPimpl> m_pimpl;
};
