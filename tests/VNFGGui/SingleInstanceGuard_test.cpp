// The single-instance guard in one process: a primary, a refused later
// instance that tells it, an allowed secondary whose data arrives with its
// number, a new primary once the first is gone, the identification messages
// the server takes and refuses (bad checksum among them, or arriving in
// pieces), a server that only its own user may reach, a folder whose path is
// too long for a socket's; one guard per user, whatever the umask and the
// length of HOME, in the user's home when its cache folder is refused, a
// failure naming every place refused and why, objects in the guard's place
// that are not its own refused, and a guard left by a killed instance taken
// over.
#include <gtest/gtest.h>

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QUuid>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../common/OtherUsers.h"
#include "GuardFolder.h"
#include "GuiTestSupport.h"
#include "InstanceMessage.h"
#include "SingleApplicationPrivate.h"

namespace SingleInstanceGuard_test {

using GuiTest::WaitFor;
using Outcome = SingleApplicationPrivate::Outcome;

constexpr int kNotify = SingleApplicationPrivate::SecondaryNotification;

class SingleInstanceGuard : public ::testing::Test {
protected:
    // A block of this test alone: guards of other processes never meet it.
    const QString name = QStringLiteral("guard-test-") + QUuid::createUuid().toString(QUuid::Id128);

    std::unique_ptr<SingleApplicationPrivate> StartPrimary() {
        auto primary = std::make_unique<SingleApplicationPrivate>(kNotify);
        EXPECT_EQ(primary->Start(name, false, 1000), Outcome::Primary);
        EXPECT_TRUE(primary->isPrimary());
        EXPECT_EQ(primary->instanceId(), 0u);
        return primary;
    }
};

TEST_F(SingleInstanceGuard, ALaterInstanceIsRefusedAndTellsThePrimary) {
    auto primary = StartPrimary();
    EXPECT_EQ(primary->primaryPid(), QCoreApplication::applicationPid());
    QSignalSpy started(primary.get(), &SingleApplicationPrivate::instanceStarted);
    {
        SingleApplicationPrivate later(kNotify);
        EXPECT_EQ(later.Start(name, false, 1000), Outcome::Refused);
        EXPECT_FALSE(later.isPrimary());
    }
    EXPECT_TRUE(WaitFor([&] { return started.count() == 1; }));

    // Once the primary is gone the next instance takes its place.
    primary.reset();
    SingleApplicationPrivate next(kNotify);
    EXPECT_EQ(next.Start(name, false, 1000), Outcome::Primary);
}

TEST_F(SingleInstanceGuard, AnAllowedSecondaryIsAnnouncedAndItsDataArrivesWithItsNumber) {
    auto primary = StartPrimary();
    QSignalSpy started(primary.get(), &SingleApplicationPrivate::instanceStarted);
    QSignalSpy received(primary.get(), &SingleApplicationPrivate::receivedMessage);
    SingleApplicationPrivate secondary(kNotify);
    ASSERT_EQ(secondary.Start(name, true, 1000), Outcome::Secondary);
    EXPECT_EQ(secondary.instanceId(), 1u);
    EXPECT_TRUE(secondary.sendMessage("ignored", 1000));
    EXPECT_TRUE(WaitFor([&] { return started.count() == 1 && received.count() >= 1; }));
    ASSERT_GE(received.count(), 1);
    QByteArray data;
    for (const QList<QVariant>& signal : received) {
        EXPECT_EQ(signal.at(0).value<quint32>(), 1u);
        data += signal.at(1).toByteArray();
    }
    EXPECT_EQ(data, QByteArray("ignored"));
    EXPECT_FALSE(primary->sendMessage("to myself", 1000)) << "the primary sends nothing";
}

TEST_F(SingleInstanceGuard, TheServerIsReachableByItsOwnUserOnly) {
    // The options carry no user bit: the server is still not open to others.
    auto primary = StartPrimary();
    const QString path = primary->serverName();
    ASSERT_FALSE(path.isEmpty());
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    EXPECT_EQ(status.st_mode & (S_IRWXG | S_IRWXO), 0u) << std::oct << status.st_mode;
}

// Sets an environment variable for a scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : m_name(name), m_saved(qgetenv(name)) {
        qputenv(name, QByteArray::fromStdString(value));
    }
    ~ScopedVariable() {
        if (m_saved.isNull())
            qunsetenv(m_name);
        else
            qputenv(m_name, m_saved);
    }

