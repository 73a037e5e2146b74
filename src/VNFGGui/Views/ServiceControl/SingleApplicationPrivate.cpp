#include "SingleApplicationPrivate.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "GuardFolder.h"
#include "VNLogger.h"

static VNPocoLogger* singleApplicationLogger = InitLogger(nullptr, "singleapplication_p", VNLOG_LEVEL_INHERIT);

namespace {

// The identification body is a block name of some 44 characters and a few
// integers: a header announcing more is refused rather than buffered.
constexpr quint64 kGuardLargestBody = 4096;
constexpr int kGuardHeaderBytes = 8;
// How long an instance waits for the block's lock before it gives up.
constexpr qint64 kGuardLockMs = 5000;
// The bytes of the block file whose locks stand for the block's lock and for
// the primary instance's life. Open-file-description locks: two guards of
// one process exclude each other as two processes do, and a lock goes with
// the process that held it.
constexpr off_t kGuardBlockByte = 0;
constexpr off_t kGuardPrimaryByte = 1;
// The bytes a local socket's path may have (sun_path less its end).
constexpr int kLocalSocketPathBytes = sizeof(sockaddr_un::sun_path) - 1;

// Takes (F_WRLCK) or releases (F_UNLCK) the lock on one byte without waiting.
bool guardByteLock(int fd, off_t byte, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Empty when the open folder `fd` is this user's and nobody else may enter
// it (what the guard checked by path is what it holds); otherwise the reason.
QString openFolderRefusal(int fd, const QString& path) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return QStringLiteral("%1 is no longer a folder of this user alone").arg(path);
    return QString();
}

unsigned long guardThreadId() { return static_cast<unsigned long>(syscall(SYS_gettid)); }

// A scope record of the guard at information level with the thread id.
#define GUARD_SCOPE(text, function)                                                                         \
    VNLoggerScopeHandler<char> scope(singleApplicationLogger, text, function, Poco::Message::PRIO_INFORMATION, \
                                     "threadID: %lX", guardThreadId())

}  // namespace

SingleApplicationPrivate::SingleApplicationPrivate(int options, QObject* parent) : QObject(parent), m_options(options) {
    GUARD_SCOPE("[59]", "SingleApplicationPrivate");
}

