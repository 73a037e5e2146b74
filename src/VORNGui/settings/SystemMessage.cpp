#include "SystemMessage.h"

#include <QCoreApplication>
#include <QRegularExpression>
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

// The character an HTML entity names; empty for one it does not know.
QString systemMessageEntity(const QString& name) {
    if (name == QLatin1String("lt")) return QStringLiteral("<");
    if (name == QLatin1String("gt")) return QStringLiteral(">");
    if (name == QLatin1String("amp")) return QStringLiteral("&");
    if (name == QLatin1String("quot")) return QStringLiteral("\"");
    if (name == QLatin1String("apos")) return QStringLiteral("'");
    if (name == QLatin1String("nbsp")) return QStringLiteral(" ");
    bool ok = false;
    const bool hex = name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive);
    const uint code = name.midRef(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
    if (!ok || code == 0 || code > 0x10FFFF) return QString();
    return QString::fromUcs4(&code, 1);
}

// The line as a reader of the log file wants it: the markup the messages
// pane renders (colour tags, line breaks, escaped characters) turned into
// the text it shows.
QString systemMessagePlainText(const QString& html) {
    static const QRegularExpression lineBreak(QStringLiteral("<br\\s*/?>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    static const QRegularExpression entity(QStringLiteral("&(#[xX][0-9A-Fa-f]+|#[0-9]+|lt|gt|amp|quot|apos|nbsp);"));
    QString plain = html;
    plain.replace(lineBreak, QStringLiteral("\n"));
    plain.remove(tag);
    // One pass, so that a decoded "&" never starts another entity.
    QString decoded;
    decoded.reserve(plain.size());
    int last = 0;
    for (QRegularExpressionMatchIterator it = entity.globalMatch(plain); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString character = systemMessageEntity(match.captured(1));
        decoded += plain.midRef(last, match.capturedStart() - last);
        decoded += character.isEmpty() ? match.captured(0) : character;
        last = match.capturedEnd();
    }
    decoded += plain.midRef(last);
    while (!decoded.isEmpty() && decoded.back().isSpace()) decoded.chop(1);
    return decoded;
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
    // The log file gets the text the pane shows, without its markup.
    if (VNLogEnabled(logger, priority))
        systemMessageLog(logger, priority, function, systemMessagePlainText(text).toUtf8().constData());
    if (!logger || logger->getLevel() < static_cast<int>(priority)) return;
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        const QString line = text;
        QMetaObject::invokeMethod(app, [line] { systemMessagePublish(line); }, Qt::QueuedConnection);
        return;
    }
    systemMessagePublish(text);
}
