#pragma once

// The explicit changes of one settings configuration during a test or a
// suite, so that they can be put back when it ends (see VNTestSettings.cpp).
//
// An explicit change is a set or a remove that
// VNPropertyFileConfiguration::ExplicitChangeOnThisThread calls explicit: not
// a default written back by a read, not a value taken over from the file by a
// save. The record keeps the value each changed key had before its first
// explicit change at a level, and restore(level) puts it back: sets it again,
// or removes the key when it had none.

#include <Poco/AutoPtr.h>
#include <Poco/Util/AbstractConfiguration.h>

#include <map>
#include <mutex>
#include <string>

class VNSettingsChangeRecord {
public:
    typedef Poco::Util::AbstractConfiguration Configuration;

    // Where an explicit change is put back.
    enum Level { kSuite = 0, kTest = 1, kLevels = 2, kOutside = -1 };

    // Listens to the configuration's change events until destroyed and keeps
    // the configuration alive as long.
    explicit VNSettingsChangeRecord(Configuration& config);
    ~VNSettingsChangeRecord();
    VNSettingsChangeRecord(const VNSettingsChangeRecord&) = delete;
    VNSettingsChangeRecord& operator=(const VNSettingsChangeRecord&) = delete;

    // Changes from now on are put back with restore(level); outside a suite
    // they are not recorded.
    void enter(int level);

    // Puts back every key changed at `level` since it was entered, saves the
    // configuration when that changed it, and goes up to the level around it.
    void restore(int level);

private:
    struct Earlier {
        bool existed;
        std::string value;
    };
    typedef std::map<std::string, std::string> Entries;

    void remember(const std::string& key);
    void onChanging(const void*, Configuration::KeyValue& change);
    void onChanged(const void*, const Configuration::KeyValue& change);
    void onRemoving(const void*, const std::string& key);
    void onRemoved(const void*, const std::string& key);

    Poco::AutoPtr<Configuration> m_config;
    std::mutex m_mutex;
    int m_level = kOutside;
    // The configuration's entries as its change events left them.
    Entries m_values;
    std::map<std::string, Earlier> m_earlier[kLevels];
};
