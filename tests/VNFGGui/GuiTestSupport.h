#pragma once
// Helpers of the model tests: library settings, the capture of system
// messages and of error records, and waits on conditions.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QTest>
#include <QTimer>

#include <Poco/Channel.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "../VNLogger/VNLogCapture.h"
#include "GuiSettings.h"
#include "SystemMessage.h"
#include "VNLoggerChannel.h"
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

// Collects the error records (error, critical and fatal) that any logger of
// this process writes while it lives, on the thread that logs them, through
// the logging library's hook (as the program's logs pane takes them); the
// process's own channel comes back afterwards.
class ErrorRecords {
public:
    ErrorRecords() { Recorder().Start(); }
    ~ErrorRecords() { Recorder().Stop(); }
    ErrorRecords(const ErrorRecords&) = delete;
    ErrorRecords& operator=(const ErrorRecords&) = delete;

    std::vector<std::string> records() const { return Recorder().Records(); }
    // The records that contain `text`.
    std::vector<std::string> containing(const std::string& text) const {
        std::vector<std::string> found;
        for (const std::string& record : records())
            if (record.find(text) != std::string::npos) found.push_back(record);
        return found;
    }

private:
    class Hook : public VNLoggerHook {
    public:
        void Start() {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_records.clear();
            }
            VNInstallLoggerHook(this);
        }
        void Stop() {
            const int32_t channel = VNCurrentLoggerChannel();
            VNInstallLoggerHook(nullptr);
            if (channel >= 0) VNSwitchLoggerChannel(static_cast<VN_LOGGER_CHANNEL>(channel), false);
        }
        std::vector<std::string> Records() {
            std::lock_guard<std::mutex> lock(m_mutex);
            return m_records;
        }
        void Log(const std::string& record) override {
            // The priority stands in brackets after the time: "... [E]:thr...".
            for (const char* level : {" [E]:", " [C]:", " [F]:"}) {
                if (record.find(level) == std::string::npos) continue;
                std::lock_guard<std::mutex> lock(m_mutex);
                m_records.push_back(record);
                return;
            }
        }

    private:
        std::mutex m_mutex;
        std::vector<std::string> m_records;
    };
    // Lives as long as the process: a thread may still be handing it a
    // record when a test ends.
    static Hook& Recorder() {
        static Hook* hook = new Hook;
        return *hook;
    }
};

// The records of one named logger while it lives.
using LoggerTexts = VNTest::LoggerRecords;

// A quit the program asked for (its Exit, a tray shutdown) stays pending in
// Qt until the application's own loop runs: from then on every dialog's
// exec() and every event loop returns at once. Running that loop for one
// pass takes the request back, and handles whatever events are still queued.
inline void ClearPendingQuit() {
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

}  // namespace GuiTest
