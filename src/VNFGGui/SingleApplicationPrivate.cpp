/*
 * Decides, under the lock of a shared-memory block, which process is the primary, and lets the
 * others reach it through a local socket of the same name. Start creates or attaches the block,
 * waits until it is consistent and then becomes the primary, counts itself as a secondary, or
 * announces itself and is refused. In the primary, each connection moves from header to body to
 * data, with its stage kept in m_connections. Code here that changes a field of the block
 * recomputes the checksum before it unlocks, because other processes judge the block by it.
 */
#include "SingleApplicationPrivate.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSharedMemory>
#include <QStandardPaths>
#include <QThread>

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "VNLogger.h"

static VNPocoLogger* singleApplicationLogger = InitLogger(nullptr, "singleapplication_p", VNLOG_LEVEL_INHERIT);

namespace {

// The identification body is a block name of some 44 characters and a few
// integers: a header announcing more is refused rather than buffered.
constexpr quint64 kGuardLargestBody = 4096;
// The size of the quint64 body length that opens an identification message.
constexpr int kGuardHeaderBytes = 8;
// How long, in milliseconds, Start puts up with an inconsistent block before it resets it.
constexpr qint64 kGuardInconsistentMs = 5000;

// The kernel's thread id, the number that tools such as top show, not the pthread handle.
unsigned long guardThreadId() { return static_cast<unsigned long>(syscall(SYS_gettid)); }

// A scope record of the guard at information level with the thread id.
#define GUARD_SCOPE(text, function)                                                                         \
    VNLoggerScopeHandler<char> scope(singleApplicationLogger, text, function, Poco::Message::PRIO_INFORMATION, \
                                     "threadID: %lX", guardThreadId())

}  // namespace

// Only stores the options. Until Start runs there is no segment and no server, so isPrimary is
// false and primaryPid gives -1.
SingleApplicationPrivate::SingleApplicationPrivate(int options, QObject* parent) : QObject(parent), m_options(options) {
    GUARD_SCOPE("[59]", "SingleApplicationPrivate");
}

// Gives the primary's role back. The server is closed and the block cleared under one lock, so a
// process inside Start sees either a primary in place or none. A secondary has no server and
// leaves the block as it is, its count included.
SingleApplicationPrivate::~SingleApplicationPrivate() {
    GUARD_SCOPE("[69]", "~SingleApplicationPrivate");
    if (m_socket) {
        m_socket->close();
        delete m_socket;
        m_socket = nullptr;
    }
    if (m_memory && m_memory->isAttached()) {
        m_memory->lock();
        if (m_server) {
            m_server->close();
            delete m_server;
            m_server = nullptr;
            InstanceBlock* shared = block();
            shared->primary = false;
            shared->primaryPid = -1;
            shared->checksum = InstanceBlockChecksum(*shared);
        }
        m_memory->unlock();
    }
    // The server pointer is null by now if the branch above deleted it, and deleting null does
    // nothing. Deleting the QSharedMemory also detaches this process from the segment.
    delete m_server;
    delete m_memory;
}

// Processes meet only when they hash the same inputs, so another version or executable path gives
// a separate guard unless the options exclude it. The 32 bytes of the SHA-256 hash become 44
// Base64 characters; "/" is replaced because the name also serves as a socket file name, where it
// would separate folders.
QString SingleApplicationPrivate::genBlockServerName(int options) {
    VNLoggerScopeHandler<char> scope(singleApplicationLogger, "[94]", "genBlockServerName", Poco::Message::PRIO_DEBUG,
                                     "threadID: %lX", guardThreadId());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData("VNService", 9);
    hash.addData(QCoreApplication::applicationName().toUtf8());
    hash.addData(QCoreApplication::organizationName().toUtf8());
    hash.addData(QCoreApplication::organizationDomain().toUtf8());
    if (!(options & ExcludeAppVersion)) hash.addData(QCoreApplication::applicationVersion().toUtf8());
    if (!(options & ExcludeAppPath)) hash.addData(QCoreApplication::applicationFilePath().toUtf8());
    if (options & User) {
        QProcess whoami;
        whoami.start(QStringLiteral("whoami"), QStringList());
        // whoami has 100 ms to answer and must exit with 0; otherwise the home folder stands in
        // for the user's name.
        if (whoami.waitForFinished(100) && whoami.exitCode() == 0) {
            const QByteArray output = whoami.readAll();
            const int end = output.indexOf('\n');
            // The first line goes in with its newline: "user" and the newline make five bytes. The
            // newline is part of the name's input, so dropping it would change every name made
            // with the User option.
            hash.addData(end < 0 ? output : output.left(end + 1));
        } else {
            // Ends the child before the QProcess leaves its scope, since destroying it with a
            // running child makes Qt warn and kill it there.
            whoami.kill();
            whoami.waitForFinished(100);
            hash.addData(QStandardPaths::standardLocations(QStandardPaths::HomeLocation).value(0).toUtf8());
        }
    }
    QString name = QString::fromLatin1(hash.result().toBase64());
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(singleApplicationLogger, "genBlockServerName", "[154]: blockServerName: %s",
                                            name.toUtf8().constData());
    return name;
}

