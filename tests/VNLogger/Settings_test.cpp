/*
 * Tests the typed reads and writes of settings, from the call through the process's memory down to
 * the property file under HOME. The typed tests take expected texts from one table per value type,
 * call Get or Set, then parse the file afresh, so a value held only in memory does not pass for a
 * stored one. The process tests fork children that write the same file and check that no writer's
 * keys are lost; the last group drives the file class directly in folders of its own. Memory,
 * registry, callbacks and HOME outlast a single test, so many keys carry a test name, run number
 * or process id.
 */
#include <gtest/gtest.h>

#include <Poco/Util/PropertyFileConfiguration.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Internal/VNPropertyFileConfiguration.h"
#include "SettingsTestSupport.h"
#include "VNLogCapture.h"
#include "VNSettings.h"
#include "VNTestFolder.h"

namespace Settings_test {
namespace {

constexpr VNSettings::Scope Global = VNSettings::SCOPE_GLOBAL;

// Per value type: a default, another value, the texts of both in the file and
// in the registry, and the text of -1 where the type has one.
template <class T>
struct ValueCase;

// The texts are exact expectations: defFile is compared with the file, otherText with the registry
// entry, and a change to a value needs the matching change to its text.
template <>
struct ValueCase<uint32_t> {
    static uint32_t def() { return 6; }
    static uint32_t other() { return 9; }
    static constexpr const char* defFile = "6";
    static constexpr const char* otherText = "9";
    // 2^32 - 1, which is -1 cast to uint32_t; a signed rendering would store "-1" and fail the
    // comparison.
    static constexpr const char* minusOneFile = "4294967295";
    static constexpr const char* unparsable = "abc";
};
template <>
struct ValueCase<int32_t> {
    static int32_t def() { return 6; }
    // Negative, so that a lost sign shows up both in the value and in the registry text.
    static int32_t other() { return -9; }
    static constexpr const char* defFile = "6";
    static constexpr const char* otherText = "-9";
    static constexpr const char* minusOneFile = "-1";
    static constexpr const char* unparsable = "abc";
};
template <>
struct ValueCase<uint64_t> {
    static uint64_t def() { return 6; }
    // 2^32, the smallest value that needs a 33rd bit: a path that narrows to 32 bits would turn it
    // into 0.
    static uint64_t other() { return 0x100000000ull; }
    static constexpr const char* defFile = "6";
    static constexpr const char* otherText = "4294967296";
    static constexpr const char* minusOneFile = "18446744073709551615";
    static constexpr const char* unparsable = "abc";
};
template <>
struct ValueCase<int64_t> {
    static int64_t def() { return 6; }
    // -2^32 has its low 32 bits all zero, so narrowing on the way gives 0 and not a value that
    // happens to look right.
    static int64_t other() { return -0x100000000ll; }
    static constexpr const char* defFile = "6";
    static constexpr const char* otherText = "-4294967296";
    static constexpr const char* minusOneFile = "-1";
    static constexpr const char* unparsable = "abc";
};
template <>
struct ValueCase<bool> {
    static bool def() { return true; }
    static bool other() { return false; }
    // The two texts differ in form on purpose: the file holds the word "true", while the registry
    // holds the streamed form, "0" for false and "1" for true.
    static constexpr const char* defFile = "true";
    static constexpr const char* otherText = "0";
    // Stays unread: the test that compares minusOneFile does so in a branch compiled for integer
    // types only.
    static constexpr const char* minusOneFile = nullptr;
    static constexpr const char* unparsable = "maybe";
};
template <>
struct ValueCase<VORN::kcstring> {
    static VORN::kcstring def() { return VORN::kcstring("six"); }
    static VORN::kcstring other() { return VORN::kcstring("nine"); }
    static constexpr const char* defFile = "six";
    static constexpr const char* otherText = "nine";
    static constexpr const char* minusOneFile = nullptr;
    // Null makes the test of rejected texts skip this type, before the pointer could be turned
    // into a string.
    static constexpr const char* unparsable = nullptr;
};

// Used in `if constexpr`, so code such as static_cast<T>(-1) is not even instantiated for the
// string type, where it need not compile.
template <class T>
constexpr bool isInteger() {
    return !std::is_same<T, bool>::value && !std::is_same<T, VORN::kcstring>::value;
}

// Collects the names and value pairs that reach one callback, in call order, limited to names
// starting with namePrefix.
struct CallbackLog {
    std::string namePrefix;
    std::vector<std::pair<std::string, VNSettings::ValuePair>> calls;
};

// Callbacks stay registered for the life of the process, so their logs do too.
CallbackLog& newCallbackLog(const char* namePrefix) { return *new CallbackLog{namePrefix, {}}; }

// The registry is shared by the whole process, so the callback also hears of settings from other
// tests and from the libraries; the prefix filter keeps those out of the counts. A name shorter
// than the prefix compares unequal and is dropped. The user pointer must be the CallbackLog given
// at registration.
void recordCall(const VNSettings::FullKey& key, const VNSettings::ValuePair& values, void* user) {
    auto* log = static_cast<CallbackLog*>(user);
    if (key.name.str().compare(0, log->namePrefix.size(), log->namePrefix) == 0)
        log->calls.emplace_back(key.name.str(), values);
}

template <class T>
class VNLoggerSettingsValueTest : public ::testing::Test {
protected:
    typedef ValueCase<T> C;
    // Tells the value types apart, both in the generated key names and in the keys looked up in
    // the registry.
    static constexpr uint32_t code = VNSettings::ValueTypeOf<T>::code;

