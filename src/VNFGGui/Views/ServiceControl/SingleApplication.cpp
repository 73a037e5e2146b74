/*
 * Lets a process go on only as the primary or a permitted secondary instance, and otherwise ends
 * it inside the constructor. The constructor relays the guard's signals, then Start() decides the
 * outcome. After that the methods forward to the guard held in d.
 */
#include "SingleApplication.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "SingleApplicationPrivate.h"
#include "VNLogger.h"

static VNPocoLogger* singleApplicationObjectLogger = InitLogger(nullptr, "SingleApplication", VNLOG_LEVEL_INHERIT);

SingleApplication::SingleApplication(int& argc, char** argv, bool allowSecondary, int options, int timeout)
    : ZandrelApplication(argc, argv), d(new SingleApplicationPrivate(options)) {
    VNLoggerScopeHandler<char> scope(singleApplicationObjectLogger, "[46]", "SingleApplication",
                                     Poco::Message::PRIO_INFORMATION, "threadID: %lX",
                                     static_cast<unsigned long>(syscall(SYS_gettid)));
    // Connected before Start(), which already opens the primary's server, so that no later start
    // or message goes unrelayed.
    connect(d, &SingleApplicationPrivate::instanceStarted, this, &SingleApplication::instanceStarted);
    connect(d, &SingleApplicationPrivate::receivedMessage, this, &SingleApplication::receivedMessage);
    switch (d->Start(SingleApplicationPrivate::genBlockServerName(options), allowSecondary, timeout)) {
    case SingleApplicationPrivate::Outcome::Primary:
        std::snprintf(scope.message, sizeof scope.message, "start primary passed");
        return;
    case SingleApplicationPrivate::Outcome::Secondary:
        std::snprintf(scope.message, sizeof scope.message, "allowSecondary");
        return;
    case SingleApplicationPrivate::Outcome::Refused:
        // The message handler writes only to the log: the user at the
        // terminal learns here why this start ends.
        std::fprintf(stderr, "Zandrel: service control already runs for this user (process %lld); it was asked to "
                     "show its window.\n", static_cast<long long>(d->primaryPid()));
        // std::exit() does not run this object's destructor, so the guard is deleted by hand to
        // close its socket, mapping and descriptors, after its pid was read.
        delete d;
        d = nullptr;
        std::exit(0);
    case SingleApplicationPrivate::Outcome::Failed:
        std::fprintf(stderr, "Zandrel: cannot start service control: %s\n", qPrintable(d->failureText()));
        delete d;
        d = nullptr;
        std::exit(1);
    }
}

SingleApplication::~SingleApplication() { delete d; }

bool SingleApplication::isPrimary() const { return d->isPrimary(); }

// Refused and failed starts never leave the constructor, so not being primary means secondary
// here.
bool SingleApplication::isSecondary() const { return !d->isPrimary(); }

quint32 SingleApplication::instanceId() const { return d->instanceId(); }

// Takes the block's lock, so it can wait about 5 s; -1 when the lock stays taken.
qint64 SingleApplication::primaryPid() const { return d->primaryPid(); }

bool SingleApplication::sendMessage(const QByteArray& message, int timeout) { return d->sendMessage(message, timeout); }
