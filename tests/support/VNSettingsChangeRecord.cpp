#include "VNSettingsChangeRecord.h"

#include <Poco/Delegate.h>

#include "Internal/VNPropertyFileConfiguration.h"
#include "Internal/VNSettingsStore.h"

// Locks. Poco's configuration tells its listeners of a change with its own
// lock held by some setters (setInt64, setUInt64) and without it by the others
// (setString, setUInt, setBool, remove, ...), and each listener's delegate
// holds a lock of its own while it calls the listener. A listener that read
// the configuration would take the configuration's lock inside the delegate's,
// while a setInt64 on another thread holds the configuration's lock and waits
// for the delegate's: the two threads would wait for each other for ever.
//
// So the event handlers here never touch the configuration. The value a key
// had before a change comes from m_values, this record's copy of the entries,
// which the changed and removed events keep up to date. The order is always:
// the configuration's lock (when the setter holds it), the delegate's, then
// m_mutex, and nothing is called with m_mutex held. restore() takes m_mutex
// alone and changes the configuration after letting it go.
//
// Two threads that set one key at the same moment through setters that do not
// hold the configuration's lock may tell their changed events in the other
// order than their writes: the copy then keeps the value that lost. Only a
// later explicit change of that key in the same test would put back that
// value; the tests' own changes of a key come from one thread at a time.

namespace {

// Adds every entry under `root` (every entry for an empty root) to `entries`.
void readEntries(const VNSettingsChangeRecord::Configuration& config, const std::string& root,
                 std::map<std::string, std::string>& entries) {
    VNSettingsChangeRecord::Configuration::Keys names;
    config.keys(root, names);
    for (const std::string& name : names) {
        const std::string key = root.empty() ? name : root + '.' + name;
        if (config.hasProperty(key)) entries[key] = config.getRawString(key);
        readEntries(config, key, entries);
    }
}

}  // namespace

VNSettingsChangeRecord::VNSettingsChangeRecord(Configuration& config) : m_config(&config, true) {
    m_config->propertyChanging += Poco::delegate(this, &VNSettingsChangeRecord::onChanging);
    m_config->propertyChanged += Poco::delegate(this, &VNSettingsChangeRecord::onChanged);
    m_config->propertyRemoving += Poco::delegate(this, &VNSettingsChangeRecord::onRemoving);
    m_config->propertyRemoved += Poco::delegate(this, &VNSettingsChangeRecord::onRemoved);
    // Read after listening, so that no change falls between the two; a value
    // that an event has already put into the copy is as new as the one read.
    Entries current;
    readEntries(*m_config, std::string(), current);
    std::lock_guard<std::mutex> guard(m_mutex);
    m_values.insert(current.begin(), current.end());
}

VNSettingsChangeRecord::~VNSettingsChangeRecord() {
    m_config->propertyChanging -= Poco::delegate(this, &VNSettingsChangeRecord::onChanging);
    m_config->propertyChanged -= Poco::delegate(this, &VNSettingsChangeRecord::onChanged);
    m_config->propertyRemoving -= Poco::delegate(this, &VNSettingsChangeRecord::onRemoving);
    m_config->propertyRemoved -= Poco::delegate(this, &VNSettingsChangeRecord::onRemoved);
}

void VNSettingsChangeRecord::enter(int level) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_level = level;
}

void VNSettingsChangeRecord::restore(int level) {
    std::map<std::string, Earlier> changed;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        changed.swap(m_earlier[level]);
        m_level = kOutside;  // the putting back is no change to record
    }
    for (const auto& entry : changed) {
        if (entry.second.existed)
            m_config->setString(entry.first, entry.second.value);
        else if (m_config->hasProperty(entry.first))
            m_config->remove(entry.first);
    }
    if (!changed.empty()) SavePocoConfiguration(m_config.get());
    enter(level == kTest ? kSuite : kOutside);
}

// Called inside the change events: takes m_mutex only (see Locks above).
void VNSettingsChangeRecord::remember(const std::string& key) {
    if (!VNPropertyFileConfiguration::ExplicitChangeOnThisThread()) return;
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_level == kOutside || m_earlier[m_level].count(key) != 0) return;
    const auto current = m_values.find(key);
    const bool existed = current != m_values.end();
    m_earlier[m_level][key] = Earlier{existed, existed ? current->second : std::string()};
}

void VNSettingsChangeRecord::onChanging(const void*, Configuration::KeyValue& change) { remember(change.key()); }

void VNSettingsChangeRecord::onChanged(const void*, const Configuration::KeyValue& change) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_values[change.key()] = change.value();
}

void VNSettingsChangeRecord::onRemoving(const void*, const std::string& key) { remember(key); }

// Poco's map configurations remove the key's subkeys with it.
void VNSettingsChangeRecord::onRemoved(const void*, const std::string& key) {
    const std::string prefix = key + '.';
    std::lock_guard<std::mutex> guard(m_mutex);
    m_values.erase(key);
    for (auto it = m_values.lower_bound(prefix);
         it != m_values.end() && it->first.compare(0, prefix.size(), prefix) == 0;)
        it = m_values.erase(it);
}
