// System messages: the short, user-visible reports of the GUI. A message is
// one coloured, time-stamped HTML line, logged through the issuing file's
// logger and, when that logger's level admits it, written and flushed to the
// process-wide system-message stream, whose device the GUI program points at
// its system-messages window. The usual form is a temporary:
//     SystemMessageInstance(VNLOG_FILE_LOGGER, __FUNCTION__, Poco::Message::PRIO_WARNING).stream
//         << "Nothing selected";
// A message issued on another thread than the GUI thread reaches the stream
// through a queued call on the application object, in issue order.
#ifndef VORNGUI_SETTINGS_SYSTEMMESSAGE_H
#define VORNGUI_SETTINGS_SYSTEMMESSAGE_H

#include <QString>
#include <QTextStream>

#include "VNLogger.h"

class SystemMessageInstance {
public:
    SystemMessageInstance(Poco::Logger* logger, const char* function, Poco::Message::Priority priority);
    ~SystemMessageInstance();
    SystemMessageInstance(const SystemMessageInstance&) = delete;
    SystemMessageInstance& operator=(const SystemMessageInstance&) = delete;

    QString text;        // the HTML line being built
    QTextStream stream;  // writes into text: the issuer writes the body here
    Poco::Logger* logger;
    const char* function;
    Poco::Message::Priority priority;
};

// The process-wide system-message stream: the same object on every call.
QTextStream* systemMessagesStream();

#endif
