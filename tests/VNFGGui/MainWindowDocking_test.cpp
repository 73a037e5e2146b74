// The main window's docks and logs pane: the logs channel shows records as
// text, in order, from any thread, and only while installed; the logs dock
// installs it when shown; each docking system (the window's own docks, the
// advanced kit, an unknown value) keeps the window's size across a restart;
// Escape switches to full screen only when allowed.
#include <gtest/gtest.h>

#include <QAction>
#include <QDockWidget>
#include <QKeyEvent>
#include <QMdiArea>
#include <QTextDocument>
#include <QTest>

#include <qtadvanceddocking/DockManager.h>
#include <qtadvanceddocking/DockWidget.h>

#include <memory>
#include <thread>

#include "GuiTestSupport.h"
#include "LogsOutputChannel.h"
#include "LogsWindow.h"
#include "MainWindow.h"
#include "MainWindowTestSupport.h"
#include "MainWindow_Pimpl.h"
#include "SystemMessagesWindow.h"
#include "VNLogger.h"

// Checks LogsOutputChannel on a bare QTextDocument, then builds real MainWindow objects to check
// docks, stored layout and full screen. A window reads settings saved before it is made and keeps
// its layout when it closes, so several tests write a setting, build and close one window, and
// look at a second. The fixture answers the start dialog that comes with every window and puts the
// shared settings back afterwards. This logger is the source of the records that the tests send
// through the library.
static VNPocoLogger* dockingTestLogger = InitLogger(nullptr, "MainWindowDocking_test", VNLOG_LEVEL_INHERIT);

namespace MainWindowDocking_test {

using GuiTest::WaitFor;

// Each text block becomes one line of toPlainText, so splitting at the line break gives one entry
// per record. Empty lines are dropped because an empty document still has one empty block: without
// that, zero records would count as 1. A record with a line break inside it would count as two.
QStringList blocksOf(const QTextDocument& document) {
    QStringList blocks = document.toPlainText().split(QLatin1Char('\n'));
    blocks.removeAll(QString());
    return blocks;
}

// The first record is logged before the second thread exists, so it has to be block 0, and "record
// i" of the thread then stands in block i + 1. That makes 1 + 200 = 201 blocks, the number waited
// for before the order is compared.
TEST(LogsOutputChannel, RecordsAreShownAsTextInTheOrderEachThreadLoggedThem) {
    QTextDocument document;
    LogsOutputChannel channel(&document);
    channel.Log("<b>bold</b> &amp; <a href=\"x\">link</a>");
    std::thread other([&channel] {
        for (int i = 0; i < 200; ++i) channel.Log("record " + std::to_string(i));
    });
    // Joined before the wait, so that all 200 calls have returned and the captured channel is no
    // longer in use by the thread. The wait after it covers text that reaches the document later
    // than the call.
    other.join();
    ASSERT_TRUE(WaitFor([&] { return blocksOf(document).size() == 201; })) << blocksOf(document).size();
    const QStringList blocks = blocksOf(document);
    EXPECT_EQ(blocks[0], QStringLiteral("<b>bold</b> &amp; <a href=\"x\">link</a>")) << "markup is not interpreted";
    for (int i = 0; i < 200; ++i) EXPECT_EQ(blocks[i + 1], QStringLiteral("record %1").arg(i));
}

TEST(LogsOutputChannel, TheLibrarysRecordsArriveOnlyWhileInstalled) {
    QTextDocument document;
    auto channel = std::make_unique<LogsOutputChannel>(&document);
    channel->Install(true);
    VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(dockingTestLogger, "test", "installed <i>%d</i>", 1);
    ASSERT_TRUE(WaitFor([&] { return document.toPlainText().contains(QStringLiteral("installed <i>1</i>")); }));
    channel->Install(false);
    VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(dockingTestLogger, "test", "uninstalled %d", 2);
    // Logging goes on from another thread while the channel goes away.
    std::atomic<bool> stop{false};
    // Started before the channel is installed again, so both the installing and the destruction
    // below run against a steady stream of records. The thread reads stop by reference, which is
    // why it is joined before the test ends.
    std::thread logging([&stop] {
        while (!stop) VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(dockingTestLogger, "test", "busy %d", 3);
    });
    channel->Install(true);
    // The channel is destroyed while it is still installed, with no Install(false) first and with
    // the other thread still logging.
    channel.reset();
    stop = true;
    logging.join();
    // Absence cannot be waited for, so one round of events lets a queued text change land before
    // the check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(document.toPlainText().contains(QStringLiteral("uninstalled 2")));
}

class MainWindowDocking : public ::testing::Test {
protected:
    // The settings outlive a window and would reach the next test, so each one that the tests
    // switch goes back to its off value. The stored window geometry is not among them; the
    // full-screen option test writes its own for that reason.
    void TearDown() override {
        SaveSetting<int>(SettingAlpha, QStringLiteral("DockingSystem"), 0);
        SaveSetting<int>(SettingAlpha, QStringLiteral("GUI.Logs.(Default)"), 0);
        SaveSetting<int>(SettingAlpha, QStringLiteral("GUI.Logs.Show"), 0);
        SaveSetting<bool>(SettingAlpha, QStringLiteral("AllowFullscreen"), false);
    }
    // Builds a window whose start dialog is left with Exit, so it stands without a project. The
    // answer has to be queued before the constructor runs. The check is an EXPECT because a fatal
    // ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<MainWindow> Make() {
        script.answers.push_back({4, 0, QString()});
        // The script counts dialogs over the whole test, so a second Make waits for 2, not 1. The
        // count is read before construction because the dialog may already come up during it.
        const int before = script.shown;
        auto window = std::make_unique<MainWindow>(MainWindowModes{});
        EXPECT_TRUE(WaitFor([&] { return script.shown == before + 1; })) << "the start dialog, answered Exit";
        return window;
    }
    // As a fixture member it outlives the windows, which are locals of the test bodies.
    GuiTest::StartDialogScript script;
};