private:
    const char* m_name;
    QByteArray m_saved;
};

// A primary whose server cannot listen (a folder holds its socket's place) is
// no primary: the start fails with the reason, and so does the next, instead
// of being refused as if a primary had been told.
TEST_F(SingleInstanceGuard, AServerThatCannotListenFailsTheStart) {
    QString failure;
    const QString folder = GuardFolder(&failure);
    ASSERT_FALSE(folder.isEmpty()) << failure.toStdString();
    const std::string taken = QFile::encodeName(folder + QLatin1Char('/') + name + QStringLiteral(".socket")).toStdString();
    ASSERT_EQ(::mkdir(taken.c_str(), 0700), 0);
    ASSERT_EQ(::close(::open((taken + "/kept").c_str(), O_CREAT | O_WRONLY, 0600)), 0);
    for (int start = 0; start < 2; ++start) {
        SingleApplicationPrivate guard(kNotify);
        EXPECT_EQ(guard.Start(name, false, 200), Outcome::Failed) << start;
        EXPECT_TRUE(guard.failureText().contains(QStringLiteral("cannot listen on")))
            << guard.failureText().toStdString();
        EXPECT_FALSE(guard.isPrimary());
    }
    std::error_code ignored;
    std::filesystem::remove_all(taken, ignored);
}

// A folder whose path leaves no room for a local socket's (as a long HOME
// leaves none in the cache folder) still takes the guard: the socket lies in
// it, reached by a short path, and a later instance finds the primary.
TEST_F(SingleInstanceGuard, AFolderWithAPathTooLongForASocketStillTakesTheGuard) {
    const std::string longFolder = std::string(std::getenv("VORN_ZANDREL_LOGS")) + "/" + std::string(100, 'r');
    ASSERT_TRUE(::mkdir(longFolder.c_str(), 0700) == 0 || errno == EEXIST);
    const std::string socket = longFolder + "/" + name.toStdString() + ".socket";
    ASSERT_GT(socket.size(), 107u);
    ScopedVariable runtime("XDG_RUNTIME_DIR", longFolder);
    auto primary = StartPrimary();
    QSignalSpy started(primary.get(), &SingleApplicationPrivate::instanceStarted);
    {
        SingleApplicationPrivate later(kNotify);
        EXPECT_EQ(later.Start(name, false, 1000), Outcome::Refused) << later.failureText().toStdString();
    }
    EXPECT_TRUE(WaitFor([&] { return started.count() == 1; }));
    struct stat info {};
    ASSERT_EQ(::stat(socket.c_str(), &info), 0) << socket;
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & (S_IRWXG | S_IRWXO), 0u) << std::oct << info.st_mode;
}

// A later instance that cannot reach the running primary (its socket is
// gone) reports that, instead of ending as if it had told it.
TEST_F(SingleInstanceGuard, APrimaryThatCannotBeToldFailsTheLaterStart) {
    auto primary = StartPrimary();
    ASSERT_EQ(::unlink(QFile::encodeName(primary->serverName()).constData()), 0);
    SingleApplicationPrivate later(kNotify);
    EXPECT_EQ(later.Start(name, false, 200), Outcome::Failed);
    EXPECT_TRUE(later.failureText().contains(QStringLiteral("cannot be reached"))) << later.failureText().toStdString();
}

TEST(SingleInstanceGuardName, InstallationsWithAnotherVersionOrPathDoNotExcludeEachOther) {
    const QString version = QCoreApplication::applicationVersion();
    const QString base = SingleApplicationPrivate::genBlockServerName(kNotify);
    EXPECT_EQ(base, SingleApplicationPrivate::genBlockServerName(kNotify)) << "the same installation, the same name";
    EXPECT_EQ(base.size(), 44) << "Base64 of a SHA-256 digest";
    EXPECT_FALSE(base.contains(QLatin1Char('/')));
    QCoreApplication::setApplicationVersion(version + QStringLiteral(".1"));
    const QString otherVersion = SingleApplicationPrivate::genBlockServerName(kNotify);
    const QString versionLeftOut =
        SingleApplicationPrivate::genBlockServerName(kNotify | SingleApplicationPrivate::ExcludeAppVersion);
    QCoreApplication::setApplicationVersion(version);
    EXPECT_NE(otherVersion, base);
    EXPECT_EQ(versionLeftOut,
              SingleApplicationPrivate::genBlockServerName(kNotify | SingleApplicationPrivate::ExcludeAppVersion));
    EXPECT_NE(SingleApplicationPrivate::genBlockServerName(kNotify | SingleApplicationPrivate::ExcludeAppPath), base)
        << "the executable's path is part of the name";
}

