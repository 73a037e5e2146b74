// What the start-up tells about the machine and the installation, and the
// version the library reports.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/sysinfo.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>

#include "FGLibTestSupport.h"
#include "VNFGLibInit.h"
#include "core/LibrarySettings.h"
#include "core/StartupDiagnostics.h"

namespace StartupDiagnostics_test {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::system_clock;

// Checks the restart decision, the readers of machine text files and CPU information, the version
// record, the banner and the debug capability bits. An install moment can be stored in two
// millisecond scales, the system clock's epoch and an older calendar formula; the two helpers turn
// one time point into either, and both go to the same decision function. Two tests also work
// through stored settings, and there the order matters: the unset state is checked before the test
// writes its values.
uint64_t EpochMs(system_clock::time_point moment) {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count());
}

// The old formula works on calendar fields, so the moment is first broken down into local time.
uint64_t LegacyMs(system_clock::time_point moment) {
    const std::time_t seconds = system_clock::to_time_t(moment);
    std::tm local{};
    localtime_r(&seconds, &local);
    return LegacyInstallMoment(local);
}

TEST(RestartCheck, ARestartIsRequiredWhileTheUptimeExceedsTheTimeSinceInstallation) {
    const system_clock::time_point now = system_clock::now();
    // One hour in milliseconds. An installation 10 minutes ago is newer than the last boot and
    // needs a restart; one 2 hours ago came before that boot and does not. An install moment ahead
    // of the clock counts as needing one.
    const uint64_t hourOfUptime = 3600 * 1000;
    const struct {
        const char* what;
        uint64_t install;
        bool required;
    } table[] = {
        {"installed 10 minutes ago", EpochMs(now - minutes(10)), true},
        {"installed 2 hours ago", EpochMs(now - hours(2)), false},
        {"old record written 10 minutes ago", LegacyMs(now - minutes(10)), true},
        {"old record written 2 hours ago", LegacyMs(now - hours(2)), false},
        {"installed in the future (clock set back)", EpochMs(now + hours(1)), true},
    };
    for (const auto& row : table)
        EXPECT_EQ(IsRestartRequired(hourOfUptime, row.install, now), row.required) << row.what;
}

TEST(RestartCheck, TheOldFormulaComputesIn64Bits) {
    std::tm local{};
    // A std::tm counts years from 1900 and months from 0, while the formula uses 2024 and 2, so it
    // has to add both offsets back.
    local.tm_year = 2024 - 1900;
    local.tm_mon = 2 - 1;
    local.tm_mday = 28;  // 28 days overflow a 32-bit product
    local.tm_hour = 13;
    local.tm_min = 14;
    local.tm_sec = 15;
    // The ULL factors keep the products in 64 bits: 28 days are 2,419,200,000 ms, above the signed
    // 32-bit maximum of 2,147,483,647.
    const uint64_t expected = 2024ULL * 31557600000ULL + 2ULL * 2629800000ULL + 28ULL * 86400000ULL +
                              13ULL * 3600000ULL + 14ULL * 60000ULL + 15ULL * 1000ULL;
    EXPECT_EQ(LegacyInstallMoment(local), expected);
    // The year alone contributes 63,872,582,400,000, far more than the roughly 1.7 trillion of an
    // epoch time in 2024, so the two scales do not meet.
    EXPECT_GT(expected, kLegacyInstallMomentFloor);
}

TEST(RestartCheck, TheDecisionIsWrittenOnlyWhenTheInstallDateIsKnown) {
    // Must run before the install date is set below; a non-zero status from Get then means that no
    // decision was stored.
    CheckPCRestartRequired();
    bool written = true;
    EXPECT_NE(VNSettings::Get<bool>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "RestartRequired", written, false,
                                    false, nullptr),
              0u);

    // Installed a day ago: a restart is required exactly when the machine
    // has been up for longer.
    const system_clock::time_point now = system_clock::now();
    FGLibTest::SetSetting<uint64_t>(VNSettings::FT_CONF, "ZLInstallDateInMilisec", EpochMs(now - hours(24)));
    CheckPCRestartRequired();
    struct sysinfo info {};
    ASSERT_EQ(::sysinfo(&info), 0);
    bool required = false;
    ASSERT_EQ(VNSettings::Get<bool>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "RestartRequired", required, false,
                                    false, nullptr),
              0u);
    // The uptime of the test machine is not known in advance, so the expected answer is worked out
    // from sysinfo, which counts in seconds.
    EXPECT_EQ(required, info.uptime > 24 * 3600);
}

