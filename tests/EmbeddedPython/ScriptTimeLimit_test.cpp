// The time limit of a scripted step, against scripts that the interruption
// at the limit does not stop: the step, and the feature write that performed
// it, return at the limit with FGSTATUS_SCRIPT_TIME_LIMIT; a script still
// running then has later steps refused until it ends; and the process's exit
// does not wait for it.
//
// The scripts here are let go by the test (Release) once their step has
// returned, so that the next case finds the runner free again.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "EmbPyTestSupport.h"
#include "VNTestWait.h"
#include "parameters/VN_NODES.h"
#include "parameters/VN_NodeContext.h"
#include "records/GrabberTable.h"
#include "sequences/SequenceLoader.h"

extern char** environ;

namespace ScriptTimeLimit_test {
namespace {

using namespace EmbPyTest;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kLimitMs = 200;
// The limit, the runner's grace for the interruption, and room for a
// loaded machine; a step that waited for its script would take far longer.
constexpr std::chrono::milliseconds kReturnsWithin(kLimitMs + 200 + 1200);

long long MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

Json::Value ParseJson(const std::string& text) {
    Json::Value value;
    std::istringstream(text) >> value;
    return value;
}

// What lets a script of this file go: a byte that becomes 1 in a file the
// script maps, and a pipe that becomes readable. The script's prelude binds
// them as `gate` (gate[0] is 0, then 1) and `R` (the pipe's read end).
class Release {
public:
    Release() : m_file(HomeFile()) {
        m_fileFd = open(m_file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const char zero = 0;
        EXPECT_EQ(pwrite(m_fileFd, &zero, 1, 0), 1);
        EXPECT_EQ(pipe2(m_pipe, O_CLOEXEC), 0);
    }
    // Call once the script has ended (it uses both).
    ~Release() {
        close(m_pipe[0]);
        close(m_pipe[1]);
        close(m_fileFd);
        unlink(m_file.c_str());
    }
    Release(const Release&) = delete;
    Release& operator=(const Release&) = delete;

    std::string Prelude() const {
        const std::string gate = "gate = mmap.mmap(" + std::to_string(m_fileFd) + ", 1)\n";
        return "import _thread, itertools, mmap, select\n" + gate + "R = " + std::to_string(m_pipe[0]) + "\n";
    }
    void Open() {
        const char one = 1;
        EXPECT_EQ(pwrite(m_fileFd, &one, 1, 0), 1);
        EXPECT_EQ(write(m_pipe[1], &one, 1), 1);
    }

private:
    static std::string HomeFile() {
        static int counter = 0;
        return std::string(std::getenv("HOME")) + "/release_" + std::to_string(getpid()) + "_" +
               std::to_string(counter++);
    }

    std::string m_file;
    int m_fileFd = -1;
    int m_pipe[2] = {-1, -1};
};

// Scripts that go on past the interruption at the limit until released.
struct Runaway {
    const char* what;
    const char* text;
};
const Runaway kRunaways[] = {
    {"catches the interruption and goes on",
     "while not gate[0]:\n"
     "    try:\n"
     "        while not gate[0]:\n"
     "            pass\n"
     "    except BaseException:\n"
     "        pass\n"
     "    finally:\n"
     "        continue\n"},
    // As a long time.sleep: one blocking call.
    {"waits in one blocking call", "select.select([R], [], [])\n"},
    // Its helper thread starts without waiting (threading's start waits for
    // it in Python code, which the interruption could cut short).
    {"waits for a lock it holds itself",
     "lock = _thread.allocate_lock()\n"
     "lock.acquire()\n"
     "_thread.start_new_thread(lambda r=R, held=lock: (select.select([r], [], []), held.release()), ())\n"
     "lock.acquire()\n"},
    // As sum(range(10**10)): one long call of Python's own, which keeps the
    // interpreter's lock throughout.
    {"computes in one long call", "any(map(gate.__getitem__, itertools.repeat(0)))\n"},
};

class ScriptTimeLimit : public EmbPyGrabber {
protected:
    // The interpreter and the modules of the scripts here are loaded first:
    // on a loaded machine their first load may take longer than the limit.
    void SetUp() override {
        EmbPyGrabber::SetUp();
        ASSERT_EQ(RunScript("import _thread, itertools, mmap, select\n"), FGSTATUS_OK);
        SetSetting<uint32_t>(VNSettings::FT_CONF, "VNEmbPy.ScriptTimeLimitMs", kLimitMs);
    }
    void TearDown() override { SetSetting<uint32_t>(VNSettings::FT_CONF, "VNEmbPy.ScriptTimeLimitMs", 10000); }