// The data pointer is null while the segment is detached, so callers make sure of the attachment
// first: primaryPid and the destructor test it, and Start gets here only after a create or attach
// that succeeded.
InstanceBlock* SingleApplicationPrivate::block() const { return static_cast<InstanceBlock*>(m_memory->data()); }

void SingleApplicationPrivate::initialiseBlock() { InitialiseInstanceBlock(*block()); }

// Call it once per object, as it makes a new QSharedMemory. The same name serves as the key of the
// segment and as the name of the server, so both sides need the same blockName.
SingleApplicationPrivate::Outcome SingleApplicationPrivate::Start(const QString& blockName, bool allowSecondary,
                                                                  int timeout) {
    m_blockName = blockName;
    m_memory = new QSharedMemory(blockName);
    // Removes a segment that a primary which ended without detaching left
    // behind, once no process is attached to it any more.
    if (m_memory->attach()) m_memory->detach();

    // Creating fails when the segment already exists, so of several processes that start together
    // one gets this branch and the others attach. A successful create also leaves this process
    // attached.
    if (m_memory->create(static_cast<int>(sizeof(InstanceBlock)))) {
        VNLOG_TO_PTR<Poco::Message::PRIO_TRACE>(singleApplicationLogger, "SingleApplication",
                                                "[70]: shared memory block created");
        m_memory->lock();
        initialiseBlock();
        m_memory->unlock();
    } else {
        VNLOG_TO_PTR<Poco::Message::PRIO_TRACE>(singleApplicationLogger, "SingleApplication",
                                                "[78]: Attempt to attach to the memory segment");
        if (!m_memory->attach()) {
            qCritical("SingleApplication: Unable to attach to shared memory block.");
            qCritical("%s", qPrintable(m_memory->errorString()));
            return Outcome::Failed;
        }
        VNLOG_TO_PTR<Poco::Message::PRIO_TRACE>(singleApplicationLogger, "SingleApplication",
                                                "[87]: Attached to the memory segment");
    }
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(singleApplicationLogger, "SingleApplication",
                                            "[91]: Shared memory data: primary==%s, primaryPid==%ld",
                                            block()->primary ? "true" : "false", static_cast<long>(block()->primaryPid));

    QElapsedTimer timer;
    timer.start();
    // The loop is left with the lock held, so that reading the primary flag and claiming the role
    // below are one step to other processes. While the block is inconsistent the lock is released
    // before the sleep, to let its writer finish.
    for (;;) {
        m_memory->lock();
        if (InstanceBlockConsistent(*block())) break;
        if (timer.elapsed() > kGuardInconsistentMs) {
            qWarning("SingleApplication: Shared memory block has been in an inconsistent state from more than 5s. "
                     "Assuming primary instance failure.");
            initialiseBlock();
        }
        m_memory->unlock();
        std::srand(static_cast<unsigned>(QDateTime::currentMSecsSinceEpoch() % 0xFFFFFFFF));
        // The sleep counts in seconds, so a round pauses for 8 to 18 s. A first check near 0 ms
        // only waits; the second, at 8000 ms or later, is past the 5000 ms limit and resets a
        // block that is still inconsistent. The random part spreads out processes that wait
        // together.
        QThread::sleep(8 + static_cast<unsigned long>(static_cast<double>(std::rand()) / RAND_MAX * 10));
    }

    InstanceBlock* shared = block();
    if (!shared->primary) {
        VNLOG_TO_PTR<Poco::Message::PRIO_TRACE>(singleApplicationLogger, "SingleApplication",
                                                "[118]: Going to start primary");
        startPrimary();
        m_memory->unlock();
        return Outcome::Primary;
    }
    if (allowSecondary) {
        VNLOG_TO_PTR<Poco::Message::PRIO_TRACE>(singleApplicationLogger, "SingleApplication", "[128]: allowSecondary");
        // With the count at 2, this process makes it 3 and becomes instance 3; 0 is the primary's
        // number. The number must be set before connectToPrimary, which sends it. The lock stays
        // held during that notification, so other processes in Start wait for its end.
        shared->secondary += 1;
        shared->checksum = InstanceBlockChecksum(*shared);
        m_instanceNumber = shared->secondary;
        startSecondary();
        if (m_options & SecondaryNotification) connectToPrimary(timeout, InstanceConnectionType::SecondaryInstance);
        m_memory->unlock();
        return Outcome::Secondary;
    }
    // The block needs no change for a refused instance, so the lock is released before the socket
    // waits. The message carries the initial instance number 0xFFFFFFFF, as none was assigned.
    m_memory->unlock();
    connectToPrimary(timeout, InstanceConnectionType::NewInstance);
    return Outcome::Refused;
}