class TextFiles : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array.
        char pattern[] = "/tmp/vnfg_text.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = std::string(pattern) + "/";
    }
    void TearDown() override { std::system(("rm -rf '" + folder + "'").c_str()); }
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before a test reads it.
    void Write(const char* name, const std::string& text) { std::ofstream(folder + name) << text; }
    std::string folder;
};

TEST_F(TextFiles, MachineFilesLoseOneTrailingNewline) {
    Write("one", "VORN Board\n");
    Write("two", "VORN Board\n\n");
    Write("none", "VORN Board");
    EXPECT_EQ(GetHWRegInfoLinux(folder, "one"), "VORN Board");
    EXPECT_EQ(GetHWRegInfoLinux(folder, "two"), "VORN Board\n");
    EXPECT_EQ(GetHWRegInfoLinux(folder, "none"), "VORN Board");
    EXPECT_EQ(GetHWRegInfoLinux(folder, "missing"), "");
}

TEST(CpuInfo, ValuesRunFromTheKeyToTheEndOfItsLine) {
    // The key "model name" occurs twice and the first one wins. The blank after the colon stays in
    // the value, and a last line without a newline ends with the text.
    const std::string cpuinfo = "processor\t: 0\nmodel name\t: Test CPU\ncpu cores\t: 4\nmodel name\t: Second\n";
    EXPECT_EQ(CpuInfoValue(cpuinfo, "model name\t:"), " Test CPU");
    EXPECT_EQ(CpuInfoValue(cpuinfo, "cpu cores\t:"), " 4");
    EXPECT_EQ(CpuInfoValue(cpuinfo, "cache size\t:"), "");
    EXPECT_EQ(CpuInfoValue("cache size\t: 8 KB", "cache size\t:"), " 8 KB");
}

TEST(SoftwareVersion, IsSixThreeSixWithTheReservedFieldsOfTheRecordVersion) {
    const uint16_t fill = 0xAAAA;
    VN_SoftwareVersion v0;
    // The fill pattern shows which fields the call writes: version 0 leaves the reserved fields
    // alone, version 2 clears them. struct_version is set after the fill, since the call reads it.
    std::memset(&v0, 0xAA, sizeof v0);
    v0.struct_version = 0;
    EXPECT_EQ(VN_GetSoftwareVersion(&v0), FGSTATUS_OK);
    EXPECT_EQ(v0.Major, 6);
    EXPECT_EQ(v0.Minor, 3);
    EXPECT_EQ(v0.SubMinor, 6);
    EXPECT_EQ(v0.reserved1, 0xAAAAAAAAu);
    EXPECT_EQ(v0.reserved2, fill);

    VN_SoftwareVersion v2;
    std::memset(&v2, 0xAA, sizeof v2);
    v2.struct_version = 2;
    EXPECT_EQ(VN_GetSoftwareVersion(&v2), FGSTATUS_OK);
    EXPECT_EQ(v2.reserved1, 0u);
    EXPECT_EQ(v2.reserved2, 0u);
    EXPECT_EQ(VN_GetSoftwareVersion(nullptr), FGSTATUS_INVALID_VALUE);
}

TEST(BuildBanner, NamesTheVersion) { EXPECT_NE(BuildBanner().find(": 6.3.6 (Rev. "), std::string::npos); }

TEST(DebugCapabilities, EachNonZeroSettingSetsTheBitOfItsPlaceInTheList) {
    EXPECT_EQ(GetDebugCapabilities(), 0u);
    FGLibTest::SetSetting<uint32_t>(VNSettings::FT_DEBUG, "IsImplemented.I2C", 1);
    EXPECT_EQ(GetDebugCapabilities(), 0x10u);
    // Any non-zero value counts the same: 7 sets just bit 0, which joins bit 4 from the I2C
    // setting to make 0x11.
    FGLibTest::SetSetting<uint32_t>(VNSettings::FT_DEBUG, "IsImplemented.SW", 7);
    EXPECT_EQ(GetDebugCapabilities(), 0x11u);
}

}  // namespace
}  // namespace StartupDiagnostics_test
