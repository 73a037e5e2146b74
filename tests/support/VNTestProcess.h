#pragma once

// Tests that need a process where nothing ran before them.
//
// Most tests share their process with the other tests of their program (see
// cmake/VNTesting.cmake). A few look at what happens once per process by
// design: a library's first initialisation, a setting read once and kept.
// Such a test starts with
//
//     VN_TEST_OWN_PROCESS();
//
// When it is the only test its process runs (CTest runs it alone when the
// program's CMakeLists lists it under OWN_PROCESS), it goes on in place.
// Otherwise, as in a whole or repeated run of the program, it runs again,
// alone, in a new process of the same program with its own HOME, log folder
// and endpoint prefix; a failure there fails the test here, and the test
// body returns at once.

#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

namespace VNTest {

// Counts the tests that started in this process, whatever the iteration.
class StartedTests : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { ++Count(); }
    static int& Count() {
        static int started = 0;
        return started;
    }
};

class StartedTestsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static bool listening = false;  // set-up runs again with --gtest_repeat
        if (!listening) ::testing::UnitTest::GetInstance()->listeners().Append(new StartedTests);
        listening = true;
    }
};

inline ::testing::Environment* const kStartedTestsEnvironment =
    ::testing::AddGlobalTestEnvironment(new StartedTestsEnvironment);

// Where the folder of a test run alone goes: beside this process's own when
// tests/isolate.sh made that (HOME is <base>/<VN_TEST_UNIQUE>/home), so the
// new process's paths are as long as a CTest entry's; a program may have
// pointed TMPDIR inside its own folder, and nested folders make socket paths
// too long. Otherwise TMPDIR, or /tmp.
inline std::string AloneFolderBase() {
    const char* home = std::getenv("HOME");
    const char* unique = std::getenv("VN_TEST_UNIQUE");
    if (home != nullptr && unique != nullptr && *unique != '\0') {
        const std::filesystem::path own = std::filesystem::path(home).parent_path();
        if (own.filename() == unique && own.has_parent_path()) return own.parent_path().string();
    }
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

// Runs the running test alone in a new process of this program, isolated the
// way tests/isolate.sh isolates a test process. The exit status of the run,
// -1 when it could not be started or did not exit.
inline int RunRunningTestAlone() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();

    std::string pattern = AloneFolderBase() + "/vntest.XXXXXX";
    if (::mkdtemp(&pattern[0]) == nullptr) return -1;
    const std::filesystem::path dir(pattern);
    std::error_code error;
    // Sockets want short paths: the IPC folder goes to /tmp and is open to
    // every user, as isolate.sh's.
    std::string ipcPattern = "/tmp/vnipc.XXXXXX";
    if (::mkdtemp(&ipcPattern[0]) == nullptr || ::chmod(ipcPattern.c_str(), 01777) != 0) {
        std::filesystem::remove_all(dir, error);
        return -1;
    }
    const std::filesystem::path ipc(ipcPattern);
    std::filesystem::create_directory(dir / "home", error);
    std::filesystem::create_directory(dir / "logs", error);

    // This process's environment, with the four isolation variables replaced.
    std::vector<std::string> variables = {"HOME=" + (dir / "home").string(),
                                          "VORN_ZANDREL_LOGS=" + (dir / "logs").string() + "/",
                                          "VORN_ZANDREL_IPC=" + ipc.string(),
                                          "VN_TEST_UNIQUE=" + dir.filename().string()};
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable(*entry);
        const std::string name = variable.substr(0, variable.find('='));
        if (name != "HOME" && name != "VORN_ZANDREL_LOGS" && name != "VORN_ZANDREL_IPC" && name != "VN_TEST_UNIQUE")
            variables.push_back(variable);
    }
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(&variable[0]);
    envp.push_back(nullptr);

    std::string program = std::filesystem::read_symlink("/proc/self/exe", error).string();
    std::string filterArgument = filter;
    char* argv[] = {&program[0], &filterArgument[0], nullptr};
    pid_t pid = -1;
    int status = 0;
    const bool ran = !program.empty() &&
                     ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) == 0 &&
                     ::waitpid(pid, &status, 0) == pid && WIFEXITED(status);
    if (std::getenv("VN_TEST_KEEP") == nullptr) {
        std::filesystem::remove_all(dir, error);
        std::filesystem::remove_all(ipc, error);
    }
    return ran ? WEXITSTATUS(status) : -1;
}

// True when the running test may go on in place (see above); otherwise it
// has run elsewhere and its outcome is recorded.
inline bool RunsInItsOwnProcess() {
    if (::testing::UnitTest::GetInstance()->test_to_run_count() == 1 && StartedTests::Count() <= 1) return true;
    EXPECT_EQ(RunRunningTestAlone(), 0) << "the test failed in a process of its own (its output is above)";
    return false;
}

}  // namespace VNTest

// The same for a fixture whose SetUp() already needs the fresh process: its
// first statement. When the test has run elsewhere and passed, the test here
// is skipped; when it failed there, the set-up fails fatally here, so the
// body does not run on a fixture that was never set up (a skip after a
// failure is no skip: GoogleTest would run the body). TearDown() still
// runs, so a fixture that undoes its set-up checks IsSkipped() first and
// copes with a set-up that stopped early.
#define VN_TEST_OWN_PROCESS_SETUP()                                                                        \
    do {                                                                                                   \
        if (!::VNTest::RunsInItsOwnProcess()) {                                                            \
            if (::testing::Test::HasFailure()) GTEST_FAIL() << "failed in a process of its own, see above"; \
            GTEST_SKIP() << "ran in a process of its own";                                                 \
        }                                                                                                  \
    } while (false)

#define VN_TEST_OWN_PROCESS()                         \
    do {                                              \
        if (!::VNTest::RunsInItsOwnProcess()) return; \
    } while (false)
