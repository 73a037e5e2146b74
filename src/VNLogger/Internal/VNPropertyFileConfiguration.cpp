/*
 * Keeps one settings file in step with memory that several threads and processes may change.
 * Construction finds the path and loads the file; after that each set or removal goes to Poco's
 * map and is also noted in m_pending with its write mode. saveChanges takes those notes, merges
 * them over a fresh read of the file under the lock, replaces the file and copies the merged
 * result back into memory. A failed save puts the notes back for the next attempt. Two
 * thread-local values, the write mode and the absorbing flag, tell setRaw how to note a set, or
 * not to.
 */
#include "Internal/VNPropertyFileConfiguration.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <vector>

#include "VNMakeFolders.h"

namespace {

constexpr const char* SettingsFileName = "/VNFGLib.conf";
constexpr const char* LockFileSuffix = ".lock";
// mkstemp requires the six X characters at the very end of the name and replaces them with a
// unique part.
constexpr const char* TempFileSuffix = ".tmpXXXXXX";
constexpr mode_t NewFileMode = 0644;
// Folders made for the files: their user's alone to write, whatever the
// umask (see MakeFolders).
constexpr mode_t NewFolderMode = 0755;
constexpr mode_t LockFileMode = 0600;

// The mode is per thread, so a default written back on one thread does not weaken an explicit set
// running on another.
thread_local VNPropertyFileConfiguration::WriteMode t_writeMode = VNPropertyFileConfiguration::WriteMode::Overwrite;
// Set while a save copies the file's entries into memory, so that those sets
// are not taken for this process's own changes.
thread_local bool t_absorbing = false;

// Exposes the entries of a plain property-file configuration.
class PropertyFileSnapshot : public Poco::Util::PropertyFileConfiguration {
public:
    explicit PropertyFileSnapshot(std::istream& in) : Poco::Util::PropertyFileConfiguration(in) {}
    using Poco::Util::MapConfiguration::begin;
    using Poco::Util::MapConfiguration::end;
};

// Holds an exclusive flock on the lock file beside the settings file.
class FileLockGuard {
public:
    // The lock has a file of its own because a save renames a new file over the settings file: a
    // lock on the settings file would stay with the replaced one. O_CLOEXEC keeps a program
    // started by exec from inheriting the descriptor and holding the lock on.
    explicit FileLockGuard(const std::string& path)
        : m_fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, LockFileMode)) {
        if (m_fd < 0) return;
        // A signal may interrupt the wait, which is then repeated. Any other error leaves m_fd at
        // -1, so held() is false and the save gives up without touching the file.
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(m_fd);
                m_fd = -1;
                return;
            }
        }
    }
    ~FileLockGuard() {
        if (m_fd >= 0) ::close(m_fd);  // closing releases the flock
    }
    bool held() const { return m_fd >= 0; }

private:
    int m_fd;
};

// write may take only part of the text. With 100 bytes and a first write of 60, data moves on by
// 60 and left becomes 40 for the next round.
bool writeAll(int fd, const std::string& text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

// The flag is shared by all configurations of the process: when two of them fail, only the first
// failure is printed.
void reportOnce(const std::string& path, const std::string& what) {
    static bool reported = false;
    if (reported) return;
    reported = true;
    std::cerr << "VNPropertyFileConfiguration: " << what << " for '" << path << "', settings are kept in memory only"
              << std::endl;
}

}  // namespace

std::string SettingsFolderName(const std::string& suffix, const std::string& group) {
    return "VORN Instruments" + suffix + "/" + group;
}

// With home "/home/u" and folder "F" the result is "/home/u/.config/F"; with a null home it is
// "/etc/F/.config/". A HOME that is set but empty is not null and gives "/.config/F".
std::string SettingsFolderPath(const char* home, const std::string& folderName) {
    if (home == nullptr) return "/etc/" + folderName + "/" + ".config/";
    return std::string(home) + "/" + ".config/" + folderName;
}

// An unescaped newline in a value would end its line early and turn the rest into another entry.
// The value C:\tmp is written as C:\\tmp, so the reader does not take \t for a tab. The map's
// order makes equal entries give equal text.
std::string RenderPropertyFile(const std::map<std::string, std::string>& entries) {
    std::string text;
    for (const auto& entry : entries) {
        text += entry.first;
        text += '=';
        for (char c : entry.second) {
            switch (c) {
            case '\\': text += "\\\\"; break;
            case '\t': text += "\\t"; break;
            case '\r': text += "\\r"; break;
            case '\n': text += "\\n"; break;
            case '\f': text += "\\f"; break;
            default: text += c; break;
            }
        }
        text += '\n';
    }
    return text;
}

