#pragma once

// Helpers of the service tests: the settings the program under test reads,
// commands run as processes (nanocat, python3), the program itself as a
// process, and a raw request socket.
//
//     ServiceTest::Configure();                 // endpoint of this test process
//     ServiceTest::ServiceProcess service;      // starts VNService
//     ASSERT_TRUE(service.WaitUntilServing());
//     EXPECT_EQ(ServiceTest::Nanocat("T:Ping:"), "T:ACK:");
//
// Every test process has its own HOME, log folder and endpoint name (see
// tests/isolate.sh); the program inherits them.

#include <fcntl.h>
#include <nanomsg/nn.h>
#include <nanomsg/reqrep.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "VNIPCEndpoint.h"
#include "VNSettings.h"

extern char** environ;

namespace ServiceTest {

// ---- settings ----------------------------------------------------------------

// Without VN_TEST_UNIQUE, the test process's id, taken once: a forked child
// of a test names the same endpoints as its parent.
inline std::string Unique() {
    static const std::string unique = [] {
        const char* variable = std::getenv("VN_TEST_UNIQUE");
        return variable != nullptr ? std::string(variable) : std::to_string(::getpid());
    }();
    return unique;
}

inline std::string EndpointName() { return "VNServiceTest_" + Unique(); }
inline std::string EndpointPath() { return VNIPC::EndpointPath(EndpointName()); }
inline std::string Address() { return VNIPC::EndpointAddress(EndpointName()); }

inline std::string LogFolder() {
    const char* folder = std::getenv("VORN_ZANDREL_LOGS");
    return folder != nullptr ? folder : "/tmp/";
}

inline std::string LockFilePath() { return LogFolder() + "/VNService.lock"; }

inline void SetText(VNSettings::FeatureType type, const char* key, const std::string& value) {
    VNSettings::Set<VORN::kcstring>(VNSettings::SCOPE_GLOBAL, type, key, VORN::kcstring(value), nullptr);
}
inline void SetU32(VNSettings::FeatureType type, const char* key, uint32_t value) {
    VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, type, key, value, nullptr);
}
inline void SetBool(VNSettings::FeatureType type, const char* key, bool value) {
    VNSettings::Set<bool>(VNSettings::SCOPE_GLOBAL, type, key, value, nullptr);
}

// The simulated boards the service finds.
constexpr uint32_t kDemoBoard = 0x200;
constexpr uint32_t kSharedDemoBoard = 0x201;
constexpr const char* kDemoPciKey = "Bus10000_Slot10000_Func10000";
constexpr unsigned kDemoFlashSize = 16u << 20;

// Points the program at this test process's endpoint, with short request
// time-outs for the hardware layer's clients, picks the simulated board and
// gives the service's settings that tests change their defaults.
inline void Configure(uint32_t demoBoard = kDemoBoard) {
    SetText(VNSettings::FT_CONF, "VNServiceIpcAddress", EndpointName());
    SetU32(VNSettings::FT_CONF, "VNIPC.Timeouts.Socket_REQ", 2000);
    SetU32(VNSettings::FT_CONF, "DemoDevicePID", demoBoard);
    SetBool(VNSettings::FT_CONF_PUBLIC, "VNService.PoCXPMonitor.StartOnBoot.(Default)", true);
    SetBool(VNSettings::FT_CONF, "VNService.RestartOnResume", false);
    SetBool(VNSettings::FT_DEBUG, "VNService.Windows.ResumeProcOn-PBT_APMRESUMEAUTOMATIC", true);
    SetBool(VNSettings::FT_DEBUG, "VNService.Windows.ResumeProcOn-PBT_APMRESUMESUSPEND", false);
}

// ---- processes -----------------------------------------------------------------

struct CommandResult {
    int exitCode = -1;  // -1: did not exit normally
    std::string output;
};

