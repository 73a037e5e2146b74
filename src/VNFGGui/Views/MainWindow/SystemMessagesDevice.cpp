/*
 * Carries text written to a QIODevice into a text window, at once on the window's own thread and
 * as a queued copy from another thread.
 */
#include "SystemMessagesDevice.h"

#include <QThread>

#include "SystemMessagesWindow.h"

SystemMessagesDevice::SystemMessagesDevice(SystemMessagesWindow* window, QObject* parent)
    : QIODevice(parent), m_window(window) {}

SystemMessagesDevice::~SystemMessagesDevice() = default;

bool SystemMessagesDevice::isSequential() const {
    return true;
}

qint64 SystemMessagesDevice::readData(char*, qint64) {
    return 0;
}

qint64 SystemMessagesDevice::writeData(const char* data, qint64 length) {
    SystemMessagesWindow* window = m_window.data();
    // With the window gone the text is dropped but counted as written, so the stream sees no
    // error.
    if (!window) return length;
    if (QThread::currentThread() == window->thread()) return window->writeData(data, length);
    // The queued call runs after this function has returned, when the caller's buffer may be gone.
    const QByteArray copy(data, static_cast<int>(length));
    QPointer<SystemMessagesWindow> target = m_window;
    QMetaObject::invokeMethod(
        window,
        [target, copy] {
            if (target) target->writeData(copy.constData(), copy.size());
        },
        Qt::QueuedConnection);
    // Reports the full length although the text is still waiting in the queue.
    return length;
}
