#include "SystemMessage.h"

#include <QCoreApplication>
#include <QThread>
#include <QTime>

VNLOGGER_BIND_FILE();

namespace {

// Built right after this file's logger, when the library is loaded. The
// window decodes UTF-8, so the stream writes UTF-8 whatever the locale.
QTextStream& systemMessageStreamObject() {
    static QTextStream stream;
    return stream;
}
const bool systemMessageStreamBuilt = [] {
    systemMessageStreamObject().setCodec("UTF-8");
    return true;
}();

const char* systemMessageOpeningTag(int priority) {
    switch (priority) {
    case Poco::Message::PRIO_FATAL:
    case Poco::Message::PRIO_ERROR: return "<font color=Red>";
    case Poco::Message::PRIO_WARNING: return "<font color=Orange>";
    case Poco::Message::PRIO_INFORMATION:
    case Poco::Message::PRIO_DEBUG:
    case Poco::Message::PRIO_TRACE: return "<font color=Black>";
    default: return "";
    }
}

const char* systemMessageLevelTag(int priority) {
    switch (priority) {
    case Poco::Message::PRIO_FATAL: return "[FATAL!!!] ";
    case Poco::Message::PRIO_ERROR: return "[ERROR!!!] ";
    case Poco::Message::PRIO_WARNING: return "[WARNING] ";
    case Poco::Message::PRIO_DEBUG: return "[Debug] ";
    case Poco::Message::PRIO_TRACE: return "[Trace] ";
    default: return "";
    }
}

void systemMessageLog(Poco::Logger* logger, int priority, const char* function, const char* line) {
    switch (priority) {
    case Poco::Message::PRIO_FATAL: VNLOG_TO_PTR<Poco::Message::PRIO_FATAL>(logger, function, "%s", line); break;
    case Poco::Message::PRIO_ERROR: VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(logger, function, "%s", line); break;
    case Poco::Message::PRIO_WARNING: VNLOG_TO_PTR<Poco::Message::PRIO_WARNING>(logger, function, "%s", line); break;
    case Poco::Message::PRIO_INFORMATION:
        VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(logger, function, "%s", line);
        break;
    case Poco::Message::PRIO_DEBUG: VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(logger, function, "%s", line); break;
    case Poco::Message::PRIO_TRACE: VNLOG_TO_PTR<Poco::Message::PRIO_TRACE>(logger, function, "%s", line); break;
    default: break;  // critical and notice are not logged
    }
}

// One write and one flush per message, so that the stream's device receives
// each line whole. Without a device the line is dropped (it is in the log).
void systemMessagePublish(const QString& line) {
    QTextStream& stream = systemMessageStreamObject();
    if (!stream.device() && !stream.string()) return;
    stream << line;
    stream.flush();
}

}  // namespace

QTextStream* systemMessagesStream() {
    return &systemMessageStreamObject();
}

SystemMessageInstance::SystemMessageInstance(Poco::Logger* logger_, const char* function_,
                                             Poco::Message::Priority priority_)
    : stream(&text, QIODevice::ReadWrite), logger(logger_), function(function_), priority(priority_) {
    stream << systemMessageOpeningTag(priority) << QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz "))
           << systemMessageLevelTag(priority);
}

SystemMessageInstance::~SystemMessageInstance() {
    stream << "</font>";
    stream.flush();
    systemMessageLog(logger, priority, function, text.toUtf8().constData());
    if (!logger || logger->getLevel() < static_cast<int>(priority)) return;
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        const QString line = text;
        QMetaObject::invokeMethod(app, [line] { systemMessagePublish(line); }, Qt::QueuedConnection);
        return;
    }
    systemMessagePublish(text);
}
