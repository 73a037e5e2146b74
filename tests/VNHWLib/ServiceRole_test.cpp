// The service role: the lock file that makes one process the service, the
// service flags, the sharing query and the process-wide requester.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../common/OtherUsers.h"
#include "Internal/VNHWServiceLock.h"
#include "FakeServiceTestSupport.h"
#include "Internal/VNHWServiceRequester.h"
#include "SharedBoardTestSupport.h"
#include "VNHWService.h"
#include "VNHWTestBoard.h"
#include "VNIPC.h"
#include "VNTestEnvironment.h"

namespace ServiceRole_test {
namespace {

// Holds the service lock for the test and gives it back.
class ServiceRoleTest : public ::testing::Test {
protected:
    // Runs after a failed ASSERT too, so a test that stops early does not leave the role to the
    // next test in this process. It asks first because some tests end without the role, and
    // VNHW_UnlockService then returns HW_SERVICE_NOT_SERVICE_PROCESS.
    void TearDown() override {
        bool isService = false;
        VNHW_IsServiceProcess(&isService);
        if (isService) VNHW_UnlockService();
    }
};

TEST_F(ServiceRoleTest, LockFileLivesInTheLogFolder) {
    const char* folder = std::getenv("VORN_ZANDREL_LOGS");
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(ServiceLock::LockFilePath(), std::string(folder) + "/VNService.lock");
    // Without a log folder the lock lives in the IPC folder.
    VNTest::ScopedVariable logs("VORN_ZANDREL_LOGS", nullptr);
    VNTest::ScopedVariable ipc("VORN_ZANDREL_IPC", "/run/zandrel");
    EXPECT_EQ(ServiceLock::LockFilePath(), "/run/zandrel/VNService.lock");
}

// A child made with fork that takes the service role and keeps it until the
// object is destroyed. (A forked child shares its parent's lock descriptor,
// so the parent plays the second process.)
class ServiceInChild {
public:
    // Two pipes keep the processes in step: the child reports its lock result on toParent, then
    // blocks on toChild until the parent closes its end. The constructor returns after the report
    // has arrived, so locked() is settled once the object exists. If a pipe cannot be made, no
    // child is started and locked() stays false.
    ServiceInChild() {
        int toParent[2];
        int toChild[2];
        if (::pipe(toParent) != 0 || ::pipe(toChild) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(toParent[0]);
            ::close(toChild[1]);
            const char locked = VNHW_LockService() == HW_OK ? 1 : 0;
            (void)::write(toParent[1], &locked, 1);
            // The child has closed its own copy of the toChild write end above. With that copy
            // open, this read would not see the end of the pipe, and Exit() would wait forever.
            char ignored = 0;
            (void)::read(toChild[0], &ignored, 1);  // returns when the parent closes its end
            ::_exit(0);
        }
        ::close(toParent[1]);
        ::close(toChild[0]);
        // If the child dies before it writes, or the fork failed, no write end is left open, so
        // the read returns 0 bytes instead of blocking and m_locked becomes false.
        char locked = 0;
        m_locked = ::read(toParent[0], &locked, 1) == 1 && locked == 1;
        ::close(toParent[0]);
        m_release = toChild[1];
    }
    ~ServiceInChild() { Exit(); }

    bool locked() const { return m_locked; }

