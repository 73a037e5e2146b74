/*
 * Checks that the in-process and interprocess locks exclude others, hand over and clean up, and
 * that the objects behind them get the right mode and group. The interprocess tests hold a lock
 * here and let a child process try the same name, with the child's exit value telling taken, busy
 * or failed. Names come from a shared fixture that records them and removes the semaphore and lock
 * file of each at the end. The last tests cover the access rules for paths and the search for a
 * process that has a file open.
 */
#include <gtest/gtest.h>

#include <boost/interprocess/exceptions.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "SettingsTestSupport.h"
#include "VNFileOpenCheck.h"
#include "VNFlexMutex.h"
#include "VNSecureIpcAccess.h"

namespace Locks_test {
namespace {

// Uses lstat, so a symlink reports its own mode and not its target's. A path that cannot be read
// gives 0.
mode_t modeOf(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// The first getgroups call, with size 0, only returns the number of groups, and the second fills
// the list. The effective group need not be in that list, so the caller compares it separately.
bool isMemberOf(gid_t group) {
    std::vector<gid_t> groups(static_cast<std::size_t>(::getgroups(0, nullptr)));
    const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
    for (int i = 0; i < count; ++i)
        if (groups[static_cast<std::size_t>(i)] == group) return true;
    return false;
}

std::string semaphoreFile(const std::string& name) { return "/dev/shm/sem." + name; }

// A named object of this test that is removed again at the end.
class NamedObjectTest : public ::testing::Test {
protected:
    // The name is recorded before anything is created under it, so TearDown cleans up even if an
    // assertion ends the test early.
    std::string name(const char* what) {
        const std::string result = VNTest::uniqueName(std::string("vnlog_") + what);
        m_names.push_back(result);
        return result;
    }
    // A name does not tell which kind of object was made, so both kinds are removed. Results are
    // ignored, as usually one of the two does not exist.
    void TearDown() override {
        for (const std::string& n : m_names) {
            VN_BoostNamedMutex::remove(n.c_str());
            ::unlink(VNIpcMutex::LockFilePath(n).c_str());
        }
    }

private:
    std::vector<std::string> m_names;
};

// gtest takes the fixture's name as the suite name, so these aliases give three suites that share
// one fixture.
typedef NamedObjectTest VNLoggerFlexMutex;
typedef NamedObjectTest VNLoggerNamedMutex;
typedef NamedObjectTest VNLoggerLockFileMutex;

TEST_F(VNLoggerFlexMutex, InProcessKindsSerialiseThreads) {
    const VN_FlexMutex::Impl kinds[] = {VN_FlexMutex::Fast, VN_FlexMutex::Std, VN_FlexMutex::Spin,
                                        VN_FlexMutex::Platform, VN_FlexMutex::BoostNamed};
    constexpr int Threads = 4;
    constexpr int Rounds = 20000;
    for (const VN_FlexMutex::Impl kind : kinds) {
        SCOPED_TRACE(kind);
        VN_FlexMutex mutex(kind, name("flex").c_str());
        long counter = 0;  // deliberately plain: only the lock protects it
        std::vector<std::thread> threads;
        for (int t = 0; t < Threads; ++t) {
            threads.emplace_back([&] {
                // The named semaphore gets a tenth of the rounds: 4 threads of 2000 make 8000,
                // against 4 of 20000, or 80000, for the other kinds. The expected total below uses
                // the same choice.
                for (int i = 0; i < (kind == VN_FlexMutex::BoostNamed ? Rounds / 10 : Rounds); ++i) {
                    mutex.lock();
                    ++counter;
                    mutex.unlock();
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
        EXPECT_EQ(counter, static_cast<long>(Threads) * (kind == VN_FlexMutex::BoostNamed ? Rounds / 10 : Rounds));
    }
}

TEST_F(VNLoggerFlexMutex, NonLockingKindsNeverBlock) {
    // Passed as plain numbers through a cast. The main thread keeps its lock until after the join,
    // so a kind that really locked would never let the other thread finish.
    for (const uint32_t kind : {0u, 2u, 8u}) {
        SCOPED_TRACE(kind);
        VN_FlexMutex mutex(static_cast<VN_FlexMutex::Impl>(kind), nullptr);
        mutex.lock();
        bool entered = false;
        std::thread other([&] {
            mutex.lock();  // would hang the test if it blocked
            entered = true;
            mutex.unlock();
        });
        other.join();
        mutex.unlock();
        EXPECT_TRUE(entered);
    }
}

TEST_F(VNLoggerFlexMutex, FastLockHandsOverToAWaiter) {
    VN_FlexMutex mutex(VN_FlexMutex::Fast, nullptr);
    std::atomic<int> stage{0};
    mutex.lock();
    std::thread waiter([&] {
        // Set just before lock(), so stage 1 means the waiter is about to wait or already waiting.
        // Stage 2 before the unlock below would mean that the lock let it through.
        stage = 1;
        mutex.lock();  // waits until the main thread unlocks
        stage = 2;
        mutex.unlock();
    });
    while (stage.load() != 1) std::this_thread::yield();
    EXPECT_EQ(stage.load(), 1);
    mutex.unlock();
    waiter.join();
    EXPECT_EQ(stage.load(), 2);
}

TEST_F(VNLoggerFlexMutex, LockFileKindIsTryLockOnly) {
    const std::string lockName = name("flexipc");
    VN_FlexMutex mutex(VN_FlexMutex::VNIpc, lockName.c_str());
    try {
        mutex.lock();
        FAIL() << "lock() of a lock-file mutex must throw";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "VNIpcMutex::lock() not implemented");
    }
    EXPECT_TRUE(mutex.ipcMutex().try_lock(mutex.name()));
    // Taking a held lock again succeeds but is not counted: the single unlock() below closes the
    // descriptor, and fd() is -1 afterwards.
    EXPECT_TRUE(mutex.ipcMutex().try_lock(mutex.name()));  // held already
    mutex.unlock();
    EXPECT_EQ(mutex.ipcMutex().fd(), -1);
}

TEST_F(VNLoggerNamedMutex, ExcludesASecondProcess) {
    const std::string semName = name("sem");
    VN_BoostNamedMutex mutex(semName.c_str());
    EXPECT_EQ(modeOf(semaphoreFile(semName)), VORN::SecureIpcAccess::FileMode);
    EXPECT_EQ(mutex.try_lock(), VN_BoostNamedMutex::TryLockTaken);

    auto otherProcessTries = [&] {
        return VNTest::runInChild([&] {
            VN_BoostNamedMutex other(semName.c_str());  // opens the existing semaphore
            const uint32_t result = other.try_lock();
            // A semaphore keeps its count when a process ends, so the child has to give it back
            // itself. Otherwise it would stay taken after the child has gone.
            if (result == VN_BoostNamedMutex::TryLockTaken) other.unlock();
            return result == VN_BoostNamedMutex::TryLockTaken ? 0 : result == VN_BoostNamedMutex::TryLockBusy ? 1 : 2;
        });
    };
    EXPECT_EQ(otherProcessTries(), 1);
    mutex.unlock();
    EXPECT_EQ(otherProcessTries(), 0);
}

TEST_F(VNLoggerNamedMutex, RemoveUnlinksOnce) {
    const std::string semName = name("semrm");
    { VN_BoostNamedMutex mutex(("/" + semName).c_str()); }  // a leading "/" is taken as given
    EXPECT_EQ(::access(semaphoreFile(semName).c_str(), F_OK), 0);
    // The mutex object is already destroyed, but its semaphore remains until it is removed by
    // name. The second call finds nothing and returns false.
    EXPECT_TRUE(VN_BoostNamedMutex::remove(semName.c_str()));
    EXPECT_FALSE(VN_BoostNamedMutex::remove(semName.c_str()));
}

TEST_F(VNLoggerNamedMutex, UnusableNameThrows) {
    // A semaphore name may not contain a slash after the leading one. The second check shows that
    // VN_FlexMutex lets the same exception through.
    EXPECT_THROW(VN_BoostNamedMutex("no/such/folder"), boost::interprocess::interprocess_exception);
    EXPECT_THROW(VN_FlexMutex(VN_FlexMutex::BoostNamed, "no/such/folder"), boost::interprocess::interprocess_exception);
}

TEST_F(VNLoggerLockFileMutex, ExcludesASecondProcessUntilReleased) {
    const std::string lockName = name("lockfile");
    VNIpcMutex mutex;
    ASSERT_TRUE(GrabInterprocessMutex(mutex, lockName));
    EXPECT_EQ(modeOf(VNIpcMutex::LockFilePath(lockName)), VORN::SecureIpcAccess::FileMode);

    auto otherProcessTries = [&] {
        return VNTest::runInChild([&] {
            VNIpcMutex other;
            // Needs no unlock, unlike the semaphore above: the lock ends with the child. Result 1
            // requires both EWOULDBLOCK and an error text, so a failure for another reason shows
            // up as 2.
            if (other.try_lock(lockName)) return 0;
            return other.lastErrorNumber() == EWOULDBLOCK && !other.lastErrorText().empty() ? 1 : 2;
        });
    };
    EXPECT_EQ(otherProcessTries(), 1);
    EXPECT_EQ(ReleaseInterprocessMutex(mutex), 1);
    EXPECT_EQ(otherProcessTries(), 0);
}

TEST_F(VNLoggerLockFileMutex, DiesWithItsProcess) {
    const std::string lockName = name("lockexit");
    // The child takes the lock and exits without releasing it.
    ASSERT_EQ(VNTest::runInChild([&] {
                  // Allocated and never deleted, so that no destructor can release the lock and
                  // only the end of the process does.
                  VNIpcMutex* leaked = new VNIpcMutex;
                  return leaked->try_lock(lockName) ? 0 : 1;
              }),
              0);
    VNIpcMutex mutex;
    EXPECT_TRUE(mutex.try_lock(lockName));
}

TEST_F(VNLoggerLockFileMutex, RefusesASymlink) {
    const std::string lockName = name("lockfollow");
    // The target is this user's own file with mode 0600, so the symlink itself is what must cause
    // the refusal. ELOOP is the error that open gives for a symlink with O_NOFOLLOW.
    const std::string target = std::string(std::getenv("HOME")) + "/target";
    std::ofstream(target) << "keep";
    ::chmod(target.c_str(), 0600);
    ASSERT_EQ(::symlink(target.c_str(), VNIpcMutex::LockFilePath(lockName).c_str()), 0);

    VNIpcMutex mutex;
    EXPECT_FALSE(mutex.try_lock(lockName));
    EXPECT_EQ(mutex.lastErrorNumber(), ELOOP);
    EXPECT_EQ(modeOf(target), 0600u);
    // Apply must refuse the link as well. The target's mode is read again because a chmod through
    // the link would have changed the target.
    EXPECT_FALSE(VORN::SecureIpcAccess::Apply(VNIpcMutex::LockFilePath(lockName)));
    EXPECT_EQ(modeOf(target), 0600u);
}

TEST(VNLoggerSecureIpcAccess, UnknownGroupFallsBackToOwnGroup) {
    EXPECT_EQ(VORN::SecureIpcAccess::GroupIdOf("no-such-group-for-vn-tests"), ::getegid());
    EXPECT_EQ(VORN::SecureIpcAccess::GroupIdOf(""), ::getegid());
    EXPECT_EQ(VORN::SecureIpcAccess::GroupIdOf("root"), 0u);
}

TEST(VNLoggerSecureIpcAccess, GroupSettingIsPublished) {
    // Called before the file is read, so that the check does not depend on an earlier caller
    // having asked for the group.
    const gid_t group = VORN::SecureIpcAccess::AccessGroupId();
    EXPECT_EQ(VNTest::readSettingsFile("public")["_conf.IPC.AccessGroup"], "video");
    // Holds on a machine without a video group too, since both sides then fall back to the
    // process's own group.
    EXPECT_EQ(group, VORN::SecureIpcAccess::GroupIdOf("video"));
}

TEST(VNLoggerSecureIpcAccess, PathOfOurOwnGetsGroupMode) {
    const std::string path = std::string(std::getenv("HOME")) + "/object";
    std::ofstream(path) << "x";
    ::chmod(path.c_str(), 0777);
    const gid_t group = VORN::SecureIpcAccess::AccessGroupId();
    // Only root and members of a group may give a file to that group.
    const bool mayChangeGroup = ::geteuid() == 0 || ::getegid() == group || isMemberOf(group);
    // Apply reports false if the group could not be given, yet the mode is expected to be set in
    // both cases. The file then keeps the group it was created with, the effective group of this
    // process.
    EXPECT_EQ(VORN::SecureIpcAccess::Apply(path), mayChangeGroup);
    EXPECT_EQ(modeOf(path), VORN::SecureIpcAccess::FileMode);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_gid, mayChangeGroup ? group : ::getegid());
}

TEST(VNLoggerFileOpenCheck, FindsAProcessHoldingTheFile) {
    const std::string path = std::string(std::getenv("HOME")) + "/held";
    std::ofstream(path) << "x";
    // The stream that wrote the file was a temporary and is closed by now, so no process holds it
    // and the result is 0.
    EXPECT_EQ(IsFileOpen(path), 0u);
    {
        std::ifstream held(path);
        EXPECT_EQ(IsFileOpen(path), static_cast<uint32_t>(::getpid()));
        EXPECT_TRUE(IsFileOpenByProcess(std::to_string(::getpid()).c_str(), path));
    }
    // Linux process ids stay far below this number, so no such process can exist.
    EXPECT_FALSE(IsFileOpenByProcess("999999999", path));
}

}  // namespace
}  // namespace Locks_test
