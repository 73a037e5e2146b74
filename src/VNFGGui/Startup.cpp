/*
 * Takes the program from its load-time hooks to the running main window. The logger's and the
 * settings library's records are built from the command line in /proc, because they can be needed
 * before main has its arguments. ZandrelMain then keeps a fixed order: message handler and
 * identity, options, IPC folder, application object, settings stores, window, event loop. The
 * stores are published as pointers in properties of the application object while local variables
 * of ZandrelMain own them, so they must outlive the window.
 */
#include "Startup.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QMap>
#include <QSettings>
#include <QStringList>
#include <QThread>

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "GuiSettings.h"
#include "MainWindow.h"
#include "ProcessCommandLine.h"
#include "SingleApplication.h"
#include "VNIPCEndpoint.h"
#include "VNLogger.h"
#include "VNMakeFolders.h"
#include "ZandrelApplication.h"

// The start-up's logger is named "Zandrel" (from "Zandrel.main").
static VNPocoLogger* startupLogger = InitLogger(nullptr, "Zandrel.main", VNLOG_LEVEL_INHERIT);

// ZandrelMain sets the two modes after the options have been accepted. Load-time code sees only
// these defaults, which is why the hooks below ask ProcessStartedAsServiceController instead.
bool serviceControllerMode = false;
bool cameraControlMode = false;
int cameraNumberBase = 0;

namespace {

// These texts are more than labels: the organisation and application names form the paths of the
// settings stores, and genBlockServerName hashes the application's identity. Changing one can lead
// the program to other stores or to a separate instance guard.
const char* const kOrganisation = "VORN Instruments";
const char* const kApplication = "Zandrel";
const char* const kOrganisationDomain = "vorn-instruments.com";
const char* const kApplicationVersion = "6.3.6 (Rev. 9400)";
// The leading blank belongs to the suffix, which is appended directly to the organisation's name.
const char* const kServiceControllerSuffix = " (Service Controller)";

// The kernel's thread id, as the log records show it.
unsigned long startupThreadId() { return static_cast<unsigned long>(syscall(SYS_gettid)); }

// The folders of the GUI's settings stores get the mode of the settings
// library's folders, writable by their user alone whatever the umask: Qt
// would make them with the umask's mode at its first save.
constexpr mode_t kStoreFolderMode = 0755;

// Makes the parent folder of the store's file: for a file ".../VORN
// Instruments/internal/Zandrel.conf" that is ".../VORN Instruments/internal". A failure is only
// logged and the start-up goes on.
void MakeStoreFolder(const QSettings& store) {
    const QString folder = QFileInfo(store.fileName()).absolutePath();
    if (!VORN::MakeFolders(QFile::encodeName(folder).toStdString(), kStoreFolderMode))
        VNLOG_TO_PTR<Poco::Message::PRIO_WARNING>(startupLogger, "main", "[572]: cannot create %s",
                                                  folder.toUtf8().constData());
}

// Log levels of Qt's message types.
int startupPriorityOf(QtMsgType type) {
    // QtInfoMsg has no case of its own and takes the default, information.
    switch (type) {
    case QtDebugMsg: return Poco::Message::PRIO_DEBUG;
    case QtWarningMsg: return Poco::Message::PRIO_WARNING;
    case QtCriticalMsg: return Poco::Message::PRIO_ERROR;
    case QtFatalMsg: return Poco::Message::PRIO_FATAL;
    default: return Poco::Message::PRIO_INFORMATION;
    }
}

}  // namespace