// The caller must hold the segment's lock. The server is set up before the block names a primary,
// and the lock hides the steps between from other processes.
void SingleApplicationPrivate::startPrimary() {
    GUARD_SCOPE("[168]", "startPrimary");
    VNLOG_TO_PTR<Poco::Message::PRIO_TRACE>(singleApplicationLogger, "startPrimary",
                                            "[172]: Q_Q(SingleApplication) passed");
    // A socket file left by a primary that crashed would make listen fail because the address is
    // in use.
    QLocalServer::removeServer(m_blockName);
    m_server = new QLocalServer();
    // Only processes of this user may reach the server, whatever the options.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->listen(m_blockName);
    connect(m_server, &QLocalServer::newConnection, this, &SingleApplicationPrivate::slotConnectionEstablished);
    InstanceBlock* shared = block();
    shared->primary = true;
    shared->primaryPid = QCoreApplication::applicationPid();
    shared->checksum = InstanceBlockChecksum(*shared);
    m_instanceNumber = 0;
    std::snprintf(scope.message, sizeof scope.message, "primary: %s, primaryPid: %ld",
                  shared->primary ? "true" : "false", static_cast<long>(shared->primaryPid));
}

void SingleApplicationPrivate::startSecondary() { GUARD_SCOPE("[212]", "startSecondary"); }

// Identifies this instance once per connection: an existing connection returns at once and sends
// nothing. When no connection comes about within the timeout it returns without a message, and
// callers are not told. The socket is kept for later calls and closed by the destructor.
void SingleApplicationPrivate::connectToPrimary(int timeout, InstanceConnectionType type) {
    GUARD_SCOPE("[217]", "connectToPrimary");
    if (!m_socket) m_socket = new QLocalSocket();
    if (m_socket->state() == QLocalSocket::ConnectedState) return;
    if (m_socket->state() == QLocalSocket::UnconnectedState || m_socket->state() == QLocalSocket::ClosingState)
        m_socket->connectToServer(m_blockName, QIODevice::ReadWrite);
    // A local connection is often made within connectToServer itself; the wait is needed only when
    // it is still pending.
    if (m_socket->state() == QLocalSocket::ConnectingState) m_socket->waitForConnected(timeout);
    if (m_socket->state() != QLocalSocket::ConnectedState) return;
    m_socket->write(EncodeInstanceMessage(m_blockName, type, m_instanceNumber));
    m_socket->flush();
    // A refused process ends soon after this call, and bytes still in the socket's buffer would be
    // lost with it.
    m_socket->waitForBytesWritten(timeout);
}

// Gives -1 before Start has attached the segment, and also after a primary has left, since its
// destructor writes -1 into the block.
qint64 SingleApplicationPrivate::primaryPid() const {
    if (!m_memory || !m_memory->isAttached()) return -1;
    m_memory->lock();
    const qint64 pid = block()->primaryPid;
    m_memory->unlock();
    return pid;
}

// Empty in an instance that is not the primary.
QString SingleApplicationPrivate::serverName() const { return m_server ? m_server->fullServerName() : QString(); }

// For instances other than the primary, after Start. The Reconnect type makes the primary note the
// sender without emitting instanceStarted. The result is that of flush: it tells that bytes were
// handed to the system, not that the primary has read them.
bool SingleApplicationPrivate::sendMessage(const QByteArray& message, int timeout) {
    if (isPrimary()) return false;
    connectToPrimary(timeout, InstanceConnectionType::Reconnect);
    m_socket->write(message);
    const bool flushed = m_socket->flush();
    m_socket->waitForBytesWritten(timeout);
    return flushed;
}

