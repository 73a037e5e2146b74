#include "VNHWSharedMemoryPimpl.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <boost/interprocess/exceptions.hpp>
#include <boost/interprocess/permissions.hpp>
#include <boost/interprocess/shared_memory_object.hpp>

#include "VNLogger.h"
#include "VNSecureIpcAccess.h"

VNLOGGER_BIND_FILE();

// Records go through the logger of the unit the object belongs to: this
// file's, or the one its owner passed (the ADC readout variant's).
#define VNHW_SHM_LOG(logger, prio, fmt, ...)                                                     \
    do {                                                                                         \
        if (VNLogEnabled((logger), (prio)))                                                      \
            VNLOG_TO_PTR<(prio)>((logger), __FUNCTION__, "[%d]: " fmt, __LINE__, ##__VA_ARGS__); \
    } while (0)

namespace bip = boost::interprocess;

namespace {

const char* YesNo(bool value) { return value ? "yes" : "no"; }

// Group members may map the object; other users may not.
bip::permissions SharedObjectPermissions() { return bip::permissions(VORN::SecureIpcAccess::FileMode); }

// Empty when the opened object may be used: its owner is trusted and it is
// not writable by every user (see VNSecureIpcAccess.h); otherwise the reason.
// An object of this process's user is first given the access rights.
std::string AdoptionRefusal(const bip::shared_memory_object& object, const std::string& posixName) {
    VORN::SecureIpcAccess::Apply(object.get_mapping_handle().handle);  // one of ours gets its rights
    struct stat info {};
    const std::string path = "/dev/shm" + posixName;
    if (::fstat(object.get_mapping_handle().handle, &info) != 0)
        return "cannot inspect the shared memory '" + path + "': " + std::strerror(errno);
    return VORN::SecureIpcAccess::AdoptionRefusal("shared memory", path, info);
}

// What the constructor reports when an existing object is not adopted.
class Refused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace

std::string VNHWSharedMemoryPimpl::PosixName(const std::string& name) {
    if (!name.empty() && name[0] == '/') return name;
    return "/" + name;
}

bool VNHW_SharedMemoryHeld(const std::string& posixName) {
    const int fd = ::shm_open(posixName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);  // lets go of the probe's lock too
    return held;
}

VNHWSharedMemoryPimpl::shm_remove::shm_remove(const std::string& objectName, bool removeFlag,
                                              VNPocoLogger* recordLogger)
    : name(objectName), remove(removeFlag), logger(recordLogger) {
    if (remove && VNHW_SharedMemoryHeld(PosixName(name))) {
        // Another service (one with another endpoint and lock folder, say)
        // runs with this board: its object stays, and this one makes none.
        VNHW_SHM_LOG(logger, Poco::Message::PRIO_ERROR,
                     "Shared memory %s is held by another live service; it is left in place and not created here",
                     name.c_str());
        held = true;
        remove = false;
        return;
    }
    DoRemove();
}

VNHWSharedMemoryPimpl::shm_remove::~shm_remove() { DoRemove(); }

void VNHWSharedMemoryPimpl::shm_remove::DoRemove() const {
    if (!remove) return;
    try {
        // The object may not exist; one that cannot be removed (another
        // user's, say) is reported, and the create then refuses it.
        if (::shm_unlink(PosixName(name).c_str()) != 0 && errno != ENOENT) {
            const int error = errno;
            VNHW_SHM_LOG(logger, Poco::Message::PRIO_ERROR,
                         "Failed to remove shared memory %s (service: %s), error %d, native error %d, what: %s",
                         name.c_str(), YesNo(remove), static_cast<int>(bip::system_error), error, std::strerror(error));
            return;
        }
        VNHW_SHM_LOG(logger, Poco::Message::PRIO_INFORMATION, "Successfully removed shared memory %s (service: %s)",
                     name.c_str(), YesNo(remove));
    } catch (const std::exception& e) {
        VNHW_SHM_LOG(logger, Poco::Message::PRIO_ERROR,
                     "Failed to remove shared memory %s (service: %s), error %d, native error %d, what: %s",
                     name.c_str(), YesNo(remove), 0, 0, e.what());
    }
}

VNHWSharedMemoryPimpl::VNHWSharedMemoryPimpl(const std::string& name, std::size_t size, bool isService,
                                             VNHWSharedMemory::ClientAccess clientAccess, VNPocoLogger* logger)
    : m_remover(name, isService, logger != nullptr ? logger : VNLOG_FILE_LOGGER) {
    if (isService)
        CreateAsService(size);
    else
        OpenAsClient(clientAccess);
}

VNHWSharedMemoryPimpl::~VNHWSharedMemoryPimpl() {
    // The remover would run after the region is unmapped; run it now, once.
    m_remover.DoRemove();
    m_remover.remove = false;
    if (m_holdFd >= 0) ::close(m_holdFd);
}

void VNHWSharedMemoryPimpl::CreateAsService(std::size_t size) {
    const std::string posixName = PosixName(name());
    if (m_remover.held) return;
    try {
        for (;;) {
            bip::shared_memory_object object;
            try {
                bip::shared_memory_object created(bip::create_only, posixName.c_str(), bip::read_write,
                                                  SharedObjectPermissions());
                object.swap(created);
            } catch (const bip::interprocess_exception& e) {
                if (e.get_error_code() != bip::already_exists_error) throw;
                try {
                    bip::shared_memory_object existing(bip::open_only, posixName.c_str(), bip::read_write);
                    object.swap(existing);
                } catch (const bip::interprocess_exception& gone) {
                    if (gone.get_error_code() == bip::not_found_error) continue;  // vanished: start over
                    throw;
                }
                // Another process made it between the removal and the create:
                // used only when it is adoptable and no live service holds
                // it, never written otherwise.
                const std::string refusal = AdoptionRefusal(object, posixName);
                if (!refusal.empty()) throw Refused(refusal);
                if (VNHW_SharedMemoryHeld(posixName)) {
                    m_remover.held = true;
                    m_remover.remove = false;
                    throw Refused("held by another live service");
                }
            }
            // Held from here until this service lets the object go.
            const int hold = ::fcntl(object.get_mapping_handle().handle, F_DUPFD_CLOEXEC, 0);
            if (hold >= 0 && ::flock(hold, LOCK_EX | LOCK_NB) != 0) {
                ::close(hold);
                m_remover.held = true;
                m_remover.remove = false;
                throw Refused("held by another live service");
            }
            m_holdFd = hold;
            // Access group and mode 0660, whatever the umask.
            VORN::SecureIpcAccess::Apply(object.get_mapping_handle().handle);
            object.truncate(static_cast<bip::offset_t>(size));
            bip::mapped_region region(object, bip::read_write);
            m_region.swap(region);
            break;
        }
        VNHW_SHM_LOG(m_remover.logger, Poco::Message::PRIO_INFORMATION,
                     "Service created shared memory %s with size %zu", name().c_str(), size);
    } catch (const bip::interprocess_exception& e) {
        VNHW_SHM_LOG(m_remover.logger, Poco::Message::PRIO_ERROR,
                     "Service failed to create shared memory %s, error %d, native error %d, what: %s", name().c_str(),
                     static_cast<int>(e.get_error_code()), e.get_native_error(), e.what());
    } catch (const Refused& e) {
        VNHW_SHM_LOG(m_remover.logger, Poco::Message::PRIO_ERROR,
                     "Service failed to create shared memory %s, error %d, native error %d, what: %s", name().c_str(),
                     static_cast<int>(bip::security_error), EPERM, e.what());
    }
}

void VNHWSharedMemoryPimpl::OpenAsClient(VNHWSharedMemory::ClientAccess clientAccess) {
    const bip::mode_t mode =
        clientAccess == VNHWSharedMemory::ClientAccess::ReadOnly ? bip::read_only : bip::read_write;
    try {
        const std::string posixName = PosixName(name());
        bip::shared_memory_object object(bip::open_only, posixName.c_str(), mode);
        const std::string refusal = AdoptionRefusal(object, posixName);
        if (!refusal.empty()) throw Refused(refusal);
        bip::mapped_region region(object, mode);
        m_region.swap(region);
        VNHW_SHM_LOG(m_remover.logger, Poco::Message::PRIO_INFORMATION,
                     "Opened existing shared memory %s with size %zu", name().c_str(), m_region.get_size());
    } catch (const bip::interprocess_exception& e) {
        VNHW_SHM_LOG(m_remover.logger, Poco::Message::PRIO_WARNING,
                     "Failed to open existing shared memory %s (service: %s), error %d, native error %d, what: %s",
                     name().c_str(), YesNo(false), static_cast<int>(e.get_error_code()), e.get_native_error(),
                     e.what());
    } catch (const Refused& e) {
        // Planted by another user: an error, not the usual absent service.
        VNHW_SHM_LOG(m_remover.logger, Poco::Message::PRIO_ERROR,
                     "Failed to open existing shared memory %s (service: %s), error %d, native error %d, what: %s",
                     name().c_str(), YesNo(false), static_cast<int>(bip::security_error), EPERM, e.what());
    }
}

#undef VNHW_SHM_LOG
