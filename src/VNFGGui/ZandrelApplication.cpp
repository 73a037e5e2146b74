/*
 * Passes the arguments on to QApplication and writes two log records: one on destruction and one
 * for each text given to logString.
 */
#include "ZandrelApplication.h"

#include "VNLogger.h"

static VNPocoLogger* zandrelApplicationLogger = InitLogger(nullptr, "ZandrelApplication", VNLOG_LEVEL_INHERIT);

// QApplication keeps the reference to argc, so argc and argv must outlive this object.
ZandrelApplication::ZandrelApplication(int& argc, char** argv) : QApplication(argc, argv) {}

ZandrelApplication::~ZandrelApplication() {
    VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(zandrelApplicationLogger, "~ZandrelApplication", "[14]: .");
}

void ZandrelApplication::logString(QString text) {
    // The text goes in as an argument, so a percent sign in it is not read as a format. The UTF-8
    // temporary lives until the call ends.
    VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(zandrelApplicationLogger, "logString", "[34]: script message: %s",
                                                  text.toUtf8().constData());
}