    // A name of its own per value type, test and run (names are tested for
    // non-default values once per process).
    std::string name(const char* what) const {
        // Gives names such as "Test.<test name>.<code>.<run>.Written". It asks for the running
        // test, so it can be called only while a test is active.
        return std::string("Test.") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "." +
               std::to_string(code) + "." + std::to_string(m_run) + "." + what;
    }

    // googletest builds a new fixture object for each test, so the number also changes when tests
    // are repeated within one process; without it a repeated run would meet keys that are already
    // stored and already tested.
    const int m_run = ++s_runs;
    // One counter per T, as a static of a class template; equal run numbers of two types are kept
    // apart by the code in the name.
    static inline int s_runs = 0;

    // The key as it stands in the file: settings of type FT_CONF carry the prefix "_conf.".
    static std::string stored(const std::string& name) { return "_conf." + name; }

    // Builds the key for registry lookups. The description stays unset, yet such a key has to find
    // an entry registered with the description "why", so the lookups rely on the description
    // playing no part in the comparison of keys.
    static VNSettings::FullKey fullKey(const std::string& name) {
        VNSettings::FullKey key;
        key.scope = Global;
        key.type = VNSettings::FT_CONF;
        key.valueType = code;
        key.name = name;
        return key;
    }
};

typedef ::testing::Types<uint32_t, int32_t, uint64_t, int64_t, bool, VORN::kcstring> ValueTypes;
TYPED_TEST_SUITE(VNLoggerSettingsValueTest, ValueTypes);

TYPED_TEST(VNLoggerSettingsValueTest, MissingKeyTakesTheDefaultAndWritesItBack) {
    typedef TypeParam T;
    const std::string written = this->name("Written");
    const std::string notWritten = this->name("NotWritten");
    // Starts at the non-default value, so that the comparison with the default proves that Get
    // assigned it.
    T value = TestFixture::C::other();

    // A missing key gives result 0 when its default is written back, and 1 when write-back is off,
    // as the second read below shows; both reads set the value to the default.
    EXPECT_EQ(VNSettings::Get<T>(Global, VNSettings::FT_CONF, written.c_str(), value, TestFixture::C::def(), true,
                                 "described"),
              0u);
    EXPECT_TRUE(value == TestFixture::C::def());
    // operator[] yields an empty text for an absent key, so a default that was not stored fails as
    // a mismatch instead of throwing.
    EXPECT_EQ(VNTest::readSettingsFile("internal")[this->stored(written)], TestFixture::C::defFile);

    value = TestFixture::C::other();
    EXPECT_EQ(VNSettings::Get<T>(Global, VNSettings::FT_CONF, notWritten.c_str(), value, TestFixture::C::def(), false,
                                 nullptr),
              1u);
    EXPECT_TRUE(value == TestFixture::C::def());
    // count and not operator[], because here the absence of the key is what matters.
    EXPECT_EQ(VNTest::readSettingsFile("internal").count(this->stored(notWritten)), 0u);

    // A default written back is no non-default value.
    EXPECT_EQ(VNSettings::GetNonDefaultSettingsMap().count(this->fullKey(written)), 0u);
}

TYPED_TEST(VNLoggerSettingsValueTest, MinusOneDefaultIsStoredInTheTypesOwnForm) {
    typedef TypeParam T;
    if constexpr (!isInteger<T>()) {
        GTEST_SKIP() << "no -1 in this type";
    } else {
        const std::string name = this->name("MinusOne");
        T value{};
        // The cast decides the number: -1 becomes 4294967295 for uint32_t and 18446744073709551615
        // for uint64_t, and stays -1 for the signed types.
        EXPECT_EQ(
            VNSettings::Get<T>(Global, VNSettings::FT_CONF, name.c_str(), value, static_cast<T>(-1), true, nullptr),
            0u);
        EXPECT_EQ(VNTest::readSettingsFile("internal")[this->stored(name)], TestFixture::C::minusOneFile);
        T again{};
        // The default is now 0 and write-back is off, so the -1 expected next can only come from
        // the stored value, and result 0 confirms that the key was found.
        EXPECT_EQ(VNSettings::Get<T>(Global, VNSettings::FT_CONF, name.c_str(), again, T{}, false, nullptr), 0u);
        EXPECT_EQ(again, static_cast<T>(-1));
    }
}

TYPED_TEST(VNLoggerSettingsValueTest, RejectedTextFallsBackToHexadecimalOrLeavesTheValue) {
    typedef TypeParam T;
    if (TestFixture::C::unparsable == nullptr) GTEST_SKIP() << "every text is a valid string";
    const std::string bad = this->name("Bad");
    // Storing under the same name as a string is the way to get a text past the typed Set; the key
    // in the file does not depend on the value type.
    ASSERT_EQ(VNSettings::Set<VORN::kcstring>(Global, VNSettings::FT_CONF, bad.c_str(),
                                              VORN::kcstring(TestFixture::C::unparsable), nullptr),
              0u);
    // Holds neither the default nor zero for the integer types, so the check after the read tells
    // "left untouched" from "replaced by the default".
    T value = TestFixture::C::other();
    EXPECT_EQ(VNSettings::Get<T>(Global, VNSettings::FT_CONF, bad.c_str(), value, TestFixture::C::def(), true, nullptr),
              1u);
    EXPECT_TRUE(value == TestFixture::C::other());
    // Write-back was on, yet the stored text must survive: only a missing key is filled with the
    // default, not one whose text cannot be read.
    EXPECT_EQ(VNTest::readSettingsFile("internal")[this->stored(bad)], TestFixture::C::unparsable);

    if constexpr (isInteger<T>()) {
        // Digits the typed reader refuses, behind a prefix of either case.
        const struct {
            const char* text;
            // 64 bits wide to hold the third case. In the first one parsing stops at the first
            // 'z', so "0x1Fzz" gives 0x1F, which is 31.
            uint64_t value;
        } hexCases[] = {{"0x1Fzz", 0x1F}, {"0X2a", 0x2A}, {"0x123456789", 0x123456789ull}};
        for (const auto& hex : hexCases) {
            SCOPED_TRACE(hex.text);
            // The text is part of the name, so each case has a key of its own and no case reads
            // what another one stored.
            const std::string name = this->name(hex.text);
            ASSERT_EQ(VNSettings::Set<VORN::kcstring>(Global, VNSettings::FT_CONF, name.c_str(),
                                                      VORN::kcstring(hex.text), nullptr),
                      0u);
            T parsed = TestFixture::C::other();
            EXPECT_EQ(VNSettings::Get<T>(Global, VNSettings::FT_CONF, name.c_str(), parsed, TestFixture::C::def(), true,
                                         nullptr),
                      0u);
            // For the 32-bit types 0x123456789 loses its leading digit and becomes 0x23456789; the
            // 64-bit types keep it whole.
            EXPECT_EQ(parsed, static_cast<T>(hex.value));  // truncated to the type
        }
    }
}

TYPED_TEST(VNLoggerSettingsValueTest, NonDefaultValueIsRegisteredOnceAndReported) {
    typedef TypeParam T;
    CallbackLog& log = newCallbackLog("Test.");
    VNSettings::RegisterNonDefaultSettingCallback(&recordCall, &log);
    // Registering a callback replays the entries already present, among them those left by earlier
    // tests with the prefix "Test.", so only the growth from this baseline can be checked.
    const std::size_t earlier = log.calls.size();

    const std::string same = this->name("Same");
    const std::string differs = this->name("Differs");
    // Set is given no default to compare with, so storing the values registers nothing yet; the
    // reads below, which bring the default, do.
    ASSERT_EQ(VNSettings::Set<T>(Global, VNSettings::FT_CONF, same.c_str(), TestFixture::C::def(), nullptr), 0u);
    ASSERT_EQ(VNSettings::Set<T>(Global, VNSettings::FT_CONF, differs.c_str(), TestFixture::C::other(), nullptr), 0u);

    T value{};
    EXPECT_EQ(
        VNSettings::Get<T>(Global, VNSettings::FT_CONF, same.c_str(), value, TestFixture::C::def(), true, nullptr), 0u);
    EXPECT_EQ(
        VNSettings::Get<T>(Global, VNSettings::FT_CONF, differs.c_str(), value, TestFixture::C::def(), true, "why"),
        0u);
    EXPECT_TRUE(value == TestFixture::C::other());

    const VNSettings::NonDefaultSettingsMap& registry = VNSettings::GetNonDefaultSettingsMap();
    EXPECT_EQ(registry.count(this->fullKey(same)), 0u);
    const auto entry = registry.find(this->fullKey(differs));
    // An ASSERT, since the lines after it dereference the iterator.
    ASSERT_NE(entry, registry.end());
    EXPECT_EQ(entry->first.description.str(), "why");
    // The registry's text of the default is the streamed one, which for bool is "1" and not the
    // "true" of the file; defFile would therefore be the wrong expectation.
    std::ostringstream defText;
    defText << TestFixture::C::def();
    EXPECT_EQ(entry->second.first.str(), defText.str());
    EXPECT_EQ(entry->second.second.str(), TestFixture::C::otherText);
    // Exactly one more call for two reads: the setting equal to its default was not reported.
    ASSERT_EQ(log.calls.size(), earlier + 1);
    EXPECT_EQ(log.calls.back().first, differs);

    // The name is tested once per process: neither a changed value nor the
    // same name under another feature type registers again.
    ASSERT_EQ(VNSettings::Set<T>(Global, VNSettings::FT_CONF, same.c_str(), TestFixture::C::other(), nullptr), 0u);
    // Stored under "_debug." and thus a separate entry in the file, but with a name that has
    // already been tested as "_conf.".
    ASSERT_EQ(VNSettings::Set<T>(Global, VNSettings::FT_DEBUG, differs.c_str(), TestFixture::C::other(), nullptr), 0u);
    EXPECT_EQ(
        VNSettings::Get<T>(Global, VNSettings::FT_CONF, same.c_str(), value, TestFixture::C::def(), true, nullptr), 0u);
    EXPECT_EQ(
        VNSettings::Get<T>(Global, VNSettings::FT_DEBUG, differs.c_str(), value, TestFixture::C::def(), true, nullptr),
        0u);
    EXPECT_EQ(registry.count(this->fullKey(same)), 0u);
    EXPECT_EQ(log.calls.size(), earlier + 1);
}

// A text that is not of the type read keeps the read's result and value and
// is reported once per key, with the text and the value used instead, however
// often the key is read; a hexadecimal text the fallback reads is no error.
TEST(VNLoggerSettings, ATextNotOfTheTypeIsReportedOncePerKeyWithTheValueUsed) {
    // One row: a stored text, how to read it, and the result, value and error record expected from
    // each of the repeated reads.
    struct Case {
        const char* what;
        VNSettings::FeatureType type;
        const char* text;
        // Reads the key as its type with the caller's value set beforehand;
        // gives the result and the value afterwards as text.
        std::function<std::pair<uint32_t, std::string>(const char*)> read;
        uint32_t result;
        std::string value;
        const char* record;  // after the key; null: no record
    };
    // Makes a reader for the type of `start`, which serves both as the caller's value and as the
    // default. Get's result is taken first and the value streamed afterwards, so 0x200 comes back
    // as "512" and true as "1".
    const auto as = [](VNSettings::FeatureType type, auto start) {
        return [type, start](const char* name) {
            auto value = start;
            const uint32_t result = VNSettings::Get<decltype(start)>(Global, type, name, value, start, true, nullptr);
            std::ostringstream text;
            text << value;
            return std::make_pair(result, text.str());
        };
    };
    // The rejected rows expect result 1 and the starting value. The last one is the counterpart:
    // "0x1F" is read as 31 with result 0 and must leave no record.
    const Case cases[] = {
        {"Pid", VNSettings::FT_CONF, "abc", as(VNSettings::FT_CONF, uint32_t{0x200}), 1, "512",
         ": 'abc' is not an unsigned 32-bit integer, 512 is used"},
        {"Switch", VNSettings::FT_DEBUG, "yes", as(VNSettings::FT_DEBUG, uint32_t{0}), 1, "0",
         ": 'yes' is not an unsigned 32-bit integer, 0 is used"},
        {"Signed", VNSettings::FT_BETA, "-12x", as(VNSettings::FT_BETA, int32_t{-5}), 1, "-5",
         ": '-12x' is not a signed 32-bit integer, -5 is used"},
        {"Wide", VNSettings::FT_ALPHA, "", as(VNSettings::FT_ALPHA, int64_t{7}), 1, "7",
         ": '' is not a signed 64-bit integer, 7 is used"},
        {"Flag", VNSettings::FT_CONF_PUBLIC, "maybe", as(VNSettings::FT_CONF_PUBLIC, true), 1, "1",
         ": 'maybe' is not a boolean, 1 is used"},
        {"Hex", VNSettings::FT_CONF, "0x1F", as(VNSettings::FT_CONF, uint64_t{3}), 0, "31", nullptr},
    };
    // Set up before the first read, since a rejected text is reported only the first time.
    VNTest::LoggerRecords records("VNSettings");
    static int s_run = 0;  // keys of their own per run: a key is reported once per process
    const std::string run = std::to_string(++s_run);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = VNTest::uniqueName(std::string("Test.Rejected") + run + "." + c.what);
        // Records name the setting by its full key with the prefix, for example "_debug." for
        // FT_DEBUG, so the expected text has to be put together the same way.
        const std::string key = FeatureType2ValueNamePrefix(c.type).str() + name;
        ASSERT_EQ(VNSettings::Set<VORN::kcstring>(Global, c.type, name.c_str(), VORN::kcstring(c.text), nullptr), 0u);
        // Repeated so that the counts below show one record for three reads, while result and
        // value stay the same each time.
        for (int read = 0; read < 3; ++read) {
            const std::pair<uint32_t, std::string> got = c.read(name.c_str());
            EXPECT_EQ(got.first, c.result);
            EXPECT_EQ(got.second, c.value);
        }
        // Counts on the key alone first, which would also catch a record with unexpected wording;
        // the full text is checked after that.
        EXPECT_EQ(records.Count(key + ":", Poco::Message::PRIO_ERROR), c.record != nullptr ? 1 : 0);
        if (c.record != nullptr) {
            EXPECT_EQ(records.Count(key + c.record), 1);
        }
    }
}

// Depends on the HOME the tests run in: a level other than 6 stored there beforehand would be read
// instead and would also enter the registry.
TEST(VNLoggerSettings, EmptyHomeGetsTheGlobalLogLevel) {
    uint32_t level = 0;
    EXPECT_EQ(VNSettings::Get<uint32_t>(Global, VNSettings::FT_CONF, "LogLevel.(Default)", level, 6, true, nullptr),
              0u);
    EXPECT_EQ(level, 6u);
    std::ifstream file(VNTest::settingsFile("internal"));
    std::stringstream text;
    text << file.rdbuf();
    // Searches the raw text and not the parsed entries, which pins the exact form of the line: no
    // blanks around '=' and a line break at the end.
    EXPECT_NE(text.str().find("_conf.LogLevel.(Default)=6\n"), std::string::npos) << text.str();
    for (const auto& entry : VNSettings::GetNonDefaultSettingsMap())
        EXPECT_NE(entry.first.name.str(), "LogLevel.(Default)");
}

TEST(VNLoggerSettings, FeatureTypesChoosePrefixAndFile) {
    struct Case {
        VNSettings::FeatureType type;
        const char* name;
        const char* file;
    };
    // FT_CONF and FT_CONF_PUBLIC share the prefix "_conf" and differ only in the file they go to.
    // The cast 17 stands for a value without a name: it gets "_wrong_type" and still lands in the
    // internal file.
    const Case cases[] = {
        {VNSettings::FT_UNDEFINED, "UNDEFINED", "internal"},
        {VNSettings::FT_ALPHA, "_alpha", "internal"},
        {VNSettings::FT_BETA, "_beta", "internal"},
        {VNSettings::FT_CONF, "_conf", "internal"},
        {VNSettings::FT_DEBUG, "_debug", "internal"},
        {VNSettings::FT_CONF_PUBLIC, "_conf", "public"},
        {static_cast<VNSettings::FeatureType>(17), "_wrong_type", "internal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_STREQ(VNSettings::FeatureTypeName(c.type), c.name);
        EXPECT_EQ(FeatureType2ValueNamePrefix(c.type).str(), std::string(c.name) + ".");
        // The number of the type keeps the names apart, which matters for the two types with the
        // same prefix.
        const std::string name = "Test.Prefix." + std::to_string(c.type);
        ASSERT_EQ(VNSettings::Set<uint32_t>(Global, c.type, name.c_str(), 1, nullptr), 0u);
        EXPECT_EQ(VNTest::readSettingsFile(c.file)[std::string(c.name) + "." + name], "1");
    }
}

TEST(VNLoggerSettings, LateCallbackHearsEarlierEntriesInKeyOrder) {
    // Deliberately unsorted, so that a replay in order of registration would give z, a, m and
    // fail.
    const char* names[] = {"Test.Late.z", "Test.Late.a", "Test.Late.m"};
    for (const char* name : names)
        VNSettings::RegisterNonDefaultSetting<uint32_t>(Global, VNSettings::FT_CONF, name, 1, 0, nullptr);
    CallbackLog& log = newCallbackLog("Test.Late.");
    // The earlier entries are delivered during this call, before it returns; the log is checked
    // right after it without waiting.
    VNSettings::RegisterNonDefaultSettingCallback(&recordCall, &log);
    ASSERT_EQ(log.calls.size(), 3u);
    EXPECT_EQ(log.calls[0].first, "Test.Late.a");
    EXPECT_EQ(log.calls[1].first, "Test.Late.m");
    EXPECT_EQ(log.calls[2].first, "Test.Late.z");
    // The pair holds the default first and the actual value second: 0 and 1, the reverse of the
    // argument order in the registration above.
    EXPECT_EQ(log.calls[0].second.first.str(), "0");
    EXPECT_EQ(log.calls[0].second.second.str(), "1");
}

TEST(VNLoggerSettings, MissingNameIsAnErrorAndChangesNothing) {
    uint32_t value = 42;
    // Unlike a missing key, a null name does not even yield the default: the result is 1 and the
    // caller's 42 stays, although write-back is on.
    EXPECT_EQ(VNSettings::Get<uint32_t>(Global, VNSettings::FT_CONF, nullptr, value, 6, true, nullptr), 1u);
    EXPECT_EQ(value, 42u);
    EXPECT_EQ(VNSettings::Set<uint32_t>(Global, VNSettings::FT_CONF, nullptr, 1, nullptr), 1u);
}

TEST(VNLoggerSettings, FolderNamesFollowSuffixesAndHome) {
    // The suffix is appended directly, with no blank added; a caller who wants one has to begin
    // the suffix with it.
    EXPECT_EQ(SettingsFolderName("X (Service Controller)", "public"), "VORN InstrumentsX (Service Controller)/public");
    EXPECT_EQ(SettingsFolderPath("/home/u", "VORN Instruments/internal"), "/home/u/.config/VORN Instruments/internal");
    // With no home the path moves under /etc, and ".config/" comes last, with a closing slash,
    // instead of in front of the folder name.
    EXPECT_EQ(SettingsFolderPath(nullptr, "VORN Instruments/internal"), "/etc/VORN Instruments/internal/.config/");
}

TEST(VNLoggerSettings, PropertyTextReadsBackThroughPoco) {
    // Covers the characters with a meaning in property files: the backslash and the control
    // characters that would break a line or vanish, and '=', ':', '#' and '!', which could end a
    // key or start a comment.
    const std::map<std::string, std::string> entries = {{"_conf.Plain", "value"},
                                                        {"_conf.Escaped", "a\\b\tc\nd\re\ff"},
                                                        {"_conf.Signs", "x=y: #!z"},
                                                        {"_conf.Empty", ""}};
    // Parsed by Poco's own reader, so the check does not rest on a parser that shares a
    // misunderstanding with the renderer.
    std::istringstream in(RenderPropertyFile(entries));
    Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> read(new Poco::Util::PropertyFileConfiguration(in));
    for (const auto& entry : entries) EXPECT_EQ(read->getString(entry.first), entry.second) << entry.first;
}

TEST(VNLoggerSettings, SavesLeaveNoTemporaryFiles) {
    // One key with changing numbers, so that each round has something new to save.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(VNSettings::Set<uint32_t>(Global, VNSettings::FT_CONF, "Test.Temp", i, nullptr), 0u);
    const std::string file = VNTest::settingsFile("internal");
    DIR* dir = ::opendir(file.substr(0, file.rfind('/')).c_str());
    ASSERT_NE(dir, nullptr);
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
    ::closedir(dir);
    for (const std::string& name : names) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

TEST(VNLoggerSettingsProcesses, ChangesOfTwoProcessesBothSurvive) {
    uint32_t value = 0;
    // Makes the parent load the file before it forks. The children inherit that copy in memory, so
    // all three writers start from the same, soon outdated, state.
    VNSettings::Get<uint32_t>(Global, VNSettings::FT_CONF, "Test.Fork.Loaded", value, 1, true, nullptr);
    constexpr int Count = 20;
    // Returns the loop as a closure whose result serves as exit code: 1 at the first Set that
    // fails, otherwise 0. The parent calls the same closure directly.
    auto writer = [](char who) {
        return [who]() {
            for (int i = 0; i < Count; ++i) {
                const std::string name = std::string("Test.Fork.") + who + "." + std::to_string(i);
                if (VNSettings::Set<uint32_t>(Global, VNSettings::FT_CONF, name.c_str(), i, nullptr) != 0) return 1;
            }
            return 0;
        };
    };
    // Both children start from the file as the parent loaded it and write
    // at the same time; then the parent, which has seen neither, writes too.
    const pid_t a = ::fork();
    if (a == 0) ::_exit(writer('A')());
    const pid_t b = ::fork();
    if (b == 0) ::_exit(writer('B')());
    int statusA = 0, statusB = 0;
    ASSERT_EQ(::waitpid(a, &statusA, 0), a);
    ASSERT_EQ(::waitpid(b, &statusB, 0), b);
    ASSERT_TRUE(WIFEXITED(statusA) && WEXITSTATUS(statusA) == 0);
    ASSERT_TRUE(WIFEXITED(statusB) && WEXITSTATUS(statusB) == 0);
    // The parent's memory still lacks the children's keys. A save that wrote out only what this
    // process knows would erase their 40 entries here.
    ASSERT_EQ(writer('P')(), 0);

    const auto entries = VNTest::readSettingsFile("internal");
    for (const char who : {'A', 'B', 'P'}) {
        for (int i = 0; i < Count; ++i) {
            const std::string key = std::string("_conf.Test.Fork.") + who + "." + std::to_string(i);
            // The check of count comes first because at() throws on an absent key; a lost write
            // then shows as "<missing>" with its key.
            EXPECT_EQ(entries.count(key) == 1 ? entries.at(key) : "<missing>", std::to_string(i)) << key;
        }
    }
    EXPECT_EQ(entries.at("_conf.Test.Fork.Loaded"), "1");
}

TEST(VNLoggerSettingsProcesses, ConcurrentSetsOfThreadsAllReachTheFile) {
    constexpr int Threads = 4;
    constexpr int Count = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        // t is captured by value, since the loop goes on changing it while the thread runs.
        threads.emplace_back([t] {
            for (int i = 0; i < Count; ++i) {
                const std::string name = "Test.Thread." + std::to_string(t) + "." + std::to_string(i);
                // The result is not looked at here; a write that got lost is found below, when the
                // 100 keys are compared with the file.
                VNSettings::Set<uint32_t>(Global, VNSettings::FT_CONF, name.c_str(), i, nullptr);
            }
        });
    }
    // The file may be read only after the joins, or late writes would count as missing.
    for (std::thread& thread : threads) thread.join();
    const auto entries = VNTest::readSettingsFile("internal");
    for (int t = 0; t < Threads; ++t) {
        for (int i = 0; i < Count; ++i) {
            const std::string key = "_conf.Test.Thread." + std::to_string(t) + "." + std::to_string(i);
            EXPECT_EQ(entries.count(key) == 1 ? entries.at(key) : "<missing>", std::to_string(i)) << key;
        }
    }
}

TEST(VNLoggerSettingsProcesses, WrittenBackDefaultKeepsAnotherProcesssValue) {
    uint32_t value = 0;
    // Loads the file into the parent's memory before the child adds its key, so the parent does
    // not know "Test.Keep.X" when it reads it.
    VNSettings::Get<uint32_t>(Global, VNSettings::FT_CONF, "Test.Keep.Loaded", value, 1, true, nullptr);
    ASSERT_EQ(
        VNTest::runInChild([] {
            return static_cast<int>(VNSettings::Set<uint32_t>(Global, VNSettings::FT_CONF, "Test.Keep.X", 5, nullptr));
        }),
        0);
    // In memory the key is missing, so the default 6 is up for writing back. The save has to
    // notice the 5 that the file has gained meanwhile and leave it alone.
    EXPECT_EQ(VNSettings::Get<uint32_t>(Global, VNSettings::FT_CONF, "Test.Keep.X", value, 6, true, nullptr), 0u);
    EXPECT_EQ(VNTest::readSettingsFile("internal")["_conf.Test.Keep.X"], "5");
    // The save brought the other process's value into memory.
    EXPECT_EQ(VNSettings::Get<uint32_t>(Global, VNSettings::FT_CONF, "Test.Keep.X", value, 6, true, nullptr), 0u);
    EXPECT_EQ(value, 5u);
}

TEST(VNLoggerSettingsProcesses, BatchWritesItsDefaultsTogetherAndKeepsAnotherProcesssValues) {
    uint32_t value = 0;
    static int runs = 0;
    // Batches concern keys that are still missing, so a repeated run needs fresh names; the
    // process id and the counter provide them.
    const std::string prefix = VNTest::uniqueName("Test.Batch") + "." + std::to_string(++runs);
    const std::string mine = prefix + ".Mine", theirs = prefix + ".Theirs", other = prefix + ".Other";
    const std::string file = VNTest::settingsFile("internal");
    struct stat before {};
    {
        VNSettings::WriteBackBatch batch;
        // Needs the file to exist already, from the start-up defaults or an earlier test.
        ASSERT_EQ(::stat(file.c_str(), &before), 0);
        for (const std::string& name : {mine, theirs})
            EXPECT_EQ(VNSettings::Get<uint32_t>(Global, VNSettings::FT_CONF, name.c_str(), value, 6, true, nullptr),
                      0u);
        EXPECT_EQ(value, 6u);
        EXPECT_EQ(VNTest::readSettingsFile("internal").count("_conf." + mine), 0u) << "written before the batch ends";
        struct stat during {};
        ASSERT_EQ(::stat(file.c_str(), &during), 0);
        // A save puts a new file in place of the old one, which changes the inode number; the same
        // number means that no save took place, whichever keys it might have written.
        EXPECT_EQ(during.st_ino, before.st_ino) << "the file was rewritten inside the batch";

        // Another process writes one of the waiting keys and one of its own.
        ASSERT_EQ(VNTest::runInChild([&] {
                      // The child inherits the open batch but leaves with _exit, which runs no
                      // destructors. Its values can reach the file only if Set writes at once even
                      // inside a batch. The sum is 0 only when both calls succeed.
                      return static_cast<int>(
                          VNSettings::Set<uint32_t>(Global, VNSettings::FT_CONF, theirs.c_str(), 5, nullptr) +
                          VNSettings::Set<uint32_t>(Global, VNSettings::FT_CONF, other.c_str(), 7, nullptr));
                  }),
                  0);
    }
    // The batch ended with the block above and wrote its waiting defaults. "Mine" gets the 6,
    // "Theirs" was waiting too but keeps the 5 written by the child, and "Other", unknown to the
    // parent, survives with 7.
    const auto entries = VNTest::readSettingsFile("internal");
    EXPECT_EQ(entries.count("_conf." + mine) ? entries.at("_conf." + mine) : "<missing>", "6");
    EXPECT_EQ(entries.count("_conf." + theirs) ? entries.at("_conf." + theirs) : "<missing>", "5");
    EXPECT_EQ(entries.count("_conf." + other) ? entries.at("_conf." + other) : "<missing>", "7");
}

TEST(VNLoggerSettingsProcesses, StartupDefaultsAreInTheFileBeforeTheFirstTest) {
    // The libraries read their log levels while loading; the test program
    // ends its start-up batch before the first test.
    const auto entries = VNTest::readSettingsFile("internal");
    // Looks at the file without a Get of its own, because a read with write-back would itself add
    // the missing key and make the check meaningless.
    EXPECT_EQ(entries.count("_conf.LogLevel.(Default)"), 1u);
    EXPECT_EQ(entries.count("_conf.LogLevel.VNLogger"), 1u) << "the library's own logger level";
}

// A save that cannot write its file (here: a plain file stands where the
// settings folder was, which no user, not even root, can write into) fails
// the Set, is logged, and keeps the value in memory for the next save.
TEST(VNLoggerSettingsProcesses, FailedSaveFailsTheSetAndIsLogged) {
    const std::string file = VNTest::settingsFile("internal");
    const std::string folder = file.substr(0, file.rfind('/'));
    const std::string aside = folder + ".aside";
    const std::string name = VNTest::uniqueName("Test.Unsaved");
    // Moved aside rather than deleted, so the settings of the other tests come back unchanged
    // afterwards.
    ASSERT_EQ(::rename(folder.c_str(), aside.c_str()), 0);
    { std::ofstream blocker(folder); }

    Poco::Logger& logger = Poco::Logger::get("VNSettings");
    VNTest::CaptureChannel::Ptr capture(new VNTest::CaptureChannel);
    // Held as a counted pointer, so the channel stays alive while the logger uses the capturing
    // one.
    const Poco::Channel::Ptr previous = logger.getChannel();
    const int level = logger.getLevel();
    logger.setChannel(capture);
    // Lets errors through and leaves out less severe messages, so the count of captured texts
    // below is not disturbed by them.
    logger.setLevel(Poco::Message::PRIO_ERROR);
    // The result is only stored here and judged after logger and folder are restored: an ASSERT
    // returns from the test at once and would leave both in their changed state for the tests that
    // follow.
    const uint32_t result = VNSettings::Set<uint32_t>(Global, VNSettings::FT_CONF, name.c_str(), 9, nullptr);
    logger.setChannel(previous);
    logger.setLevel(level);

    ASSERT_EQ(::unlink(folder.c_str()), 0);
    ASSERT_EQ(::rename(aside.c_str(), folder.c_str()), 0);
    EXPECT_EQ(result, 1u);
    const auto texts = capture->texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("_conf." + name + " could not be saved"), std::string::npos) << texts[0];
    uint32_t value = 0;
    // The folder is back but its file lacks the key; had the value been dropped, this read would
    // give the default 1.
    EXPECT_EQ(VNSettings::Get<uint32_t>(Global, VNSettings::FT_CONF, name.c_str(), value, 1, true, nullptr), 0u);
    EXPECT_EQ(value, 9u) << "the value lives on in memory";

    // The next save writes it.
    ASSERT_EQ(VNSettings::Set<uint32_t>(Global, VNSettings::FT_CONF, (name + ".Next").c_str(), 1, nullptr), 0u);
    EXPECT_EQ(VNTest::readSettingsFile("internal")["_conf." + name], "9");
}

}  // namespace

