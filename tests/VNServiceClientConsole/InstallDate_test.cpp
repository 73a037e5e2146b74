// The installation date's two forms.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>

#include "InstallDate.h"

namespace InstallDate_test {
namespace {

// The tests build each moment from calendar fields in the machine's own time zone, so the expected
// text holds in whatever zone they run, and check what InstallDateOf makes of it.
std::time_t LocalMoment(int year, int month, int day, int hour, int minute, int second) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // With -1 mktime works out daylight saving itself; the 0 left by the braces would claim
    // standard time and could shift summer moments by an hour.
    local.tm_isdst = -1;
    return std::mktime(&local);
}

TEST(InstallDate, TextIsZeroPaddedLocalTimeAndMillisecondsCountFromTheEpoch) {
    const std::time_t moment = LocalMoment(2026, 3, 7, 4, 5, 9);
    const InstallDate date = InstallDateOf(moment);
    EXPECT_EQ(date.text, "07-03-2026_04:05:09");
    EXPECT_EQ(date.milliseconds, static_cast<uint64_t>(moment) * 1000);
}

TEST(InstallDate, TheThirtyFirstIsOneDayAfterTheThirtieth) {
    const InstallDate thirtieth = InstallDateOf(LocalMoment(2026, 12, 30, 23, 59, 59));
    const InstallDate thirtyFirst = InstallDateOf(LocalMoment(2026, 12, 31, 23, 59, 59));
    EXPECT_EQ(thirtyFirst.milliseconds - thirtieth.milliseconds, 86400000u);
    EXPECT_EQ(thirtyFirst.text, "31-12-2026_23:59:59");
}

}  // namespace
}  // namespace InstallDate_test
