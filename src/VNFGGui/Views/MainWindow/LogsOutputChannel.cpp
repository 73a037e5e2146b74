#include "LogsOutputChannel.h"

#include <QTextCursor>
#include <QTextDocument>

#include <mutex>

#include "VNLogger.h"
#include "VNLoggerChannel.h"

// The main window's one logger: "LogLevel.MainWindow" governs all its records.
static VNPocoLogger* logsOutputChannelLogger = InitLogger(nullptr, "MainWindow", VNLOG_LEVEL_INHERIT);

namespace {

// The hook the logging library holds for the life of the process: it passes
// records on to the installed channel under a lock, so that uninstalling
// waits out a record being handed over and the channel can then go.
class LogsHookRelay : public VNLoggerHook {
public:
    void Set(LogsOutputChannel* channel) {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_channel = channel;
    }
    void Log(const std::string& formattedRecord) override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (m_channel) m_channel->Log(formattedRecord);
    }

private:
    std::recursive_mutex m_mutex;  // a record logged while handing one over
    LogsOutputChannel* m_channel = nullptr;
};

LogsHookRelay& logsHookRelay() {
    static LogsHookRelay* relay = new LogsHookRelay;  // outlives every logging thread
    return *relay;
}

}  // namespace

LogsOutputChannel::LogsOutputChannel(QTextDocument* document) : m_document(document) {
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(logsOutputChannelLogger, "LogsOutputChannel", "[4544]: %p",
                                            static_cast<void*>(this));
    connect(this, &LogsOutputChannel::messageArrived, this, &LogsOutputChannel::on_messageArrived);
}

LogsOutputChannel::~LogsOutputChannel() {
    if (m_installed) Install(false);
}

void LogsOutputChannel::Install(bool install) {
    m_installed = install;
    if (install) {
        logsHookRelay().Set(this);
        VNInstallLoggerHook(&logsHookRelay());
    } else {
        VNInstallLoggerHook(nullptr);
        logsHookRelay().Set(nullptr);
    }
}

void LogsOutputChannel::Log(const std::string& formattedRecord) {
    emit messageArrived(QString::fromLatin1(formattedRecord.data(), static_cast<int>(formattedRecord.size())));
}

void LogsOutputChannel::on_messageArrived(QString text) {
    if (!m_document) return;
    QTextCursor cursor(m_document);
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    cursor.insertBlock();
    // A record is text: markup in it is shown, not interpreted.
    cursor.insertText(text);
    cursor.endEditBlock();
}