namespace {

TEST(VNLoggerSettingsFile, FailedSaveKeepsItsChangesForTheNext) {
    const std::string folder = VNTest::FreshFolder() + "/settings";
    const std::string path = folder + "/VNFGLib.conf";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    Poco::AutoPtr<VNPropertyFileConfiguration> config(new VNPropertyFileConfiguration(path));
    ASSERT_TRUE(config->usable());
    config->setString("first", "1");
    ASSERT_TRUE(config->saveChanges());

    // Without its folder no temporary file can be made: the save fails.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ::unlink((path + ".lock").c_str());
    ASSERT_EQ(::rmdir(folder.c_str()), 0);
    config->setString("second", "2");
    EXPECT_FALSE(config->saveChanges());
    // A failed save does not take the change back from memory.
    EXPECT_EQ(config->getString("second"), "2");

    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    config->setString("third", "3");
    EXPECT_TRUE(config->saveChanges());
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    // "first" is absent although it is still a known setting: its change had been saved and then
    // vanished with the deleted file. A save adds the pending changes, "second" from the failed
    // attempt and "third", to what the file holds now, and does not write out all of memory.
    EXPECT_EQ(text.str(), "second=2\nthird=3\n");
}

TEST(VNLoggerSettingsFile, UncreatableFileWorksFromMemory) {
    // Given a plain path, the class does not make the missing folders; it reports itself unusable
    // and still serves values from memory.
    Poco::AutoPtr<VNPropertyFileConfiguration> config(
        new VNPropertyFileConfiguration(std::string(std::getenv("HOME")) + "/missing/folder/VNFGLib.conf"));
    EXPECT_FALSE(config->usable());
    config->setUInt("value", 7);
    EXPECT_FALSE(config->saveChanges());
    EXPECT_EQ(config->getUInt("value"), 7u);
}

// The folders made for a settings file are writable by their user alone
// whatever the umask (under 002 the group could otherwise replace the file),
// and a stricter umask keeps them closer still.
TEST(VNLoggerSettingsFile, FoldersMadeForTheFileAreWritableByTheirUserAloneWhateverTheUmask) {
    // The expected mode is 0755 with the umask's bits removed: 002 and 022 take nothing more away,
    // while 077 leaves 0700. Plain 0777 under umask 002 would give 0775, writable by the group.
    const struct {
        mode_t umask;
        mode_t folders;
    } cases[] = {{002, 0755}, {077, 0700}, {022, 0755}};
    const char* const saved = std::getenv("HOME");
    // Copied because the pointer from getenv may no longer be valid after setenv.
    const std::string savedHome = saved != nullptr ? saved : "";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.umask);
        // FreshFolder is called before the umask changes, and "home" does not exist yet, so the
        // constructor has to create it along with the folders below.
        const std::string home = VNTest::FreshFolder() + "/home";
        const mode_t previous = ::umask(c.umask);
        ::setenv("HOME", home.c_str(), 1);
        // HOME and umask belong to the whole process, so they are changed for the construction
        // alone and put back before anything is checked.
        Poco::AutoPtr<VNPropertyFileConfiguration> config(
            new VNPropertyFileConfiguration(0x80000001, SettingsFolderName(" umask", "internal")));
        ::setenv("HOME", savedHome.c_str(), 1);
        ::umask(previous);
        EXPECT_TRUE(config->usable());
        for (const std::string& folder : {home, home + "/.config", home + "/.config/VORN Instruments umask",
                                          home + "/.config/VORN Instruments umask/internal"}) {
            struct stat info {};
            ASSERT_EQ(::stat(folder.c_str(), &info), 0) << folder;
            // The mask 07777 drops the file type from st_mode and keeps the permissions with the
            // setuid, setgid and sticky bits.
            EXPECT_EQ(info.st_mode & 07777, c.folders) << folder;
        }
    }
}

