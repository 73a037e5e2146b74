#pragma once
// Helpers of the model tests: library settings, the capture of system
// messages and waits on conditions.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>

#include "GuiSettings.h"
#include "SystemMessage.h"
#include "VNSettings.h"

namespace GuiTest {

inline void SetConf(const char* key, uint32_t value) {
    VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, key, value, nullptr);
}
inline void SetDebug(const char* key, uint32_t value) {
    VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG, key, value, nullptr);
}
inline void SetAlpha(const char* key, uint32_t value) {
    VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_ALPHA, key, value, nullptr);
}
inline void SetConfText(const char* key, const std::string& value) {
    VNSettings::Set<VORN::kcstring>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, key,
                                    VORN::kcstring(value.c_str()), nullptr);
}

// Runs the event loop until the condition holds or the time is up.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(1);
    }
    return true;
}

// Collects the system messages written while it lives.
class SystemMessages {
public:
    SystemMessages() {
        m_buffer.open(QIODevice::ReadWrite);
        systemMessagesStream()->setDevice(&m_buffer);
    }
    ~SystemMessages() { systemMessagesStream()->setDevice(nullptr); }
    QString text() {
        QCoreApplication::processEvents();
        return QString::fromUtf8(m_buffer.data());
    }
    int count(const QString& part) { return text().count(part); }
    void clear() {
        QCoreApplication::processEvents();
        m_buffer.buffer().clear();
        m_buffer.seek(0);
    }

private:
    QBuffer m_buffer;
};

// A quit the program asked for (its Exit, a tray shutdown) stays pending in
// Qt until the application's own loop runs: from then on every dialog's
// exec() and every event loop returns at once. Running that loop for one
// pass takes the request back, and handles whatever events are still queued.
inline void ClearPendingQuit() {
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

}  // namespace GuiTest
