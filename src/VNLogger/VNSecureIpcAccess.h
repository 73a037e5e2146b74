#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace VORN {

// Access rights of the objects through which processes of this system meet:
// lock files, named semaphores, IPC endpoints and shared-memory objects. They
// are created without following symlinks and given mode 0660 and the group
// named by the public setting "IPC.AccessGroup" (default "video", the usual
// group of capture devices; the process's own group where the named group does
// not exist), so that members of that group can connect and other users cannot.
//
// An object that already exists is trusted only when its owner is root, this
// process's effective user or the service account named by the public setting
// "IPC.ServiceUser" (a user name or a numeric user id; empty by default, which
// trusts root and the own user only). A client joins only an endpoint of such an
// owner; a lock file, semaphore or shared-memory object is adopted only when, in
// addition, it is not writable by every user. Anything else is refused with a
// text that names the object and its owner, and is left as it is.
class SecureIpcAccess {
public:
    static constexpr mode_t FileMode = 0660;
    static constexpr const char* GroupSettingName = "IPC.AccessGroup";
    static constexpr const char* DefaultGroup = "video";
    static constexpr const char* ServiceUserSettingName = "IPC.ServiceUser";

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

    // The user id of the service account from the setting (read at each
    // call, so that a changed setting applies at once); false when the
    // setting is empty or names no user.
    static bool ServiceUserId(uid_t* uid);

    // Whether objects of `owner` are trusted: root, this process's effective
    // user or the service account.
    static bool IsTrustedOwner(uid_t owner);

    // "user 'name' (uid N)", or "uid N" for an id without a name.
    static std::string OwnerText(uid_t owner);

    // Empty when a client may join the endpoint whose file `path` has
    // `info` (from lstat): a socket of a trusted owner. Otherwise the reason,
    // naming the path and its owner.
    static std::string EndpointRefusal(const std::string& path, const struct stat& info);

    // Empty when the existing object `what` at `path` with `info` may be
    // adopted: a trusted owner and not writable by every user. Otherwise the
    // reason, naming the object, its path and its owner.
    static std::string AdoptionRefusal(const char* what, const std::string& path, const struct stat& info);

    // Opens (creating with O_CREAT in flags) the object `what` at `path`
    // without following a symlink; the process's own objects get the access
    // rights. An object that is not adoptable (see AdoptionRefusal), a
    // symlink or one that cannot be opened gives -1 with errno set (EPERM
    // for a refused owner or mode) and the reason in *refusal; the object is
    // left as it is.
    static int OpenAdoptable(const char* what, const std::string& path, int flags, std::string* refusal);
};

}  // namespace VORN
