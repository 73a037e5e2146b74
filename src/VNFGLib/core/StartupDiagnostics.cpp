/*
 * Writes facts about the build and the machine to the log and works out whether the computer has
 * been up longer than the software has been installed. LogMachineDescription reads small text
 * files under /sys and /proc, picks the processor lines out of a single copy of cpuinfo, adds the
 * memory figures and ends with CheckPCRestartRequired. That step takes the install moment from the
 * settings, lets IsRestartRequired compare it with the uptime and stores the answer back in the
 * settings. A file that can't be read gives an empty value and doesn't stop the remaining lines.
 */
#include "core/StartupDiagnostics.h"

#include <sys/sysinfo.h>

#include <fstream>
#include <sstream>

#include "VNSettings.h"
#include "VNVersion.h"
#include "core/FGLibLogger.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

// The year and month are averages, with 12 × 2629800000 = 31557600000, and serve
// LegacyInstallMoment alone. They have to stay equal to the factors with which the stored install
// dates were computed; with other values the difference between now and such a date would be
// meaningless.
constexpr uint64_t kYearMs = 31557600000ULL;  // 365.25 days
constexpr uint64_t kMonthMs = 2629800000ULL;  // a twelfth of that
constexpr uint64_t kDayMs = 86400000ULL;
constexpr uint64_t kHourMs = 3600000ULL;
constexpr uint64_t kMinuteMs = 60000ULL;
constexpr uint64_t kSecondMs = 1000ULL;

// The text goes in as an argument of "%s" and not as the format itself, so a percent sign inside a
// line is printed as it stands.
void LogInfo(const std::string& line) { VNLOG(Poco::Message::PRIO_INFORMATION, "%s", line.c_str()); }

// Reads until the end of the stream without asking for the file's size first, because files under
// /proc commonly report a size of 0 although they have content. A file that can't be opened and a
// file without content both give an empty string, so callers can't tell them apart.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::string();
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

std::string BuildBanner() { return VN_BUILD_BANNER; }

void LogVersionBanner() {
    const std::string rule(106, '=');
    LogInfo(rule);
    LogInfo(BuildBanner());
    LogInfo(rule);
    // These lines are fixed text and not queried from the linked libraries, so a change of the
    // GenICam version or compiler has to be repeated here for the log to stay true.
    for (const char* line :
         {"Linked GenApi:", "==============", "VORN_GENICAM_VERSION == 3_2", "GENICAM_COMPILER == gcc48",
          "GCBase == GCBase_gcc48_v3_2.a", "GenApi == GenApi_gcc48_v3_2.a", "MathParser == MathParser_gcc48_v3_2.a",
          "Log == Log_gcc48_v3_2.a", "Log4cpp == Log4cpp_gcc48_v3_2.a", "=============="})
        LogInfo(line);
}

