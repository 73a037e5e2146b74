// The program's life: help, the ways it ends and their exit codes, the
// service lock, and the access rights of what it creates.

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ServiceTestSupport.h"
#include "../common/OtherUsers.h"
#include "VNIPCRequester.h"
#include "VNSecureIpcAccess.h"
#include "VNTestEnvironment.h"

namespace ServiceProgram_test {
namespace {

using ServiceTest::Nanocat;
using ServiceTest::ServiceProcess;

constexpr int kExitUnavailable = 69;

// Whether the service lock is free: this process can take it.
bool LockIsFree() {
    const int fd = ::open(ServiceTest::LockFilePath().c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

struct stat LinkStatus(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) info.st_mode = 0;
    return info;
}

class ServiceProgram : public ::testing::Test {
protected:
    void SetUp() override { ServiceTest::Configure(); }
};

// Every file under `folder` with its contents.
std::map<std::string, std::string> FilesUnder(const std::string& folder) {
    std::map<std::string, std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
        if (entry.is_regular_file())
            files[entry.path().lexically_normal().string()] = ServiceProcess::ReadFile(entry.path().string());
    return files;
}

std::string SettingsFolder() { return std::string(std::getenv("HOME")) + "/.config"; }

// Asking for help changes nothing: no settings file is written or made, no
// log is made (nor an earlier one archived), and no service starts.
TEST_F(ServiceProgram, HelpPrintsUsageAndChangesNothing) {
    for (const char* option : {"--help", "-h", "--shutdown --help"}) {
        SCOPED_TRACE(option);
        const auto settings = FilesUnder(SettingsFolder());
        ASSERT_FALSE(settings.empty());
        const auto logs = FilesUnder(ServiceTest::LogFolder());
        std::vector<std::string> options;
        std::istringstream words(option);
        for (std::string word; words >> word;) options.push_back(word);
        ServiceProcess help(options);
        EXPECT_EQ(help.Wait(), 0);
        const std::string output = help.Output();
        EXPECT_NE(output.find("usage: VNService OPTIONS"), std::string::npos) << output;
        EXPECT_NE(output.find("VORN Instruments Service."), std::string::npos) << output;
        EXPECT_NE(output.find("-s, --shutdown"), std::string::npos) << output;
        EXPECT_EQ(output.find("Current log file"), std::string::npos) << output;
        EXPECT_EQ(FilesUnder(SettingsFolder()), settings);
        auto logsAfter = FilesUnder(ServiceTest::LogFolder());
        logsAfter.erase(std::filesystem::path(help.OutputPath()).lexically_normal().string());
        EXPECT_EQ(logsAfter, logs);
    }
}

// A command line the program cannot take ends it with 78 (a configuration
// error) before any service starts, and the reason shows on the terminal as
// well as in the log; the settings files stay as they were.
TEST_F(ServiceProgram, AnUnknownOptionEndsWith78AndSaysWhy) {
    const std::vector<std::vector<std::string>> refused{{"--bogus"}, {"--umask"}};
    const std::vector<std::string> reasons{"Unknown option specified: bogus", "Missing option argument: umask"};
    for (size_t n = 0; n < refused.size(); ++n) {
        SCOPED_TRACE(reasons[n]);
        const auto settings = FilesUnder(SettingsFolder());
        ServiceProcess service(refused[n]);
        EXPECT_EQ(service.Wait(), 78);
        const std::string output = service.Output();
        EXPECT_NE(output.find(reasons[n]), std::string::npos) << output;
        const std::string log = service.LogText();
        EXPECT_NE(log.find(reasons[n]), std::string::npos) << log;
        EXPECT_EQ(log.find("Service process locked"), std::string::npos) << "no service was started";
        EXPECT_EQ(FilesUnder(SettingsFolder()), settings);
    }
}

TEST_F(ServiceProgram, ShutdownRequestEndsWithZeroAndClosesTheEndpoint) {
    ServiceProcess service({"--shutdown"});  // accepted, without effect
    ASSERT_TRUE(service.WaitUntilServing()) << service.Output();
    EXPECT_EQ(Nanocat("T:Shutdown:"), "T:ACK:");
    EXPECT_EQ(service.Wait(), 0) << service.Output();
    EXPECT_TRUE(LockIsFree());
    EXPECT_EQ(Nanocat("T:Ping:", 1), "") << "nobody serves the endpoint any more";
    const std::string log = service.LogText();
    EXPECT_NE(log.find("[681]: Got SERVICE_TXT_REQ_SHUTDOWN, exiting..."), std::string::npos);
    EXPECT_NE(log.find("IsCancelled='false', Iterate='false'"), std::string::npos);
    EXPECT_NE(log.find("Closed device"), std::string::npos);
}

// The running service holds the lock and an endpoint only its owner and the
// access group reach; a second instance ends with 69 without disturbing it;
// a termination signal ends the first with 0 and frees the lock.
TEST_F(ServiceProgram, OneInstanceServesAtATime) {
    ServiceProcess first;
    ASSERT_TRUE(first.WaitUntilServing()) << first.Output();
    EXPECT_FALSE(LockIsFree());
    {
        SCOPED_TRACE("access rights");
        const gid_t group = VORN::SecureIpcAccess::GroupIdOf(VORN::SecureIpcAccess::DefaultGroup);
        const struct stat endpoint = LinkStatus(ServiceTest::EndpointPath());
        EXPECT_TRUE(S_ISSOCK(endpoint.st_mode));
        EXPECT_EQ(endpoint.st_mode & 07777, 0660u);
        EXPECT_EQ(endpoint.st_gid, group);
        const struct stat lock = LinkStatus(ServiceTest::LockFilePath());
        EXPECT_TRUE(S_ISREG(lock.st_mode));
        EXPECT_EQ(lock.st_mode & 07777, 0660u);
        EXPECT_EQ(lock.st_gid, group);
    }
    {
        SCOPED_TRACE("second instance");
        ServiceProcess second;
        EXPECT_EQ(second.Wait(), kExitUnavailable) << second.Output();
        EXPECT_NE(second.LogText().find("[63]: Service initialization failed"), std::string::npos);
        EXPECT_NE(second.Output().find("VNService: another process holds the service lock '" +
                                       ServiceTest::LockFilePath() + "': a service already runs"),
                  std::string::npos)
            << second.Output();
        EXPECT_EQ(Nanocat("T:Ping:"), "T:ACK:");
        EXPECT_EQ(Nanocat("T:IsSuspended:"), "T:NACK:");
    }
    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(), 0) << first.Output();
    EXPECT_TRUE(LockIsFree());
    const std::string log = first.LogText();
    EXPECT_NE(log.find("IsCancelled='true'"), std::string::npos);
    EXPECT_NE(log.find("[140]: shutting down"), std::string::npos);
}

// A killed service leaves its endpoint file behind: a client is refused at
// once (the file has no listener), not after its receive time-out, and the
// next service replaces the file and serves the same client.
TEST_F(ServiceProgram, EndpointOfAKilledServiceIsRefusedAtOnceAndReplaced) {
    {
        ServiceProcess killed;
        ASSERT_TRUE(killed.WaitUntilServing()) << killed.Output();
        killed.Signal(SIGKILL);
        EXPECT_EQ(killed.Wait(), -1);
    }
    ASSERT_TRUE(S_ISSOCK(LinkStatus(ServiceTest::EndpointPath()).st_mode)) << "the endpoint file stays";
    EXPECT_TRUE(LockIsFree());

    VNIPC::Requester client(ServiceTest::EndpointName(), VNIPC::Protocol::REQ);
    std::string reply = "stale";
    const auto start = std::chrono::steady_clock::now();
    client.Request("T:Ping:", reply);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1))
        << "the request waited out its time-out";
    EXPECT_EQ(reply, "");