namespace {

// The options as a user reads them (the parser's own help text needs the
// application object, which does not exist yet).
QString startupOptionsText(const ZandrelCommandLine& options) {
    // Builds the text from the option objects themselves, so names and descriptions cannot differ
    // from what the parser accepts.
    QString text = QStringLiteral("Usage: Zandrel [options]\n%1\n\nOptions:\n").arg(kOrganisation);
    auto add = [&text](const QStringList& names, const QString& valueName, const QString& description) {
        QStringList forms;
        // One-letter names get one dash and longer ones two: "d" and "daemon" become "-d,
        // --daemon". An option with a value adds its name, as in "--device <device>".
        for (const QString& name : names) forms << (name.size() == 1 ? "-" : "--") + name;
        QString left = forms.join(QStringLiteral(", "));
        if (!valueName.isEmpty()) left += QStringLiteral(" <%1>").arg(valueName);
        // The negative width aligns left and fills up to 28 characters: "-d, --daemon" has 12 and
        // gets 16 blanks. A longer form is not cut, it only pushes its description to the right.
        text += QStringLiteral("  %1  %2\n").arg(left, -28).arg(description);
    };
    // The parser adds its version option by itself, so there is no option object to take this line
    // from.
    add({"v", "version"}, QString(), QStringLiteral("Displays version information."));
    // ZandrelMain registers the same list with the parser; a new option has to be added in both
    // places to be accepted and shown.
    for (const QCommandLineOption* option : {&options.daemon, &options.fullscreen, &options.cameraControl,
                                             &options.device, &options.script, &options.guiScript})
        add(option->names(), option->valueName(), option->description());
    return text;
}

}  // namespace

// The last three options name a value and so expect one on the command line; the first three are
// plain switches. No application object is needed to build them.
ZandrelCommandLine::ZandrelCommandLine()
    : daemon(QStringList{"d", "daemon"},
             "Start application as GUI for service/daemon (all other parameters ignored)."),
      fullscreen(QStringList{"f", "fullscreen"}, "Start application in full screen mode."),
      cameraControl(QStringList{"c", "cameracontrol"}, "Start application in camera control (no DMA) mode."),
      device(QStringList{"device"}, "Specify device to open after start.", "device"),
      script(QStringList{"s", "script"}, "Specify script to run after start - experimental feature!!!.", "script"),
      guiScript(QStringList{"g", "guiscript"},
                "Specify script to run by GUI after it initializes - experimental feature!!!.", "guiscript") {}

// A static inside the function is built at the first call, so the options exist whichever static
// initialiser asks first. Parser and options are one shared object for the whole process.
ZandrelCommandLine& zandrelCommandLine() {
    static ZandrelCommandLine commandLine;
    return commandLine;
}
// Built at load time like every other static of the program.
static ZandrelCommandLine& startupCommandLineAtLoad = zandrelCommandLine();

// These static setters work without an application object. They must run before the parser handles
// the version option, which prints the application's version, and before the instance guard's name
// is made.
void SetZandrelIdentity() {
    QCoreApplication::setOrganizationName(kOrganisation);
    QCoreApplication::setApplicationName(kApplication);
    QCoreApplication::setOrganizationDomain(kOrganisationDomain);
    QCoreApplication::setApplicationVersion(kApplicationVersion);
}

// The short name is set only when "-d" is the first argument and is null otherwise. It points to a
// string literal, so it stays valid when the record is returned and kept.
VNLoggerMainModuleSettings BuildLoggerMainModuleSettings(const std::vector<std::string>& commandLine) {
    VNLoggerMainModuleSettings record;
    record.validFields = 3;
    record.defaultChannel = -1;
    record.defaultArchivePolicy = -1;
    record.shortName = ProcessStartedAsServiceController(commandLine) ? "ServiceController" : nullptr;
    return record;
}

