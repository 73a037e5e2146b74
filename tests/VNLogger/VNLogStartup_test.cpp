// What the library does with the log folder when a program starts: each case
// runs this test program again as a new process, with its own HOME, settings
// and log folder, so that the library loads afresh.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <dirent.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "VNLogger.h"
#include "VNLoggerChannel.h"
#include "VNTestFolder.h"

namespace VNLogStartup_test {
namespace {

// Set in the started process: which expectations its check test verifies.
constexpr const char* kCheckVariable = "VN_LOGSTARTUP_CHECK";

std::set<std::string> files(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* e = readdir(dir))
            if (e->d_name[0] != '.') names.insert(e->d_name);
        closedir(dir);
    }
    return names;
}

void touch(const std::string& path) { std::ofstream(path) << "earlier run\n"; }

class ProgramStart : public testing::Test {
protected:
    void SetUp() override {
        const std::string base = VNTest::FreshFolder();
        ASSERT_FALSE(base.empty());
        m_home = base + "/start_home";
        m_logs = base + "/start_logs";
        m_archive = m_logs + "/Archive";
        const std::string settings = m_home + "/.config/VORN Instruments/public";
        ASSERT_EQ(std::system(("mkdir -p '" + settings + "' '" + m_logs + "'").c_str()), 0);
        m_publicSettings = settings + "/VNFGLib.conf";
    }

    void setPublicSetting(const std::string& line) { std::ofstream(m_publicSettings, std::ios::app) << line << "\n"; }

    // Starts this program with the check test `check` and returns its exit
    // code; `logs` replaces the log folder, `errors` receives its standard error.
    int startProgram(const std::string& check, const std::string& logs = "", const std::string& errors = "") {
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("HOME", m_home.c_str(), 1);
            unsetenv("XDG_STATE_HOME");
            setenv("VORN_ZANDREL_LOGS", (logs.empty() ? m_logs : logs).c_str(), 1);
            if (!errors.empty() && !freopen(errors.c_str(), "w", stderr)) _exit(126);
            setenv(kCheckVariable, check.c_str(), 1);
            execl("/proc/self/exe", "VNLogger_tests", "--gtest_filter=ProgramStartCheck.DISABLED_InStartedProcess",
                  "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

    std::string m_home;
    std::string m_logs;
    std::string m_archive;
    std::string m_publicSettings;
};

// This program's files are named after the short name "VNLoggerTest" (see the
// program hook in VNLoggerChannel_test.cpp); "VNLoggerTestX" is another
// program whose short name begins alike.
const char* const kOtherProgramFile = "VORN_VNLoggerTestX[4]_20200101_000000.log";
const char* const kOtherProgramArchived = "VORN_VNLoggerTestX[5]_20190101_000000.log";

}  // namespace

TEST_F(ProgramStart, ArchivesEarlierRunsAndKeepsTheNewestOnly) {
    touch(m_logs + "/VORN_VNLoggerTest[1]_20200101_000000.log");
    touch(m_logs + "/VORN_VNLoggerTest[2]_20200102_000000.log");
    touch(m_logs + "/" + kOtherProgramFile);
    const std::string held = "VORN_VNLoggerTest[3]_20200103_000000.log";
    std::ofstream stillOpen(m_logs + "/" + held);
    stillOpen << "a process still writes here\n";
    stillOpen.flush();
    mkdir(m_archive.c_str(), 0775);
    touch(m_archive + "/VORN_VNLoggerTest[0]_20191231_000000.log");
    touch(m_archive + "/" + kOtherProgramArchived);

    ASSERT_EQ(startProgram("file"), 0);

    EXPECT_THAT(files(m_archive),
                testing::UnorderedElementsAre("VORN_VNLoggerTest[2]_20200102_000000.log", kOtherProgramArchived));
    const auto logs = files(m_logs);
    EXPECT_EQ(logs.count(held), 1u);
    EXPECT_EQ(logs.count(kOtherProgramFile), 1u);
    EXPECT_EQ(logs.size(), 4u) << "Archive, the open file, the other program's and the new log file";
}

TEST_F(ProgramStart, PolicyZeroDeletesEarlierRunsWithoutAnArchive) {
    setPublicSetting("_conf.LogFilesKeep.(Default)=0");
    touch(m_logs + "/VORN_VNLoggerTest[1]_20200101_000000.log");
    touch(m_logs + "/" + kOtherProgramFile);

    ASSERT_EQ(startProgram("file"), 0);

    const auto logs = files(m_logs);
    EXPECT_EQ(logs.count("Archive"), 0u);
    EXPECT_EQ(logs.count("VORN_VNLoggerTest[1]_20200101_000000.log"), 0u);
    EXPECT_EQ(logs.count(kOtherProgramFile), 1u);
    EXPECT_EQ(logs.size(), 2u);
}

TEST_F(ProgramStart, AnUnreadableFolderLeavesLoggersWithoutChannel) {
    setPublicSetting("_conf.LogChannel.folder=" + m_logs + "/missing");
    EXPECT_EQ(startProgram("unreadable"), 0);
    EXPECT_TRUE(files(m_logs).empty());
}

TEST_F(ProgramStart, AMissingLogFolderIsCreatedForTheGroup) {
    const std::string folder = m_logs + "/new/logs";
    ASSERT_EQ(startProgram("file", folder), 0);
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 03770u) << "group members may read and add logs, and remove only their own";
    EXPECT_EQ(files(folder).size(), 1u) << "the new log file";
}