// The two parts are joined without a separator, so `folder` has to end in "/": "/proc/" and
// "version" read /proc/version.
std::string GetHWRegInfoLinux(std::string folder, std::string name) {
    std::string text = ReadWholeFile(folder + name);
    // Such files usually end in a newline, which would otherwise break the log line. The test for
    // empty comes first because back() on an empty string is undefined; "A\n\n" keeps one newline
    // and becomes "A\n".
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// cpuinfo repeats its block for each logical processor, and the first match answers for the whole
// machine. For "cpu cores\t: 4\n" with the key "cpu cores\t:" of 11 characters, begin is 11, the
// newline is at 13, and the result is " 4": the blank after the colon stays part of the value.
std::string CpuInfoValue(const std::string& cpuinfo, const std::string& key) {
    const std::size_t at = cpuinfo.find(key);
    if (at == std::string::npos) return std::string();
    const std::size_t begin = at + key.size();
    const std::size_t end = cpuinfo.find('\n', begin);
    // When no newline follows, the value is on the last line and runs to the end of the text.
    return cpuinfo.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

void GetSysInfoLinux() {
    struct sysinfo info {};
    // On failure nothing is logged, as the zeros in the structure would read like a machine
    // without memory.
    if (::sysinfo(&info) != 0) return;
    // totalram counts blocks of mem_unit bytes, not bytes. It is widened before the multiplication
    // so that the product doesn't overflow where unsigned long has 32 bits: 2097152 blocks of 4096
    // bytes make 8589934592.
    const uint64_t total = static_cast<uint64_t>(info.totalram) * info.mem_unit;
    VNLOG(Poco::Message::PRIO_INFORMATION, "Memory size: %s", std::to_string(total).c_str());
    VNLOG(Poco::Message::PRIO_INFORMATION, "Memory unit size in bytes: %s", std::to_string(info.mem_unit).c_str());
}

void LogMachineDescription() {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Manufacturer:: %s",
          GetHWRegInfoLinux("/sys/devices/virtual/dmi/id/", "board_vendor").c_str());
    VNLOG(Poco::Message::PRIO_INFORMATION, "Product Name: %s",
          GetHWRegInfoLinux("/sys/devices/virtual/dmi/id/", "board_name").c_str());
    VNLOG(Poco::Message::PRIO_INFORMATION, "OS Version:: %s", GetHWRegInfoLinux("/proc/", "version").c_str());
    // Read once and searched five times below, so the processor lines come from the same text.
    const std::string cpuinfo = ReadWholeFile("/proc/cpuinfo");
    // The keys contain the tab and the colon exactly as the kernel writes them, which keeps "model
    // name" apart from the shorter "model" line. On a processor architecture whose cpuinfo lacks a
    // key, the label is logged with nothing after it.
    const struct {
        const char* key;
        const char* label;
    } lines[] = {{"model name\t:", "Processor Model: "},
                 {"vendor_id\t:", "CPU Vendor: "},
                 {"cpu cores\t:", "CPU Cores: "},
                 {"address sizes\t:", "Address Size: "},
                 {"cache size\t:", "Cache Size: "}};
    for (const auto& line : lines)
        VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(VNLOG_FILE_LOGGER, __FUNCTION__, "%s%s", line.label,
                                                      CpuInfoValue(cpuinfo, line.key).c_str());
    GetSysInfoLinux();
    CheckPCRestartRequired();
}

// tm_year counts from 1900 and tm_mon from 0, hence the two corrections. 2 January 2024, 00:00:00,
// gives 2024 × 31557600000 + 2629800000 + 2 × 86400000 = 63875385000000. The result is no epoch
// time and makes sense only against another moment from the same formula. Even then differences
// are approximate, since each month counts the same: from 31 January to 1 February it advances
// 2629800000 − 30 × 86400000 = 37800000 ms, which is 10.5 hours instead of 24.
uint64_t LegacyInstallMoment(const std::tm& local) {
    return static_cast<uint64_t>(local.tm_year + 1900) * kYearMs + static_cast<uint64_t>(local.tm_mon + 1) * kMonthMs +
           static_cast<uint64_t>(local.tm_mday) * kDayMs + static_cast<uint64_t>(local.tm_hour) * kHourMs +
           static_cast<uint64_t>(local.tm_min) * kMinuteMs + static_cast<uint64_t>(local.tm_sec) * kSecondMs;
}

// A computer that has been up longer than the software has been installed can't have restarted
// since. With an uptime of 2 hours (7200000) and an installation 1 hour ago (3600000) the result
// is true; with an installation 3 hours ago (10800000) it is false, and equal times also give
// false.
bool IsRestartRequired(uint64_t uptimeMs, uint64_t installMs, std::chrono::system_clock::time_point now) {
    uint64_t nowMs = 0;
    // The size of the value tells the two forms apart. Epoch milliseconds don't reach
    // 10000000000000 until the year 2286, while the formula gives more than 63000000000000 for any
    // year from 2000 on, so present-day dates of the two forms can't be confused. `now` has to be
    // brought into the form of `installMs`, or the subtraction would mix two scales.
    if (installMs > kLegacyInstallMomentFloor) {
        const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
        std::tm local{};
        // The formula works on local calendar fields, so the time zone of this process enters the
        // result. localtime_r fills the structure given here, where localtime would use one shared
        // by all threads. This branch is exact to the second only, as time_t drops the
        // milliseconds.
        localtime_r(&seconds, &local);
        nowMs = LegacyInstallMoment(local);
    } else {
        nowMs = static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
    }
    // An install date in the future (the clock was set back since) also
    // leaves the computer without a restart since installation.
    const int64_t sinceInstall = static_cast<int64_t>(nowMs - installMs);
    // The comparison has to be signed. With now 1000 and an install moment of 5000 the unsigned
    // difference wraps around, and the cast turns it into −4000, which is below any uptime and so
    // gives true. Compared as unsigned, the wrapped value would be huge and the answer false.
    return static_cast<int64_t>(uptimeMs) > sinceInstall;
}

// Leaves "RestartRequired" as it was whenever the install date is missing or 0; otherwise writes
// it on each run, whichever way the answer falls.
void CheckPCRestartRequired() {
    // Cleared first, so that if the call below fails without writing, the uptime counts as 0,
    // which asks for a restart only when the install date lies in the future.
    struct sysinfo info {};
    ::sysinfo(&info);
    // The uptime comes in seconds; it is widened before the multiplication so that the
    // milliseconds don't overflow a 32-bit long.
    const uint64_t uptimeMs = static_cast<uint64_t>(info.uptime) * 1000;
    VNLOG(Poco::Message::PRIO_DEBUG, "Time since restart: %u", static_cast<uint32_t>(uptimeMs));

    uint64_t installMs = 0;
    // A result other than 0 means that the value couldn't be read. Without an install date there
    // is nothing to compare with, so the function ends before it touches the stored answer.
    if (VNSettings::Get<uint64_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "ZLInstallDateInMilisec", installMs, 0,
                                  false, nullptr) != 0) {
        VNLOG(Poco::Message::PRIO_DEBUG, "Unable to retrieve 'InstallDateInMili' registry key");
        return;
    }
    // 0 stands for an unknown date. Taken as a real one it would mean an installation in 1970,
    // longer ago than any uptime, and the stored answer would be overwritten with false.
    if (installMs == 0) {
        VNLOG(Poco::Message::PRIO_DEBUG, "Registry key 'InstallDateInMili' is 0");
        return;
    }
    VORN::kcstring installDate;
    // This readable date is for the log alone; when it is missing the check goes on, as the
    // decision rests on the milliseconds.
    if (VNSettings::GetString(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "ZLInstallDate", installDate, "", false,
                              nullptr) == 0)
        VNLOG(Poco::Message::PRIO_DEBUG, "Installation date: %s", installDate.c_str());

    const bool required = IsRestartRequired(uptimeMs, installMs, std::chrono::system_clock::now());
    // A false answer is stored too, which is what clears an earlier true once the computer has
    // restarted and this check runs again.
    VNSettings::Set<bool>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "RestartRequired", required, nullptr);
    if (required)
        VNLOG(Poco::Message::PRIO_WARNING, "Computer restart is required");
    else
        VNLOG(Poco::Message::PRIO_DEBUG, "No computer restart is required");
}
