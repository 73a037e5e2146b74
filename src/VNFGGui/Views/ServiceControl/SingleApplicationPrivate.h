// The single-instance guard, one per user: a small block in a file mapped
// into every instance records the primary instance, and the primary runs a
// local socket server to which later instances send their identification
// message (InstanceMessage.h). Block file and socket live in the guard's
// folder (GuardFolder.h), a folder of this user that nobody else may enter; a
// block file that is not this user's regular file is refused. A socket path
// too long for a local socket (a long HOME) is taken through the guard's open
// descriptor of its folder, /proc/self/fd/N/. The block is changed
// under a lock on its first byte taken with a time limit, and the primary
// holds a lock on its second byte for its whole life, so that a guard left by
// a killed or finished instance is taken over at once. The application object
// of service-control mode (SingleApplication) owns one and ends the process
// when it is refused; tests run several in one process.
#ifndef VNFGGUI_SINGLEAPPLICATIONPRIVATE_H
#define VNFGGUI_SINGLEAPPLICATIONPRIVATE_H

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>

#include "InstanceMessage.h"

class QLocalServer;
class QLocalSocket;

class SingleApplicationPrivate : public QObject {
    Q_OBJECT

public:
    // Mode bits of the options word.
    enum Mode { User = 1, System = 2, SecondaryNotification = 4, ExcludeAppVersion = 8, ExcludeAppPath = 16 };
    enum class Outcome { Primary, Secondary, Refused, Failed };

    explicit SingleApplicationPrivate(int options, QObject* parent = nullptr);
    ~SingleApplicationPrivate() override;

    // The name of the segment and of the server, from the application's
    // identity (and executable, version and user as the options say).
    static QString genBlockServerName(int options);

    // Takes part in the guard under `blockName`: becomes the primary, a
    // secondary (when allowed) or is refused, in which case it has already
    // told the primary. Failed: the guard's folder or block file is not
    // usable, its lock stayed taken, the primary's server cannot listen, or
    // the running primary cannot be told (failureText() says why).
    Outcome Start(const QString& blockName, bool allowSecondary, int timeout);

    // Why Start failed, for the user; empty otherwise.
    QString failureText() const { return m_failure; }
    // The block file and the server's socket of this guard (after Start).
    QString blockPath() const { return m_blockPath; }

    bool isPrimary() const { return m_server != nullptr; }
    quint32 instanceId() const { return m_instanceNumber; }
    qint64 primaryPid() const;
    QString serverName() const;
    bool sendMessage(const QByteArray& message, int timeout);

signals:
    void instanceStarted();
    void receivedMessage(quint32 instanceId, QByteArray message);

private:
    struct ConnectionInfo {
        qint64 messageLength = 0;
        quint32 instanceId = 0;
        quint8 stage = 0;  // 0 header, 1 body, 2 connected
    };
    InstanceBlock* block() const { return m_block; }
    void initialiseBlock();
    bool openBlock();
    bool lockBlock() const;
    void unlockBlock() const;
    // The server's socket beside the block file, by a path short enough for
    // a local socket.
    QString serverPath() const;
    Outcome fail(const QString& reason);
    // Listens as the primary and marks the block; the reason when the server
    // cannot listen (nothing marked then).
    QString startPrimary();
    void startSecondary();
    // Connects to the primary and identifies this instance; false when it
    // cannot be reached.
    bool connectToPrimary(int timeout, InstanceConnectionType type);
    void slotConnectionEstablished();
    void readInitMessageHeader(QLocalSocket* socket);
    void readInitMessageBody(QLocalSocket* socket);
    void slotDataAvailable(QLocalSocket* socket, quint32 instanceId);
    void slotClientConnectionClosed(QLocalSocket* socket, quint32 instanceId);

    int m_folderFd = -1;  // the guard's folder, open for the guard's life
    QString m_folder;
    int m_blockFd = -1;
    InstanceBlock* m_block = nullptr;
    bool m_blockFresh = false;  // the file was created (or cut short) by this instance
    QString m_blockPath;
    QString m_failure;
    QLocalSocket* m_socket = nullptr;
    QLocalServer* m_server = nullptr;
    quint32 m_instanceNumber = 0xFFFFFFFFu;
    QString m_blockName;
    int m_options;
    QMap<QLocalSocket*, ConnectionInfo> m_connections;
};

#endif
