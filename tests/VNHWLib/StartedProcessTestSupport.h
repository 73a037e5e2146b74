#pragma once

// What the library reads when it loads (settings, logger levels) can only be
// set before the process starts. These helpers run one test of this program
// in a new process whose HOME is a fresh folder with an internal settings
// file of the caller's lines; the test there is a DISABLED_ one, so that it
// runs only when started so.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "Internal/VNPropertyFileConfiguration.h"
#include "Internal/VNSettingsStore.h"
#include "VNSettings.h"
#include "VNTestFolder.h"

namespace StartedProcess {

// The internal settings file of this process; empty when it has none.
inline std::string InternalSettingsFile() {
    const auto* file =
        dynamic_cast<const VNPropertyFileConfiguration*>(GetPocoAbstractConfiguration(VNSettings::FT_CONF));
    return file != nullptr ? file->path() : std::string();
}

// key -> value of every "key=value" line of the property file at `path`.
inline std::map<std::string, std::string> ReadPropertyFile(const std::string& path) {
    std::map<std::string, std::string> entries;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const std::string::size_type equals = line.find('=');
        if (equals != std::string::npos) entries[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return entries;
}

// Runs the test `test` ("Suite.DISABLED_Name") of this program in a new
// process: its HOME a fresh folder whose internal settings file holds
// `settingsLines` ("_debug.Key=value"), its log folder in there, and its own
// VN_TEST_UNIQUE. The exit code of the run, -1 when it could not be started
// or did not exit; a failure fails the calling test.
inline int RunWithSettings(const std::string& test, const std::vector<std::string>& settingsLines) {
    const std::string ownSettings = InternalSettingsFile();
    const char* ownHome = std::getenv("HOME");
    const std::string home = VNTest::FreshFolder("started");
    if (ownSettings.empty() || ownHome == nullptr || home.empty() ||
        ownSettings.compare(0, std::string(ownHome).size(), ownHome) != 0) {
        ADD_FAILURE() << "no settings file under HOME to copy the place of: '" << ownSettings << "'";
        return -1;
    }
    // The same place under the new HOME.
    const std::filesystem::path settings = home + ownSettings.substr(std::string(ownHome).size());
    std::error_code error;
    std::filesystem::create_directories(settings.parent_path(), error);
    {
        std::ofstream out(settings);
        for (const std::string& line : settingsLines) out << line << "\n";
    }
    const char* unique = std::getenv("VN_TEST_UNIQUE");
    const std::string ownUnique = std::string(unique != nullptr ? unique : "local") + "_started";
    const std::string filter = "--gtest_filter=" + test;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("XDG_STATE_HOME");
        ::setenv("VORN_ZANDREL_LOGS", (home + "/").c_str(), 1);
        ::setenv("VN_TEST_UNIQUE", ownUnique.c_str(), 1);
        ::execl("/proc/self/exe", "VNHWLib_tests", filter.c_str(), "--gtest_also_run_disabled_tests",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    const bool exited = pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status);
    std::filesystem::remove_all(home, error);
    const int code = exited ? WEXITSTATUS(status) : -1;
    EXPECT_EQ(code, 0) << test << " failed in the started process (its output is above)";
    return code;
}

}  // namespace StartedProcess