// A program whose settings are its own process's: the file is read when
// there is one, sets and saves reach memory only, and nothing is created or
// written, neither the file nor its folder nor its lock.
TEST(VNLoggerSettingsFile, ProcessOnlyStorageReadsTheFileAndWritesNothing) {
    const std::string folder = VNTest::FreshFolder() + "/settings";
    const std::string path = folder + "/VNFGLib.conf";
    const std::string text = "# a comment a save would drop\nuser=5\n";
    // The order matters: the first pass removes the folder at its end, and the second depends on
    // it being gone.
    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "a file of the user's" : "no file, no folder");
        if (existing) {
            ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
            // The temporary stream is closed at the end of this statement, so the text is on disk
            // before the configuration reads it.
            std::ofstream(path) << text;
        }
        Poco::AutoPtr<VNPropertyFileConfiguration> config(
            new VNPropertyFileConfiguration(path, VNPropertyFileConfiguration::Storage::ProcessOnly));
        EXPECT_TRUE(config->usable());
        EXPECT_EQ(config->getString("user", "missing"), existing ? "5" : "missing");
        config->setString("user", "6");
        config->setString("own", "1");
        // Saving reports success although nothing is written, so callers need not treat this kind
        // of storage differently.
        EXPECT_TRUE(config->saveChanges());
        EXPECT_EQ(config->getString("user"), "6");
        EXPECT_EQ(config->getString("own"), "1");
        // Releases the object before the folder is examined, so that anything written on
        // destruction would be noticed as well.
        config = nullptr;
        if (existing) {
            std::ifstream file(path);
            std::stringstream read;
            read << file.rdbuf();
            // Comparing the whole text catches even a rewrite with unchanged values, because the
            // comment line would be gone.
            EXPECT_EQ(read.str(), text);
            std::vector<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                names.push_back(entry.path().filename().string());
            // The full listing must match, which rules out a lock file or a temporary file beside
            // the settings.
            EXPECT_EQ(names, std::vector<std::string>{"VNFGLib.conf"});
            std::filesystem::remove_all(folder);
        } else {
            EXPECT_FALSE(std::filesystem::exists(folder));
        }
    }
}

}  // namespace
}  // namespace Settings_test