TEST_F(MainWindowDocking, TheLogsDockShowsTheLibrarysRecordsWhileItIsShown) {
    // Has to be saved before the window is made: without it the window has no logs dock at all, as
    // the next test shows.
    SaveSetting<int>(SettingAlpha, QStringLiteral("GUI.Logs.(Default)"), 1);
    auto window = Make();
    Ui_MainWindow& ui = window->pimpl()->form;
    ASSERT_NE(ui.dockWidgetLogs, nullptr);
    auto* logs = qobject_cast<LogsWindow*>(ui.dockWidgetLogs->widget());
    ASSERT_NE(logs, nullptr);
    ui.dockWidgetLogs->toggleViewAction()->setChecked(true);
    // The last argument is the opposite of the expected value, here 0 against 1 and further down 1
    // against 0, so a fallback value cannot make the check pass.
    EXPECT_EQ(InitSetting<int>(SettingAlpha, QStringLiteral("GUI.Logs.Show"), 0), 1);
    VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(dockingTestLogger, "test", "pane <table>%d</table>", 7);
    EXPECT_TRUE(WaitFor([&] { return logs->document()->toPlainText().contains(QStringLiteral("pane <table>7</table>")); }));
    ui.dockWidgetLogs->toggleViewAction()->setChecked(false);
    EXPECT_EQ(InitSetting<int>(SettingAlpha, QStringLiteral("GUI.Logs.Show"), 1), 0);
    VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(dockingTestLogger, "test", "hidden pane %d", 8);
    QCoreApplication::processEvents();
    EXPECT_FALSE(logs->document()->toPlainText().contains(QStringLiteral("hidden pane 8")));
}

TEST_F(MainWindowDocking, WithoutTheLogsSettingThereIsNoLogsDock) {
    auto window = Make();
    EXPECT_EQ(window->pimpl()->form.dockWidgetLogs, nullptr);
    // The search covers all descendants, so a logs pane created without its dock would be found
    // too.
    EXPECT_EQ(window->findChild<LogsWindow*>(), nullptr);
}

// Every case makes two windows under the same setting: the first is resized and closed, the second
// has to come up with that size and with the widget arrangement of its docking system.
TEST_F(MainWindowDocking, EachDockingSystemKeepsTheWindowSizeAcrossARestart) {
    struct Case {
        int system;
        QSize size;
    };
    // Without docks prepared the colour-correction panels stand open and
    // make the window tall.
    const Case cases[] = {{0, QSize(870, 510)}, {3, QSize(930, 560)}, {5, QSize(1010, 1090)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system);
        SaveSetting<int>(SettingAlpha, QStringLiteral("DockingSystem"), c.system);
        {
            // The inner scope ends the first window before the second is built, so the second can
            // only know the size from what was stored.
            auto window = Make();
            // Each case has a size of its own, so a size left from the case before, such as 870 x
            // 510 when system 3 runs, fails the comparison.
            window->resize(c.size);
            EXPECT_TRUE(window->close());
        }
        auto window = Make();
        EXPECT_EQ(window->size(), c.size);
        Ui_MainWindow& ui = window->pimpl()->form;
        auto* messages = window->findChild<SystemMessagesWindow*>();
        ASSERT_NE(messages, nullptr);
        if (c.system == 0) {
            ASSERT_NE(ui.dockWidgetSystemMessages, nullptr);
            EXPECT_EQ(ui.dockWidgetSystemMessages->widget(), messages);
            EXPECT_EQ(window->centralWidget(), ui.centralWidget);
        } else if (c.system == 3) {
            // With the kit, its manager takes the central place and the picture area moves into a
            // dock of its own. The window's own message dock is then null, so code that uses that
            // pointer has to allow for it.
            auto* manager = qobject_cast<ads::CDockManager*>(window->centralWidget());
            ASSERT_NE(manager, nullptr) << "the kit's manager is the central widget";
            ads::CDockWidget* mdi = manager->findDockWidget(QStringLiteral("MDI"));
            ads::CDockWidget* system = manager->findDockWidget(QStringLiteral("SystemMessages"));
            ASSERT_NE(mdi, nullptr);
            ASSERT_NE(system, nullptr);
            // isAncestorOf holds at any depth, so the test does not depend on wrapper widgets the
            // kit puts in between.
            EXPECT_TRUE(mdi->isAncestorOf(ui.mdiArea));
            EXPECT_FALSE(mdi->features().testFlag(ads::CDockWidget::DockWidgetClosable));
            EXPECT_TRUE(system->isAncestorOf(messages));
            EXPECT_EQ(ui.dockWidgetSystemMessages, nullptr);
        } else {
            // No docks are prepared for an unknown value.
            EXPECT_EQ(messages->parentWidget(), window.get());
            EXPECT_EQ(window->centralWidget(), ui.centralWidget);
        }
    }
}

