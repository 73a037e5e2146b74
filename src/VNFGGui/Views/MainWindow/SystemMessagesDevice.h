// The device of the process-wide system-message stream: a write-only
// QIODevice whose writes go into the main window's system-messages view.
#ifndef VNFGGUI_VIEWS_SYSTEMMESSAGESDEVICE_H
#define VNFGGUI_VIEWS_SYSTEMMESSAGESDEVICE_H

#include <QIODevice>
#include <QPointer>

class SystemMessagesWindow;

class SystemMessagesDevice : public QIODevice {
    Q_OBJECT

public:
    explicit SystemMessagesDevice(SystemMessagesWindow* window, QObject* parent = nullptr);
    ~SystemMessagesDevice() override;

    bool isSequential() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    // On the GUI thread the text goes into the window at once; other threads
    // hand a copy over to it through the window's event queue.
    qint64 writeData(const char* data, qint64 length) override;

private:
    QPointer<SystemMessagesWindow> m_window;
};

#endif
