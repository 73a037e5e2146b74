// The application object of service-control mode: at most one instance of
// the program runs per user and installation. A later instance tells the
// first one that it was started and ends with exit code 0 inside the
// constructor; the first one emits instanceStarted().
#ifndef VNFGGUI_SINGLEAPPLICATION_H
#define VNFGGUI_SINGLEAPPLICATION_H

#include <QByteArray>

#include "ZandrelApplication.h"

class SingleApplicationPrivate;

class SingleApplication : public ZandrelApplication {
    Q_OBJECT

public:
    enum Mode { User = 1, System = 2, SecondaryNotification = 4, ExcludeAppVersion = 8, ExcludeAppPath = 16 };

    SingleApplication(int& argc, char** argv, bool allowSecondary, int options, int timeout);
    ~SingleApplication() override;

    bool isPrimary() const;
    bool isSecondary() const;
    quint32 instanceId() const;
    qint64 primaryPid() const;
    bool sendMessage(const QByteArray& message, int timeout);

signals:
    void instanceStarted();
    void receivedMessage(quint32 instanceId, QByteArray message);

private:
    SingleApplicationPrivate* d;
};

#endif
