// The widget tests' main: Qt's offscreen platform, the Fusion style and the C
// locale, all set before the QApplication exists, and a message handler that
// fails the running test on any connection warning (a connection made by
// signature text that names no signal or slot, a slot named for
// auto-connection that matches no signal) and on any warning that an object
// was reached from a thread other than its own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <QStyleFactory>

#include <clocale>
#include <cstdio>

#include "VNQtWarnings.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define VORNGUI_TEST_LSAN_DISABLE() __lsan_disable()
#define VORNGUI_TEST_LSAN_ENABLE() __lsan_enable()
// fontconfig keeps the patterns of the fonts it matched until the process
// ends (more of them without a runtime folder, XDG_RUNTIME_DIR); nothing of
// ours is in those stacks, however the program is started.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#else
#define VORNGUI_TEST_LSAN_DISABLE() (void)0
#define VORNGUI_TEST_LSAN_ENABLE() (void)0
#endif

namespace VORNGuiTestMain {

QtMessageHandler previousHandler = nullptr;

void failOnConnectWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (const char* kind = VNTest::FailingQtWarningKind(message))
        ADD_FAILURE() << "Qt " << kind << " warning: " << message.toStdString();
    if (previousHandler) previousHandler(type, context, message);
}

}  // namespace VORNGuiTestMain

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LC_ALL", "C");
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
    VORNGuiTestMain::previousHandler = qInstallMessageHandler(VORNGuiTestMain::failOnConnectWarnings);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    ::testing::InitGoogleTest(&argc, argv);
    // Qt's offscreen platform plugin never frees the screen it creates with
    // the application; what the application's construction allocates is kept
    // out of the leak check (everything the tests allocate stays in it).
    VORNGUI_TEST_LSAN_DISABLE();
    QApplication app(argc, argv);
    VORNGUI_TEST_LSAN_ENABLE();
    return RUN_ALL_TESTS();
}

#undef VORNGUI_TEST_LSAN_DISABLE
#undef VORNGUI_TEST_LSAN_ENABLE
