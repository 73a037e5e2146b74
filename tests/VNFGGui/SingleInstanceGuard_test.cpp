// The single-instance guard in one process: a primary, a refused later
// instance that tells it, an allowed secondary whose data arrives with its
// number, a new primary once the first is gone, the identification messages
// the server takes and refuses (bad checksum among them, or arriving in
// pieces), and a server that only its own user may reach.
#include <gtest/gtest.h>

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QUuid>

#include <sys/stat.h>

#include <memory>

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
        socket.connectToServer(name);
        ASSERT_TRUE(socket.waitForConnected(1000));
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

}  // namespace SingleInstanceGuard_test
