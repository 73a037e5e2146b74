// Linked into every test executable that uses the settings store.
//
// Start-up: the test process's start-up ends when the first test is about
// to run, so the defaults that the libraries read while loading are saved
// together then (one write per settings file), before any test looks at the
// files.
//
// Isolation: the tests of one process share its settings. Every setting that
// a test changes explicitly (VNSettings::Set, or a set on the configuration)
// is put back when the test ends, in memory and in the file: to its earlier
// value, or removed when it had none. What a suite's set-up changes is put
// back when the suite ends, and what a global test environment changes stays.
// Defaults that reads write back stay, like everything else the libraries
// keep for the life of the process.
#include <Poco/Delegate.h>
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>

#include "Internal/VNPropertyFileConfiguration.h"
#include "Internal/VNSettingsStore.h"
#include "VNSettings.h"

namespace {

typedef Poco::Util::AbstractConfiguration Configuration;

// Where an explicit change is put back.
enum Level { kSuite = 0, kTest = 1, kLevels = 2, kOutside = -1 };

// The explicit changes of one configuration, kept for the running test and
// for the running suite apart.
class ChangeRecord {
public:
    explicit ChangeRecord(Configuration& config) : m_config(config) {
        m_config.propertyChanging += Poco::delegate(this, &ChangeRecord::onChanging);
        m_config.propertyRemoving += Poco::delegate(this, &ChangeRecord::onRemoving);
    }

    // Changes from now on are put back with restore(level); outside a suite
    // they are not recorded.
    void enter(int level) {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_level = level;
    }

    // Puts back every key changed at `level` since it was entered, and goes
    // up to the level around it.
    void restore(int level) {
        std::map<std::string, Earlier> changed;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            changed.swap(m_earlier[level]);
            m_level = kOutside;  // the putting back is no change to record
        }
        for (const auto& entry : changed) {
            if (entry.second.existed)
                m_config.setString(entry.first, entry.second.value);
            else if (m_config.hasProperty(entry.first))
                m_config.remove(entry.first);
        }
        if (!changed.empty()) SavePocoConfiguration(&m_config);
        enter(level == kTest ? kSuite : kOutside);
    }

private:
    struct Earlier {
        bool existed;
        std::string value;
    };

    void remember(const std::string& key) {
        if (!VNPropertyFileConfiguration::ExplicitChangeOnThisThread()) return;
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_level == kOutside || m_earlier[m_level].count(key) != 0) return;
        const bool existed = m_config.hasProperty(key);
        m_earlier[m_level][key] = Earlier{existed, existed ? m_config.getRawString(key) : std::string()};
    }

    void onChanging(const void*, Configuration::KeyValue& change) { remember(change.key()); }
    void onRemoving(const void*, const std::string& key) { remember(key); }

    Configuration& m_config;
    std::mutex m_mutex;
    int m_level = kOutside;
    std::map<std::string, Earlier> m_earlier[kLevels];
};

class SettingsIsolation : public ::testing::EmptyTestEventListener {
public:
    SettingsIsolation()
        : m_internal(*GetPocoAbstractConfiguration(VNSettings::FT_CONF)),
          m_public(*GetPocoAbstractConfiguration(VNSettings::FT_CONF_PUBLIC)) {}

    void OnTestSuiteStart(const ::testing::TestSuite&) override { enter(kSuite); }
    void OnTestStart(const ::testing::TestInfo&) override { enter(kTest); }
    void OnTestEnd(const ::testing::TestInfo&) override { restore(kTest); }
    void OnTestSuiteEnd(const ::testing::TestSuite&) override { restore(kSuite); }

private:
    void enter(int level) {
        m_internal.enter(level);
        m_public.enter(level);
    }
    void restore(int level) {
        m_internal.restore(level);
        m_public.restore(level);
    }

    ChangeRecord m_internal;
    ChangeRecord m_public;
};

class StartupEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        VNSettings::EndStartupBatch();
        static bool listening = false;  // set-up runs again with --gtest_repeat on some versions
        if (!listening) ::testing::UnitTest::GetInstance()->listeners().Append(new SettingsIsolation);
        listening = true;
    }
};

::testing::Environment* const s_startup = ::testing::AddGlobalTestEnvironment(new StartupEnvironment);

}  // namespace