// A normal start gets only the kind and the root key. As service controller the record also gets
// its own folder suffix and two overridden settings. An empty command line, as when /proc cannot
// be read, counts as a normal start.
VNMetaSettings BuildMetaSettings(const std::vector<std::string>& commandLine) {
    VNMetaSettings record;
    record.kind = 1;
    record.rootKey = 0x80000001;
    if (!ProcessStartedAsServiceController(commandLine)) return record;
    // The same suffix that SettingsOrganisation appends for the Qt stores in service mode; change
    // it through the shared constant to keep the two in step.
    record.folderSuffix = kServiceControllerSuffix;

    VNSettings::FullKey pocxpAuto;
    pocxpAuto.scope = VNSettings::SCOPE_GLOBAL;
    pocxpAuto.type = VNSettings::FT_DEBUG;
    pocxpAuto.valueType = VNSettings::VT_UINT32;
    pocxpAuto.name = "MonitorSystemState.CheckPoCXPAuto";
    pocxpAuto.description =
        "Monitor 'PoCXPAuto state' causes frequent IPCs, default ON only for Service Controller, use for debug only";
    // Override values are given as text although the key declares a 32-bit integer.
    record.overrides[pocxpAuto] = VNSettings::ValuePair("1", "1");

    VNSettings::FullKey linkState;
    linkState.scope = VNSettings::SCOPE_GLOBAL;
    linkState.type = VNSettings::FT_CONF;
    linkState.valueType = VNSettings::VT_UINT32;
    linkState.name = "MonitorSystemState.LinkStateAndLedUpdate";
    // Replaces the link-state setting in the service controller's record only; a normal start
    // returned above without it.
    record.overrides[linkState] = VNSettings::ValuePair("0", "0");
    return record;
}

// C linkage keeps the name unmangled, so the function can be found under this plain name. The
// static record is built at the first call, and later calls return the same address.
extern "C" VNLoggerMainModuleSettings* GetVNLoggerMainModuleSettings() {
    static VNLoggerMainModuleSettings record = BuildLoggerMainModuleSettings(GetProcessCommandLine());
    return &record;
}

// Works like the logger's hook: one record, built at the first call from the command line in
// /proc, and no use of the parsed options, which may not exist yet.
extern "C" VNMetaSettings* GetVNMetaSettings() {
    static VNMetaSettings record = BuildMetaSettings(GetProcessCommandLine());
    return &record;
}

// The environment's suffix comes before the service's: with "_test" in service mode the result is
// "VORN Instruments_test (Service Controller)". An unset variable adds nothing.
QString SettingsOrganisation(bool serviceMode) {
    QString organisation = QString::fromLatin1(kOrganisation) + QString::fromLocal8Bit(qgetenv("VORN_SETTINGS_PATH_SUFFIX"));
    if (serviceMode) organisation += QString::fromLatin1(kServiceControllerSuffix);
    return organisation;
}

// One record of a Qt message at priority P.
#define ZANDREL_QT_MESSAGE_RECORD(P)                                                                                \
    VNLOG_TO_PTR<P>(startupLogger, "qMessageHandler", "[112]: File '%s'[%d] %s()[%s]: %s", context.file, context.line, \
                    function, category, text.constData())

// Sends Qt's messages to the start-up logger. Messages without a source file are dropped; Qt
// leaves the file null in release builds that do not define QT_MESSAGELOGCONTEXT. After a fatal
// message Qt ends the process once this function returns.
void qMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (context.file == nullptr) return;
    const QByteArray text = message.toUtf8();
    // Function and category can be null, which the "%s" of the record's format must not be given.
    const char* function = context.function ? context.function : "";
    const char* category = context.category ? context.category : "";
    // The priority is a template argument and has to be a constant at compile time, hence one case
    // per level instead of passing the computed value.
    switch (startupPriorityOf(type)) {
    case Poco::Message::PRIO_DEBUG: ZANDREL_QT_MESSAGE_RECORD(Poco::Message::PRIO_DEBUG); break;
    case Poco::Message::PRIO_WARNING: ZANDREL_QT_MESSAGE_RECORD(Poco::Message::PRIO_WARNING); break;
    case Poco::Message::PRIO_ERROR: ZANDREL_QT_MESSAGE_RECORD(Poco::Message::PRIO_ERROR); break;
    case Poco::Message::PRIO_FATAL: ZANDREL_QT_MESSAGE_RECORD(Poco::Message::PRIO_FATAL); break;
    default: ZANDREL_QT_MESSAGE_RECORD(Poco::Message::PRIO_INFORMATION); break;
    }
}