QByteArray header(quint64 length) {
    QByteArray bytes;
    QDataStream writer(&bytes, QIODevice::WriteOnly);
    writer.setVersion(QDataStream::Qt_5_6);
    writer << length;
    return bytes;
}

QByteArray withLastByteChanged(QByteArray bytes) {
    bytes[bytes.size() - 1] = static_cast<char>(bytes[bytes.size() - 1] ^ 0x21);
    return bytes;
}

TEST_F(SingleInstanceGuard, IdentificationMessagesTable) {
    auto primary = StartPrimary();
    const QByteArray good = EncodeInstanceMessageBody(name, InstanceConnectionType::NewInstance, 4);
    struct Case {
        const char* what;
        QList<QByteArray> pieces;  // written one after the other
        bool announced;            // instanceStarted()
        bool kept;                 // the connection stays and carries data
    };
    const Case cases[] = {
        {"whole", {header(good.size()) + good}, true, true},
        {"bad checksum", {header(good.size()) + withLastByteChanged(good)}, false, false},
        {"other block",
         {header(good.size()) + EncodeInstanceMessageBody(name + "x", InstanceConnectionType::NewInstance, 4)},
         false, false},
        {"header in pieces", {header(good.size()).left(3), header(good.size()).mid(3) + good}, true, true},
        {"body in pieces", {header(good.size()) + good.left(5), good.mid(5)}, true, true},
        {"announces too much", {header(1u << 30) + good}, false, false},
        {"reconnect", {header(good.size()) + EncodeInstanceMessageBody(name, InstanceConnectionType::Reconnect, 4)},
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QSignalSpy started(primary.get(), &SingleApplicationPrivate::instanceStarted);
        QSignalSpy received(primary.get(), &SingleApplicationPrivate::receivedMessage);
        QLocalSocket socket;
        socket.connectToServer(primary->serverName());
        ASSERT_TRUE(socket.waitForConnected(10000));
        for (int i = 0; i < c.pieces.size(); ++i) {
            socket.write(c.pieces[i]);
            socket.flush();
            if (i + 1 < c.pieces.size()) {
                // Nothing happens until the rest is there.
                QCoreApplication::processEvents();
                QCoreApplication::processEvents();
                EXPECT_EQ(started.count(), 0);
                EXPECT_EQ(socket.state(), QLocalSocket::ConnectedState);
            }
        }
        if (c.kept) {
            if (c.announced) {
                EXPECT_TRUE(WaitFor([&] { return started.count() == 1; }));
            }
            socket.write("after");
            socket.flush();
            EXPECT_TRUE(WaitFor([&] { return received.count() == 1; }));
            if (received.count() == 1) {
                EXPECT_EQ(received.at(0).at(0).value<quint32>(), 4u);
                EXPECT_EQ(received.at(0).at(1).toByteArray(), QByteArray("after"));
            }
            EXPECT_EQ(socket.state(), QLocalSocket::ConnectedState);
            EXPECT_EQ(started.count(), c.announced ? 1 : 0);
        } else {
            EXPECT_TRUE(WaitFor([&] {
                socket.waitForReadyRead(1);
                return socket.state() == QLocalSocket::UnconnectedState;
            })) << "the server closes the connection";
            EXPECT_EQ(started.count(), 0);
            EXPECT_EQ(received.count(), 0) << "a refused peer's bytes go nowhere";
        }
    }
}

TEST_F(SingleInstanceGuard, AGuardLeftByAKilledPrimaryIsTakenOver) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        SingleApplicationPrivate primary(kNotify);
        const char state = primary.Start(name, false, 1000) == Outcome::Primary ? 'P' : 'x';
        if (::write(ready[1], &state, 1) != 1) ::_exit(1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char state = 0;
    ASSERT_EQ(::read(ready[0], &state, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(state, 'P');
    {
        SingleApplicationPrivate later(kNotify);
        EXPECT_EQ(later.Start(name, false, 200), Outcome::Refused) << "the primary still runs";
    }
    ::kill(child, SIGKILL);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    SingleApplicationPrivate next(kNotify);
    EXPECT_EQ(next.Start(name, false, 1000), Outcome::Primary);
    EXPECT_EQ(next.primaryPid(), QCoreApplication::applicationPid());
}

TEST_F(SingleInstanceGuard, WhatIsNotTheUsersOwnBlockFileIsRefusedAndLeftAsItIs) {
    QString failure;
    const QString folder = GuardFolder(&failure);
    ASSERT_FALSE(folder.isEmpty()) << failure.toStdString();
    const std::string path = QFile::encodeName(folder + QLatin1Char('/') + name + QStringLiteral(".guard")).toStdString();
    struct Case {
        const char* what;
        std::function<bool()> plant;
    };
    const Case cases[] = {
        {"fifo", [&] { return ::mkfifo(path.c_str(), 0600) == 0; }},
        {"folder", [&] { return ::mkdir(path.c_str(), 0700) == 0; }},
        {"symlink", [&] { return ::symlink("/dev/null", path.c_str()) == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.plant());
        const std::string before = OtherUsers::Fingerprint(path);
        SingleApplicationPrivate guard(kNotify);
        EXPECT_EQ(guard.Start(name, false, 1000), Outcome::Failed) << "and does not wait for a reader";
        EXPECT_TRUE(guard.failureText().contains(QFile::decodeName(path.c_str()))) << guard.failureText().toStdString();
        EXPECT_FALSE(guard.isPrimary());
        EXPECT_EQ(OtherUsers::Fingerprint(path), before);
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
}

// Guards of processes of other users: each child runs with the temporary
// folder `tmp` (open to all, as /tmp) and no runtime folder, and reports its
// outcome as its exit code.
class SingleInstanceGuardUsers : public SingleInstanceGuard {
protected:
    void SetUp() override {
        if (!OtherUsers::Available()) GTEST_SKIP() << OtherUsers::SkipText();
        char pattern[] = "/tmp/vnguard.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        tmp = pattern;
        ASSERT_EQ(::chmod(tmp.c_str(), 01777), 0);
    }
    void TearDown() override {
        std::error_code ignored;
        if (!tmp.empty()) std::filesystem::remove_all(tmp, ignored);
    }

    static int Code(Outcome outcome) { return static_cast<int>(outcome); }

    // Starts a guard as `role` in a child. With `leave`, the child ends
    // without giving its guard up, as the program does when it exits.
    int StartAs(OtherUsers::Role role, bool leave, const std::string& runtime = std::string(),
                const QString& expectedText = QString(), const std::string& home = std::string()) {
        return OtherUsers::RunAs(OtherUsers::Id(role), [&] {
            ::setenv("TMPDIR", tmp.c_str(), 1);
            if (!home.empty()) ::setenv("HOME", home.c_str(), 1);
            ::unsetenv("XDG_CACHE_HOME");
            if (runtime.empty())
                ::unsetenv("XDG_RUNTIME_DIR");
            else
                ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            auto guard = new SingleApplicationPrivate(kNotify);
            const Outcome outcome = guard->Start(name, false, 200);
            if (!guard->failureText().contains(expectedText)) return 10;
            if (!leave) delete guard;
            return Code(outcome);
        });
    }
    // Starts a primary and then a later instance as `role` in one child, with
    // `home`, the umask `mask` and no runtime folder: the first outcome times
    // ten plus the second.
    int StartTwiceAs(OtherUsers::Role role, const std::string& home, mode_t mask) {
        return OtherUsers::RunAs(OtherUsers::Id(role), [&] {
            ::umask(mask);
            ::setenv("TMPDIR", tmp.c_str(), 1);
            ::setenv("HOME", home.c_str(), 1);
            ::unsetenv("XDG_CACHE_HOME");
            ::unsetenv("XDG_RUNTIME_DIR");
            SingleApplicationPrivate primary(kNotify);
            const Outcome first = primary.Start(name, false, 1000);
            SingleApplicationPrivate later(kNotify);
            const Outcome second = later.Start(name, false, 1000);
            return Code(first) * 10 + Code(second);
        });
    }
    // As StartTwiceAs with umask 022, with `between` run in this process
    // after the primary has started and before the later instance starts.
    int StartAroundAs(OtherUsers::Role role, const std::string& home, const std::function<void()>& between) {
        int ready[2], go[2];
        if (::pipe(ready) != 0 || ::pipe(go) != 0) return -1;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            ::close(go[1]);
            if (!OtherUsers::BecomeUser(OtherUsers::Id(role))) ::_exit(99);
            ::setenv("TMPDIR", tmp.c_str(), 1);
            ::setenv("HOME", home.c_str(), 1);
            ::unsetenv("XDG_CACHE_HOME");
            ::unsetenv("XDG_RUNTIME_DIR");
            SingleApplicationPrivate primary(kNotify);
            const Outcome first = primary.Start(name, false, 1000);
            char byte = 0;
            if (::write(ready[1], &byte, 1) != 1 || ::read(go[0], &byte, 1) != 1) ::_exit(98);
            SingleApplicationPrivate later(kNotify);
            const Outcome second = later.Start(name, false, 1000);
            ::_exit(Code(first) * 10 + Code(second));
        }
        ::close(ready[1]);
        ::close(go[0]);
        char byte = 0;
        const bool started = pid > 0 && ::read(ready[0], &byte, 1) == 1;
        if (started) between();
        const bool told = started && ::write(go[1], &byte, 1) == 1;
        ::close(ready[0]);
        ::close(go[1]);
        int status = 0;
        if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !told || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }
    std::string OwnFolderOf(OtherUsers::Role role) const {
        return tmp + "/zandrel-" + std::to_string(OtherUsers::Id(role));
    }
    // Starts a guard as `role` in a child with `home`, the runtime folder
    // `runtime` (none when empty) and no cache folder setting: the outcome
    // and the failure text.
    std::pair<int, std::string> StartWithFailureAs(OtherUsers::Role role, const std::string& home,
                                                   const std::string& runtime) {
        int text[2];
        if (::pipe(text) != 0) return {-1, "no pipe"};
        const int code = OtherUsers::RunAs(OtherUsers::Id(role), [&] {
            ::close(text[0]);
            ::setenv("TMPDIR", tmp.c_str(), 1);
            ::setenv("HOME", home.c_str(), 1);
            ::unsetenv("XDG_CACHE_HOME");
            if (runtime.empty())
                ::unsetenv("XDG_RUNTIME_DIR");
            else
                ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            SingleApplicationPrivate guard(kNotify);
            const Outcome outcome = guard.Start(name, false, 200);
            const QByteArray failure = guard.failureText().toUtf8();
            return ::write(text[1], failure.constData(), failure.size()) == failure.size() ? Code(outcome) : 11;
        });
        ::close(text[1]);
        std::string failure;
        char buffer[512];
        for (ssize_t got; (got = ::read(text[0], buffer, sizeof buffer)) > 0;) failure.append(buffer, got);
        ::close(text[0]);
        return {code, failure};
    }
    // Makes "zandrel-UID" of `role` in the temporary folder as another user
    // would, open to all; its fingerprint.
    std::string SquatOwnFolderOf(OtherUsers::Role role) const {
        const std::string squatted = OwnFolderOf(role);
        const int made = OtherUsers::RunAs(OtherUsers::Id(OtherUsers::Role::Other), [&] {
            return ::mkdir(squatted.c_str(), 0777) == 0 && ::chmod(squatted.c_str(), 0777) == 0 ? 0 : 1;
        });
        return made == 0 ? OtherUsers::Fingerprint(squatted) : std::string();
    }

    std::string tmp;
};

TEST_F(SingleInstanceGuardUsers, EachUserHasAGuardOfItsOwn) {
    using OtherUsers::Role;
    // Another user's instance that ended leaves its guard behind; another
    // user's runtime folder is not used.
    EXPECT_EQ(StartAs(Role::Other, true), Code(Outcome::Primary));
    EXPECT_EQ(StartAs(Role::Self, false), Code(Outcome::Primary));
    EXPECT_EQ(StartAs(Role::Root, false), Code(Outcome::Primary));
    EXPECT_EQ(StartAs(Role::Self, false, OwnFolderOf(Role::Other)), Code(Outcome::Primary));
    EXPECT_EQ(StartAs(Role::Self, true), Code(Outcome::Primary)) << "the same user's ended instance is gone too";
    EXPECT_EQ(StartAs(Role::Self, false), Code(Outcome::Primary));

    struct stat info {};
    ASSERT_EQ(::lstat(OwnFolderOf(Role::Self).c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, OtherUsers::Id(Role::Self));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// Without a runtime folder, a user with a home of its own keeps its guard in
// its cache folder: another user who makes "zandrel-UID" in the temporary
// folder first does not keep it from starting.
TEST_F(SingleInstanceGuardUsers, AUserWithAHomeIsNotStoppedByAFolderTakenInTheTemporaryFolder) {
    using OtherUsers::Role;
    const std::string home = OtherUsers::FolderOf(OtherUsers::Id(Role::Self), tmp + "/home-of-self");
    ASSERT_FALSE(home.empty());
    const std::string squatted = OwnFolderOf(Role::Self);
    ASSERT_EQ(OtherUsers::RunAs(
                  OtherUsers::Id(Role::Other),
                  [&] { return ::mkdir(squatted.c_str(), 0777) == 0 && ::chmod(squatted.c_str(), 0777) == 0 ? 0 : 1; }),
              0);
    const std::string before = OtherUsers::Fingerprint(squatted);
    EXPECT_EQ(StartAs(Role::Self, false, std::string(), QString(), home), Code(Outcome::Primary));
    EXPECT_EQ(OtherUsers::Fingerprint(squatted), before);
    struct stat info {};
    ASSERT_EQ(::lstat((home + "/.cache/zandrel").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, OtherUsers::Id(Role::Self));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// The guard of root (the program's usual user in service-control mode) and
// of another user, without a runtime folder, while a third user has made
// "zandrel-UID" in the temporary folder first: under umask 002 with no cache
// folder yet, and with a HOME whose path leaves no room for a local socket's,
// the guard lies in the user's own cache folder (made 0700, whatever the
// umask); a primary starts and a later instance finds it.
TEST_F(SingleInstanceGuardUsers, NoHomeLengthOrUmaskSendsTheGuardToAFolderAnotherUserTook) {
    using OtherUsers::Role;
    struct Case {
        const char* what;
        mode_t umask;
        size_t homeBytes;  // 0: a short one
    };
    const Case cases[] = {
        {"umask 002, no cache folder yet", 002, 0},
        {"a HOME of 60 bytes", 022, 60},
        {"a HOME of 200 bytes, umask 002", 002, 200},
    };
    for (const Role role : {Role::Root, Role::Self}) {
        const std::string squatted = OwnFolderOf(role);
        ASSERT_EQ(OtherUsers::RunAs(OtherUsers::Id(Role::Other),
                                    [&] {
                                        return ::mkdir(squatted.c_str(), 0777) == 0 &&
                                                       ::chmod(squatted.c_str(), 0777) == 0
                                                   ? 0
                                                   : 1;
                                    }),
                  0);
        const std::string before = OtherUsers::Fingerprint(squatted);
        int index = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (role == Role::Root ? ", root" : ", another user"));
            std::string home = tmp + "/home-" + std::to_string(OtherUsers::Id(role)) + "-" + std::to_string(index++);
            if (home.size() < c.homeBytes) home += std::string(c.homeBytes - home.size(), 'h');
            ASSERT_EQ(OtherUsers::FolderOf(OtherUsers::Id(role), home), home);
            EXPECT_EQ(StartTwiceAs(role, home, c.umask), Code(Outcome::Primary) * 10 + Code(Outcome::Refused))
                << "tens: the first start's outcome, ones: the later one's";
            EXPECT_EQ(OtherUsers::Fingerprint(squatted), before);
            for (const std::string& folder : {home + "/.cache", home + "/.cache/zandrel"}) {
                struct stat info {};
                ASSERT_EQ(::lstat(folder.c_str(), &info), 0) << folder;
                EXPECT_EQ(info.st_uid, OtherUsers::Id(role)) << folder;
                EXPECT_EQ(info.st_mode & 07777, 0700u) << folder;
            }
        }
    }
}

// A cache folder that another tool made under umask 002 (0775, as
// "mkdir -p ~/.cache/x" leaves it) is refused, and a third user has made
// "zandrel-UID" in the temporary folder first: root and another user, each
// with a home of its own, keep the guard in a private folder of that home
// (made 0700 under umask 002; with a HOME whose path leaves no room for a
// local socket's too), a primary starts and a later instance finds it.
TEST_F(SingleInstanceGuardUsers, AUserWithAHomeKeepsTheGuardInItWhenItsCacheFolderIsRefused) {
    using OtherUsers::Role;
    struct Case {
        const char* what;
        size_t homeBytes;  // 0: a short one
    };
    const Case cases[] = {{"a short HOME", 0}, {"a HOME of 200 bytes", 200}};
    for (const Role role : {Role::Root, Role::Self}) {
        const uid_t uid = OtherUsers::Id(role);
        const std::string before = SquatOwnFolderOf(role);
        ASSERT_FALSE(before.empty());
        int index = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (role == Role::Root ? ", root" : ", another user"));
            std::string home = tmp + "/home-" + std::to_string(uid) + "-" + std::to_string(index++);
            if (home.size() < c.homeBytes) home += std::string(c.homeBytes - home.size(), 'h');
            ASSERT_EQ(OtherUsers::FolderOf(uid, home), home);
            const std::string cache = home + "/.cache";
            ASSERT_EQ(OtherUsers::RunAs(uid,
                                        [&] {
                                            ::umask(002);
                                            return ::mkdir(cache.c_str(), 0777) == 0 &&
                                                           ::mkdir((cache + "/x").c_str(), 0777) == 0
                                                       ? 0
                                                       : 1;
                                        }),
                      0);
            struct stat info {};
            ASSERT_EQ(::lstat(cache.c_str(), &info), 0);
            ASSERT_EQ(info.st_mode & 07777, 0775u);
            const std::string cacheBefore = OtherUsers::Fingerprint(cache);

            EXPECT_EQ(StartTwiceAs(role, home, 002), Code(Outcome::Primary) * 10 + Code(Outcome::Refused))
                << "tens: the first start's outcome, ones: the later one's";
            EXPECT_EQ(OtherUsers::Fingerprint(OwnFolderOf(role)), before);
            EXPECT_EQ(OtherUsers::Fingerprint(cache), cacheBefore) << "the refused cache folder is left as it is";
            EXPECT_EQ(OtherUsers::Fingerprint(cache + "/zandrel"), "missing");
            const std::string own = home + "/.zandrel";
            ASSERT_EQ(::lstat(own.c_str(), &info), 0) << own;
            EXPECT_TRUE(S_ISDIR(info.st_mode));
            EXPECT_EQ(info.st_uid, uid);
            EXPECT_EQ(info.st_mode & 07777, 0700u);
            EXPECT_EQ(::lstat((own + "/" + name.toStdString() + ".guard").c_str(), &info), 0);
        }
    }
}

// A cache folder that another user may move away: in a home open to all, in
// another user's home open to all, or the target of a ~/.cache link in a
// folder open to all. While a primary runs, that user moves it away. The
// guard was never in it, so a later instance still finds the primary and
// hands over instead of becoming a second primary.
TEST_F(SingleInstanceGuardUsers, AnotherUserWhoMovesTheCacheFolderAwayLeavesTheGuardWhereItWas) {
    using OtherUsers::Role;
    struct Case {
        const char* what;
        Role homeOwner;
        mode_t homeMode;
        bool linked;  // ~/.cache links to "cache" in a folder of this user open to all
    };
    const Case cases[] = {
        {"this user's home open to all", Role::Self, 0777, false},
        {"another user's home open to all", Role::Other, 0777, false},
        {"a link to a cache folder in a folder open to all", Role::Self, 0700, true},
    };
    const uid_t self = OtherUsers::Id(Role::Self);
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string suffix = std::to_string(index++);
        const std::string home = OtherUsers::FolderOf(OtherUsers::Id(c.homeOwner), tmp + "/home-" + suffix);
        ASSERT_FALSE(home.empty());
        ASSERT_EQ(::chmod(home.c_str(), c.homeMode), 0);
        std::string cache = home + "/.cache";
        if (c.linked) {
            const std::string open = OtherUsers::FolderOf(self, tmp + "/open-" + suffix);
            ASSERT_FALSE(open.empty());
            ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
            ASSERT_EQ(OtherUsers::RunAs(self, [&] { return ::symlink((open + "/cache").c_str(), cache.c_str()); }), 0);
            cache = open + "/cache";
        }
        ASSERT_EQ(OtherUsers::RunAs(self, [&] { return ::mkdir(cache.c_str(), 0700); }), 0);
        int moved = -1;
        EXPECT_EQ(StartAroundAs(Role::Self, home,
                                [&] {
                                    moved = OtherUsers::RunAs(OtherUsers::Id(Role::Other), [&] {
                                        return ::rename(cache.c_str(), (cache + ".away").c_str());
                                    });
                                }),
                  Code(Outcome::Primary) * 10 + Code(Outcome::Refused))
            << "tens: the first start's outcome, ones: the later one's";
        EXPECT_EQ(moved, 0) << "the other user could move the cache folder away";
        EXPECT_EQ(OtherUsers::Fingerprint(cache + ".away/zandrel"), "missing");
    }
}

// When no place may take the guard the start fails, naming each place it
// tried and why it was refused. A user with a home of its own never tries the
// temporary folder; one without tries it last.
TEST_F(SingleInstanceGuardUsers, WhenEveryPlaceIsRefusedTheFailureNamesEachAndWhy) {
    using OtherUsers::Role;
    const uid_t self = OtherUsers::Id(Role::Self);
    const std::string other = std::to_string(OtherUsers::Id(Role::Other));
    const std::string before = SquatOwnFolderOf(Role::Self);
    ASSERT_FALSE(before.empty());
    const std::string squatted = OwnFolderOf(Role::Self);

    // A home of its own whose cache folder is open to others' writes and
    // whose private folder another user holds, with another user's runtime
    // folder.
    const std::string runtime = OtherUsers::FolderOf(OtherUsers::Id(Role::Other), tmp + "/runtime-of-other");
    ASSERT_FALSE(runtime.empty());
    const std::string ownHome = OtherUsers::FolderOf(self, tmp + "/home-of-self");
    ASSERT_FALSE(ownHome.empty());
    ASSERT_EQ(OtherUsers::RunAs(self,
                                [&] {
                                    return ::mkdir((ownHome + "/.cache").c_str(), 0775) == 0 &&
                                                   ::chmod((ownHome + "/.cache").c_str(), 0775) == 0
                                               ? 0
                                               : 1;
                                }),
              0);
    ASSERT_FALSE(OtherUsers::FolderOf(OtherUsers::Id(Role::Other), ownHome + "/.zandrel").empty());

    // A HOME of another user, closed to this one.
    const std::string othersHome = OtherUsers::FolderOf(OtherUsers::Id(Role::Other), tmp + "/home-of-other");
    ASSERT_FALSE(othersHome.empty());
    ASSERT_EQ(::chmod(othersHome.c_str(), 0755), 0);

    struct Case {
        const char* what;
        std::string home;
        std::string runtime;
        std::vector<std::string> named;     // each in the failure text
        std::vector<std::string> notNamed;  // places not tried
    };
    const Case cases[] = {
        {"a home of its own",
         ownHome,
         runtime,
         {runtime + " belongs to user id " + other, ownHome + "/.cache is writable by other users",
          ownHome + "/.zandrel belongs to user id " + other},
         {squatted}},
        {"the home of another user",
         othersHome,
         std::string(),
         {"XDG_RUNTIME_DIR is not set", othersHome + "/.cache", "Permission denied",
          othersHome + " belongs to user id " + other, squatted + " belongs to user id " + other},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [code, failure] = StartWithFailureAs(Role::Self, c.home, c.runtime);
        EXPECT_EQ(code, Code(Outcome::Failed)) << failure;
        for (const std::string& text : c.named)
            EXPECT_NE(failure.find(text), std::string::npos) << text << "\n" << failure;
        for (const std::string& text : c.notNamed)
            EXPECT_EQ(failure.find(text), std::string::npos) << text << "\n" << failure;
        EXPECT_EQ(OtherUsers::Fingerprint(squatted), before);
    }
}

TEST_F(SingleInstanceGuardUsers, AFolderTakenByAnotherUserStopsTheStartWithItsReason) {
    using OtherUsers::Role;
    const std::string squatted = OwnFolderOf(Role::Self);
    ASSERT_EQ(OtherUsers::RunAs(OtherUsers::Id(Role::Other), [&] {
        return ::mkdir(squatted.c_str(), 0777) == 0 && ::chmod(squatted.c_str(), 0777) == 0 ? 0 : 1;
    }), 0);
    const std::string before = OtherUsers::Fingerprint(squatted);
    EXPECT_EQ(StartAs(Role::Self, false, std::string(), QString::fromStdString(squatted)), Code(Outcome::Failed));
    EXPECT_EQ(OtherUsers::Fingerprint(squatted), before);

    // A block file that root planted in the user's own folder.
    const std::string own = OwnFolderOf(Role::Other);
    ASSERT_EQ(StartAs(Role::Other, false), Code(Outcome::Primary));
    const std::string block = own + "/" + name.toStdString() + ".guard";
    ASSERT_EQ(::unlink(block.c_str()), 0);
    ASSERT_EQ(::close(::open(block.c_str(), O_CREAT | O_WRONLY, 0666)), 0);
    ASSERT_TRUE(OtherUsers::Plant(block, Role::Root, 0666));
    EXPECT_EQ(StartAs(Role::Other, false, std::string(), QString::fromStdString(block)), Code(Outcome::Failed));
}

}  // namespace SingleInstanceGuard_test
