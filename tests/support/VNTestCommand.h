#pragma once

// A program run to its end as a user runs it from a terminal or a script:
// its arguments, a few variables of its environment replaced, its input from
// a text (closed after it), and its standard output and error gathered.
//
//     const VNTest::CommandRun run = VNTest::RunCommand({PROGRAM, "-r", "0x200"}, {"HOME=" + home});
//     EXPECT_EQ(run.exitCode, 0);

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

extern char** environ;

namespace VNTest {

struct CommandRun {
    int exitCode = -1;  // -1: not started, or ended by a signal
    std::string output;  // standard output and error, as they came
};

// The process's environment with each "NAME=value" of `overrides` in place of
// the variable of that name.
inline std::vector<std::string> EnvironmentWith(const std::vector<std::string>& overrides) {
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string entry = *variable;
        bool replaced = false;
        for (const std::string& override : overrides)
            replaced = replaced || entry.compare(0, override.find('=') + 1, override, 0, override.find('=') + 1) == 0;
        if (!replaced) environment.push_back(entry);
    }
    environment.insert(environment.end(), overrides.begin(), overrides.end());
    return environment;
}

inline std::vector<char*> PointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

inline CommandRun RunCommand(std::vector<std::string> argv, const std::vector<std::string>& environmentOverrides = {},
                             const std::string& input = std::string()) {
    CommandRun run;
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return run;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    std::vector<std::string> environment = EnvironmentWith(environmentOverrides);
    std::vector<char*> args = PointersTo(argv);
    std::vector<char*> variables = PointersTo(environment);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), variables.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (spawned == 0 && !input.empty()) {
        const ssize_t written = ::write(in[1], input.data(), input.size());
        (void)written;
    }
    ::close(in[1]);
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        run.output.append(buffer, static_cast<size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    if (spawned == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return run;
}

}  // namespace VNTest