#undef ZANDREL_QT_MESSAGE_RECORD

// Needs the application object: without one, applicationDirPath warns and gives an empty path. The
// title marks the begin and end records, so that several dumps in one log can be told apart.
void PrintQtPaths(const char* title) {
    const char* fn = "PrintQtPaths";
// A macro local to this function, undefined at its end. The converted text is a temporary that
// lives until the end of the logging statement, long enough for the pointer passed on.
#define log(format, value) \
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(startupLogger, fn, format, QString(value).toUtf8().constData())
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(startupLogger, fn, "[292]: ------------ QtPaths '%s' BEGIN ------------------",
                                            title);
    log("[293]: applicationDirPath(): '%s'", QCoreApplication::applicationDirPath());
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(startupLogger, fn, "[294]: libraryPaths() begin:");
    for (const QString& path : QCoreApplication::libraryPaths()) log("[297]: '%s'", path);
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(startupLogger, fn, "[299]: libraryPaths() end.");
    log("[301]: location(QLibraryInfo::PrefixPath):             '%s'", QLibraryInfo::location(QLibraryInfo::PrefixPath));
    log("[302]: location(QLibraryInfo::LibrariesPath):          '%s'", QLibraryInfo::location(QLibraryInfo::LibrariesPath));
    log("[303]: location(QLibraryInfo::LibraryExecutablesPath): '%s'",
        QLibraryInfo::location(QLibraryInfo::LibraryExecutablesPath));
    log("[304]: location(QLibraryInfo::BinariesPath):           '%s'", QLibraryInfo::location(QLibraryInfo::BinariesPath));
    log("[305]: location(QLibraryInfo::PluginsPath):            '%s'", QLibraryInfo::location(QLibraryInfo::PluginsPath));
    log("[306]: location(QLibraryInfo::ImportsPath):            '%s'", QLibraryInfo::location(QLibraryInfo::ImportsPath));
    log("[307]: location(QLibraryInfo::Qml2ImportsPath):        '%s'", QLibraryInfo::location(QLibraryInfo::Qml2ImportsPath));
    log("[308]: location(QLibraryInfo::ArchDataPath):           '%s'", QLibraryInfo::location(QLibraryInfo::ArchDataPath));
    log("[309]: location(QLibraryInfo::DataPath):               '%s'", QLibraryInfo::location(QLibraryInfo::DataPath));
    log("[310]: location(QLibraryInfo::TranslationsPath):       '%s'", QLibraryInfo::location(QLibraryInfo::TranslationsPath));
    log("[311]: location(QLibraryInfo::SettingsPath):           '%s'", QLibraryInfo::location(QLibraryInfo::SettingsPath));
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(startupLogger, fn, "[312]: ------------ QtPaths '%s'  END  ------------------",
                                            title);
#undef log
}

QString ApplicationStyleSheet() {
    // Status-bar items without a frame. The rule carries no trailing ";":
    // Qt refuses a whole sheet with one, and the frames stay.
    return QStringLiteral("QStatusBar::item { border: 0px solid black }");
}

