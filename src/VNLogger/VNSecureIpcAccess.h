#pragma once

#include <sys/types.h>

#include <string>

namespace VORN {

// Access rights of the objects through which processes of this system meet:
// lock files, named semaphores, IPC endpoints and shared-memory objects. They
// are created without following symlinks and given mode 0660 and the group
// named by the public setting "IPC.AccessGroup" (default "video", the usual
// group of capture devices; the process's own group where the named group does
// not exist), so that members of that group can connect and other users cannot.
class SecureIpcAccess {
public:
    static constexpr mode_t FileMode = 0660;
    static constexpr const char* GroupSettingName = "IPC.AccessGroup";
    static constexpr const char* DefaultGroup = "video";

    // The group id from the setting, read once per process.
    static gid_t AccessGroupId();

    // The group id of a group name; the process's effective group when the
    // name is empty or no such group exists.
    static gid_t GroupIdOf(const std::string& groupName);

    // Opens (or creates, with O_CREAT in flags) a file without following a
    // symlink in its last component, and applies the access rights when this
    // process owns it. Returns the descriptor or -1 with errno set.
    static int OpenNoFollow(const std::string& path, int flags);

    // Gives an open object of ours the access group and mode 0660. Objects of
    // other owners are left alone. Returns false (errno set) when a change
    // was refused.
    static bool Apply(int fd);

    // The same for a path (a socket or other file that cannot be opened for
    // reading): the last component must not be a symlink.
    static bool Apply(const std::string& path);
};

}  // namespace VORN