// Either docking system brings its docks back through the dock layout: a
// start restores the window with no error in the log.
TEST_F(MainWindowDocking, AStartWithEitherDockingSystemLogsNoDockingError) {
    for (const int system : {0, 3}) {
        SCOPED_TRACE(system);
        SaveSetting<int>(SettingAlpha, QStringLiteral("DockingSystem"), system);
        // Created before the window, to catch what is logged during the restore, and anew for each
        // system, so that one system's errors are not counted for the other.
        GuiTest::ErrorRecords errors;
        auto window = Make();
        // Only records that name MainWindowDocking:: count. ADD_FAILURE does not end the test, so
        // each of them is reported.
        for (const std::string& record : errors.containing("MainWindowDocking::")) ADD_FAILURE() << record;
    }
}

TEST_F(MainWindowDocking, ClosingTheWindowClosesTheProgramsOtherWindows) {
    auto window = Make();
    QWidget other;  // a window of the program without a parent
    other.show();
    ASSERT_TRUE(other.isVisible());
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(other.isVisible()) << "it would keep the program running";
}

TEST_F(MainWindowDocking, AFloatingDockKeepsItsPlaceWhenTheWindowCloses) {
    {
        auto window = Make();
        QDockWidget* messages = window->pimpl()->form.dockWidgetSystemMessages;
        messages->setFloating(true);
        messages->show();
        // A floating dock is a top-level window of its own, so it is among the windows that
        // closing the main window closes. The layout still has to keep it as shown, which the
        // checked toggle action of the second window proves.
        ASSERT_TRUE(messages->isWindow());
        EXPECT_TRUE(window->close());
    }
    auto window = Make();
    QDockWidget* messages = window->pimpl()->form.dockWidgetSystemMessages;
    EXPECT_TRUE(messages->isFloating());
    EXPECT_TRUE(messages->toggleViewAction()->isChecked());
    messages->setFloating(false);  // the layout later windows restore
    EXPECT_TRUE(window->close());
}

TEST_F(MainWindowDocking, TheFullscreenOptionOpensFullScreenWhateverTheGeometry) {
    // A layout kept from an earlier close of a window that was not full
    // screen (a run before this one may have kept a full-screen one).
    SaveSetting<QRect>(SettingUser, QStringLiteral("DocksVisibilities.DocksGeometry"), QRect(20, 30, 700, 500));
    {
        QWidget normal;
        normal.setGeometry(20, 30, 700, 500);
        SaveSetting<QByteArray>(SettingUser, QStringLiteral("Geometry"), normal.saveGeometry());
    }
    for (bool option : {false, true}) {
        SCOPED_TRACE(option);
        // Make passes default modes, so this test queues the Exit answer and builds the window
        // itself.
        script.answers.push_back({4, 0, QString()});
        MainWindowModes modes;
        modes.fullScreen = option;
        MainWindow window(modes);
        EXPECT_EQ(window.isFullScreen(), option);
        // The answer has to be used up before the window goes away, or it would be left for the
        // next round's dialog.
        EXPECT_TRUE(WaitFor([&] { return script.answers.empty(); }));
    }
}

// When allowed, the first Escape turns full screen on and hides the message dock, and the second
// brings both back. When not allowed, neither key press changes anything, so the same final checks
// hold for both rounds.
TEST_F(MainWindowDocking, EscapeSwitchesToFullScreenOnlyWhenAllowed) {
    for (bool allowed : {false, true}) {
        SCOPED_TRACE(allowed);
        SaveSetting<bool>(SettingAlpha, QStringLiteral("AllowFullscreen"), allowed);
        auto window = Make();
        // Brings the window up in its normal state whatever geometry was restored, so the first
        // Escape starts from a known point with the dock visible.
        window->showNormal();
        QDockWidget* messages = window->pimpl()->form.dockWidgetSystemMessages;
        ASSERT_FALSE(window->isFullScreen());
        ASSERT_TRUE(messages->isVisible());
        QTest::keyClick(window.get(), Qt::Key_Escape);
        EXPECT_EQ(window->isFullScreen(), allowed);
        EXPECT_EQ(messages->isVisible(), !allowed) << "the panes give way to the picture";
        QTest::keyClick(window.get(), Qt::Key_Escape);
        EXPECT_FALSE(window->isFullScreen());
        EXPECT_TRUE(messages->isVisible());
    }
}

}  // namespace MainWindowDocking_test