    // Ends the child and waits for it.
    void Exit() {
        // Closing comes before waiting: the child sits in its read until this end is closed, so
        // the reverse order would deadlock. Both members go back to -1, which lets the destructor
        // run after an explicit Exit() without closing or waiting twice.
        if (m_release >= 0) ::close(m_release);
        m_release = -1;
        if (m_pid > 0) ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    // -1 stands for no child: none was started, or it has been waited for. The test for > 0 in
    // Exit() matters, since waitpid(-1) would collect some other child of the test process.
    pid_t m_pid = -1;
    // Write end of toChild. Holding it open is what keeps the child, and with it the lock, alive.
    int m_release = -1;
    bool m_locked = false;
};

TEST_F(ServiceRoleTest, SecondProcessCannotTakeTheLock) {
    ServiceInChild service;
    // Without this check a child that failed to lock would make the parent's own VNHW_LockService
    // succeed, and the test would fail in a misleading place.
    ASSERT_TRUE(service.locked());

    struct stat info {};
    ASSERT_EQ(::lstat(ServiceLock::LockFilePath().c_str(), &info), 0);
    // The mask drops the file type bits; 0660 gives the owner and the group read and write access
    // and other users none.
    EXPECT_EQ(info.st_mode & 0777, 0660u);

    EXPECT_EQ(VNHW_LockService(), HW_SERVICE_LOCK_FAILED);
    // EWOULDBLOCK says that another holder has the lock. The tests below expect ENOENT for a
    // missing folder and EPERM for a foreign file, so the error number tells the refusals apart.
    EXPECT_EQ(ServiceLock::Instance().lastErrorNumber(), EWOULDBLOCK);
    // Preset to the opposite of the expected answer, so a query that stores nothing is noticed.
    // The other flags in these tests follow the same pattern where the answer matters.
    bool isService = true;
    VNHW_IsServiceProcess(&isService);
    EXPECT_FALSE(isService);
    bool running = false;
    ASSERT_EQ(VNHW_IsServiceRunning(&running), HW_OK);
    EXPECT_TRUE(running);

    // The lock dies with its process.
    service.Exit();
    // Exit() has already waited for the child, so its descriptors are closed and this probe does
    // not race with the release of the lock.
    ASSERT_EQ(VNHW_IsServiceRunning(&running), HW_OK);
    EXPECT_FALSE(running);
    EXPECT_EQ(VNHW_LockService(), HW_OK);
}

TEST_F(ServiceRoleTest, ProbeOfTheServiceItselfKeepsItsLock) {
    ASSERT_EQ(VNHW_LockService(), HW_OK);
    bool running = false;
    // Two rounds are needed: if the first probe dropped the process's own lock while testing it,
    // the second would report that no service is running.
    for (int probe = 0; probe < 2; ++probe) {
        ASSERT_EQ(VNHW_IsServiceRunning(&running), HW_OK);
        EXPECT_TRUE(running);
    }
    ASSERT_EQ(VNHW_UnlockService(), HW_OK);
    ASSERT_EQ(VNHW_IsServiceRunning(&running), HW_OK);
    EXPECT_FALSE(running);
}

TEST_F(ServiceRoleTest, ChildOfAFreeLockCanBecomeTheService) {
    bool running = true;
    ASSERT_EQ(VNHW_IsServiceRunning(&running), HW_OK);
    EXPECT_FALSE(running);
    ASSERT_EQ(VNHW_LockService(), HW_OK);
    ASSERT_EQ(VNHW_UnlockService(), HW_OK);
    // The fork comes after the parent's probe and its lock and unlock, so the child inherits
    // whatever descriptors those left open. None of them may stop it from taking the lock.
    ServiceInChild service;
    EXPECT_TRUE(service.locked());
}

// No lock file can exist there, so no service holds one: the probe says so.
TEST_F(ServiceRoleTest, LockFileThatCannotBeCreatedFails) {
    // Copied into a string at once, because the setenv calls below can invalidate the pointer that
    // getenv returned, and the value is needed again to restore the variable.
    const std::string logs = std::getenv("VORN_ZANDREL_LOGS");
    ::setenv("VORN_ZANDREL_LOGS", (logs + "/missing/folder").c_str(), 1);
    EXPECT_EQ(VNHW_LockService(), HW_SERVICE_LOCK_FAILED);
    // ENOENT also shows that locking does not create the missing folders on the way to the file.
    EXPECT_EQ(ServiceLock::Instance().lastErrorNumber(), ENOENT);
    bool running = true;
    EXPECT_EQ(VNHW_IsServiceRunning(&running), HW_OK);
    EXPECT_FALSE(running);
    ::setenv("VORN_ZANDREL_LOGS", logs.c_str(), 1);
}

// A lock file that another user planted, as that user might hold it: the
// service role is refused with an error naming the file and its owner, the
// probe reports the failure instead of a running service, and the file is
// left as it was.
TEST_F(ServiceRoleTest, PlantedLockFileIsRefused) {
    if (!OtherUsers::Available()) GTEST_SKIP() << OtherUsers::SkipText();
    const std::string path = ServiceLock::LockFilePath();
    // Mode 0666 lets every user write the file, 0644 just its owner. Both rows expect the same
    // EPERM, so the refusal depends on who owns the file and not on its mode.
    for (const mode_t mode : {mode_t(0666), mode_t(0644)}) {
        SCOPED_TRACE(mode);
        ::unlink(path.c_str());
        std::ofstream(path) << "planted";
        ASSERT_TRUE(OtherUsers::Plant(path, OtherUsers::Role::Other, mode));
        // Taken after the handover to the other user and compared at the end of the round, so a
        // change made by the lock attempt or by the probe shows up.
        const std::string before = OtherUsers::Fingerprint(path);

        EXPECT_EQ(VNHW_LockService(), HW_SERVICE_LOCK_FAILED);
        EXPECT_EQ(ServiceLock::Instance().lastErrorNumber(), EPERM);
        const std::string& error = ServiceLock::Instance().lastErrorText();
        EXPECT_NE(error.find("'" + path + "'"), std::string::npos) << error;
        EXPECT_NE(error.find("uid " + std::to_string(OtherUsers::Id(OtherUsers::Role::Other))), std::string::npos)
            << error;
        bool running = true;
        // A missing folder gives HW_OK with false, since nobody can hold a lock there. Here the
        // state cannot be determined, so the probe returns an error and still sets the flag to
        // false.
        EXPECT_EQ(VNHW_IsServiceRunning(&running), HW_SERVICE_LOCK_FAILED);
        EXPECT_FALSE(running);
        EXPECT_EQ(OtherUsers::Fingerprint(path), before);
    }
    ::unlink(path.c_str());
}

TEST_F(ServiceRoleTest, LockFileSymlinkIsNotFollowed) {
    const std::string path = ServiceLock::LockFilePath();
    const std::string target = path + ".target";
    ::unlink(path.c_str());
    // The link dangles on purpose: an open that followed it with create permission would make the
    // target, and the lstat below would then find it.
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    EXPECT_EQ(VNHW_LockService(), HW_SERVICE_LOCK_FAILED);
    struct stat info {};
    EXPECT_NE(::lstat(target.c_str(), &info), 0) << "the symlink's target was created";
    ::unlink(path.c_str());
}

TEST_F(ServiceRoleTest, FlagsRefuseCallsOutsideTheService) {
    EXPECT_EQ(VNHW_UnlockService(), HW_SERVICE_NOT_SERVICE_PROCESS);
    EXPECT_EQ(VNHW_ServiceDeactivate(), HW_SERVICE_NOT_SERVICE_PROCESS);
    EXPECT_EQ(VNHW_ServiceActivate(true), HW_SERVICE_NOT_SERVICE_PROCESS);
    // The argument decides whether the role is demanded: true is refused in this process, while
    // false is accepted and sets the active flag without the lock.
    EXPECT_EQ(VNHW_ServiceActivate(false), HW_OK);
    bool active = false;
    VNHW_IsServiceActive(&active);
    EXPECT_TRUE(active);

    ASSERT_EQ(VNHW_LockService(), HW_OK);
    EXPECT_EQ(VNHW_ServiceActivate(true), HW_OK);
    EXPECT_EQ(VNHW_ServiceDeactivate(), HW_OK);
    VNHW_IsServiceActive(&active);
    EXPECT_FALSE(active);
    // Deactivating a service that is already inactive succeeds. The role is still held at this
    // point and TearDown gives it back.
    EXPECT_EQ(VNHW_ServiceDeactivate(), HW_OK);
}

TEST(ServiceSharingQuery, ReportsTheModeOfAnOpenBoard) {
    bool shared = false;
    // Two different failures, checked before a board is opened: 0x108 names no known board, while
    // 0x101 names one that is known but not open.
    EXPECT_EQ(VNHW_IsInterProcessSharingSupported(VNHWHANDLE(0x108), &shared), HW_NOT_FOUND);
    EXPECT_EQ(VNHW_IsInterProcessSharingSupported(VNHWHANDLE(0x101), &shared), HW_DEVICE_NOT_OPEN);

    VNHWTestBoard board;
    board.Record().InterruptSharing = 1;
    ASSERT_EQ(VNHW_IsInterProcessSharingSupported(board.Handle(), &shared), HW_OK);
    EXPECT_TRUE(shared);
    // The field changes without reopening the board and the next query follows it, so the answer
    // comes from the record at the time of the call.
    board.Record().InterruptSharing = 0;
    ASSERT_EQ(VNHW_IsInterProcessSharingSupported(board.Handle(), &shared), HW_OK);
    EXPECT_FALSE(shared);
}

TEST(ServiceRequests, TextsFollowTheProtocol) {
    EXPECT_EQ(VNHWServiceRequests::IsInterprocessSupported(WD_PCI_SLOT{3, 0, 1}),
              "T:IsInterprocessSupported:PCI:Bus3_Slot0_Func1");
    // Handle and offset are written in lowercase hex without a prefix, the length in decimal:
    // 0x101 becomes 101, 0xABC00 becomes abc00 and 256 stays 256.
    EXPECT_EQ(VNHWServiceRequests::FlashRead(VNHWHANDLE(0x101), 0xABC00, 256), "T:FlashRead:HWHANDLE:101:abc00:256");
    const uint8_t data[] = {0x00, 0x7F, 0xA5};
    // Each data byte takes two hex digits, so the leading 0x00 is kept as 00 and three bytes give
    // the six digits 007fa5.
    EXPECT_EQ(VNHWServiceRequests::FlashWrite(VNHWHANDLE(0x100), 0x10, data, sizeof data),
              "T:FlashWrite:HWHANDLE:100:10:007fa5");
    EXPECT_EQ(VNHWServiceRequests::DdrPartNumberRead(VNHWHANDLE(0x107)), "T:DDR_PN_READ:HWHANDLE:107");

    std::string data2;
    EXPECT_TRUE(VNHW_IsServiceAck("T:ACK:PN-42", &data2));
    EXPECT_EQ(data2, "PN-42");
    // The text contains "ACK:" but does not begin with "T:ACK:", so a plain substring search would
    // wrongly accept it.
    EXPECT_FALSE(VNHW_IsServiceAck("T:NACK:busy"));
    EXPECT_FALSE(VNHW_IsServiceAck(""));
}

// A service that echoes every request after "T:ACK:", on a reply socket of
// its own thread.
class EchoService {
public:
    explicit EchoService(const std::string& name)
        : m_socket(VNIPC::Engine::NANOMSG, VNIPC::Protocol::REP, name), m_thread([this] { Serve(); }) {}
    ~EchoService() {
        // Shutdown comes before the join because Serve() normally waits in Recv(); without it the
        // join would not return.
        m_socket.Shutdown(true);
        m_thread.join();
    }

private:
    void Serve() {
        for (;;) {
            const std::string request = m_socket.Recv();
            // Checked right after Recv(), because a shutdown also ends the wait and the string is
            // then no request to answer.
            if (m_socket.HasShutdown()) return;
            const std::string reply = "T:ACK:" + request;
            m_socket.Send(reply.data(), reply.size(), 0);
        }
    }

