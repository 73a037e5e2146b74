// Lock files and named semaphores that already exist: used only when their
// owner is trusted and they are not writable by every user; anything else is
// refused with a clear error and left as it was. The objects are planted by
// this (root) process as other users would leave them; the code under test
// runs in a child as an unprivileged user.
#include <gtest/gtest.h>

#include <boost/interprocess/exceptions.hpp>

#include <fcntl.h>
#include <semaphore.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "../common/OtherUsers.h"
#include "SettingsTestSupport.h"
#include "VNBoostNamedMutex.h"
#include "VNIpcMutex.h"
#include "VNSecureIpcAccess.h"
#include "VNSettings.h"

namespace AdoptionRule_test {

using OtherUsers::Role;

namespace {

// The child's answer comes back from RunAs as an int and is compared with these values. The tables
// expect Adopted or Refused, so RefusedUnclearly fails a row whatever that row expects.
enum ChildResult { Adopted = 0, Refused = 1, RefusedUnclearly = 2 };

// Reads the first line only. A missing file gives an empty text, which differs from "victim", so a
// deleted victim fails the check as well as an overwritten one.
std::string contentOf(const std::string& path) {
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    return text;
}

// Opens without O_CREAT, so a missing semaphore gives -1 instead of being created by the check.
// Reading the count neither takes nor posts the semaphore.
int semaphoreValue(const std::string& name) {
    sem_t* sem = ::sem_open(name.c_str(), 0);
    if (sem == SEM_FAILED) return -1;
    int value = -1;
    ::sem_getvalue(sem, &value);
    ::sem_close(sem);
    return value;
}

class AdoptionRule : public ::testing::Test {
protected:
    void SetUp() override {
        if (!OtherUsers::Available()) GTEST_SKIP() << OtherUsers::SkipText();
        // Self trusts the service user by the public setting.
        setServiceUser(std::to_string(OtherUsers::Id(Role::Service)));
    }
    // The setting is stored in the global scope and would outlast the fixture, so it is replaced
    // here. gtest runs TearDown after a skip in SetUp too.
    void TearDown() override { setServiceUser(""); }

    static void setServiceUser(const std::string& user) {
        VNSettings::Set<VORN::kcstring>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF_PUBLIC,
                                        VORN::SecureIpcAccess::ServiceUserSettingName, VORN::kcstring(user.c_str()),
                                        nullptr);
    }

