#include <gtest/gtest.h>

#include <Poco/AutoPtr.h>
#include <Poco/Delegate.h>
#include <Poco/Util/MapConfiguration.h>

#include <atomic>
#include <future>
#include <map>
#include <string>
#include <thread>

#include "Internal/VNPropertyFileConfiguration.h"
#include "VNSettingsChangeRecord.h"
#include "VNTestWait.h"

namespace SettingsChangeRecord_test {
namespace {

typedef Poco::Util::AbstractConfiguration Configuration;
typedef std::map<std::string, std::string> Entries;

Entries entriesOf(const Configuration& config, const std::string& root = std::string()) {
    Entries entries;
    Configuration::Keys names;
    config.keys(root, names);
    for (const std::string& name : names) {
        const std::string key = root.empty() ? name : root + '.' + name;
        if (config.hasProperty(key)) entries[key] = config.getRawString(key);
        for (const auto& entry : entriesOf(config, key)) entries.insert(entry);
    }
    return entries;
}

// A configuration with entries from before the record listens.
class SettingsChangeRecord : public ::testing::Test {
protected:
    SettingsChangeRecord() : m_config(new Poco::Util::MapConfiguration) {
        m_config->setString("kept", "k0");
        m_config->setString("group.a", "a0");
        m_config->setString("group.b", "b0");
    }
    Configuration& config() { return *m_config; }

private:
    Poco::AutoPtr<Poco::Util::MapConfiguration> m_config;
};

TEST_F(SettingsChangeRecord, EachLevelPutsBackItsOwnExplicitChanges) {
    VNSettingsChangeRecord record(config());
    const Entries before = entriesOf(config());
    record.enter(VNSettingsChangeRecord::kSuite);
    config().setString("group.a", "a1");  // the suite's
    config().setString("fresh", "f1");
    record.enter(VNSettingsChangeRecord::kTest);
    config().setString("group.a", "a2");  // the test's, over the suite's
    config().setUInt("group.a", 3);
    config().setInt64("kept", 4);
    config().setBool("new.flag", true);
    config().remove("group.b");

    record.restore(VNSettingsChangeRecord::kTest);
    Entries afterSuite = before;
    afterSuite["group.a"] = "a1";
    afterSuite["fresh"] = "f1";
    EXPECT_EQ(afterSuite, entriesOf(config()));

    record.restore(VNSettingsChangeRecord::kSuite);
    EXPECT_EQ(before, entriesOf(config()));
}

TEST_F(SettingsChangeRecord, ChangesOutsideASuiteStay) {
    VNSettingsChangeRecord record(config());
    config().setString("kept", "k1");
    record.enter(VNSettingsChangeRecord::kTest);
    record.restore(VNSettingsChangeRecord::kTest);
    EXPECT_EQ("k1", config().getString("kept"));
}

// Poco's remove takes a key's subkeys with it: a subkey set again afterwards
// had no earlier value.
TEST_F(SettingsChangeRecord, ASubkeyOfARemovedKeyHadNoEarlierValue) {
    VNSettingsChangeRecord record(config());
    config().remove("group");
    record.enter(VNSettingsChangeRecord::kTest);
    config().setString("group.a", "a1");
    record.restore(VNSettingsChangeRecord::kTest);
    EXPECT_FALSE(config().hasProperty("group.a"));
}

// A default written back by a read is no explicit change: it stays, and an
// explicit change after it is put back to it.
TEST_F(SettingsChangeRecord, ADefaultWrittenBackByAReadStaysAndIsTheEarlierValue) {
    VNSettingsChangeRecord record(config());
    record.enter(VNSettingsChangeRecord::kTest);
    {
        VNPropertyFileConfiguration::WriteModeScope writeBack(VNPropertyFileConfiguration::WriteMode::KeepExisting);
        config().setString("default", "d0");
        config().setString("kept", "k-default");
    }
    config().setString("default", "d1");
    config().setString("kept", "k1");
    record.restore(VNSettingsChangeRecord::kTest);
    EXPECT_EQ("d0", config().getString("default"));
    EXPECT_EQ("k-default", config().getString("kept"));
}

// Poco's setInt64 and setUInt64 hold the configuration's lock while they tell
// the listeners of the change; the other setters tell them without it. A
// listener that took the configuration's lock inside the event would wait
// there, under its delegate's lock, for a setInt64 on another thread, which
// waits for that delegate's lock: the two threads would stop for ever. Here
// one thread holds the configuration's lock inside a setInt64's changed event
// until the record has heard another thread's setUInt.
TEST_F(SettingsChangeRecord, ItsEventsNeverWaitForTheConfigurationsLock) {
    VNSettingsChangeRecord record(config());
    record.enter(VNSettingsChangeRecord::kTest);
    const Entries before = entriesOf(config());

    // Called after the record's own listeners (a Poco event calls its
    // delegates in the order they were added).
    struct Listeners {
        std::promise<void> lockHeld;
        std::promise<void> recordHeard;
        std::atomic<bool> heardUnderTheLock{false};

        void onChanged(const void*, const Configuration::KeyValue& change) {
            if (change.key() != "held") return;
            lockHeld.set_value();
            heardUnderTheLock = recordHeard.get_future().wait_for(VNTest::kWaitLimit) == std::future_status::ready;
        }
        void onChanging(const void*, Configuration::KeyValue& change) {
            if (change.key() == "other") recordHeard.set_value();
        }
    } listeners;
    config().propertyChanged += Poco::delegate(&listeners, &Listeners::onChanged);
    config().propertyChanging += Poco::delegate(&listeners, &Listeners::onChanging);

    std::thread holder([&] { config().setInt64("held", 1); });
    const bool held = listeners.lockHeld.get_future().wait_for(VNTest::kWaitLimit) == std::future_status::ready;
    if (held) config().setUInt("other", 2);
    holder.join();
    config().propertyChanged -= Poco::delegate(&listeners, &Listeners::onChanged);
    config().propertyChanging -= Poco::delegate(&listeners, &Listeners::onChanging);

    ASSERT_TRUE(held);
    EXPECT_TRUE(listeners.heardUnderTheLock) << "the record waited for the configuration's lock inside the event";
    record.restore(VNSettingsChangeRecord::kTest);
    EXPECT_EQ(before, entriesOf(config()));
}

}  // namespace
}  // namespace SettingsChangeRecord_test
