// Start-up of the desktop program: the command line, the three modes, the
// application identity, the GUI settings stores published on the application
// object, the logging and settings hooks, and the Qt message handler.
#ifndef ZANDREL_STARTUP_H
#define ZANDREL_STARTUP_H

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QtGlobal>

#include <string>
#include <vector>

#include "VNSettings.h"

// Process-wide values that main sets once: the daemon option (service-control
// mode), the cameracontrol option (camera-control mode) and the base added to
// camera indices in the texts the windows show.
extern bool serviceControllerMode;
extern bool cameraControlMode;
extern int cameraNumberBase;

// The command-line parser and its options, process-wide so that the main
// window can read option values after main has parsed them.
struct ZandrelCommandLine {
    QCommandLineParser parser;
    QCommandLineOption daemon;
    QCommandLineOption fullscreen;
    QCommandLineOption cameraControl;
    QCommandLineOption device;
    QCommandLineOption script;
    QCommandLineOption guiScript;
    ZandrelCommandLine();
};
ZandrelCommandLine& zandrelCommandLine();

// The application identity, set on QCoreApplication before the application
// object exists.
void SetZandrelIdentity();

// The hook records as built for a given command line (the hooks build them
// from the process's own).
VNLoggerMainModuleSettings BuildLoggerMainModuleSettings(const std::vector<std::string>& commandLine);
VNMetaSettings BuildMetaSettings(const std::vector<std::string>& commandLine);

// The settings stores' organisation name: "VORN Instruments", the value of
// VORN_SETTINGS_PATH_SUFFIX, and " (Service Controller)" in service-control
// mode.
QString SettingsOrganisation(bool serviceMode);

// Routes Qt's messages to the log ("Zandrel", function "qMessageHandler").
void qMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

// Logs Qt's paths at debug level.
void PrintQtPaths(const char* title);

// The style sheet every mode sets on the application.
QString ApplicationStyleSheet();

// The whole program: returns its exit code.
int ZandrelMain(int argc, char** argv);

extern "C" {
VNLoggerMainModuleSettings* GetVNLoggerMainModuleSettings();
VNMetaSettings* GetVNMetaSettings();
}

#endif
