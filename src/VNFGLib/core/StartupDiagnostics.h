#pragma once

// What the start-up writes to the log for support: the build banner and the
// GenICam engine it was built with, the machine (board vendor and name,
// kernel, processor, memory), and whether the computer has been restarted
// since the software was installed ("RestartRequired").

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>

#include "VNFGLibExport.h"

// "Version <release>: 6.3.6 (Rev. <revision>) Built <time> on <host> from <branch>".
VNFG_API std::string BuildBanner();

// The banner between two lines of 106 "=" and the GenICam lines.
void LogVersionBanner();

// The machine description lines, then CheckPCRestartRequired.
void LogMachineDescription();

// The whole text of folder + name; one trailing "\n" removed; empty when the
// file cannot be read.
VNFG_API std::string GetHWRegInfoLinux(std::string folder, std::string name);

// For each key, the text after its first occurrence in `cpuinfo` up to the
// next "\n"; empty when absent.
VNFG_API std::string CpuInfoValue(const std::string& cpuinfo, const std::string& key);

// Logs "Memory size: <bytes>" and "Memory unit size in bytes: <unit>".
VNFG_API void GetSysInfoLinux();

// The moment of a local time by the formula of the install-date records
// written before they held epoch milliseconds, computed in 64 bits:
// year × 31557600000 + month × 2629800000 + day × 86400000 + hour × 3600000 +
// minute × 60000 + second × 1000.
VNFG_API uint64_t LegacyInstallMoment(const std::tm& local);

// Stored install dates above this come from that formula; below it they are
// milliseconds since the Unix epoch.
constexpr uint64_t kLegacyInstallMomentFloor = 10000000000000ULL;

// Whether the computer has run longer than the time since installation,
// `installMs` being either form; `now` gives the current moment in the same
// form.
VNFG_API bool IsRestartRequired(uint64_t uptimeMs, uint64_t installMs, std::chrono::system_clock::time_point now);

// Reads "ZLInstallDateInMilisec" and writes "RestartRequired" (conf) when the
// install date is known.
VNFG_API void CheckPCRestartRequired();
