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
#include <gtest/gtest.h>

#include "Internal/VNSettingsStore.h"
#include "VNSettings.h"
#include "VNSettingsChangeRecord.h"

namespace {

class SettingsIsolation : public ::testing::EmptyTestEventListener {
public:
    SettingsIsolation()
        : m_internal(*GetPocoAbstractConfiguration(VNSettings::FT_CONF)),
          m_public(*GetPocoAbstractConfiguration(VNSettings::FT_CONF_PUBLIC)) {}

    void OnTestSuiteStart(const ::testing::TestSuite&) override { enter(VNSettingsChangeRecord::kSuite); }
    void OnTestStart(const ::testing::TestInfo&) override { enter(VNSettingsChangeRecord::kTest); }
    void OnTestEnd(const ::testing::TestInfo&) override { restore(VNSettingsChangeRecord::kTest); }
    void OnTestSuiteEnd(const ::testing::TestSuite&) override { restore(VNSettingsChangeRecord::kSuite); }

private:
    void enter(int level) {
        m_internal.enter(level);
        m_public.enter(level);
    }
    void restore(int level) {
        m_internal.restore(level);
        m_public.restore(level);
    }

    VNSettingsChangeRecord m_internal;
    VNSettingsChangeRecord m_public;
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
