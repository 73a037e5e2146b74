// A receiver of every formatted log record, installed by a program with
// VNInstallLoggerHook (the GUI program shows the records in its log pane).
#ifndef VNLOGGER_VNLOGGERHOOK_H
#define VNLOGGER_VNLOGGERHOOK_H

#include <string>

class VNLoggerHook {
public:
    virtual void Log(const std::string& formattedRecord) = 0;
    virtual ~VNLoggerHook() = default;
};

#endif
