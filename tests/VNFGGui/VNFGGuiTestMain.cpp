// The model tests' main: Qt's offscreen platform, the Fusion style and the C
// locale, all set before the QApplication exists; a message handler that
// fails the running test on any connection or cross-thread warning; and the GUI settings
// stores published on the application object as the program publishes them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QMessageBox>
#include <QSettings>
#include <QStyleFactory>

#include <clocale>

#include "GuiSettings.h"
#include "GuiTestSupport.h"
#include "ProjectWindow.h"
#include "VNQtWarnings.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define VNFGGUI_TEST_LSAN_DISABLE() __lsan_disable()
#define VNFGGUI_TEST_LSAN_ENABLE() __lsan_enable()
// fontconfig keeps the patterns of the fonts it matched until the process
// ends (more of them without a runtime folder, XDG_RUNTIME_DIR); nothing of
// ours is in those stacks, however the program is started.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#else
#define VNFGGUI_TEST_LSAN_DISABLE() (void)0
#define VNFGGUI_TEST_LSAN_ENABLE() (void)0
#endif

namespace VNFGGuiTestMain {

QtMessageHandler previousHandler = nullptr;

void failOnConnectWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (const char* kind = VNTest::FailingQtWarningKind(message))
        ADD_FAILURE() << "Qt " << kind << " warning: " << message.toStdString();
    if (previousHandler) previousHandler(type, context, message);
}

// Each test starts without a quit an earlier one left pending.
class ClearPendingQuitListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { GuiTest::ClearPendingQuit(); }
};

}  // namespace VNFGGuiTestMain

int main(int argc, char** argv) {
    // The tray endpoint, the service endpoints and the single-instance guard
    // of this process and of the programs it starts meet in a folder of its
    // own, not in the machine's shared ones: the short IPC folder that
    // tests/isolate.sh gives the process, else one in its log folder.
    const QByteArray logs = qgetenv("VORN_ZANDREL_LOGS");
    if (!logs.isEmpty()) {
        QByteArray own = qgetenv("VORN_ZANDREL_IPC");
        if (own.isEmpty()) {
            own = logs + "/ipc";  // short: socket paths are limited
            QDir().mkpath(QString::fromLocal8Bit(own));
            qputenv("VORN_ZANDREL_IPC", own);
        }
        qputenv("TMPDIR", own);
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LC_ALL", "C");
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
    VNFGGuiTestMain::previousHandler = qInstallMessageHandler(VNFGGuiTestMain::failOnConnectWarnings);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // A project question or failed-save box no test arranged for fails the
    // running test (a real box would wait for an answer nobody gives).
    ProjectWindow::saveQuestion = [](QWidget*) {
        ADD_FAILURE() << "unexpected question: Do you want to save current project?";
        return int(QMessageBox::Discard);
    };
    ProjectWindow::saveFailedBox = [](QWidget*, const QString& reason) {
        ADD_FAILURE() << "unexpected failed-save box: " << reason.toStdString();
    };
    // Pages write files into the working folder: an isolated test process
    // works in its own home.
    if (!qEnvironmentVariableIsEmpty("VN_TEST_UNIQUE")) QDir::setCurrent(QString::fromLocal8Bit(qgetenv("HOME")));
    ::testing::InitGoogleTest(&argc, argv);
    VNFGGUI_TEST_LSAN_DISABLE();
    QApplication app(argc, argv);
    VNFGGUI_TEST_LSAN_ENABLE();
    QSettings internalStore(QStringLiteral("VORN Instruments"), QStringLiteral("internal/Zandrel"));
    QSettings userStore(QStringLiteral("VORN Instruments"), QStringLiteral("public/Zandrel"));
    NonDefaultSettingsMap nonDefault;
    app.setProperty("pVORNSettings", static_cast<qlonglong>(reinterpret_cast<quintptr>(&internalStore)));
    app.setProperty("pUserSettings", static_cast<qlonglong>(reinterpret_cast<quintptr>(&userStore)));
    app.setProperty("pNonDefaultSettingsMap", static_cast<qlonglong>(reinterpret_cast<quintptr>(&nonDefault)));
    ::testing::UnitTest::GetInstance()->listeners().Append(new VNFGGuiTestMain::ClearPendingQuitListener);
    return RUN_ALL_TESTS();
}

#undef VNFGGUI_TEST_LSAN_DISABLE
#undef VNFGGUI_TEST_LSAN_ENABLE