    ServiceProcess next;
    ASSERT_TRUE(next.WaitUntilServing()) << next.Output();
    client.Request("T:Ping:", reply);
    EXPECT_EQ(reply, "T:ACK:");
    EXPECT_EQ(Nanocat("T:Shutdown:"), "T:ACK:");
    EXPECT_EQ(next.Wait(), 0) << next.Output();
}

// A symlink planted where the endpoint or the lock file belongs is never
// followed: its target stays as it was, and a service that cannot have its
// own endpoint or lock ends with 69.
TEST_F(ServiceProgram, PlantedSymlinksAreNotFollowed) {
    const std::string target = ServiceTest::LogFolder() + "/target";
    const std::string dangling = ServiceTest::LogFolder() + "/nothing-here";
    std::ofstream(target) << "keep";
    ::chmod(target.c_str(), 0600);

    ::unlink(ServiceTest::LockFilePath().c_str());
    ASSERT_EQ(::symlink(target.c_str(), ServiceTest::LockFilePath().c_str()), 0);
    {
        ServiceProcess service;
        EXPECT_EQ(service.Wait(), kExitUnavailable) << service.Output();
    }
    ::unlink(ServiceTest::LockFilePath().c_str());

    ASSERT_EQ(::symlink(dangling.c_str(), ServiceTest::EndpointPath().c_str()), 0);
    {
        ServiceProcess service;
        EXPECT_EQ(service.Wait(), kExitUnavailable) << service.Output();
    }
    EXPECT_TRUE(S_ISLNK(LinkStatus(ServiceTest::EndpointPath()).st_mode));
    EXPECT_EQ(LinkStatus(dangling).st_mode, 0u) << "nothing was created through the link";
    ::unlink(ServiceTest::EndpointPath().c_str());

    EXPECT_EQ(ServiceProcess::ReadFile(target), "keep");
    EXPECT_EQ(LinkStatus(target).st_mode & 07777, 0600u);
    EXPECT_TRUE(LockIsFree());
}