inline int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// Runs a program found on PATH with `input` on its standard input and
// returns its standard output.
inline CommandResult Run(const std::vector<std::string>& argv, const std::string& input = std::string()) {
    CommandResult result;
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return result;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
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
        result.output.append(buffer, static_cast<size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    if (spawned == 0 && ::waitpid(pid, &status, 0) == pid) result.exitCode = ExitCodeOf(status);
    return result;
}

// One request through nanocat, under `timeout`; the reply without nanocat's
// line break, empty when no reply came. `--ascii` shows non-printable bytes
// as '.'; `raw` keeps the reply's bytes.
inline std::string Nanocat(const std::string& request, int timeoutSeconds = 10, bool raw = false) {
    const CommandResult result = Run({"timeout", std::to_string(timeoutSeconds), "nanocat", "--req", "--connect",
                                      Address(), "--data", request, raw ? "--raw" : "--ascii"});
    std::string reply = result.output;
    if (!raw && !reply.empty() && reply.back() == '\n') reply.pop_back();
    return reply;
}

// The program under test, in the foreground, its standard output and error
// in files of the log folder. Under the leak checker it ignores what the
// messaging engine keeps of a failed bind (lsan.supp).
class ServiceProcess {
public:
    explicit ServiceProcess(const std::vector<std::string>& options = {},
                            const std::string& program = VNSERVICE_PROGRAM) {
        static int started = 0;
        m_outputPath = LogFolder() + "/service" + std::to_string(started++) + ".out";
        const int output = ::open(m_outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), options.begin(), options.end());
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        std::vector<std::string> environment;
        for (char** variable = environ; *variable != nullptr; ++variable) environment.push_back(*variable);
        environment.push_back(std::string("LSAN_OPTIONS=suppressions=") + VNSERVICE_LSAN_SUPPRESSIONS);
        std::vector<char*> variables;
        for (const std::string& variable : environment) variables.push_back(const_cast<char*>(variable.c_str()));
        variables.push_back(nullptr);
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, args.data(), variables.data()) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (output >= 0) ::close(output);
    }

    // Ends a program still running as an operator would, with SIGTERM.
    ~ServiceProcess() {
        if (m_pid <= 0 || m_exitCode) return;
        ::kill(m_pid, SIGTERM);
        Wait();
    }

    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    pid_t Pid() const { return m_pid; }

    // Pings until the service answers; false when it ended first or never
    // answered.
    bool WaitUntilServing() {
        for (int attempt = 0; attempt < 30; ++attempt) {
            if (Nanocat("T:Ping:", 2) == "T:ACK:") return true;
            if (HasEnded()) return false;
        }
        return false;
    }

    // Whether the program has ended (its exit code then known).
    bool HasEnded() {
        if (m_exitCode) return true;
        int status = 0;
        if (m_pid <= 0 || ::waitpid(m_pid, &status, WNOHANG) != m_pid) return m_pid <= 0;
        m_exitCode = ExitCodeOf(status);
        return true;
    }

    // Waits for the end of the program: its exit code; -1 when it was
    // killed by a signal, or when it did not end in time (it is killed).
    int Wait(int timeoutMs = 20000) {
        if (m_exitCode) return *m_exitCode;
        if (m_pid <= 0) return -1;
        const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0));
        if (pidfd >= 0) {
            pollfd ready{pidfd, POLLIN, 0};
            int polled;
            do polled = ::poll(&ready, 1, timeoutMs);
            while (polled < 0 && errno == EINTR);
            ::close(pidfd);
            if (polled == 0) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, nullptr, 0);
                m_exitCode = -1;
                return -1;
            }
        }
        int status = 0;
        m_exitCode = ::waitpid(m_pid, &status, 0) == m_pid ? ExitCodeOf(status) : -1;
        return *m_exitCode;
    }

    void Signal(int signal) const {
        if (m_pid > 0) ::kill(m_pid, signal);
    }

    // What the program wrote to standard output and error, and the file
    // that holds it (in the log folder).
    std::string Output() const { return ReadFile(m_outputPath); }
    const std::string& OutputPath() const { return m_outputPath; }

    // The program's log file, as its start-up line names it.
    std::string LogText() const {
        const std::string marker = "Current log file   : ";
        const std::string output = Output();
        const size_t at = output.find(marker);
        if (at == std::string::npos) return std::string();
        const size_t end = output.find('\n', at);
        return ReadFile(output.substr(at + marker.size(), end - at - marker.size()));
    }

    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    pid_t m_pid = -1;
    std::optional<int> m_exitCode;
    std::string m_outputPath;
};

// ---- a raw request socket --------------------------------------------------------

// A request socket of this process on the service's endpoint: sends any bytes
// and waits for the one reply.
class RawClient {
public:
    explicit RawClient(int timeoutMs = 5000) : m_socket(nn_socket(AF_SP, NN_REQ)) {
        nn_setsockopt(m_socket, NN_SOL_SOCKET, NN_RCVTIMEO, &timeoutMs, sizeof timeoutMs);
        nn_setsockopt(m_socket, NN_SOL_SOCKET, NN_SNDTIMEO, &timeoutMs, sizeof timeoutMs);
        nn_connect(m_socket, Address().c_str());
    }
    ~RawClient() { nn_close(m_socket); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    // The reply, or nothing when none came within the time-out.
    std::optional<std::string> Exchange(const std::string& request) {
        if (nn_send(m_socket, request.data(), request.size(), 0) < 0) return std::nullopt;
        void* message = nullptr;
        const int received = nn_recv(m_socket, &message, NN_MSG, 0);
        if (received < 0) return std::nullopt;
        std::string reply(static_cast<const char*>(message), static_cast<size_t>(received));
        nn_freemsg(message);
        return reply;
    }

private:
    int m_socket;
};

}  // namespace ServiceTest