    // Waits until a step runs again (the released script has ended).
    static bool StepsRunAgain() {
        return VNTest::WaitUntil([] { return RunScript("pass\n") == FGSTATUS_OK; });
    }
};

TEST_F(ScriptTimeLimit, EveryRunawayScriptsStepReturnsAtTheLimitWithItsStatus) {
    for (const Runaway& runaway : kRunaways) {
        SCOPED_TRACE(runaway.what);
        records.Clear();
        Release release;
        ScriptFile script(release.Prelude() + runaway.text);
        const auto start = Clock::now();
        EXPECT_EQ(Perform(*ScriptStep(script.Name())), FGSTATUS_SCRIPT_TIME_LIMIT);
        const long long took = MillisecondsSince(start);
        EXPECT_GE(took, kLimitMs);
        EXPECT_LT(took, kReturnsWithin.count());
        EXPECT_EQ(records.Count("did not end within its limit of 200 ms"), 1);
        release.Open();
        ASSERT_TRUE(StepsRunAgain());
        EXPECT_EQ(records.Count("ms past its limit of 200 ms; scripted steps run again"), 1);
    }
}

// The write that performs the runaway step returns at the limit with the
// status; so does, at once, a write whose step is refused meanwhile, and the
// refused script does not run. Once the runaway ends, steps run again.
TEST_F(ScriptTimeLimit, AStepIsRefusedWhileAnEarlierScriptRunsPastItsLimit) {
    Release release;
    ScriptFile runaway(release.Prelude() + kRunaways[2].text);
    ScriptFile later("print('later step ran')\n");
    VN_NodeContext& context = FG_HANDLES[0].nodes.InitNodeContext("CameraDiscoveryDelay");
    InitializeTriggerAndSequence(ParseJson(R"({"value": 81})"),
                                 ParseJson(R"([{"execute": ")" + runaway.Name() + R"("}])"), FG_HANDLES[0], &context);
    InitializeTriggerAndSequence(ParseJson(R"({"value": 82})"),
                                 ParseJson(R"([{"execute": ")" + later.Name() + R"("}])"), FG_HANDLES[0], &context);

    auto start = Clock::now();
    EXPECT_EQ(VNFG_SetGrabberValueInt(kGrabber, "CameraDiscoveryDelay", 81), FGSTATUS_SCRIPT_TIME_LIMIT);
    EXPECT_LT(MillisecondsSince(start), kReturnsWithin.count());
    for (int i = 0; i < 2; ++i) {
        start = Clock::now();
        EXPECT_EQ(VNFG_SetGrabberValueInt(kGrabber, "CameraDiscoveryDelay", 82), FGSTATUS_SCRIPT_TIME_LIMIT);
        EXPECT_LT(MillisecondsSince(start), kReturnsWithin.count()) << "a refused step does not wait";
    }
    EXPECT_EQ(VNFG_GetGrabberValueInt(kGrabber, "CameraDiscoveryDelay"), 82) << "the write itself took place";
    EXPECT_EQ(records.Count("refused: script '" + runaway.Path() + "' still runs past its time limit"), 1);

    release.Open();
    ASSERT_TRUE(StepsRunAgain());
    EXPECT_EQ(VNFG_SetGrabberValueInt(kGrabber, "CameraDiscoveryDelay", 82), FGSTATUS_OK);
    EXPECT_EQ(records.Printed(), std::vector<std::string>{"later step ran"});
    EXPECT_EQ(VNFG_SetGrabberValueInt(kGrabber, "CameraDiscoveryDelay", 16), FGSTATUS_OK);
}

// This program run again as a child, alone with `test`, with `extra`
// variables and its own HOME and log folder as tests/isolate.sh gives; -1
// when it could not start.
pid_t StartChild(const std::string& test, const std::vector<std::string>& extra, std::filesystem::path& folder) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vntest.XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) return -1;
    folder = pattern;
    std::filesystem::create_directory(folder / "home");
    std::filesystem::create_directory(folder / "logs");
    std::vector<std::string> variables = {"HOME=" + (folder / "home").string(),
                                          "VORN_ZANDREL_LOGS=" + (folder / "logs").string() + "/",
                                          "VN_TEST_UNIQUE=" + folder.filename().string()};
    variables.insert(variables.end(), extra.begin(), extra.end());
    std::vector<std::string> replaced;
    for (const std::string& variable : variables) replaced.push_back(variable.substr(0, variable.find('=')));
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string name = std::string(*entry).substr(0, std::string(*entry).find('='));
        if (std::find(replaced.begin(), replaced.end(), name) == replaced.end()) variables.push_back(*entry);
    }
    std::vector<char*> envp;
    for (std::string& entry : variables) envp.push_back(&entry[0]);
    envp.push_back(nullptr);
    std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=" + test;
    char* argv[] = {&program[0], &filter[0], nullptr};
    pid_t pid = -1;
    return posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) == 0 ? pid : -1;
}

