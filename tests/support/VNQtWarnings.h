#pragma once

// The Qt warnings that fail the running test in the widget and program test
// mains: a connection that was not made (a signal or slot that does not
// exist, a slot named for auto-connection that matches no signal) and a
// widget, timer or object reached from a thread other than its own.

#include <QString>

namespace VNTest {

// "connection" or "thread" for a warning that fails the test; null otherwise.
inline const char* FailingQtWarningKind(const QString& message) {
    static const char* const kConnection[] = {"QObject::connect", "No such signal", "No such slot",
                                              "QMetaObject::connectSlotsByName: No matching signal"};
    static const char* const kThread[] = {"Timers cannot be started from another thread",
                                          "Timers cannot be stopped from another thread",
                                          "Cannot send events to objects owned by a different thread"};
    for (const char* text : kConnection)
        if (message.contains(QLatin1String(text))) return "connection";
    for (const char* text : kThread)
        if (message.contains(QLatin1String(text))) return "thread";
    return nullptr;
}

}  // namespace VNTest