VNPropertyFileConfiguration::VNPropertyFileConfiguration(VN_HKEY /*rootKey*/, const std::string& folderName,
                                                         Storage storage)
    : m_storage(storage) {
    const char* home = std::getenv("HOME");
    const std::string folder = SettingsFolderPath(home, folderName);
    if (home == nullptr) {
        std::cout << "VNPropertyFileConfiguration"
                  << "[" << 157 << "]: getenv (\"HOME\") is NULL, will use '" << folder
                  << "' to store configuration files' " << std::endl;
    }
    m_path = folder + SettingsFileName;
    // No exception leaves the constructor for a bad folder or an unreadable file. The object stays
    // usable as a memory store, with m_usable false, and File saves then return false.
    try {
        if (m_storage == Storage::File && !VORN::MakeFolders(folder, NewFolderMode))
            throw std::runtime_error("cannot create " + folder + ": " + std::strerror(errno));
        open();
    } catch (const std::exception& e) {
        reportOnce(m_path, e.what());
    }
}

VNPropertyFileConfiguration::VNPropertyFileConfiguration(const std::string& filePath, Storage storage)
    : m_path(filePath), m_storage(storage) {
    try {
        open();
    } catch (const std::exception& e) {
        reportOnce(m_path, e.what());
    }
}

VNPropertyFileConfiguration::~VNPropertyFileConfiguration() = default;

// m_usable is set last, after load has returned, so a file that cannot be parsed leaves it false
// and is not overwritten by a later save.
void VNPropertyFileConfiguration::open() {
    if (m_storage == Storage::ProcessOnly) {
        // Read what the file holds, if anything; a missing file stays missing.
        if (::access(m_path.c_str(), F_OK) == 0) load(m_path);
        m_usable = true;
        return;
    }
    // Mode "a+" creates a missing file but keeps the contents of an existing one, and it fails
    // early when the file cannot be written.
    std::FILE* file = std::fopen(m_path.c_str(), "a+");
    if (file == nullptr) file = std::fopen(m_path.c_str(), "w+");
    if (file == nullptr) {
        reportOnce(m_path, std::strerror(errno));
        return;
    }
    std::fclose(file);
    load(m_path);
    m_usable = true;
}

// Only the latest change of a key is kept, together with the mode in force at the time of the set,
// not at the time of the save.
void VNPropertyFileConfiguration::setRaw(const std::string& key, const std::string& value) {
    Poco::Util::PropertyFileConfiguration::setRaw(key, value);
    if (t_absorbing) return;
    std::lock_guard<std::mutex> guard(m_pendingMutex);
    m_pending[key] = PendingValue{value, t_writeMode};
}

// The removal has to be noted as an entry of its own: the save starts from the file's contents,
// where the key would otherwise survive.
void VNPropertyFileConfiguration::removeRaw(const std::string& key) {
    Poco::Util::PropertyFileConfiguration::removeRaw(key);
    if (t_absorbing) return;
    std::lock_guard<std::mutex> guard(m_pendingMutex);
    m_pending[key] = PendingValue{std::string(), WriteMode::Overwrite, true};
}

// Parses into a separate Poco object, so this configuration's memory is untouched until the save
// has succeeded. A false result stops the save, which would otherwise replace entries it could not
// read.
bool VNPropertyFileConfiguration::readFile(Entries& entries) const {
    std::ifstream in(m_path, std::ios::binary);
    if (!in.is_open()) return errno == ENOENT;  // a vanished file reads as empty
    Poco::AutoPtr<PropertyFileSnapshot> snapshot(new PropertyFileSnapshot(in));
    for (auto it = snapshot->begin(); it != snapshot->end(); ++it) entries[it->first] = it->second;
    return true;
}