    // Declared before m_thread, since members are initialised in declaration order and the thread
    // uses the socket as soon as it starts.
    VNIPC::MessageSocket m_socket;
    std::thread m_thread;
};

TEST(ServiceRequests, ConcurrentCallersEachGetTheirOwnReply) {
    // This has to be the endpoint that VNHW_RequestService contacts in this process, otherwise the
    // callers would get empty replies.
    EchoService service(ServiceTest::FakeService::Endpoint());

    constexpr int kThreads = 4;
    constexpr int kRequests = 25;
    // One counter per thread, sized before the threads start: each caller writes its own element,
    // so no lock is needed and nothing is reallocated under them.
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> callers;
    for (int t = 0; t < kThreads; ++t) {
        callers.emplace_back([t, &wrong] {
            for (int i = 0; i < kRequests; ++i) {
                // Thread and round number make the text unique. Thread 2 in round 7 sends
                // "T:Ping:2:7" and accepts just "T:ACK:T:Ping:2:7", so a reply that went to the
                // wrong caller counts as an error.
                const std::string request = "T:Ping:" + std::to_string(t) + ":" + std::to_string(i);
                if (VNHW_RequestService(request) != "T:ACK:" + request) ++wrong[t];
            }
        });
    }
    for (std::thread& caller : callers) caller.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

TEST(ServiceRequests, NoServiceGivesAnEmptyReply) {
    // Nothing serves the process's service endpoint now.
    const std::string reply = VNHW_RequestService("T:IsInterprocessSupported:PCI:Bus1_Slot0_Func0");
    EXPECT_TRUE(reply.empty());
    // The empty reply is not an acknowledgement, so a caller that tests with VNHW_IsServiceAck
    // covers a missing service without a separate check.
    EXPECT_FALSE(VNHW_IsServiceAck(reply));
}

}  // namespace
}  // namespace ServiceRole_test