// Scripts that never end, each run by a child process. One that keeps
// calling the grabber at the exit stops at the gate of calls from scripts,
// as a Python thread does (ScriptRunner's exit test).
const Runaway kNeverEnding[] = {
    {"keeps the interpreter's lock in one long call", "sum(range(10**10))\n"},
};
constexpr const char* kChildCase = "VN_EMBPY_EXIT_CHILD";

// The child: a step whose script never ends returns at the limit, a later
// one is refused, and the process exits; its status tells the parent.
TEST_F(ScriptTimeLimit, ChildExitsWithAScriptRunningPastItsLimit) {
    const char* which = std::getenv(kChildCase);
    if (which == nullptr) GTEST_SKIP() << "run by TheProcessExitsPromptlyWhileAScriptRunsPastItsLimit";
    ScriptFile script(kNeverEnding[std::atoi(which)].text);
    EXPECT_EQ(Perform(*ScriptStep(script.Name())), FGSTATUS_SCRIPT_TIME_LIMIT);
    EXPECT_EQ(RunScript("pass\n"), FGSTATUS_SCRIPT_TIME_LIMIT);
    const std::string marker = std::string(std::getenv("HOME")) + "/exiting";
    close(open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    std::exit(HasFailure() ? 1 : 0);
}

// The sanitizer options of this process (the variable `variable`) with
// `option` added, as an environment entry.
std::string WithSanitizerOption(const char* variable, const char* option) {
    const char* options = std::getenv(variable);
    return std::string(variable) + "=" +
           (options != nullptr && *options != '\0' ? std::string(options) + ":" : std::string()) + option;
}

// Each child's exit is timed from its marker. Its leak checks are left out:
// scanning the interpreter's memory takes seconds, and a process that a
// script keeps the interpreter's lock from ends without joining its threads.
TEST_F(ScriptTimeLimit, TheProcessExitsPromptlyWhileAScriptRunsPastItsLimit) {
    const std::vector<std::string> options = {WithSanitizerOption("ASAN_OPTIONS", "detect_leaks=0"),
                                              WithSanitizerOption("TSAN_OPTIONS", "report_thread_leaks=0")};
    struct Child {
        std::filesystem::path folder;
        pid_t pid = -1;
    };
    std::vector<Child> children(std::size(kNeverEnding));
    for (std::size_t i = 0; i < children.size(); ++i)
        children[i].pid =
            StartChild("ScriptTimeLimit.ChildExitsWithAScriptRunningPastItsLimit",
                       {std::string(kChildCase) + "=" + std::to_string(i), options[0], options[1]}, children[i].folder);
    for (std::size_t i = 0; i < children.size(); ++i) {
        SCOPED_TRACE(kNeverEnding[i].what);
        const Child& child = children[i];
        ASSERT_GT(child.pid, 0);
        const auto marker = child.folder / "home" / "exiting";
        Clock::time_point exiting;
        int status = -1;
        const bool ended = VNTest::WaitUntil([&] {
            if (exiting == Clock::time_point() && std::filesystem::exists(marker)) exiting = Clock::now();
            return waitpid(child.pid, &status, WNOHANG) == child.pid;
        });
        const long long exitTook = MillisecondsSince(exiting);
        if (!ended) {
            kill(child.pid, SIGKILL);
            waitpid(child.pid, &status, 0);
        }
        std::error_code error;
        std::filesystem::remove_all(child.folder, error);
        EXPECT_NE(exiting, Clock::time_point()) << "the child's steps did not return";
        EXPECT_TRUE(ended) << "the child did not end";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "its output is above";
        EXPECT_LT(exitTook, 5000) << "its exit waited for the script";
    }
}

}  // namespace
}  // namespace ScriptTimeLimit_test