// Another user takes the service's endpoint name in /tmp before it starts: a
// service whose IPC folder (the public setting "IPC.Folder") only root may
// write to starts all the same, and that user cannot plant anything there.
class ServiceFolder : public ServiceProgram {
protected:
    void SetUp() override {
        if (!OtherUsers::Available()) GTEST_SKIP() << OtherUsers::SkipText();
        ServiceProgram::SetUp();
        m_folder = "/tmp/VNServiceTest_run_" + ServiceTest::Unique();
        ASSERT_EQ(::mkdir(m_folder.c_str(), 0750), 0);
        ASSERT_EQ(::chmod(m_folder.c_str(), 0750), 0);
        m_squatted = "/tmp/" + ServiceTest::EndpointName() + ".TXT";
    }
    void TearDown() override {
        ServiceTest::SetText(VNSettings::FT_CONF_PUBLIC, "IPC.Folder", "");
        if (m_squatter > 0) {
            ::kill(m_squatter, SIGKILL);
            ::waitpid(m_squatter, nullptr, 0);
        }
        if (!m_squatted.empty()) ::unlink(m_squatted.c_str());
        if (!m_folder.empty()) std::system(("rm -rf '" + m_folder + "'").c_str());
    }

    // A process of another user that listens at `path` and tries to create
    // `planted`; its verdict on the plant ('y' made, 'n' refused) comes back.
    char Squat(const std::string& path, const std::string& planted) {
        int ready[2];
        if (::pipe(ready) != 0) return 0;
        m_squatter = ::fork();
        if (m_squatter == 0) {
            ::close(ready[0]);
            char verdict = 0;
            if (OtherUsers::BecomeUser(OtherUsers::Id(OtherUsers::Role::Other))) {
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                path.copy(address.sun_path, sizeof address.sun_path - 1);
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 4) == 0)
                    verdict = ::open(planted.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666) >= 0 ? 'y' : 'n';
            }
            (void)!::write(ready[1], &verdict, 1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char verdict = 0;
        if (m_squatter < 0 || ::read(ready[0], &verdict, 1) != 1) verdict = 0;
        ::close(ready[0]);
        return verdict;
    }

    // The folder comes from the setting, which VORN_ZANDREL_IPC would override.
    VNTest::ScopedVariable m_ipcVariable{"VORN_ZANDREL_IPC", nullptr};
    std::string m_folder;
    std::string m_squatted;
    pid_t m_squatter = -1;
};

TEST_F(ServiceFolder, AnotherUserHoldingTheNameInTmpDoesNotBlockTheService) {
    ASSERT_EQ(Squat(m_squatted, m_folder + "/VNService.lock"), 'n');
    ServiceTest::SetText(VNSettings::FT_CONF_PUBLIC, "IPC.Folder", m_folder + "/");
    EXPECT_EQ(ServiceTest::EndpointPath(), m_folder + "/" + ServiceTest::EndpointName() + ".TXT");
    ServiceProcess service;
    ASSERT_TRUE(service.WaitUntilServing()) << service.Output();
    EXPECT_TRUE(S_ISSOCK(LinkStatus(ServiceTest::EndpointPath()).st_mode));
    EXPECT_EQ(Nanocat("T:Shutdown:"), "T:ACK:");
    EXPECT_EQ(service.Wait(), 0) << service.Output();
}

}  // namespace
}  // namespace ServiceProgram_test