bool VNPropertyFileConfiguration::writeFile(const Entries& entries) const {
    std::string tempPath = m_path + TempFileSuffix;
    // mkstemp writes the chosen name into its argument, so it needs a writable, null-terminated
    // copy.
    std::vector<char> pattern(tempPath.begin(), tempPath.end());
    pattern.push_back('\0');
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return false;
    tempPath = pattern.data();

    // The new file takes the place of the old one with its mode and, where
    // this process may give them (as root), its owner and group, so that a
    // save by another user's process does not take the file away from its owner.
    struct stat current {};
    const bool exists = ::stat(m_path.c_str(), &current) == 0;
    if (exists && ::fchown(fd, current.st_uid, current.st_gid) != 0) {
        // not permitted: the file becomes this process's, as any new file would
    }
    // The mask drops the file type bits: 0100640 becomes 0640. The mode follows the owner because
    // changing the owner can clear the set-ID bits.
    const mode_t mode = exists ? (current.st_mode & 07777) : NewFileMode;
    // mkstemp creates the file readable by its owner alone, hence the explicit mode. fsync comes
    // before the rename so that the new name does not point to data that a crash could still lose.
    const bool written = ::fchmod(fd, mode) == 0 && writeAll(fd, RenderPropertyFile(entries)) && ::fsync(fd) == 0;
    // Closed whatever happened before; close can also report a late write error, which then
    // prevents the rename.
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(tempPath.c_str(), m_path.c_str()) != 0) {
        ::unlink(tempPath.c_str());
        return false;
    }
    return true;
}

void VNPropertyFileConfiguration::absorb(const Entries& entries) {
    // Keys that another thread has set meanwhile keep their newer value; its
    // own save writes them.
    std::map<std::string, PendingValue> newer;
    {
        // The copy lets the mutex go before setString runs. Other threads enter setRaw with Poco's
        // configuration mutex held and then take this one; holding it here would reverse that
        // order and could deadlock.
        std::lock_guard<std::mutex> guard(m_pendingMutex);
        newer = m_pending;
    }
    // Must be reset on every way out: left set, it would keep this thread's later changes out of
    // m_pending and so out of the file.
    t_absorbing = true;
    try {
        for (const auto& entry : entries) {
            if (newer.count(entry.first) == 0) setString(entry.first, entry.second);
        }
    } catch (...) {
        t_absorbing = false;
        throw;
    }
    t_absorbing = false;
}

bool VNPropertyFileConfiguration::saveChanges() {
    if (m_storage == Storage::ProcessOnly) {
        // Memory holds every change already; there is nothing to write.
        std::lock_guard<std::mutex> guard(m_pendingMutex);
        m_pending.clear();
        return true;
    }
    if (!m_usable) return false;
    // Lets one thread save at a time, while m_pendingMutex is held only briefly, so other threads
    // can go on setting values during the file work.
    std::lock_guard<std::mutex> saveGuard(m_saveMutex);
    std::map<std::string, PendingValue> pending;
    {
        std::lock_guard<std::mutex> guard(m_pendingMutex);
        // After the swap, changes made during the save collect in the emptied map and belong to
        // the next save.
        pending.swap(m_pending);
    }
    if (pending.empty()) return true;

    FileLockGuard fileLock(m_path + LockFileSuffix);
    Entries entries;
    bool saved = fileLock.held() && readFile(entries);
    if (saved) {
        // Suppose the file holds A=1. A pending A=2 gives 2 with Overwrite but leaves 1 with
        // KeepExisting. A pending B=5, absent from the file, is added in either mode.
        for (const auto& change : pending) {
            if (change.second.removed)
                entries.erase(change.first);
            else if (change.second.mode == WriteMode::Overwrite || entries.count(change.first) == 0)
                entries[change.first] = change.second.value;
        }
        saved = writeFile(entries);
    }
    if (saved) {
        absorb(entries);
        return true;
    }
    // Keep the changes for the next save; entries set meanwhile win.
    std::lock_guard<std::mutex> guard(m_pendingMutex);
    for (auto& change : pending) m_pending.insert(change);
    return false;
}

bool VNPropertyFileConfiguration::ExplicitChangeOnThisThread() {
    return !t_absorbing && t_writeMode == WriteMode::Overwrite;
}

// Remembering the previous mode lets scopes nest. They must end in reverse order on the thread
// that opened them.
VNPropertyFileConfiguration::WriteModeScope::WriteModeScope(WriteMode mode) : m_previous(t_writeMode) {
    t_writeMode = mode;
}

VNPropertyFileConfiguration::WriteModeScope::~WriteModeScope() { t_writeMode = m_previous; }