// Returns 1 when the options or the IPC folder are refused, otherwise the event loop's result. The
// version option ends the process inside the parser instead of returning.
int ZandrelMain(int argc, char** argv) {
    VNSettings::EndStartupBatch();
    VNLoggerScopeHandler<char> scope(startupLogger, "[330]", "main", Poco::Message::PRIO_INFORMATION, "threadID: %lX",
                                     startupThreadId());
    const int pid = static_cast<int>(getpid());

    // This list is for the log; the parser below works on argv.
    const std::vector<std::string>& commandLine = GetProcessCommandLine();
    VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(startupLogger, "main", "[339]: Found %d params",
                                                  static_cast<int>(commandLine.size()));
    for (const std::string& argument : commandLine)
        VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(startupLogger, "main", "[342]: '%s'", argument.c_str());
    const char* libraryPath = std::getenv("LD_LIBRARY_PATH");
    VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(startupLogger, "main",
                                                  "[348]: Process ID: %d, bLD_LIBRARY_PATH_OK: '%s'.", pid,
                                                  libraryPath && *libraryPath ? "Yes" : "No");

    const QByteArray sampleData = qgetenv("VORN_ZANDREL_SAMPLE_DATA");
    // Relative paths used from here on are resolved against this folder.
    if (!sampleData.isEmpty()) QDir::setCurrent(QString::fromLocal8Bit(sampleData));

    // Installed before the parser runs, so that a refusal of the options already reaches the log.
    qInstallMessageHandler(qMessageHandler);
    SetZandrelIdentity();

    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(startupLogger, "main", "[458]: .");
    ZandrelCommandLine& options = zandrelCommandLine();
    QCommandLineParser& parser = options.parser;
    parser.setApplicationDescription(kOrganisation);
    parser.addVersionOption();
    for (const QCommandLineOption* option : {&options.daemon, &options.fullscreen, &options.cameraControl,
                                             &options.device, &options.script, &options.guiScript})
        parser.addOption(*option);

    // Collected from argv by hand because QCoreApplication::arguments() needs the application
    // object, which is created only after the options have chosen its class.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLatin1(argv[i]);
    // parse only reports an error, whereas process would print it and end the process itself; this
    // way the reason is logged and the options text is shown first.
    if (!parser.parse(arguments)) {
        qCritical("%s", qPrintable("Malformed command line or unknown argument(s) passed: " + parser.errorText()));
        // The message handler writes only to the log: the user at the terminal
        // learns the reason and the options here.
        std::fprintf(stderr, "%s\n\n%s", qPrintable(parser.errorText()), qPrintable(startupOptionsText(options)));
        return 1;
    }
    parser.process(arguments);  // the version option prints and ends the process here
    // The program's endpoints (its tray, the service's) live in the IPC
    // folder: one too long for them is refused before anything is made.
    const std::string ipcRefusal = VNIPC::IpcFolderRefusal();
    if (!ipcRefusal.empty()) {
        qCritical("%s", ipcRefusal.c_str());
        std::fprintf(stderr, "Zandrel: %s\n", ipcRefusal.c_str());
        return 1;
    }
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(startupLogger, "main", "[495]: .");
    // The modes must be set before the code below, which chooses the application class, style,
    // settings folder and window modes by them.
    serviceControllerMode = parser.isSet(options.daemon);
    cameraControlMode = parser.isSet(options.cameraControl);
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(startupLogger, "main", "[500]: .");

    // The application object stays until the process ends. In service-control
    // mode a second instance hands over to the first and ends in here.
    ZandrelApplication* application = nullptr;
    // Stays null in a normal start and is tested for that further down. In service-control mode it
    // points to the same object as application.
    SingleApplication* single = nullptr;
    if (serviceControllerMode) {
        VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(startupLogger, "main", "[508]: .");
        single = new SingleApplication(argc, argv, false, SingleApplication::SecondaryNotification, 1000);
        application = single;
        application->setWindowIcon(QIcon(":/logo/icons/vorn_logo.png"));
    } else {
        VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(startupLogger, "main", "[525]: .");
        application = new ZandrelApplication(argc, argv);
    }
    VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(startupLogger, "main", "[528]: ZandrelApplication constructed.");
    PrintQtPaths("Application constructed");

    if (serviceControllerMode) QApplication::setStyle("fusion");
    application->setStyleSheet(ApplicationStyleSheet());

    // In service-control mode the name carries the suffix, so the service controller and the
    // normal program keep separate stores.
    const QString organisation = SettingsOrganisation(serviceControllerMode);
    auto internalStore = std::make_unique<QSettings>(organisation, QStringLiteral("internal/Zandrel"));
    auto userStore = std::make_unique<QSettings>(organisation, QStringLiteral("public/Zandrel"));
    MakeStoreFolder(*internalStore);
    MakeStoreFolder(*userStore);
    auto nonDefault = std::make_unique<NonDefaultSettingsMap>();
    // The properties hold plain addresses as integers: a reader has to cast back to exactly the
    // type stored here and must not delete the object, which the unique_ptr owns.
    application->setProperty("pVORNSettings", static_cast<qlonglong>(reinterpret_cast<quintptr>(internalStore.get())));
    application->setProperty("pUserSettings", static_cast<qlonglong>(reinterpret_cast<quintptr>(userStore.get())));
    application->setProperty("pNonDefaultSettingsMap",
                             static_cast<qlonglong>(reinterpret_cast<quintptr>(nonDefault.get())));

    int storage = InitSetting<int>(SettingConf, QStringLiteral(".__SETTINGS__STORAGE__"), -1);
    VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(startupLogger, "main", "[583]: Settings storage (for Zandrel): %d %s",
                                                  storage, storage == -1 ? ", we'll use inherited value:" : "");
    // -1 means that Zandrel has no choice of its own, and the global value decides. With an own
    // value of -1 and an inherited 1, storage becomes 1 and the INI store is published below.
    if (storage == -1) {
        unsigned int inherited = 0;
        VNSettings::Get<unsigned int>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, ".__SETTINGS__STORAGE__",
                                      inherited, 0, true, nullptr);
        storage = static_cast<int>(inherited);
        VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(startupLogger, "main", "[589]: Settings storage (inherited): %d",
                                                      storage);
    }
    // Created whatever the storage value is, but other code finds it through "pSettings" only when
    // the value is 1. Its file is Zandrel.ini in the organisation's folder.
    auto iniStore = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, organisation,
                                                QString::fromLatin1(kApplication));
    MakeStoreFolder(*iniStore);
    if (storage == 1)
        application->setProperty("pSettings", static_cast<qlonglong>(reinterpret_cast<quintptr>(iniStore.get())));

    cameraNumberBase = 0;

    // The number is a QThread::Priority, and the default 3 is NormalPriority. Under Linux's usual
    // scheduling policy Qt's thread priorities have no effect.
    const int priority = InitSetting<int>(SettingDebug, QStringLiteral("ThreadPriorityMain"), 3);
    QThread::currentThread()->setPriority(static_cast<QThread::Priority>(priority));
    VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(startupLogger, "main",
                                                  "[707]: Main application thread priority is set to %d", priority);

    MainWindowModes modes;
    modes.serviceControl = serviceControllerMode;
    modes.cameraControl = cameraControlMode;
    modes.fullScreen = parser.isSet(options.fullscreen);
    auto window = std::make_unique<MainWindow>(modes);
    if (single) {
        MainWindow* shown = window.get();
        // A later start brings the existing window to the front. The window is the connection's
        // context object, so the connection ends with it and the captured pointer is not used
        // after its destruction.
        QObject::connect(
            single, &SingleApplication::instanceStarted, shown,
            [shown] {
                shown->show();
                shown->raise();
                shown->activateWindow();
            },
            Qt::DirectConnection);
        // Only the primary has the server through which later instances report. Slots run in the
        // order they were connected, so the window is already shown when
        // MainWindow::instanceStarted runs.
        if (single->isPrimary())
            QObject::connect(single, &SingleApplication::instanceStarted, shown, &MainWindow::instanceStarted,
                             Qt::DirectConnection);
    }
    const int result = application->exec();
    // Destroys the window while the application object and the settings stores it may reach
    // through the properties still exist.
    window.reset();
    return result;
}