// Runs in the primary. One newConnection signal can stand for several waiting clients, hence the
// loop until none is left. Each socket gets its map entry before its signals are connected,
// because the handlers look up their stage there.
void SingleApplicationPrivate::slotConnectionEstablished() {
    GUARD_SCOPE("[297]", "slotConnectionEstablished");
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        m_connections.insert(socket, ConnectionInfo());
        connect(
            socket, &QLocalSocket::readyRead, this,
            [this, socket] {
                const auto found = m_connections.constFind(socket);
                if (found == m_connections.constEnd()) return;
                // The stage outlives a single readyRead, so a message that arrives in pieces goes
                // on where the last piece stopped.
                switch (found->stage) {
                case 0: readInitMessageHeader(socket); break;
                case 1: readInitMessageBody(socket); break;
                default: slotDataAvailable(socket, found->instanceId); break;
                }
            },
            Qt::DirectConnection);
        // aboutToClose comes before the device closes, the last moment at which buffered bytes can
        // still be read.
        connect(
            socket, &QLocalSocket::aboutToClose, this,
            [this, socket] {
                const auto found = m_connections.constFind(socket);
                slotClientConnectionClosed(socket, found == m_connections.constEnd() ? 0 : found->instanceId);
            },
            Qt::DirectConnection);
        connect(
            socket, &QLocalSocket::disconnected, this,
            [this, socket] {
                m_connections.remove(socket);
                // The socket is still emitting this signal, so it may not be deleted here
                // directly; the event loop does it later.
                socket->deleteLater();
            },
            Qt::DirectConnection);
        // Bytes that came with the connection are read now.
        if (socket->bytesAvailable() > 0) readInitMessageHeader(socket);
    }
}

// Takes the length once all 8 bytes are there; with fewer, nothing is consumed and the next
// readyRead tries again. QDataStream reads big-endian, so a body of 60 bytes is announced by seven
// zero bytes and 0x3C.
void SingleApplicationPrivate::readInitMessageHeader(QLocalSocket* socket) {
    GUARD_SCOPE("[338]", "readInitMessageHeader");
    const auto found = m_connections.find(socket);
    if (found == m_connections.end()) return;
    if (socket->bytesAvailable() < kGuardHeaderBytes) return;
    QDataStream reader(socket);
    reader.setVersion(QDataStream::Qt_5_6);
    quint64 length = 0;
    reader >> length;
    if (length > kGuardLargestBody) {
        // Closing can run the disconnected handler, which removes the map entry, so the iterator
        // must not be used after it.
        socket->close();
        return;
    }
    found->stage = 1;
    // The limit above keeps the length at 4096 or less, so the cast to a signed type cannot turn
    // it negative.
    found->messageLength = static_cast<qint64>(length);
    // Header and body often arrive together, for instance as 8 + 60 bytes. No further readyRead
    // need come for bytes already buffered, so the body is read here.
    if (socket->bytesAvailable() >= found->messageLength) readInitMessageBody(socket);
}

void SingleApplicationPrivate::readInitMessageBody(QLocalSocket* socket) {
    GUARD_SCOPE("[371]", "readInitMessageBody");
    const auto found = m_connections.find(socket);
    if (found == m_connections.end()) return;
    if (socket->bytesAvailable() < found->messageLength) return;
    // Takes exactly the announced length, which leaves data sent right behind the identification
    // for slotDataAvailable.
    const QByteArray body = socket->read(found->messageLength);
    const InstanceMessage message = DecodeInstanceMessageBody(body, m_blockName);
    if (!message.valid) {
        socket->close();
        return;
    }
    // Number and stage are stored before the signal goes out, so that whatever its receivers do
    // finds the connection identified. The iterator is not used after the signal; the number then
    // comes from the local message, as the entry may be gone.
    found->instanceId = message.instance;
    found->stage = 2;
    // A new instance is reported whatever the options, a secondary only with
    // SecondaryNotification, and a Reconnect not at all.
    if (message.type == InstanceConnectionType::NewInstance ||
        (message.type == InstanceConnectionType::SecondaryInstance && (m_options & SecondaryNotification)))
        emit instanceStarted();
    if (socket->bytesAvailable() > 0) slotDataAvailable(socket, message.instance);
}

// Hands on whatever has arrived. The stream carries no message boundaries after the
// identification, so two messages sent in quick succession can come out as one receivedMessage.
void SingleApplicationPrivate::slotDataAvailable(QLocalSocket* socket, quint32 instanceId) {
    GUARD_SCOPE("[440]", "slotDataAvailable");
    emit receivedMessage(instanceId, socket->readAll());
}

// Passes on bytes that arrived but were not yet read when the connection closes.
void SingleApplicationPrivate::slotClientConnectionClosed(QLocalSocket* socket, quint32 instanceId) {
    GUARD_SCOPE("[448]", "slotClientConnectionClosed");
    // Only an identified instance's data is passed on.
    const auto found = m_connections.constFind(socket);
    if (found == m_connections.constEnd() || found->stage != 2) return;
    if (socket->bytesAvailable() > 0) slotDataAvailable(socket, instanceId);
}

#undef GUARD_SCOPE
