#pragma once

// Helpers of the settings tests: the property files of the test's HOME and
// running a piece of code in a child process.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>

namespace VNTest {

inline std::string settingsFile(const char* group) {
    return std::string(std::getenv("HOME")) + "/.config/VORN Instruments/" + group + "/VNFGLib.conf";
}

// key -> raw text of every "key=value" line.
inline std::map<std::string, std::string> readSettingsFile(const char* group) {
    std::map<std::string, std::string> entries;
    std::ifstream in(settingsFile(group));
    std::string line;
    while (std::getline(in, line)) {
        const std::string::size_type equals = line.find('=');
        if (equals != std::string::npos) entries[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return entries;
}

// Runs `body` in a forked child and returns its exit code (-1 when it did not
// exit normally). The child leaves with _exit, running no exit handlers.
inline int runInChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

inline std::string uniqueName(const std::string& base) {
    const char* unique = std::getenv("VN_TEST_UNIQUE");
    return base + "_" + (unique != nullptr ? unique : "local") + "_" + std::to_string(::getpid());
}

}  // namespace VNTest
