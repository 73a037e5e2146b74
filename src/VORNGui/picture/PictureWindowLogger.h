// The picture windows' logger, shared by every file of the window, and their
// system messages. The logger runs at the level of "LogLevel.PictureWindow".
#ifndef VORNGUI_PICTURE_PICTUREWINDOWLOGGER_H
#define VORNGUI_PICTURE_PICTUREWINDOWLOGGER_H

#include <QString>

#include "VNLogger.h"

VNPocoLogger* pictureWindowLogger();
void pictureWindowMessage(const char* function, Poco::Message::Priority priority, const QString& text);

#endif
