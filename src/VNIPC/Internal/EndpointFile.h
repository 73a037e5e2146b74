// The file of a local endpoint: whom a client may talk to through it, and
// what a binder may replace.
//
// A client joins only an endpoint socket of a trusted owner (root, its own
// user or the service user, see VNSecureIpcAccess.h). Since the engine
// reconnects by itself whenever the peer goes away, the file is checked again
// around every exchange: a client whose endpoint file changed since its
// connection was checked connects afresh, so that no link to an earlier
// holder of the path remains, and a message that arrives while the file is
// not the checked one is discarded (a subscriber's also while it is missing).
#ifndef VNIPC_INTERNAL_ENDPOINTFILE_H
#define VNIPC_INTERNAL_ENDPOINTFILE_H

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace VNIPC {

class EndpointFile {
public:
    enum class State {
        Absent,   // no file: nobody serves the endpoint
        Trusted,  // the socket the connection was checked against
        Changed,  // a socket of a trusted owner, but not the one checked
        Refused,  // another kind of file, or a socket of another owner
    };

    // What a check found; a refusal carries its error number (ENOTSOCK for
    // a file that is not a socket, EPERM for a socket of another owner) and
    // its reason, which names the path and its owner.
    struct Verdict {
        State state = State::Absent;
        int error = 0;
        std::string reason;
    };

    explicit EndpointFile(std::string path);

    const std::string& Path() const { return m_path; }

    // What the file is now, measured against the checked one.
    Verdict Check() const;

    // Takes the present file, when it is trusted, as the one the connection
    // is checked against (the verdict is then Trusted); Absent and Refused
    // change nothing.
    Verdict Adopt();

    // Prepares the path for a bind: a missing path is free, a stale socket
    // of this process's user is removed. Anything else (a live socket, a
    // socket of another user, a symlink, a regular file or any other kind of
    // file) is left as it is: false, with errno (EADDRINUSE) and *reason set.
    static bool PrepareBind(const std::string& path, std::string* reason);

private:
    Verdict Inspect(struct stat* info) const;

    std::string m_path;
    bool m_checked = false;
    // The checked file: its inode, and its change time, since a file system
    // may give a removed socket's inode to the next file made there.
    dev_t m_device = 0;
    ino_t m_inode = 0;
    struct timespec m_changed {};
};

}  // namespace VNIPC

#endif
