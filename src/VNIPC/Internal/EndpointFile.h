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
//
// A file is the checked one while it is the same inode born at the same time
// (a file system may give a removed socket's inode to the next file made
// there). Its change time does not tell: it moves when the holder removes
// the file, and a lookup of the path can still find the file while the
// removal is under way, so that a reply its holder sent just before closing
// would be taken for one of another holder and discarded. Only where the file
// system records no birth time does the change time stand in for it.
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

    // Whether the file is a socket that nobody listens on any more: a
    // connect to it is refused at once (ECONNREFUSED), as one left by a
    // process that died without removing it. Any other outcome, a live
    // listener included, answers false.
    bool Abandoned() const;

    // Prepares the path for a bind: a missing path is free, a stale socket
    // of this process's user is removed. Anything else (a live socket, a
    // socket of another user, a symlink, a regular file or any other kind of
    // file) is left as it is: false, with errno (EADDRINUSE) and *reason set.
    static bool PrepareBind(const std::string& path, std::string* reason);

private:
    // What makes a file the one it is: its inode and its birth time, or its
    // change time where the file system records no birth time.
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        bool born = false;  // `time` is the birth time, else the change time
        struct timespec time {};
    };
    // lstat of `path`, and the identity of what it found.
    static int Stat(const std::string& path, struct stat* info, Identity* identity);
    static bool SameFile(const Identity& checked, const Identity& now);
    Verdict Inspect(struct stat* info, Identity* identity) const;

    std::string m_path;
    bool m_checked = false;
    Identity m_identity;
};

}  // namespace VNIPC

#endif
