#pragma once

#include <Poco/Util/PropertyFileConfiguration.h>

#include <map>
#include <mutex>
#include <string>

#include "VNSettings.h"

// One settings property file. Reading, writing and enumeration are those of
// Poco's property-file configuration; saving is this class's own:
//
// Several processes share the file, so a save never rewrites it from this
// process's memory alone. Under an inter-process lock (flock on a lock file
// beside it) it re-reads the file, applies the changes this process made since
// its last save, writes a temporary file in the same folder and renames it over
// the old one. A crash or a full disk thus never leaves a torn or truncated
// file, and another process's changes are never dropped. After a save this
// process's memory holds what the file holds.
class VNPropertyFileConfiguration : public Poco::Util::PropertyFileConfiguration {
public:
    // How a pending change meets a value that another process wrote meanwhile.
    enum class WriteMode {
        Overwrite,     // an explicit set: this process's value wins
        KeepExisting,  // a default written back by a read: the file's value wins
    };

    // Where changes go.
    enum class Storage {
        File,         // saved into the file as described above
        ProcessOnly,  // kept in this process's memory; the file is only read
    };

    // Builds the path from HOME and the folder name (see SettingsFolderPath),
    // creates folder and file when missing and loads the file. When that fails
    // the configuration starts empty, works from memory only, and the failure
    // is reported once on standard error. ProcessOnly creates nothing: it
    // loads the file when there is one.
    VNPropertyFileConfiguration(VN_HKEY rootKey, const std::string& folderName, Storage storage = Storage::File);

    // Uses the given file path as it is (tests and tools).
    explicit VNPropertyFileConfiguration(const std::string& filePath, Storage storage = Storage::File);

    const std::string& path() const { return m_path; }
    bool usable() const { return m_usable; }

    // Writes the pending changes into the file as described above. False when
    // the file could not be written (it is then unchanged on disk). With
    // ProcessOnly storage the changes stay in memory and the file is left
    // alone: true.
    bool saveChanges();

    // True while a set on this thread is an explicit change: not a default
    // written back by a read, not a value taken over from the file by a save.
    // Observers of the configuration's change events tell the two apart by it.
    static bool ExplicitChangeOnThisThread();

    // Every set made on this thread inside the scope is applied with `mode`.
    class WriteModeScope {
    public:
        explicit WriteModeScope(WriteMode mode);
        ~WriteModeScope();

    private:
        WriteMode m_previous;
    };

protected:
    ~VNPropertyFileConfiguration() override;
    void setRaw(const std::string& key, const std::string& value) override;
    // A removed key leaves the file with the next save as well.
    void removeRaw(const std::string& key) override;

private:
    struct PendingValue {
        std::string value;
        WriteMode mode;
        bool removed = false;
    };
    typedef std::map<std::string, std::string> Entries;

    void open();
    bool readFile(Entries& entries) const;
    bool writeFile(const Entries& entries) const;
    void absorb(const Entries& entries);

    std::string m_path;
    Storage m_storage = Storage::File;
    bool m_usable = false;
    std::mutex m_saveMutex;
    std::mutex m_pendingMutex;
    std::map<std::string, PendingValue> m_pending;
};

// "VORN Instruments" + suffix + "/" + group ("internal" or "public").
std::string SettingsFolderName(const std::string& suffix, const std::string& group);

// HOME + "/.config/" + folder name; with no HOME, "/etc/" + folder name + "/.config/".
std::string SettingsFolderPath(const char* home, const std::string& folderName);

// The property-file text of the entries: one "key=value" line per entry, with
// backslash, tab, carriage return, newline and form feed escaped as Poco's
// reader expects.
std::string RenderPropertyFile(const std::map<std::string, std::string>& entries);
