// The single-instance guard: a small block in a shared-memory segment records
// whether a primary instance runs, and the primary runs a local socket server
// (reachable by its own user only) to which later instances send their
// identification message (InstanceMessage.h). The application object of
// service-control mode (SingleApplication) owns one and ends the process when
// it is refused; tests run several in one process.
#ifndef VNFGGUI_SINGLEAPPLICATIONPRIVATE_H
#define VNFGGUI_SINGLEAPPLICATIONPRIVATE_H

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>

#include "InstanceMessage.h"

class QLocalServer;
class QLocalSocket;
class QSharedMemory;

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
    // told the primary. Failed: the segment can be neither created nor
    // attached (the two critical messages are out).
    Outcome Start(const QString& blockName, bool allowSecondary, int timeout);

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
    InstanceBlock* block() const;
    void initialiseBlock();
    void startPrimary();
    void startSecondary();
    void connectToPrimary(int timeout, InstanceConnectionType type);
    void slotConnectionEstablished();
    void readInitMessageHeader(QLocalSocket* socket);
    void readInitMessageBody(QLocalSocket* socket);
    void slotDataAvailable(QLocalSocket* socket, quint32 instanceId);
    void slotClientConnectionClosed(QLocalSocket* socket, quint32 instanceId);

    QSharedMemory* m_memory = nullptr;
    QLocalSocket* m_socket = nullptr;
    QLocalServer* m_server = nullptr;
    quint32 m_instanceNumber = 0xFFFFFFFFu;
    QString m_blockName;
    int m_options;
    QMap<QLocalSocket*, ConnectionInfo> m_connections;
};

#endif
