#pragma once

// Helpers of the messaging tests: unique endpoint names, a log-record
// capture, and a second process of this test program.

#include <Poco/Logger.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "VNLoggerChannel.h"
#include "VNLoggerHook.h"

extern char** environ;

namespace VNIPCTest {

// The receive time-out the test program gives every REQ socket, in ms. It
// bounds a reply on a loaded machine, where a thread can wait a second for a
// core; the tests of an unanswered request wait it out.
constexpr uint32_t RequestTimeoutMs = 4000;

// A name no other test process uses: the run's unique token and a counter.
inline std::string uniqueEndpoint(const std::string& base) {
    static std::atomic<int> counter{0};
    const char* unique = std::getenv("VN_TEST_UNIQUE");
    return "VNIPCTest_" + base + "_" + (unique != nullptr ? unique : std::to_string(::getpid())) + "_" +
           std::to_string(counter++);
}

// The raw value of `key` in the internal settings file under `home`.
inline std::string internalSetting(const std::string& home, const std::string& key) {
    std::ifstream in(home + "/.config/VORN Instruments/internal/VNFGLib.conf");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
    return std::string();
}

inline mode_t fileMode(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// Receives every formatted record while it is installed, and opens the
// given loggers down to trace level.
class RecordCapture : public VNLoggerHook {
public:
    explicit RecordCapture(const std::vector<std::string>& loggers = {}) {
        for (const std::string& name : loggers) Poco::Logger::get(name).setLevel(Poco::Message::PRIO_TRACE);
        VNInstallLoggerHook(this);
    }
    ~RecordCapture() override { VNInstallLoggerHook(nullptr); }

    void Log(const std::string& record) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_records.push_back(record);
    }

    // Number of records that contain `part` (and `also`, when given).
    int count(const std::string& part, const std::string& also = std::string()) {
        std::lock_guard<std::mutex> guard(m_mutex);
        int n = 0;
        for (const std::string& r : m_records)
            if (r.find(part) != std::string::npos && r.find(also) != std::string::npos) ++n;
        return n;
    }

    std::string all() {
        std::lock_guard<std::mutex> guard(m_mutex);
        std::string text;
        for (const std::string& r : m_records) text += r + "\n";
        return text;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_records;
};

// This test program started again with `arguments`; its standard output
// comes back through a pipe.
class ChildProcess {
public:
    // `home`, when given, replaces the child's HOME.
    explicit ChildProcess(const std::vector<std::string>& arguments, const std::string& home = std::string()) {
        std::vector<std::string> environment;
        for (char** e = environ; *e != nullptr; ++e)
            if (home.empty() || std::strncmp(*e, "HOME=", 5) != 0) environment.emplace_back(*e);
        if (!home.empty()) environment.push_back("HOME=" + home);
        std::vector<char*> envp;
        for (std::string& e : environment) envp.push_back(&e[0]);
        envp.push_back(nullptr);

        int fds[2];
        if (::pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<std::string> args{"/proc/self/exe"};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        if (::posix_spawn(&m_pid, "/proc/self/exe", &actions, nullptr, argv.data(), envp.data()) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        m_output = fds[0];
    }

    ~ChildProcess() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            wait();
        }
        if (m_output >= 0) ::close(m_output);
    }

    bool started() const { return m_pid > 0; }

    // The next line the child writes (without its newline); empty at its end.
    std::string readLine() {
        std::string line;
        char c = 0;
        while (::read(m_output, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }

    // The child's exit code, -1 when it did not exit normally.
    int wait() {
        int status = 0;
        const pid_t pid = m_pid;
        m_pid = -1;
        if (pid <= 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

private:
    pid_t m_pid = -1;
    int m_output = -1;
};

}  // namespace VNIPCTest

#include <functional>
#include <thread>

#include "VNServiceMessenger.h"

namespace VNIPCTest {

// A service messenger on `name` that answers requests on a thread of its
// own: "T:ACK:" to "T:Ping:", else what `answer` makes of the request.
class PingService {
public:
    explicit PingService(const std::string& name, std::function<std::string(const std::string&)> answer = nullptr)
        : m_messenger(name.c_str()), m_answer(std::move(answer)), m_thread([this] { serve(); }) {}

    ~PingService() {
        m_messenger.Shutdown();
        m_thread.join();
    }

    // The requests received so far.
    std::vector<std::string> requests() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_requests;
    }

private:
    void serve() {
        char buffer[4096];
        for (;;) {
            const int n = m_messenger.Recv(buffer, sizeof buffer, 0);
            if (n < 0) return;
            const std::string request(buffer, static_cast<std::size_t>(n));
            {
                std::lock_guard<std::mutex> guard(m_mutex);
                m_requests.push_back(request);
            }
            m_messenger.Send(request == "T:Ping:" ? "T:ACK:" : (m_answer ? m_answer(request) : "T:NACK:"), 0);
        }
    }

    VNServiceMessenger m_messenger;
    std::function<std::string(const std::string&)> m_answer;
    std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

}  // namespace VNIPCTest