// A link that another member of the log folder's group planted at the name
// of the log file (here a name without process and time) is not followed:
// the program logs no file and the link's target is left as it was.
TEST_F(ProgramStart, ALinkPlantedAtTheLogFileNameIsNotFollowed) {
    const std::string internal = m_home + "/.config/VORN Instruments/internal";
    ASSERT_EQ(std::system(("mkdir -p '" + internal + "'").c_str()), 0);
    std::ofstream(internal + "/VNFGLib.conf") << "_conf.LogFileNamePatternID=0\n";
    const std::string victim = m_home + "/victim.txt";
    std::ofstream(victim) << "victim";
    const std::string link = m_logs + "/VORN_VNLoggerTest.log";
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);

    ASSERT_EQ(startProgram("unreadable"), 0);

    std::ifstream in(victim);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "victim");
    struct stat info {};
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(files(m_logs).size(), 1u) << "no other file";
}

TEST_F(ProgramStart, AFolderThatCannotBeMadeIsReplacedByTheUsersOwnAndSaidSo) {
    const std::string errors = m_logs + "/stderr.txt";
    ASSERT_EQ(startProgram("file", "/proc/no-logs-here", errors), 0);
    const std::string own = m_home + "/.local/state/VORN_Instruments";
    EXPECT_EQ(files(own).size(), 1u) << "the log file is in the user's folder";
    std::ifstream in(errors);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_THAT(said, testing::HasSubstr("cannot use the log folder '/proc/no-logs-here'"));
    EXPECT_THAT(said, testing::HasSubstr("logging to '" + own + "'"));
    EXPECT_EQ(said.find("VNLogger:"), said.rfind("VNLogger:")) << "said once";
}

// A log folder that exists but that the user may not write to (the system's
// folder, made by root, for a user outside its group) is replaced by the
// user's own, and the user is told, instead of running without a log file.
TEST(ProgramStartAsAnotherUser, ALogFolderTheUserCannotWriteIsReplacedByTheUsersOwn) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
    constexpr uid_t kNobody = 65534;
    char pattern[] = "/tmp/vn-logstart.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string base = pattern;
    ASSERT_EQ(chmod(base.c_str(), 0755), 0);
    const std::string home = base + "/home";
    const std::string logs = base + "/logs";  // root's, not writable by the user
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(logs.c_str(), 0755), 0);
    ASSERT_EQ(chown(home.c_str(), kNobody, kNobody), 0);
    const std::string errors = base + "/stderr.txt";
    {
        std::ofstream created(errors);
    }
    ASSERT_EQ(chown(errors.c_str(), kNobody, kNobody), 0);

    const pid_t pid = fork();
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(125);
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_STATE_HOME");
        setenv("VORN_ZANDREL_LOGS", logs.c_str(), 1);
        if (!freopen(errors.c_str(), "w", stderr)) _exit(126);
        setenv(kCheckVariable, "file", 1);
        execl("/proc/self/exe", "VNLogger_tests", "--gtest_filter=ProgramStartCheck.DISABLED_InStartedProcess",
              "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 127) {
        std::system(("rm -rf '" + base + "'").c_str());
        GTEST_SKIP() << "the test program cannot be run by another user from where it lies";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string own = home + "/.local/state/VORN_Instruments";
    EXPECT_EQ(files(own).size(), 1u) << "the log file is in the user's folder";
    EXPECT_TRUE(files(logs).empty()) << "nothing in root's folder";
    std::ifstream in(errors);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_THAT(said, testing::HasSubstr("cannot use the log folder '" + logs + "'"));
    EXPECT_THAT(said, testing::HasSubstr("logging to '" + own + "'"));
    std::system(("rm -rf '" + base + "'").c_str());
}

// Runs only in a process started by the cases above.
TEST(ProgramStartCheck, DISABLED_InStartedProcess) {
    const char* check = std::getenv(kCheckVariable);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(VNCurrentLoggerChannel(), VN_LOGGER_CHANNEL_FILE);
    VNPocoLogger* logger = InitLogger(nullptr, "src/started.cpp", VNLOG_LEVEL_INHERIT);
    ASSERT_NE(logger, nullptr);
    if (std::string(check) == "file") {
        EXPECT_FALSE(VNCurrentLoggerFilePath().empty());
        EXPECT_FALSE(logger->getChannel().isNull());
    } else {
        EXPECT_TRUE(VNCurrentLoggerFilePath().empty());
        EXPECT_TRUE(logger->getChannel().isNull()) << "records are dropped";
    }
}

}  // namespace VNLogStartup_test
