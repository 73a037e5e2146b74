#pragma once

// Runs a disabled test of this program in a child process: for what happens
// once per process (a setting read when the library loads, the process's
// exit). The child has this process's environment (HOME, log folder and
// settings among it) plus `variables` ("NAME=value").

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "VNTestWait.h"

extern char** environ;

namespace FGLibTest {

// A child that did not end within its time limit (it was killed).
constexpr int kChildHung = -2;

// The exit status of the child that runs `test` ("Suite.DISABLED_Name");
// 128 + the signal when a signal ended it, -1 when it could not be started,
// kChildHung when it ran longer than `limit` (when given).
inline int RunDisabledTestInChild(const std::string& test, const std::vector<std::string>& variables = {},
                                  std::chrono::milliseconds limit = std::chrono::milliseconds::zero()) {
    std::vector<std::string> environment(variables);
    for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(&variable[0]);
    envp.push_back(nullptr);
    std::error_code error;
    std::string program = std::filesystem::read_symlink("/proc/self/exe", error).string();
    std::string filter = "--gtest_filter=" + test;
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {&program[0], &filter[0], &disabled[0], nullptr};
    pid_t pid = -1;
    int status = 0;
    if (program.empty() || ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
    if (limit != std::chrono::milliseconds::zero()) {
        pid_t ended = 0;
        if (!VNTest::WaitUntil([&] { return (ended = ::waitpid(pid, &status, WNOHANG)) != 0; }, limit)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return kChildHung;
        }
        if (ended != pid) return -1;
    } else if (::waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace FGLibTest