SingleApplicationPrivate::~SingleApplicationPrivate() {
    GUARD_SCOPE("[69]", "~SingleApplicationPrivate");
    if (m_socket) {
        m_socket->close();
        delete m_socket;
        m_socket = nullptr;
    }
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
        // The block is marked only under its lock; should that stay taken,
        // the next instance still finds the primary's lock released.
        if (m_block && lockBlock()) {
            m_block->primary = false;
            m_block->primaryPid = -1;
            m_block->checksum = InstanceBlockChecksum(*m_block);
            unlockBlock();
        }
    }
    if (m_block) ::munmap(m_block, sizeof(InstanceBlock));
    if (m_blockFd >= 0) ::close(m_blockFd);  // releases the primary's lock
    if (m_folderFd >= 0) ::close(m_folderFd);
}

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
        if (whoami.waitForFinished(100) && whoami.exitCode() == 0) {
            const QByteArray output = whoami.readAll();
            const int end = output.indexOf('\n');
            hash.addData(end < 0 ? output : output.left(end + 1));
        } else {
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

void SingleApplicationPrivate::initialiseBlock() { InitialiseInstanceBlock(*block()); }

SingleApplicationPrivate::Outcome SingleApplicationPrivate::fail(const QString& reason) {
    m_failure = QStringLiteral("single-instance guard: ") + reason;
    qCritical("SingleApplication: Unable to use the single-instance guard.");
    qCritical("%s", qPrintable(m_failure));
    return Outcome::Failed;
}

bool SingleApplicationPrivate::openBlock() {
    QString failure;
    const QString folder = GuardFolder(&failure);
    if (folder.isEmpty()) {
        m_failure = failure;
        return false;
    }
    // The folder stays open for the guard's life: through it the socket has
    // a short path wherever the folder lies.
    m_folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (m_folderFd < 0) {
        m_failure = QStringLiteral("cannot open %1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    m_failure = openFolderRefusal(m_folderFd, folder);
    if (!m_failure.isEmpty()) return false;
    m_folder = folder;
    m_blockPath = folder + QLatin1Char('/') + m_blockName + QStringLiteral(".guard");
    // The block file is opened in the folder just checked, not by its path.
    const QByteArray name = QFile::encodeName(m_blockName + QStringLiteral(".guard"));
    m_blockFd = ::openat(m_folderFd, name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (m_blockFd < 0) {
        m_failure = QStringLiteral("cannot open %1: %2").arg(m_blockPath, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat info {};
    if (::fstat(m_blockFd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        m_failure = QStringLiteral("%1 is not a regular file of this user; it is left as it is").arg(m_blockPath);
        return false;
    }
    return true;
}

bool SingleApplicationPrivate::lockBlock() const {
    QElapsedTimer waited;
    waited.start();
    while (!guardByteLock(m_blockFd, kGuardBlockByte, F_WRLCK)) {
        if ((errno != EAGAIN && errno != EACCES) || waited.elapsed() > kGuardLockMs) return false;
        QThread::msleep(5);  // the holder changes a few bytes and lets go
    }
    return true;
}

void SingleApplicationPrivate::unlockBlock() const { guardByteLock(m_blockFd, kGuardBlockByte, F_UNLCK); }

SingleApplicationPrivate::Outcome SingleApplicationPrivate::Start(const QString& blockName, bool allowSecondary,
                                                                  int timeout) {
    m_blockName = blockName;
    if (!openBlock()) return fail(m_failure);
    if (!lockBlock())
        return fail(QStringLiteral("%1 stayed locked by another process for %2 s")
                        .arg(m_blockPath)
                        .arg(kGuardLockMs / 1000));
    struct stat info {};
    if (::fstat(m_blockFd, &info) != 0) {
        unlockBlock();
        return fail(QStringLiteral("%1: %2").arg(m_blockPath, QString::fromLocal8Bit(std::strerror(errno))));
    }
    m_blockFresh = info.st_size < static_cast<off_t>(sizeof(InstanceBlock));
    if (m_blockFresh && ::ftruncate(m_blockFd, sizeof(InstanceBlock)) != 0) {
        unlockBlock();
        return fail(QStringLiteral("%1: %2").arg(m_blockPath, QString::fromLocal8Bit(std::strerror(errno))));
    }
    void* mapped = ::mmap(nullptr, sizeof(InstanceBlock), PROT_READ | PROT_WRITE, MAP_SHARED, m_blockFd, 0);
    if (mapped == MAP_FAILED) {
        unlockBlock();
        return fail(QStringLiteral("%1: %2").arg(m_blockPath, QString::fromLocal8Bit(std::strerror(errno))));
    }
    m_block = static_cast<InstanceBlock*>(mapped);
    if (m_blockFresh) {
        VNLOG_TO_PTR<Poco::Message::PRIO_TRACE>(singleApplicationLogger, "SingleApplication",
                                                "[70]: shared memory block created");
        initialiseBlock();
    } else {
        VNLOG_TO_PTR<Poco::Message::PRIO_TRACE>(singleApplicationLogger, "SingleApplication",
                                                "[87]: Attached to the memory segment");
        // Only a writer that died half-way leaves the block so: its lock is
        // gone with it, and nobody is left to finish the change.
        if (!InstanceBlockConsistent(*m_block)) {
            qWarning("SingleApplication: Shared memory block was left in an inconsistent state. "
                     "Assuming primary instance failure.");
            initialiseBlock();
        }
    }
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(singleApplicationLogger, "SingleApplication",
                                            "[91]: Shared memory data: primary==%s, primaryPid==%ld",
                                            m_block->primary ? "true" : "false", static_cast<long>(m_block->primaryPid));

    // The primary holds its byte's lock while it lives: taking it means there
    // is no primary, whatever a killed or finished one left in the block.
    if (guardByteLock(m_blockFd, kGuardPrimaryByte, F_WRLCK)) {
        VNLOG_TO_PTR<Poco::Message::PRIO_TRACE>(singleApplicationLogger, "SingleApplication",
                                                "[118]: Going to start primary");
        // A primary no later instance can reach is none: the start fails.
        const QString listenFailure = startPrimary();
        if (!listenFailure.isEmpty()) guardByteLock(m_blockFd, kGuardPrimaryByte, F_UNLCK);
        unlockBlock();
        return listenFailure.isEmpty() ? Outcome::Primary : fail(listenFailure);
    }
    if (errno != EAGAIN && errno != EACCES) {
        const int error = errno;
        unlockBlock();
        return fail(QStringLiteral("%1: %2").arg(m_blockPath, QString::fromLocal8Bit(std::strerror(error))));
    }
    InstanceBlock* shared = block();
    if (allowSecondary) {
        VNLOG_TO_PTR<Poco::Message::PRIO_TRACE>(singleApplicationLogger, "SingleApplication", "[128]: allowSecondary");
        shared->secondary += 1;
        shared->checksum = InstanceBlockChecksum(*shared);
        m_instanceNumber = shared->secondary;
        startSecondary();
        unlockBlock();
        if (m_options & SecondaryNotification) connectToPrimary(timeout, InstanceConnectionType::SecondaryInstance);
        return Outcome::Secondary;
    }
    const qint64 primary = shared->primaryPid;
    unlockBlock();
    // Refused means the primary was told; when it cannot be, this start
    // reports that instead of ending as if it had been.
    if (!connectToPrimary(timeout, InstanceConnectionType::NewInstance))
        return fail(QStringLiteral("the running instance (process %1) cannot be reached at %2: %3")
                        .arg(primary)
                        .arg(serverPath(), m_socket->errorString()));
    return Outcome::Refused;
}

QString SingleApplicationPrivate::startPrimary() {
    GUARD_SCOPE("[168]", "startPrimary");
    VNLOG_TO_PTR<Poco::Message::PRIO_TRACE>(singleApplicationLogger, "startPrimary",
                                            "[172]: Q_Q(SingleApplication) passed");
    // The socket sits beside the block in the user's folder; a socket left
    // there by an instance that is gone is replaced.
    const QString socketPath = serverPath();
    QLocalServer::removeServer(socketPath);
    m_server = new QLocalServer();
    // Only processes of this user may reach the server, whatever the options.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath)) {
        const int bytes = QFile::encodeName(socketPath).size();
        const QString reason = bytes > kLocalSocketPathBytes
                                   ? QStringLiteral("cannot listen on %1: its %2 bytes exceed the %3 of a local socket")
                                         .arg(socketPath)
                                         .arg(bytes)
                                         .arg(kLocalSocketPathBytes)
                                   : QStringLiteral("cannot listen on %1: %2").arg(socketPath, m_server->errorString());
        delete m_server;
        m_server = nullptr;
        return reason;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleApplicationPrivate::slotConnectionEstablished);
    InstanceBlock* shared = block();
    if (shared->primary)
        VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(singleApplicationLogger, "startPrimary",
                                                      "[180]: guard of process %ld, which is gone, taken over",
                                                      static_cast<long>(shared->primaryPid));
    shared->primary = true;
    shared->primaryPid = QCoreApplication::applicationPid();
    shared->checksum = InstanceBlockChecksum(*shared);
    m_instanceNumber = 0;
    std::snprintf(scope.message, sizeof scope.message, "primary: %s, primaryPid: %ld",
                  shared->primary ? "true" : "false", static_cast<long>(shared->primaryPid));
    return QString();
}

void SingleApplicationPrivate::startSecondary() { GUARD_SCOPE("[212]", "startSecondary"); }

bool SingleApplicationPrivate::connectToPrimary(int timeout, InstanceConnectionType type) {
    GUARD_SCOPE("[217]", "connectToPrimary");
    if (!m_socket) m_socket = new QLocalSocket();
    if (m_socket->state() == QLocalSocket::ConnectedState) return true;
    if (m_socket->state() == QLocalSocket::UnconnectedState || m_socket->state() == QLocalSocket::ClosingState)
        m_socket->connectToServer(serverPath(), QIODevice::ReadWrite);
    if (m_socket->state() == QLocalSocket::ConnectingState) m_socket->waitForConnected(timeout);
    if (m_socket->state() != QLocalSocket::ConnectedState) return false;
    m_socket->write(EncodeInstanceMessage(m_blockName, type, m_instanceNumber));
    m_socket->flush();
    return m_socket->waitForBytesWritten(timeout) || m_socket->bytesToWrite() == 0;
}

qint64 SingleApplicationPrivate::primaryPid() const {
    if (!m_block || !lockBlock()) return -1;
    const qint64 pid = m_block->primaryPid;
    unlockBlock();
    return pid;
}

QString SingleApplicationPrivate::serverPath() const {
    if (m_blockPath.isEmpty()) return QString();
    const QString socketName = m_blockName + QStringLiteral(".socket");
    const QString beside = m_folder + QLatin1Char('/') + socketName;
    if (QFile::encodeName(beside).size() <= kLocalSocketPathBytes) return beside;
    // The folder's path is too long for a local socket: the same folder
    // through this process's descriptor of it ("/proc/self/fd/N"), which
    // every instance has of its own.
    return QStringLiteral("/proc/self/fd/%1/").arg(m_folderFd) + socketName;
}

QString SingleApplicationPrivate::serverName() const { return m_server ? m_server->fullServerName() : QString(); }

bool SingleApplicationPrivate::sendMessage(const QByteArray& message, int timeout) {
    if (isPrimary()) return false;
    connectToPrimary(timeout, InstanceConnectionType::Reconnect);
    m_socket->write(message);
    const bool flushed = m_socket->flush();
    m_socket->waitForBytesWritten(timeout);
    return flushed;
}

void SingleApplicationPrivate::slotConnectionEstablished() {
    GUARD_SCOPE("[297]", "slotConnectionEstablished");
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        m_connections.insert(socket, ConnectionInfo());
        connect(
            socket, &QLocalSocket::readyRead, this,
            [this, socket] {
                const auto found = m_connections.constFind(socket);
                if (found == m_connections.constEnd()) return;
                switch (found->stage) {
                case 0: readInitMessageHeader(socket); break;
                case 1: readInitMessageBody(socket); break;
                default: slotDataAvailable(socket, found->instanceId); break;
                }
            },
            Qt::DirectConnection);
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
                socket->deleteLater();
            },
            Qt::DirectConnection);
        // Bytes that came with the connection are read now.
        if (socket->bytesAvailable() > 0) readInitMessageHeader(socket);
    }
}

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
        socket->close();
        return;
    }
    found->stage = 1;
    found->messageLength = static_cast<qint64>(length);
    if (socket->bytesAvailable() >= found->messageLength) readInitMessageBody(socket);
}

void SingleApplicationPrivate::readInitMessageBody(QLocalSocket* socket) {
    GUARD_SCOPE("[371]", "readInitMessageBody");
    const auto found = m_connections.find(socket);
    if (found == m_connections.end()) return;
    if (socket->bytesAvailable() < found->messageLength) return;
    const QByteArray body = socket->read(found->messageLength);
    const InstanceMessage message = DecodeInstanceMessageBody(body, m_blockName);
    if (!message.valid) {
        socket->close();
        return;
    }
    found->instanceId = message.instance;
    found->stage = 2;
    if (message.type == InstanceConnectionType::NewInstance ||
        (message.type == InstanceConnectionType::SecondaryInstance && (m_options & SecondaryNotification)))
        emit instanceStarted();
    if (socket->bytesAvailable() > 0) slotDataAvailable(socket, message.instance);
}

void SingleApplicationPrivate::slotDataAvailable(QLocalSocket* socket, quint32 instanceId) {
    GUARD_SCOPE("[440]", "slotDataAvailable");
    emit receivedMessage(instanceId, socket->readAll());
}

void SingleApplicationPrivate::slotClientConnectionClosed(QLocalSocket* socket, quint32 instanceId) {
    GUARD_SCOPE("[448]", "slotClientConnectionClosed");
    // Only an identified instance's data is passed on.
    const auto found = m_connections.constFind(socket);
    if (found == m_connections.constEnd() || found->stage != 2) return;
    if (socket->bytesAvailable() > 0) slotDataAvailable(socket, instanceId);
}

#undef GUARD_SCOPE
