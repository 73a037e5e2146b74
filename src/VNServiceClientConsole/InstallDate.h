#pragma once

// The installation date that an installer registers once, for the grabber
// library's restart check.

#include <cstdint>
#include <ctime>
#include <string>

struct InstallDate {
    // Local time as "DD-MM-YYYY_hh:mm:ss".
    std::string text;
    // Milliseconds since the Unix epoch (UTC), as the restart check reads it.
    uint64_t milliseconds = 0;
};

InstallDate InstallDateOf(std::time_t moment);

// Writes "ZLInstallDate" and "ZLInstallDateInMilisec" (both writes are
// always made); false when either failed.
bool RegisterInstallDate(const InstallDate& date);
