#pragma once

// Tests that need processes of other users: a root test process plants
// objects as they would be left by other users and runs the code under test
// in a child that has dropped to an unused user id. The child reports through
// its exit code (and, for an executed program, its standard output); it makes
// no test assertions and ends with _exit.
//
// Also the one table of the adoption rule that the lock-file, semaphore,
// shared-memory and endpoint tests all run: who owns an existing object and
// its mode, and whether a process of user `Self` may use it.

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace OtherUsers {

// The users of these tests, by role. None has an entry in the user database;
// each has its own group of the same number.
enum class Role { Root, Self, Service, Other };

// Whether this process may run children as other users.
inline bool Available() { return ::geteuid() == 0; }

inline const char* SkipText() { return "needs root to run processes as other users"; }

// The id of a role: Self, Service and Other are the first three ids from
// 61000 up that no user or group has.
inline uid_t Id(Role role) {
    static const std::vector<uid_t> ids = [] {
        std::vector<uid_t> found;
        for (uid_t id = 61000; found.size() < 3 && id < 62000; ++id)
            if (::getpwuid(id) == nullptr && ::getgrgid(static_cast<gid_t>(id)) == nullptr) found.push_back(id);
        return found;
    }();
    switch (role) {
    case Role::Root: return 0;
    case Role::Self: return ids.at(0);
    case Role::Service: return ids.at(1);
    case Role::Other: return ids.at(2);
    }
    return 0;
}

// The child's side: drops to `uid` (with the group of the same number and no
// other groups); false when that was refused.
inline bool BecomeUser(uid_t uid) {
    const gid_t gid = static_cast<gid_t>(uid);
    return ::setgroups(0, nullptr) == 0 && ::setresgid(gid, gid, gid) == 0 && ::setresuid(uid, uid, uid) == 0;
}

// Runs `body` in a forked child as `uid`; its result is the exit code (-1
// when the child did not exit normally, 99 when it could not drop).
inline int RunAs(uid_t uid, const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(BecomeUser(uid) ? body() : 99);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// A program started as `uid` with `arguments` and the given environment
// additions ("NAME=value"); its standard output comes back through a pipe.
class ProgramAs {
public:
    ProgramAs(uid_t uid, const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        std::vector<std::string> env(environment);
        for (char** e = environ; *e != nullptr; ++e)
            if (!Replaced(*e, environment)) env.emplace_back(*e);
        std::vector<char*> argv;
        std::vector<std::string> args(arguments);
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(&e[0]);
        envp.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            if (BecomeUser(uid)) ::execve(argv[0], argv.data(), envp.data());
            ::_exit(98);
        }
        ::close(fds[1]);
        m_output = fds[0];
    }
    ~ProgramAs() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            Wait();
        }
        if (m_output >= 0) ::close(m_output);
    }
    ProgramAs(const ProgramAs&) = delete;
    ProgramAs& operator=(const ProgramAs&) = delete;

    bool Started() const { return m_pid > 0; }

    // The next line of output without its newline; empty at its end.
    std::string ReadLine() {
        std::string line;
        char c = 0;
        while (::read(m_output, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }

    // Ends the program (SIGTERM) without waiting.
    void Stop() {
        if (m_pid > 0) ::kill(m_pid, SIGTERM);
    }

    // The exit code; -1 when it did not exit normally.
    int Wait() {
        int status = 0;
        const pid_t pid = m_pid;
        m_pid = -1;
        if (pid <= 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

private:
    // Whether `entry` ("NAME=value") names a variable of `environment`.
    static bool Replaced(const std::string& entry, const std::vector<std::string>& environment) {
        const std::string name = entry.substr(0, entry.find('=') + 1);
        for (const std::string& added : environment)
            if (added.compare(0, name.size(), name) == 0) return true;
        return false;
    }

    pid_t m_pid = -1;
    int m_output = -1;
};

// A folder that `uid` owns, for the HOME and logs of a program run as it.
inline std::string FolderOf(uid_t uid, const std::string& path) {
    ::mkdir(path.c_str(), 0700);
    if (::chown(path.c_str(), uid, static_cast<gid_t>(uid)) != 0) return std::string();
    return path;
}

// One row of the adoption rule: an existing object of `owner` with `mode`
// (or a symlink that `owner` planted), and whether a process of user Self,
// which trusts the Service user by its setting, may use it.
struct AdoptionCase {
    const char* what;
    Role owner;
    mode_t mode;
    bool symlink;
    bool adoptedObject;   // lock file, semaphore, shared memory
    bool joinedEndpoint;  // an endpoint socket of that owner and mode
};

// Objects are adopted when their owner is trusted, they are not writable by
// every user and Self can open them; endpoints are joined by owner alone.
inline const std::vector<AdoptionCase>& AdoptionTable() {
    static const std::vector<AdoptionCase> table = {
        {"root 0660", Role::Root, 0660, false, true, true},
        {"root 0666", Role::Root, 0666, false, false, true},
        {"root 0600", Role::Root, 0600, false, false, true},
        {"self 0660", Role::Self, 0660, false, true, true},
        {"self 0666", Role::Self, 0666, false, true, true},  // its own: given 0660 and used
        {"self 0600", Role::Self, 0600, false, true, true},
        {"service user 0660", Role::Service, 0660, false, true, true},
        {"service user 0666", Role::Service, 0666, false, false, true},
        {"service user 0600", Role::Service, 0600, false, false, true},
        {"other 0660", Role::Other, 0660, false, false, false},
        {"other 0666", Role::Other, 0666, false, false, false},
        {"other 0600", Role::Other, 0600, false, false, false},
        {"symlink of other", Role::Other, 0660, true, false, false},
        {"symlink of root", Role::Root, 0660, true, false, false},
    };
    return table;
}

// Gives a planted object its owner and mode, and Self's group as the access
// group of the system: mode 0660 lets Self open it, so that the rule, not the
// kernel, decides.
inline bool Plant(const std::string& path, Role owner, mode_t mode) {
    return ::lchown(path.c_str(), Id(owner), static_cast<gid_t>(Id(Role::Self))) == 0 &&
           ::chmod(path.c_str(), mode) == 0;
}

// Plants a symlink at `path` to `target`, owned by `owner`.
inline bool PlantSymlink(const std::string& path, const std::string& target, Role owner) {
    ::unlink(path.c_str());
    return ::symlink(target.c_str(), path.c_str()) == 0 &&
           ::lchown(path.c_str(), Id(owner), static_cast<gid_t>(Id(owner))) == 0;
}

// Owner, mode and size of what is at `path` (without following a symlink),
// to show that a refused object was left as it was.
inline std::string Fingerprint(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return "missing";
    return std::to_string(info.st_uid) + ":" + std::to_string(info.st_gid) + " " +
           std::to_string(info.st_mode & 07777) + " " + std::to_string(info.st_size) + " " +
           std::to_string(info.st_ino);
}

}  // namespace OtherUsers
