/*
 * Derives a local-time text and a UTC millisecond count from one moment, and stores the pair in
 * the global configuration.
 */
#include "InstallDate.h"

#include <cstdio>

#include "VNSettings.h"

InstallDate InstallDateOf(std::time_t moment) {
    std::tm local{};
    localtime_r(&moment, &local);
    char text[64];
    // tm counts months from 0 and years from 1900: month 2 and year 124 print as 03 and 2024.
    std::snprintf(text, sizeof text, "%02d-%02d-%04d_%02d:%02d:%02d", local.tm_mday, local.tm_mon + 1,
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    InstallDate date;
    date.text = text;
    // Widened before multiplying; 1700000000 becomes 1700000000000, beyond 32 bits.
    date.milliseconds = static_cast<uint64_t>(moment) * 1000;
    return date;
}

bool RegisterInstallDate(const InstallDate& date) {
    const uint32_t textWrite = VNSettings::Set<VORN::kcstring>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF,
                                                               "ZLInstallDate", VORN::kcstring(date.text), nullptr);
    const uint32_t msWrite = VNSettings::Set<uint64_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF,
                                                       "ZLInstallDateInMilisec", date.milliseconds, nullptr);
    return textWrite == 0 && msWrite == 0;
}