    // A file that Self owns, which a planted symlink points to.
    static std::string victimFile(const std::string& name) {
        // Self may write to this file, so its permissions would not stop a process that follows
        // the symlink. Unchanged content therefore shows that the code under test did not write
        // through the link.
        const std::string path = "/tmp/" + name + ".victim";
        std::ofstream(path) << "victim";
        OtherUsers::Plant(path, Role::Self, 0600);
        return path;
    }
};

TEST_F(AdoptionRule, LockFiles) {
    int row = 0;
    for (const OtherUsers::AdoptionCase& c : OtherUsers::AdoptionTable()) {
        SCOPED_TRACE(c.what);
        const std::string name = VNTest::uniqueName("vnlog_adopt_lock") + "_" + std::to_string(row++);
        const std::string path = VNIpcMutex::LockFilePath(name);
        // Made for every row, with or without a symlink, so that the content check and the
        // clean-up below need no special case.
        const std::string victim = victimFile(name);
        if (c.symlink) {
            ASSERT_TRUE(OtherUsers::PlantSymlink(path, victim, c.owner));
        } else {
            // The temporary stream closes at the end of this statement, so the content is on disk
            // before the file changes owner and its fingerprint is taken.
            std::ofstream(path) << "planted";
            ASSERT_TRUE(OtherUsers::Plant(path, c.owner, c.mode));
        }
        const std::string before = OtherUsers::Fingerprint(path);

        // Only the int leaves the child, and a lock taken there ends with it. A refusal counts as
        // clear only if the error text contains the path of the lock file.
        const int result = OtherUsers::RunAs(OtherUsers::Id(Role::Self), [&] {
            VNIpcMutex mutex;
            if (mutex.try_lock(name)) return Adopted;
            return mutex.lastErrorText().find(path) != std::string::npos ? Refused : RefusedUnclearly;
        });

        EXPECT_EQ(result, c.adoptedObject ? Adopted : Refused);
        if (!c.adoptedObject) {
            EXPECT_EQ(OtherUsers::Fingerprint(path), before) << "a refused lock file is left alone";
        }
        EXPECT_EQ(contentOf(victim), "victim");
        ::unlink(path.c_str());
        ::unlink(victim.c_str());
    }
}

TEST_F(AdoptionRule, Semaphores) {
    int row = 0;
    for (const OtherUsers::AdoptionCase& c : OtherUsers::AdoptionTable()) {
        SCOPED_TRACE(c.what);
        const std::string name = VNTest::uniqueName("vnlog_adopt_sem") + "_" + std::to_string(row++);
        const std::string semName = "/" + name;
        // glibc keeps the semaphore "/name" as the file /dev/shm/sem.name, which lets the test
        // change its owner and mode, or put a symlink in its place, like any other file.
        const std::string file = "/dev/shm/sem." + name;
        const std::string victim = victimFile(name);
        if (c.symlink) {
            ASSERT_TRUE(OtherUsers::PlantSymlink(file, victim, c.owner));
        } else {
            // O_EXCL makes sure that the semaphore is new, and count 1 means free. A child that
            // adopts it can thus take it at once, and any other try_lock result is reported as
            // RefusedUnclearly.
            sem_t* planted = ::sem_open(semName.c_str(), O_CREAT | O_EXCL, 0600, 1);
            ASSERT_NE(planted, SEM_FAILED);
            ::sem_close(planted);
            ASSERT_TRUE(OtherUsers::Plant(file, c.owner, c.mode));
        }
        const std::string before = OtherUsers::Fingerprint(file);

        const int result = OtherUsers::RunAs(OtherUsers::Id(Role::Self), [&] {
            try {
                // The refusal is expected from the constructor, as an exception. It is caught
                // inside the child, so that it becomes a result value.
                VN_BoostNamedMutex mutex(name.c_str());
                return mutex.try_lock() == VN_BoostNamedMutex::TryLockTaken ? Adopted : RefusedUnclearly;
            } catch (const boost::interprocess::interprocess_exception&) {
                return Refused;
            }
        });

        EXPECT_EQ(result, c.adoptedObject ? Adopted : Refused);
        if (!c.adoptedObject) {
            EXPECT_EQ(OtherUsers::Fingerprint(file), before) << "a refused semaphore is left alone";
            // Behind a symlink there is only the victim's text, no semaphore to read. In the other
            // rows a count still at 1 shows that the refused semaphore was not taken.
            if (!c.symlink) {
                EXPECT_EQ(semaphoreValue(semName), 1);
            }
        }
        EXPECT_EQ(contentOf(victim), "victim");
        ::unlink(file.c_str());
        ::unlink(victim.c_str());
    }
}

// The errors name the object and its owner.
TEST_F(AdoptionRule, RefusalsNameTheObjectAndItsOwner) {
    const std::string owner = "uid " + std::to_string(OtherUsers::Id(Role::Other));
    const std::string lockName = VNTest::uniqueName("vnlog_refused_lock");
    const std::string lockPath = VNIpcMutex::LockFilePath(lockName);
    std::ofstream(lockPath) << "planted";
    ASSERT_TRUE(OtherUsers::Plant(lockPath, Role::Other, 0666));
    // Used in the test process itself, not in a child under another user, so this also covers a
    // refusal towards the user that planted the object.
    VNIpcMutex mutex;
    EXPECT_FALSE(mutex.try_lock(lockName));
    EXPECT_EQ(mutex.lastErrorNumber(), EPERM);
    EXPECT_NE(mutex.lastErrorText().find("'" + lockPath + "'"), std::string::npos) << mutex.lastErrorText();
    EXPECT_NE(mutex.lastErrorText().find(owner), std::string::npos) << mutex.lastErrorText();
    ::unlink(lockPath.c_str());

    // A semaphore planted with count 0 would block every user, root too.
    const std::string semName = VNTest::uniqueName("vnlog_refused_sem");
    sem_t* planted = ::sem_open(("/" + semName).c_str(), O_CREAT | O_EXCL, 0600, 0);
    ASSERT_NE(planted, SEM_FAILED);
    ::sem_close(planted);
    // Mode 0660 does not let every user write, so here the foreign owner alone has to cause the
    // refusal. The lock file above was planted with 0666.
    ASSERT_TRUE(OtherUsers::Plant("/dev/shm/sem." + semName, Role::Other, 0660));
    try {
        VN_BoostNamedMutex refused(semName.c_str());
        ADD_FAILURE() << "a semaphore of another user was adopted";
    } catch (const boost::interprocess::interprocess_exception& e) {
        EXPECT_NE(std::string(e.what()).find("/dev/shm/sem." + semName), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(owner), std::string::npos) << e.what();
    }
    // Still 0, so the refused semaphore was not posted either.
    EXPECT_EQ(semaphoreValue("/" + semName), 0);
    VN_BoostNamedMutex::remove(semName.c_str());
}

}  // namespace
}  // namespace AdoptionRule_test
